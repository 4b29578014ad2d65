// Every statement text that the system's code runs (data/statements.sql) through the dialect
// rewriter and SQLite: each one must prepare on the product schema (data/schema.sql) and run,
// and a representative set must give the results that the server's dialect gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "platform/ado/ado_enums.h"
#include "platform/ado/database.h"
#include "platform/ado/sql_rewriter.h"
#include "platform/ado/text.h"
#include "testing/support/temp_folder.h"

using namespace platform::ado;

namespace {

struct Entry {
  std::string label;
  std::wstring sql;
};

// Blocks separated by lines that begin with "-- next"; the rest of that line is the label.
// Lines before the first separator describe the file.
std::vector<Entry> LoadEntries(const char* name) {
  std::ifstream in(std::string(VANTOR_ADO_TEST_DATA) + "/" + name);
  EXPECT_TRUE(in.good()) << name;
  std::vector<Entry> out;
  std::vector<std::string> lines;
  auto flush = [&] {
    if (out.empty()) return;
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    out.back().sql = FromUtf8(text);
    lines.clear();
  };
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("-- next", 0) == 0) {
      flush();
      std::string label = line.substr(7);
      if (label.rfind(": ", 0) == 0) label = label.substr(2);
      out.push_back({label, {}});
    } else if (!out.empty()) {
      lines.push_back(line);
    }
  }
  flush();
  return out;
}

const std::vector<Entry>& Statements() {
  static const std::vector<Entry> entries = LoadEntries("statements.sql");
  return entries;
}

const std::wstring& Statement(const std::string& label) {
  for (const auto& e : Statements())
    if (e.label == label) return e.sql;
  ADD_FAILURE() << "no statement labelled " << label;
  static const std::wstring none;
  return none;
}

// Compiles one statement; answers the database's refusal (empty when it compiles) and, in
// `statements`, how many statements the text holds.
std::pair<HRESULT, std::wstring> Compile(Database& db, const std::wstring& sql, int* statements = nullptr) {
  try {
    const int n = db.Compile(sql);
    if (statements) *statements = n;
    return {S_OK, L""};
  } catch (const DbException& e) {
    return {e.error.hr, e.error.sqlState + L": " + e.error.description};
  }
}

class Corpus : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = Database::Open(folder_.Database("product.db"));
  }
  void TearDown() override {
    db_.reset();
  }
  void CreateSchema() {
    for (const auto& e : LoadEntries("schema.sql")) {
      try {
        db_->Execute(e.sql);
      } catch (const DbException& ex) {
        ADD_FAILURE() << "schema: " << ToUtf8(e.sql) << "\n  " << ToUtf8(ex.error.description);
      }
    }
  }
  ExecResult Run(const std::wstring& sql) {
    auto params = std::vector<Value>(static_cast<std::size_t>(RewriteSql(sql).paramCount), Value::Null());
    return db_->Execute(sql, params);
  }
  ExecResult Run(const std::string& label) { return Run(Statement(label)); }
  void Exec(const wchar_t* sql) { db_->Execute(sql); }
  // Column `col` of every row, as text (NULL as "NULL").
  std::vector<std::wstring> Column(const ExecResult& r, std::size_t col = 0) {
    std::vector<std::wstring> out;
    for (const auto& row : r.result.rows) out.push_back(row.at(col).IsNull() ? L"NULL" : ValueText(row.at(col)));
    return out;
  }
  testtemp::TempFolder folder_{"vx_ado_corpus"};
  std::shared_ptr<Database> db_;
};

using Texts = std::vector<std::wstring>;

}  // namespace

// Constructs that cannot be carried over are listed here with the reason; the corpus has none
// at present, and an entry found here is reported instead of failing.
static const std::map<std::string, std::string> kKnownGaps = {};

TEST_F(Corpus, FileHoldsTheWholeCorpus) {
  const auto& all = Statements();
  ASSERT_GE(all.size(), 100u);
  std::map<std::wstring, std::string> seen;
  for (const auto& e : all) {
    EXPECT_FALSE(e.label.empty());
    EXPECT_FALSE(e.sql.empty()) << e.label;
    EXPECT_EQ(e.sql.find(L'%'), std::wstring::npos) << e.label << ": a placeholder was left unfilled";
    auto [it, fresh] = seen.emplace(e.sql, e.label);
    EXPECT_TRUE(fresh) << e.label << " repeats " << it->second;
  }
}

TEST_F(Corpus, OnAnEmptyDatabaseOnlyTableAndColumnNamesAreMissing) {
  for (const auto& e : Statements()) {
    const auto [hr, msg] = Compile(*db_, e.sql);
    const bool nameOnly = hr == S_OK || hr == DB_E_NOTABLE || msg.rfind(L"42S22", 0) == 0;
    EXPECT_TRUE(nameOnly) << e.label << ": " << ToUtf8(msg);
  }
}

TEST_F(Corpus, EveryStatementPreparesAndRunsOnTheProductSchema) {
  CreateSchema();
  Exec(L"INSERT INTO sl_ServiceProvider (ss_Id, ss_Name) VALUES (7, N'Serwis')");
  Exec(L"INSERT INTO reg__Registration (reg_Username, reg_SvcProvId) VALUES (N'konto', 7)");
  std::size_t passed = 0;
  for (const auto& e : Statements()) {
    if (kKnownGaps.count(e.label)) {
      std::cout << "known gap: " << e.label << ": " << kKnownGaps.at(e.label) << "\n";
      continue;
    }
    int statements = 0;
    const auto [hr, msg] = Compile(*db_, e.sql, &statements);
    EXPECT_EQ(msg, L"") << e.label;
    EXPECT_EQ(statements, 1) << e.label << ": more than one statement";
    try {
      Run(e.sql);
      ++passed;
    } catch (const DbException& ex) {
      ADD_FAILURE() << e.label << ": " << ToUtf8(ex.error.description);
    }
  }
  EXPECT_EQ(passed, Statements().size() - kKnownGaps.size());
}

TEST_F(Corpus, ListsConcatenateTextsAndAddNumbersAsTheServerDoes) {
  CreateSchema();
  Exec(L"INSERT INTO sl_User (usr_Name, usr_SurName) VALUES (N'Jan', N'Kowalski'), (N'Ewa', NULL)");
  // Text + text concatenates; a NULL part makes the whole NULL.
  EXPECT_EQ(Column(Run("staff list"), 1), (Texts{L"Jan Kowalski", L"NULL"}));

  Exec(L"INSERT INTO em_Account (ea_UserAddress, ea_AccountName, ea_Disabled, ea_SMTP) VALUES "
       L"(N'a@x.pl', N'A', 0, N'smtp.x.pl'), (N'b@x.pl', N'B', 1, N'smtp.x.pl'), (N'c@x.pl', N'C', 0, NULL)");
  auto offset = Run("mail accounts with key offset");
  EXPECT_EQ(Column(offset), (Texts{L"8", L"10"}));  // ids 1 and 3 plus 7, numbers not texts
  EXPECT_EQ(offset.result.rows[0][0].kind, VKind::I4);  // a long key, as the server's int
  EXPECT_EQ(offset.result.columns[0].name, L"ID");
  EXPECT_EQ(Column(Run("mail accounts that send"), 1), (Texts{L"a@x.pl"}));

  // The nick with an apostrophe is found whatever its case; the name is concatenated.
  Exec(L"INSERT INTO cs__Customer (cs_Name, cs_Surname, cs_Nick, cs_SvcProvId) VALUES "
       L"(N'Łukasz', N'Żak', N'o''neil', 7), (N'Other', N'One', N'O''Neil', 8)");
  auto nick = Run("customer by nick");
  ASSERT_EQ(nick.result.rows.size(), 1u);
  EXPECT_EQ(nick.result.columns[1].name, L"Name");
  EXPECT_EQ(ValueText(nick.result.rows[0][1]), L"Łukasz Żak");

  Exec(L"INSERT INTO sl_Deliverer (dr_Name) VALUES (N'Poczta')");
  Exec(L"INSERT INTO sl_Delivery (dm_Name, dm_DelivererId, dm_PayOnDelivery) VALUES (N'List', 1, 0), (N'Paczka', 1, 1)");
  auto joined = Run("deliveries with deliverers");
  EXPECT_EQ(Column(joined, 1), (Texts{L"Poczta", L"Poczta"}));
  Exec(L"INSERT INTO sl_EmailGroup (eg_Name) VALUES (N'żółte'), (N'Zielone'), (N'ambra')");
  EXPECT_EQ(Column(Run("mail groups ordered"), 1), (Texts{L"ambra", L"Zielone", L"żółte"}));
}

TEST_F(Corpus, CountsSumsAndSubqueriesGiveTheServersValues) {
  CreateSchema();
  Exec(L"INSERT INTO au__Auction (au_Number, au_UserId, au_RegId, au_SiteId) VALUES "
       L"('1', 7, 7, 7), ('2', 7, NULL, 7), ('3', 7, 8, 7), ('4', 1, 7, 7)");
  // The `?=` marker hands the count to the output parameter as a 4-byte integer.
  auto all = Run("row count without condition");
  ASSERT_EQ(all.outputs.size(), 1u);
  EXPECT_EQ(all.outputs[0].first, 0);
  EXPECT_EQ(all.outputs[0].second.kind, VKind::I4);
  EXPECT_EQ(all.outputs[0].second.i, 4);
  auto some = Run("row count with owner, account and site conditions");
  ASSERT_EQ(some.outputs.size(), 1u);
  EXPECT_EQ(some.outputs[0].second.i, 1);  // (7 OR NULL) AND (7 AND site 7) leaves auction 1

  // ISNULL(SUM(...), 0): no transactions give 0, not NULL.
  auto none = Run("sold quantity");
  ASSERT_EQ(none.result.rows.size(), 1u);
  EXPECT_EQ(ValueText(none.result.rows[0][0]), L"0");
  EXPECT_EQ(none.result.rows[0][0].kind, VKind::I4);
  Exec(L"INSERT INTO tr__Transaction (tr_AuctionId, tr_OrigQuantity) VALUES (7, 2), (7, NULL), (7, 5), (6, 1)");
  EXPECT_EQ(Column(Run("sold quantity")), (Texts{L"7"}));  // NULL quantities left out

  // COUNT of a column leaves NULLs out; `!=` is the server's not-equal.
  Exec(L"INSERT INTO reg__Registration (reg_Username, reg_SvcProvId, reg_EmailId) VALUES "
       L"(N'a', 1, 7), (N'b', 1, 7), (N'c', 1, NULL), (N'd', 1, 8)");
  auto others = Run("mail address used by another account");
  EXPECT_EQ(Column(others), (Texts{L"2"}));
  EXPECT_EQ(others.result.rows[0][0].kind, VKind::I4);
}

TEST_F(Corpus, CategoryChildrenAreCountedPerRow) {
  CreateSchema();
  // Category 7 of site 7 has children 70 and 71; 70 has two children of its own.
  Exec(L"INSERT INTO st_Category (cat_CatId, cat_Name, cat_ParentId, cat_SiteId, cat_RegId) VALUES "
       L"(70, N'A', 7, 7, NULL), (71, N'B', 7, 7, NULL), (700, N'AA', 70, 7, NULL), (701, N'AB', 70, 7, NULL), "
       L"(72, N'Shop', 7, 7, 7)");
  auto common = Run("site category children");
  EXPECT_EQ(Column(common, 1), (Texts{L"A", L"B"}));
  EXPECT_EQ(Column(common, 2), (Texts{L"2", L"0"}));
  EXPECT_EQ(common.result.columns[2].name, L"ncount");
  EXPECT_EQ(Column(Run("account shop category children"), 1), (Texts{L"Shop"}));
}

TEST_F(Corpus, CounterAndObjectLockRows) {
  CreateSchema();
  EXPECT_TRUE(Run("counter read").result.rows.empty());
  Run("counter insert");
  EXPECT_EQ(Column(Run("counter read")), (Texts{L"1"}));
  Run("counter update");
  EXPECT_EQ(Column(Run("counter read")), (Texts{L"8"}));

  // A second lock on the same object is refused with the provider's refused-command code.
  Run("object lock taken");
  try {
    Run("object lock taken");
    ADD_FAILURE() << "the second lock was accepted";
  } catch (const DbException& e) {
    EXPECT_EQ(e.error.hr, DB_E_ERRORSINCOMMAND);
  }
  auto holder = Run("object lock holder");
  ASSERT_EQ(holder.result.rows.size(), 1u);
  EXPECT_EQ(ValueText(holder.result.rows[0][1]), L"O'Neil");
  EXPECT_EQ(Run("object lock released").changes, 1);
  EXPECT_TRUE(Run("object lock holder").result.rows.empty());
}

TEST_F(Corpus, ReceivedDataLookupsJoinAndCompareAsTheServerDoes) {
  CreateSchema();
  Exec(L"INSERT INTO au__Auction (au_Number, au_SvcProvId, au_RegId) VALUES ('1234567890', 7, 7), ('1234567890', 1, 7)");
  Exec(L"INSERT INTO cs__Customer (cs_Nick, cs_ExtServiceId, cs_SvcProvId) VALUES (N'x', 12345678901, 7), (N'y', 7, 7)");
  // An auction without a transaction of that buyer still comes back, with NULL customer
  // and transaction.
  auto bid = Run("received bid lookup");
  ASSERT_EQ(bid.result.rows.size(), 1u);
  EXPECT_TRUE(bid.result.rows[0][0].IsNull());
  EXPECT_EQ(ValueText(bid.result.rows[0][1]), L"1");
  Exec(L"INSERT INTO tr__Transaction (tr_AuctionId, tr_CustomerId, tr_OrigQuantity) VALUES (1, 1, 3), (2, 1, 4)");
  bid = Run("received bid lookup");
  ASSERT_EQ(bid.result.rows.size(), 1u);
  EXPECT_EQ(ValueText(bid.result.rows[0][0]), L"1");  // the 64-bit buyer id matched
  auto trans = Run("received transaction lookup");  // buyer 7 has no transaction there
  ASSERT_EQ(trans.result.rows.size(), 1u);
  EXPECT_TRUE(trans.result.rows[0][0].IsNull());
  EXPECT_EQ(ValueText(trans.result.rows[0][2]), L"1");

  // Both providers 1 and 4 count as the first provider's auctions.
  EXPECT_EQ(Column(Run("bid transaction, provider 1")), (Texts{L"2"}));

  // The buyer entry date given as "YYYYMMDD HH:MM:SS" compares as a date with the stored one.
  Exec(L"INSERT INTO tr__Transaction (tr_StatusPageId, tr_StatusBuyerEntryDate) VALUES "
       L"(7, '2024-01-05 10:20:30'), (7, '2024-01-05 10:20:31'), (7, NULL), (8, '2024-02-01')");
  EXPECT_EQ(Column(Run("page with a different buyer entry date")), (Texts{L"4", L"5"}));
}

TEST_F(Corpus, TransactionSelectionsForSendingAndClosing) {
  CreateSchema();
  // 1: to send; 2: grouped; 3: group head without auction; 4: not modified but its package is;
  // 5: another account; 6: no page.
  Exec(L"INSERT INTO tr__Transaction (tr_AuctionId, tr_RegId, tr_Group, tr_Grouped, tr_StatusDataModified, "
       L"tr_StatusPageId) VALUES (1, 7, 0, 0, 1, 11), (1, 7, 0, 1, 1, 12), (NULL, 7, 1, 0, 1, 13), "
       L"(1, 7, 0, 0, 0, 14), (1, 8, 0, 0, 1, 15), (1, 7, 0, 0, 1, NULL)");
  Exec(L"INSERT INTO pc__Package (pc_TransId, pc_RegId, pc_StatusDataModified) VALUES (4, 7, 1), (4, 7, 1), (1, 7, 0)");
  EXPECT_EQ(Column(Run("transaction list, to send")), (Texts{L"1", L"3"}));
  EXPECT_EQ(Column(Run("transactions with modified packages")), (Texts{L"4"}));
  EXPECT_EQ(Column(Run("transaction list, all")).size(), 6u);

  // Pages of transactions that no longer exist are closed, then removed.
  Exec(L"INSERT INTO tr_TransStatus (ts_PageId, ts_TransId, ts_TransRegId, ts_ClosePage) VALUES "
       L"(7, 99, 7, 1), (8, 1, 7, 1), (9, 98, 7, 0), (10, 97, 7, 1)");
  EXPECT_EQ(Column(Run("pages to close")), (Texts{L"7", L"10"}));
  EXPECT_EQ(Run("closed pages removed").changes, 3);
}

TEST_F(Corpus, CutOffDaysCompareAsDatesFromMidnight) {
  CreateSchema();
  // A cut-off written "YYYYMMDD" is that day's midnight, compared with the stored dates.
  Exec(L"INSERT INTO tr__Transaction (tr_RegId, tr_Complete, tr_StatusPageId, tr_CreationDate, tr_LastModified) VALUES "
       L"(7, 2, 1, '2024-01-04 23:59:59', '2024-01-04 23:59:59'), (7, 1, NULL, '2024-01-05 00:00:00', '2024-01-05'), "
       L"(7, 1, NULL, '2024-01-05 00:00:01', '2024-01-05 00:00:01'), (7, 3, 2, '2023-12-31', '2023-12-31 12:00'), "
       L"(8, 3, 3, '2025-01-01', '2020-01-01')");
  EXPECT_EQ(Column(Run("transaction list, old pages")), (Texts{L"1", L"4"}));
  EXPECT_EQ(Column(Run("transaction list, pages to open")), (Texts{L"3"}));

  // Dates stored in either form are kept as written and sort as dates.
  Exec(L"INSERT INTO cs_History (csh_CustomerId, csh_Date) VALUES (7, '20240105'), (7, '2024-01-04 10:00'), "
       L"(7, '2024-01-05 00:00:01'), (7, '20231231 23:00:00')");
  auto history = Run("history snapshot, history rows");
  EXPECT_EQ(Column(history), (Texts{L"3", L"1", L"2", L"4"}));
}

TEST_F(Corpus, AnUndoubledQuoteInPastedTextIsARefusedCommand) {
  CreateSchema();
  // A nick pasted without doubling its quote ends the literal early: the statement is refused
  // with the provider's code and nothing runs.
  std::wstring sql = Statement("customer by nick");
  std::size_t at = sql.find(L"O''Neil");
  ASSERT_NE(at, std::wstring::npos);
  sql.replace(at, 7, L"O'Neil");
  try {
    Run(sql);
    ADD_FAILURE() << "the broken statement ran";
  } catch (const DbException& e) {
    EXPECT_EQ(e.error.hr, DB_E_ERRORSINCOMMAND);
    EXPECT_FALSE(e.error.description.empty());
  }
  EXPECT_TRUE(Run("customer by nick").result.rows.empty());
}
