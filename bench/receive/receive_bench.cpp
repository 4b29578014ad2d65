// A generated site of 10,000 auctions, each with one buyer and one purchase, stored through the
// receive path (the stores, the host's and the provider's business objects, their recordsets)
// into a fresh product database; then the same lookups and writes through SQLite statements
// prepared once, one transaction per record, into a product database of its own (the same
// schema, indexes and journal). Prints both rates in records per second and their ratio (the aim:
// the receive path within 1.5 times the statements' time); then,
// when a PostgreSQL server answers at libpq's environment, the receive path's rate into a database
// made on it for the run, beside SQLite's, and the same work through libpq's prepared statements
// into another: what a client written for the server takes, the least a receive on it can take.
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "auctions/module.h"
#include "auctions/sync/receivestores.h"
#include "bench/support/receive_context.h"
#include "bench/support/sqlite_statement.h"
#include "bench/usage.h"
#include "host/host.h"
#include "platform/ado/database.h"
#include "platform/base/utf8.h"
#include "platform/gui/headless.h"
#include "platform/registry/registry.h"
#include "shared/hxinstance.h"
#include "testing/plans/plans.h"
#include "testing/site_connector/reference_connector.h"
#include "testing/support/server_database.h"

namespace {

constexpr LONG kAuctions = 10000;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) {
    std::fprintf(stderr, "%s: 0x%08X\n", what, static_cast<unsigned>(hr));
    std::exit(1);
  }
}

struct Column {
  const wchar_t* name;
  DataTypeEnum type;
  LONG size;
};

_RecordsetPtr Container(std::initializer_list<Column> columns) {
  _RecordsetPtr rs;
  Check(rs.CreateInstance(__uuidof(Recordset)), "Recordset");
  for (const Column& c : columns) rs->GetFields()->Append(_bstr_t(c.name), c.type, c.size, adFldUpdatable);
  rs->Open(vtMissing, vtMissing, adOpenUnspecified, adLockUnspecified, 0);
  return rs;
}

_variant_t Money(LONGLONG hundredths) {
  _variant_t v;
  v.vt = VT_CY;
  v.cyVal.int64 = hundredths * 100;
  return v;
}

using benchsupport::ReceiveContext;
using benchsupport::Statement;

// The reference provider and the account the records are stored for (auctions and transactions
// keep theirs), in the product database behind `h`.
void AddAccount(host::Host& h) {
  h.Connection()->Execute(_bstr_t(L"INSERT INTO sl_ServiceProvider (ss_Id, ss_Name, ss_ProgId, ss_AuctionProgId) "
                                  L"VALUES (1, N'Serwis wzorcowy', 'Reference.SiteConnector', 'Reference.Auction')"),
                          nullptr, adCmdText | adExecuteNoRecords);
  h.Connection()->Execute(_bstr_t(L"INSERT INTO reg__Registration (reg_Id, reg_SvcProvId, reg_Username) "
                                  L"VALUES (3, 1, 'sprzedawca')"),
                          nullptr, adCmdText | adExecuteNoRecords);
}

double ThroughStores(const std::wstring& path) {
  host::Host h(path);
  CHxInstance::SetInstance(h.Instance());
  AddAccount(h);
  _RecordsetPtr accountSite = h.Connection()->Execute(
      _bstr_t(L"SELECT 3 AS reg_id, 9 AS regsite_id, 5 AS site_id, 1 AS service_id"), nullptr, adCmdText);
  _RecordsetPtr auctions = Container({
      {L"number", adVarChar, 255},      {L"title", adVarWChar, 255},        {L"category", adInteger, 4},
      {L"country", adInteger, 4},       {L"region", adInteger, 4},          {L"location", adVarWChar, 100},
      {L"description", adVarWChar, 5000}, {L"quantity", adInteger, 4},      {L"start_price", adCurrency, 8},
      {L"price", adCurrency, 8},        {L"min_price", adCurrency, 8},      {L"bin_price", adCurrency, 8},
      {L"has_bin_price", adBoolean, 1}, {L"duration", adInteger, 4},        {L"start_date", adDate, 8},
      {L"end_date", adDate, 8},         {L"ended", adBoolean, 1},           {L"sold", adInteger, 4},
      {L"sold_sum", adInteger, 4},      {L"bid_count", adInteger, 4},       {L"hit_count", adInteger, 4},
      {L"watcher_count", adInteger, 4}, {L"fee", adCurrency, 8},            {L"commission", adCurrency, 8},
      {L"shipping_pay", adInteger, 4},  {L"blocked", adBoolean, 1},         {L"private", adBoolean, 1},
      {L"future", adBoolean, 1},        {L"enh_opts", adInteger, 4},        {L"pay_opts", adInteger, 4},
      {L"ship_opts", adInteger, 4},     {L"additional_info", adVarWChar, 255}, {L"shipping_cost", adCurrency, 8},
      {L"transfer_cost", adCurrency, 8}, {L"shop_item", adBoolean, 1},      {L"service_id", adInteger, 4},
      {L"auction_id", adInteger, 4},    {L"counted", adBoolean, 1},         {L"has_full_data", adBoolean, 1},
      {L"has_full_header", adBoolean, 1}, {L"errors", adVarWChar, 1000}});
  _RecordsetPtr customers = Container({
      {L"user_id", adInteger, 4},       {L"user_name", adVarWChar, 255}, {L"user_rank", adInteger, 4},
      {L"first_name", adVarWChar, 255}, {L"last_name", adVarWChar, 255}, {L"company", adVarWChar, 255},
      {L"email", adVarWChar, 255},      {L"street", adVarWChar, 255},    {L"postcode", adVarWChar, 255},
      {L"city", adVarWChar, 255},       {L"country_name", adVarWChar, 50}, {L"country_id", adInteger, 4},
      {L"phone", adVarWChar, 255},      {L"phone2", adVarWChar, 255},    {L"service_id", adInteger, 4},
      {L"customer_id", adInteger, 4},   {L"activated", adBoolean, 1},    {L"closed", adBoolean, 1},
      {L"blocked", adBoolean, 1},       {L"terminated", adBoolean, 1}});
  _RecordsetPtr purchases = Container({
      {L"id", adInteger, 4},        {L"item_number", adVarWChar, 255}, {L"item_name", adVarWChar, 255},
      {L"user_id", adInteger, 4},   {L"user_name", adVarWChar, 255},   {L"country", adInteger, 4},
      {L"quantity", adInteger, 4},  {L"price", adCurrency, 8},         {L"currency", adVarChar, 4},
      {L"date", adDate, 8},         {L"service_id", adInteger, 4}});
  ReceiveContext context;
  AFX_MANAGE_STATE(LotrixModule().State());
  const lotrix::CReceiveCommits commits;  // as a receive job commits
  const auto start = std::chrono::steady_clock::now();
  for (LONG i = 0; i < kAuctions; ++i) {
    const std::wstring number = L"B" + std::to_wstring(100000 + i);
    const std::wstring nick = L"kupiec_" + std::to_wstring(i);
    auctions->AddNew();
    FieldsPtr a = auctions->GetFields();
    a->GetItem(_variant_t(L"number"))->PutValue(_variant_t(number.c_str()));
    a->GetItem(_variant_t(L"title"))->PutValue(_variant_t((L"Kubek nr " + std::to_wstring(i)).c_str()));
    a->GetItem(_variant_t(L"category"))->PutValue(_variant_t(LONG{40 + i % 50}));
    a->GetItem(_variant_t(L"quantity"))->PutValue(_variant_t(LONG{1}));
    a->GetItem(_variant_t(L"start_price"))->PutValue(Money(1000 + i));
    a->GetItem(_variant_t(L"price"))->PutValue(Money(1500 + i));
    a->GetItem(_variant_t(L"blocked"))->PutValue(_variant_t(false));
    a->GetItem(_variant_t(L"description"))->PutValue(_variant_t(L"Opis kubka z uszkiem."));
    auctions->Update();
    lotrix::StoreReceivedAuction(context, auctions, nullptr, accountSite, 1, false, true);

    customers->AddNew();
    FieldsPtr c = customers->GetFields();
    c->GetItem(_variant_t(L"user_id"))->PutValue(_variant_t(LONG{500000 + i}));
    c->GetItem(_variant_t(L"user_name"))->PutValue(_variant_t(nick.c_str()));
    c->GetItem(_variant_t(L"first_name"))->PutValue(_variant_t(L"Jan"));
    c->GetItem(_variant_t(L"last_name"))->PutValue(_variant_t(L"Kowalski"));
    c->GetItem(_variant_t(L"street"))->PutValue(_variant_t(L"ul. Długa 1"));
    c->GetItem(_variant_t(L"postcode"))->PutValue(_variant_t(L"00-950"));
    c->GetItem(_variant_t(L"city"))->PutValue(_variant_t(L"Łódź"));
    c->GetItem(_variant_t(L"email"))->PutValue(_variant_t(L"jan@example.com"));
    customers->Update();
    lotrix::StoreReceivedCustomer(context, customers, accountSite);

    purchases->AddNew();
    FieldsPtr p = purchases->GetFields();
    p->GetItem(_variant_t(L"item_number"))->PutValue(_variant_t(number.c_str()));
    p->GetItem(_variant_t(L"item_name"))->PutValue(_variant_t(L"Kubek"));
    p->GetItem(_variant_t(L"user_id"))->PutValue(_variant_t(LONG{500000 + i}));
    p->GetItem(_variant_t(L"user_name"))->PutValue(_variant_t(nick.c_str()));
    p->GetItem(_variant_t(L"quantity"))->PutValue(_variant_t(LONG{1}));
    p->GetItem(_variant_t(L"price"))->PutValue(Money(1500 + i));
    p->GetItem(_variant_t(L"currency"))->PutValue(_variant_t(L"PLN"));
    purchases->Update();
    lotrix::StoreReceivedTransaction(context, purchases, accountSite);
  }
  const double seconds = Seconds(start);
  if (context.failed || context.stored != 3 * kAuctions) {
    std::fprintf(stderr, "stored %ld of %ld records, %ld failures\n", context.stored, static_cast<long>(3 * kAuctions),
                 context.failed);
    std::exit(1);
  }
  accountSite = nullptr;
  CHxInstance::SetInstance(nullptr);
  return seconds;
}

// The auction number, the buyer's nick and the title of the baselines' record `i`, as the
// receive path's.
std::tuple<std::string, std::string, std::string> Names(LONG i) {
  char number[32], nick[32], title[32];
  std::snprintf(number, sizeof number, "B%ld", static_cast<long>(100000 + i));
  std::snprintf(nick, sizeof nick, "kupiec_%ld", static_cast<long>(i));
  std::snprintf(title, sizeof title, "Kubek nr %ld", static_cast<long>(i));
  return {number, nick, title};
}

// The baselines' statements, the same on both engines (`?` markers; the server's are numbered).
constexpr const char* kKeyRows =
    "INSERT INTO kd_keys (ki_Table, ki_NextId) VALUES ('au__Auction', 1), ('cs__Customer', 1), "
    "('tr__Transaction', 1), ('tr_Position', 1) ON CONFLICT DO NOTHING";
constexpr const char* kFindAuction =
    "SELECT au_Id, au_UserId, au_RegId, au_SiteId, au_CatId FROM au__Auction "
    "WHERE au_Number = ? AND au_RegId = 3 ORDER BY au_Id";
constexpr const char* kAddAuction =
    "INSERT INTO au__Auction (au_Id, au_Number, au_Title, au_UserId, au_RegId, au_SiteId, "
    "au_RegSiteId, au_SvcProvId, au_CatId, au_Quantity, au_StartPrice, au_Price, au_ShopItem) "
    "VALUES (?, ?, ?, 1, 3, 5, 9, 1, ?, 1, ?, ?, 0)";
constexpr const char* kAddDetail =
    "INSERT INTO au_SiteDetail (aal_AuctionId, aal_Description, aal_SaleType) VALUES (?, ?, 0)";
constexpr const char* kByService =
    "SELECT cs_Id FROM cs__Customer WHERE cs_ExtServiceId = ? AND cs_SvcProvId = 1 ORDER BY cs_Id";
constexpr const char* kByNick =
    "SELECT cs_Id, cs_Name || ' ' || cs_Surname FROM cs__Customer WHERE cs_Nick = ? AND "
    "cs_SvcProvId = 1 ORDER BY cs_Id";
constexpr const char* kAddCustomer =
    "INSERT INTO cs__Customer (cs_Id, cs_Name, cs_Surname, cs_Nick, cs_ExtServiceId, "
    "cs_SvcProvId, cs_Email, cs_AddressName, cs_Street, cs_Postcode, cs_City) "
    "VALUES (?, 'Jan Kowalski', NULL, ?, ?, 1, 'jan@example.com', 'Jan Kowalski', "
    "'ul. Długa 1', '00-950', 'Łódź')";
constexpr const char* kFindPurchase =
    "SELECT tr_CustomerId, tr_Id, au_Id, au_UserId, au_RegId, au_RegSiteId, tr_OrigQuantity, "
    "au_ProductId FROM au__Auction LEFT JOIN tr__Transaction ON tr_AuctionId = au_Id AND "
    "tr_CustomerId IN (SELECT cs_Id FROM cs__Customer WHERE cs_ExtServiceId = ?) "
    "WHERE au_Number = ? AND au_SvcProvId = 1 ORDER BY au_Id, tr_Id";
constexpr const char* kBuyer =
    "SELECT cs_Id FROM cs__Customer WHERE cs_SvcProvId = 1 AND cs_ExtServiceId = ? ORDER BY cs_Id";
constexpr const char* kDelivery =
    "SELECT aal_ShippingOptions, aal_ShippingCost FROM au_SiteDetail WHERE aal_AuctionId = ?";
constexpr const char* kAddress =
    "SELECT cs_Street, cs_Postcode, cs_City FROM cs__Customer WHERE cs_Id = ?";
constexpr const char* kAddTransaction =
    "INSERT INTO tr__Transaction (tr_Id, tr_Name, tr_CustomerId, tr_AuctionId, tr_RegId, "
    "tr_RegSiteId, tr_AuctionOwnerId, tr_Date, tr_CreationDate, tr_LastModified, "
    "tr_Currency, tr_ValueCurrency, tr_Kind, tr_KindDetail, tr_Original, tr_OrigQuantity, "
    "tr_Remainder) VALUES (?, ?, ?, ?, 3, 9, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, "
    "CURRENT_TIMESTAMP, 'PLN', 'PLN', 2, 1, 1, 1, 0)";
constexpr const char* kAddPosition =
    "INSERT INTO tr_Position (tp_Id, tp_TransId, tp_Order, tp_Name, tp_Quantity, tp_Price) "
    "VALUES (?, ?, 1, 'Kubek', 1, ?)";
// A block of a table's keys taken, as the receive takes them: its first key.
std::string ReserveKeysSql() {
  const std::string block = std::to_string(lotrix::CReceiveCommits::kReceiveKeyBlock);
  return "UPDATE kd_keys SET ki_NextId = ki_NextId + " + block + " WHERE ki_Table = ? RETURNING ki_NextId - " + block;
}

// The same lookups and writes through statements prepared once, into a product database of its
// own (the same tables, indexes, collations and journal, made by the host), each record in a
// transaction of its own as the receive commits it: the auction looked up by number and account,
// then written with its details; the buyer looked up by service id and by nick, then written; the
// purchase's auction and the buyer's earlier purchases of it looked up, the buyer's key, the
// auction's delivery details and the buyer's address read, then the transaction and its position
// written. Keys come from the key table in blocks of a receive's size, as the system's do.
double Direct(const std::wstring& path) {
  host::Host h(path);
  AddAccount(h);
  sqlite3* db = testplans::DatabaseHandle(h.Connection());
  // The key table's rows of the tables written (the host adds a table's row when it first meets it).
  sqlite3_exec(db, kKeyRows, nullptr, nullptr, nullptr);
  Statement begin(db, "BEGIN IMMEDIATE"), commit(db, "COMMIT");
  constexpr LONG kBlock = lotrix::CReceiveCommits::kReceiveKeyBlock;
  Statement key(db, ReserveKeysSql().c_str());
  Statement findAuction(db, kFindAuction);
  Statement addAuction(db, kAddAuction);
  Statement addDetail(db, kAddDetail);
  Statement byService(db, kByService);
  Statement byNick(db, kByNick);
  Statement addCustomer(db, kAddCustomer);
  Statement findPurchase(db, kFindPurchase);
  Statement buyer(db, kBuyer);
  Statement delivery(db, kDelivery);
  Statement address(db, kAddress);
  Statement addTransaction(db, kAddTransaction);
  Statement addPosition(db, kAddPosition);
  std::map<std::string, std::pair<long long, long long>> blocks;  // by table: the next key, past the last
  auto next = [&](const char* table) {
    auto& [first, end] = blocks[table];
    if (first == end) {
      key.Reset().Text(1, table).Run();
      first = key.Long(0);
      end = first + kBlock;
      key.Reset();
    }
    return first++;
  };
  const auto start = std::chrono::steady_clock::now();
  for (LONG i = 0; i < kAuctions; ++i) {
    const auto [number, nick, title] = Names(i);
    begin.Reset().Run();
    if (!findAuction.Reset().Text(1, number).Run()) {
      const long long id = next("au__Auction");
      addAuction.Reset().Int(1, id).Text(2, number).Text(3, title).Int(4, 40 + i % 50)
          .Real(5, 10 + i / 100.0).Real(6, 15 + i / 100.0).Run();
      addDetail.Reset().Int(1, id).Text(2, "Opis kubka z uszkiem.").Run();
    }
    findAuction.Reset();
    commit.Reset().Run();

    begin.Reset().Run();
    if (!byService.Reset().Int(1, 500000 + i).Run() && !byNick.Reset().Text(1, nick).Run())
      addCustomer.Reset().Int(1, next("cs__Customer")).Text(2, nick).Int(3, 500000 + i).Run();
    byService.Reset();
    byNick.Reset();
    commit.Reset().Run();

    begin.Reset().Run();
    if (findPurchase.Reset().Int(1, 500000 + i).Text(2, number).Run() && findPurchase.IsNull(1)) {
      const long long auction = findPurchase.Long(2);
      if (buyer.Reset().Int(1, 500000 + i).Run()) {
        const long long customer = buyer.Long(0);
        delivery.Reset().Int(1, auction).Run();
        address.Reset().Int(1, customer).Run();
        const long long id = next("tr__Transaction");
        addTransaction.Reset().Int(1, id).Text(2, std::string("Kubek (").append(number).append(")")).Int(3, customer)
            .Int(4, auction).Run();
        addPosition.Reset().Int(1, next("tr_Position")).Int(2, id).Real(3, 15 + i / 100.0).Run();
        delivery.Reset();
        address.Reset();
      }
      buyer.Reset();
    }
    findPurchase.Reset();
    commit.Reset().Run();
  }
  const double seconds = Seconds(start);
  const long long stored = [&] {
    Statement count(db, "SELECT COUNT(*) FROM tr__Transaction");
    count.Run();
    return count.Long(0);
  }();
  if (stored != kAuctions) {
    std::fprintf(stderr, "the baseline stored %lld purchases of %ld\n", stored, static_cast<long>(kAuctions));
    std::exit(1);
  }
  return seconds;
}

// A connection of the PostgreSQL baseline: statements prepared once and sent in exchanges, each
// exchange's statements in one message to the server and their answers read together (what
// libpq's pipeline mode does); any failure ends the program with the server's message.
class Server {
 public:
  explicit Server(const std::string& uri) : c_(PQconnectdb(uri.c_str())) {
    if (PQstatus(c_) != CONNECTION_OK) Fail("connect", PQerrorMessage(c_));
  }
  ~Server() {
    for (PGresult* r : answers_) PQclear(r);
    PQfinish(c_);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Prepares `sql` under `name`, its `?` markers numbered as the server's ($1, $2, ...).
  void Prepare(const char* name, const std::string& sql) {
    std::string numbered;
    int n = 0;
    for (char c : sql) {
      if (c != '?') {
        numbered += c;
        continue;
      }
      numbered += '$';
      numbered += std::to_string(++n);
    }
    PGresult* r = PQprepare(c_, name, numbered.c_str(), 0, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) Fail(numbered.c_str(), PQresultErrorMessage(r));
    PQclear(r);
  }
  void Exec(const char* sql) {
    PGresult* r = PQexec(c_, sql);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) Fail(sql, PQresultErrorMessage(r));
    PQclear(r);
  }
  // Adds a prepared statement, or a text without values, to the next exchange.
  Server& Add(const char* name, std::vector<std::string> values) {
    calls_.push_back({name, std::move(values), true});
    return *this;
  }
  Server& Add(const char* sql) {
    calls_.push_back({sql, {}, false});
    return *this;
  }
  // Sends the statements added and reads their answers, in their order.
  void Send() {
    if (!PQenterPipelineMode(c_)) Fail("pipeline", PQerrorMessage(c_));
    for (const Call& call : calls_) {
      std::vector<const char*> values;
      for (const std::string& v : call.values) values.push_back(v.c_str());
      const bool sent = !call.prepared
                            ? PQsendQueryParams(c_, call.statement, 0, nullptr, nullptr, nullptr, nullptr, 0)
                            : PQsendQueryPrepared(c_, call.statement, static_cast<int>(values.size()), values.data(),
                                                  nullptr, nullptr, 0);
      if (!sent) Fail(call.statement, PQerrorMessage(c_));
    }
    if (!PQpipelineSync(c_)) Fail("sync", PQerrorMessage(c_));
    for (PGresult* r : answers_) PQclear(r);
    answers_.clear();
    for (const Call& call : calls_) {
      PGresult* answer = nullptr;
      while (PGresult* r = PQgetResult(c_)) {
        if (answer) PQclear(answer);
        answer = r;
      }
      const ExecStatusType status = answer ? PQresultStatus(answer) : PGRES_FATAL_ERROR;
      if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        Fail(call.statement, answer ? PQresultErrorMessage(answer) : PQerrorMessage(c_));
      answers_.push_back(answer);
    }
    PGresult* sync = PQgetResult(c_);
    if (PQresultStatus(sync) != PGRES_PIPELINE_SYNC) Fail("sync", PQerrorMessage(c_));
    PQclear(sync);
    if (!PQexitPipelineMode(c_)) Fail("pipeline", PQerrorMessage(c_));
    calls_.clear();
  }
  // The answer of the exchange's statement `i`: whether it has a row, and a value of its first.
  bool Found(std::size_t i) const { return PQntuples(answers_[i]) > 0; }
  bool IsNull(std::size_t i, int column) const { return PQgetisnull(answers_[i], 0, column); }
  long long Long(std::size_t i, int column) const { return std::atoll(PQgetvalue(answers_[i], 0, column)); }

 private:
  struct Call {
    const char* statement;
    std::vector<std::string> values;
    bool prepared;
  };
  [[noreturn]] static void Fail(const char* what, const char* message) {
    std::fprintf(stderr, "%s: %s\n", what, message);
    std::exit(1);
  }
  PGconn* c_;
  std::vector<Call> calls_;
  std::vector<PGresult*> answers_;
};

// The same work as Direct on a PostgreSQL server, as a client written for the server would do it:
// the same statements, prepared once; a record's writes, its BEGIN and its COMMIT in one exchange,
// the reads that do not depend on each other in one (the buyer's two lookups; the purchase's
// auction and the buyer's key; the auction's delivery details and the buyer's address), and the
// session's commits not waiting for the disk, as the receive's do. Seven exchanges for an auction,
// a buyer and a purchase (one more each time a table's block of keys is taken).
double DirectOnServer(const std::string& uri) {
  {
    host::Host h(platform::utf8::ToWide(uri));
    AddAccount(h);
  }
  Server db(uri);
  db.Exec(kKeyRows);
  db.Exec("SET synchronous_commit = off");
  db.Prepare("key", ReserveKeysSql());
  db.Prepare("findAuction", kFindAuction);
  db.Prepare("addAuction", kAddAuction);
  db.Prepare("addDetail", kAddDetail);
  db.Prepare("byService", kByService);
  db.Prepare("byNick", kByNick);
  db.Prepare("addCustomer", kAddCustomer);
  db.Prepare("findPurchase", kFindPurchase);
  db.Prepare("buyer", kBuyer);
  db.Prepare("delivery", kDelivery);
  db.Prepare("address", kAddress);
  db.Prepare("addTransaction", kAddTransaction);
  db.Prepare("addPosition", kAddPosition);
  constexpr LONG kBlock = lotrix::CReceiveCommits::kReceiveKeyBlock;
  std::map<std::string, std::pair<long long, long long>> blocks;  // by table: the next key, past the last
  // Begins the record's transaction; the tables whose blocks are used up take a new one first, in
  // an exchange of its own (the keys are needed before the writes are sent).
  auto begin = [&](std::initializer_list<const char*> tables) {
    db.Add("BEGIN");
    std::vector<const char*> taken;
    for (const char* table : tables) {
      auto& [first, end] = blocks[table];
      if (first == end) {
        db.Add("key", {table});
        taken.push_back(table);
      }
    }
    if (taken.empty()) return;
    db.Send();
    for (std::size_t i = 0; i < taken.size(); ++i) {
      auto& [first, end] = blocks[taken[i]];
      first = db.Long(i + 1, 0);
      end = first + kBlock;
    }
  };
  auto next = [&](const char* table) { return std::to_string(blocks[table].first++); };
  const auto start = std::chrono::steady_clock::now();
  for (LONG i = 0; i < kAuctions; ++i) {
    const auto [number, nick, title] = Names(i);
    const std::string service = std::to_string(500000 + i);
    db.Add("findAuction", {number}).Send();
    if (!db.Found(0)) {
      begin({"au__Auction"});
      const std::string id = next("au__Auction");
      db.Add("addAuction", {id, number, title, std::to_string(40 + i % 50),
                            std::to_string(10 + i / 100.0), std::to_string(15 + i / 100.0)})
          .Add("addDetail", {id, "Opis kubka z uszkiem."})
          .Add("COMMIT")
          .Send();
    }

    db.Add("byService", {service}).Add("byNick", {nick}).Send();
    if (!db.Found(0) && !db.Found(1)) {
      begin({"cs__Customer"});
      db.Add("addCustomer", {next("cs__Customer"), nick, service}).Add("COMMIT").Send();
    }

    db.Add("findPurchase", {service, number}).Add("buyer", {service}).Send();
    if (db.Found(0) && db.IsNull(0, 1) && db.Found(1)) {
      const std::string auction = std::to_string(db.Long(0, 2));
      const std::string customer = std::to_string(db.Long(1, 0));
      db.Add("delivery", {auction}).Add("address", {customer}).Send();
      begin({"tr__Transaction", "tr_Position"});
      const std::string id = next("tr__Transaction");
      db.Add("addTransaction", {id, std::string("Kubek (").append(number).append(")"), customer, auction})
          .Add("addPosition", {next("tr_Position"), id, std::to_string(15 + i / 100.0)})
          .Add("COMMIT")
          .Send();
    }
  }
  const double seconds = Seconds(start);
  db.Add("SELECT COUNT(*) FROM tr__Transaction").Send();
  if (db.Long(0, 0) != kAuctions) {
    std::fprintf(stderr, "the server's baseline stored %lld purchases of %ld\n", db.Long(0, 0),
                 static_cast<long>(kAuctions));
    std::exit(1);
  }
  return seconds;
}

// The server's durability settings that are off ("fsync = off"), or nothing when both are on.
std::wstring WithoutDurability(const std::string& uri) {
  auto db = platform::ado::Database::Open(uri);
  std::wstring off;
  for (const wchar_t* setting : {L"fsync", L"synchronous_commit"}) {
    const platform::ado::ExecResult r =
        db->Execute(std::wstring(L"SELECT current_setting('") + setting + L"')");
    const std::wstring value = r.result.rows.empty() ? L"?" : r.result.rows[0][0].s;
    if (value != L"on") off += (off.empty() ? L"" : L", ") + std::wstring(setting) + L" = " + value;
  }
  return off;
}

}  // namespace

int main(int argc, char** argv) {
  if (bench::AskedForHelp(argc, argv,
                          "usage: bench_receive [FOLDER]\n  a site of 10,000 auctions with a buyer and a purchase "
                          "each stored through the receive path into\n  a database in FOLDER (/tmp unless given), "
                          "beside the same work through prepared SQLite statements;\n  then on PostgreSQL when a "
                          "server answers at libpq's environment\n"))
    return 0;
  CoInitialize(nullptr);
  platform::registry::UseMemoryStore();
  platform::gui::SetEcho(false);
  Check(platform::com::RegisterServerLibrary(platform::utf8::ToWide(VANTOR_LOTRIX_LIBRARY)), "Lotrix");
  Check(platform::com::RegisterServerLibrary(platform::utf8::ToWide(VANTOR_REFERENCE_CONNECTOR_LIBRARY)), "connector");
  const std::string folder = argc > 1 ? argv[1] : "/tmp";
  const std::string base = folder + "/vantor-bench-receive-" + std::to_string(::getpid());
  const double stores = ThroughStores(platform::utf8::ToWide((base + "-stores.db").c_str()));
  const double direct = Direct(platform::utf8::ToWide((base + "-direct.db").c_str()));
  for (const char* name : {"-stores.db", "-direct.db"})
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(base + name + suffix);
  const double records = 3.0 * kAuctions;
  std::printf("receive path on SQLite: %.0f records/s (%.2f s for %ld auctions with a buyer and a purchase each)\n",
              records / stores, stores, static_cast<long>(kAuctions));
  std::printf("prepared SQLite statements: %.0f records/s (%.2f s)\n", records / direct, direct);
  std::printf("ratio: %.2fx (aim: at most 1.5)\n", stores / direct);
  // The same receive into a database on a PostgreSQL server, when one answers at libpq's
  // environment (PGHOST, PGPORT, PGUSER, PGDATABASE).
  std::string why;
  if (!testdb::ServerDatabase::Reachable(why)) {
    std::printf("receive path on PostgreSQL: no server answers at libpq's environment (%s)\n", why.c_str());
  } else {
    testdb::ServerDatabase server("bench_receive");
    // A figure of the server as an office runs it: with its default durability (the suite's
    // throwaway cluster runs without, which hides the cost of every commit).
    const std::wstring off = WithoutDurability(server.Uri());
    if (!off.empty()) {
      std::printf("receive path on PostgreSQL: no figure, the server runs with %ls (its default is on)\n",
                  off.c_str());
    } else {
      const double onServer = ThroughStores(platform::utf8::ToWide(server.Uri()));
      std::printf("receive path on PostgreSQL: %.0f records/s (%.2f s), %.2fx SQLite's time (goal: within 2x)\n",
                  records / onServer, onServer, onServer / stores);
      testdb::ServerDatabase baseline("bench_receive_direct");
      const double directOnServer = DirectOnServer(baseline.Uri());
      std::printf("prepared PostgreSQL statements: %.0f records/s (%.2f s), %.2fx the receive path's time on SQLite; "
                  "the receive path on PostgreSQL %.2fx them\n",
                  records / directOnServer, directOnServer, directOnServer / stores, onServer / directOnServer);
    }
  }
  CoUninitialize();
  return 0;
}
