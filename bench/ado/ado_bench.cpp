// Stores and reads back 100,000 rows through the ADO layer (a parameterised command inside a
// transaction, then a client-side recordset walked field by field) and through the engine's C API
// directly (SQLite's, and libpq's with a prepared statement when a PostgreSQL server answers at
// libpq's environment: PGHOST, PGPORT, PGUSER, PGDATABASE, in a database made for the run), in
// the same run, and prints both times and their ratio for each engine. Each way runs three rounds
// on tables of their own; the best time of each step counts, so that a busy machine shows less.
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/usage.h"
#include "platform/ado/ado.h"
#include "testing/support/server_database.h"

namespace {

// Every way of every round stores this many rows, ids 1 through kRows, so the checksums of a
// direct run and an ADO run over the same rows can be compared.
constexpr int kRows = 100000;
constexpr int kRounds = 3;

// SQLite accepts these declared type names as they stand, and id INTEGER PRIMARY KEY becomes the
// table's rowid.
std::string Create(const std::string& table) {
  return "CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, name nvarchar(50), qty int, price money, added datetime)";
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Times are in seconds. open is set only by the ADO run: the recordset's Open, which is included
// in read. checksum sums what was read back, so the two ways can be checked against each other.
struct Times {
  double store = 0, read = 0, open = 0;
  long long checksum = 0;
};

Times Direct(sqlite3* db, const std::string& table) {
  Times t;
  // The table is created before the clock starts, so only inserts and the commit count as store
  // time.
  sqlite3_exec(db, Create(table).c_str(), nullptr, nullptr, nullptr);
  auto start = std::chrono::steady_clock::now();
  // One transaction around all rows, so SQLite commits once rather than once per insert.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, ("INSERT INTO " + table + " (id, name, qty, price, added) VALUES (?, ?, ?, ?, ?)").c_str(), -1,
                     &ins, nullptr);
  for (int i = 1; i <= kRows; ++i) {
    std::string name = "Przedmiot nr " + std::to_string(i);
    sqlite3_bind_int(ins, 1, i);
    // SQLITE_TRANSIENT makes SQLite copy the text, because name is destroyed at the end of each
    // iteration; the literal date below lives for the whole run and can be bound static.
    sqlite3_bind_text(ins, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 3, i % 100);
    sqlite3_bind_double(ins, 4, i * 0.25);
    sqlite3_bind_text(ins, 5, "2024-05-06 07:08:09", -1, SQLITE_STATIC);
    sqlite3_step(ins);
    // Reset rewinds the statement so the next iteration can bind and step it again.
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  t.store = Seconds(start);
  start = std::chrono::steady_clock::now();
  sqlite3_stmt* sel = nullptr;
  sqlite3_prepare_v2(db, ("SELECT id, name, qty, price, added FROM " + table).c_str(), -1, &sel, nullptr);
  while (sqlite3_step(sel) == SQLITE_ROW) {
    // Columns 0 and 2 are id and qty.
    t.checksum += sqlite3_column_int(sel, 0) + sqlite3_column_int(sel, 2);
    // The names are ASCII, so the byte count equals the character count that the ADO run adds from
    // _bstr_t::length.
    t.checksum += sqlite3_column_bytes(sel, 1);
    // Prices are multiples of 0.25 and exact in a double, so price times 4 gives back i; for i =
    // 3, 0.75 * 4 = 3.
    t.checksum += static_cast<long long>(sqlite3_column_double(sel, 3) * 4);
    // Adds 1 per row that has a date, matching the ADO run's VT_DATE test.
    t.checksum += sqlite3_column_bytes(sel, 4) > 0;
  }
  sqlite3_finalize(sel);
  t.read = Seconds(start);
  return t;
}

// libpq's own calls: a prepared insert run with text parameters inside a transaction, then one
// result of every row read by PQgetvalue.
void Exec(PGconn* db, const std::string& sql) {
  // Used for statements that return no rows; any other status ends the process with the error.
  PGresult* r = PQexec(db, sql.c_str());
  if (PQresultStatus(r) != PGRES_COMMAND_OK) {
    std::fprintf(stderr, "%s: %s", sql.c_str(), PQresultErrorMessage(r));
    std::exit(1);
  }
  PQclear(r);
}

Times DirectPg(PGconn* db, const std::string& table) {
  Times t;
  Exec(db, "CREATE TABLE " + table + " (id integer PRIMARY KEY, name varchar(50), qty integer, price numeric(19,4), "
                                     "added timestamp(3))");
  auto start = std::chrono::steady_clock::now();
  Exec(db, "BEGIN");
  // The statement is named after the table. Each round uses a fresh table, so each round also gets
  // a fresh statement name on the shared connection.
  PGresult* prepared = PQprepare(db, table.c_str(),
                                 ("INSERT INTO " + table + " (id, name, qty, price, added) VALUES ($1, $2, $3, $4, $5)").c_str(),
                                 5, nullptr);
  PQclear(prepared);
  for (int i = 1; i <= kRows; ++i) {
    std::string id = std::to_string(i), name = "Przedmiot nr " + std::to_string(i), qty = std::to_string(i % 100);
    char price[32];
    // For i = 3 this sends "0.75"; the numeric column gives it back as text that strtod reads when
    // the rows are read.
    std::snprintf(price, sizeof price, "%.2f", i * 0.25);
    const char* values[] = {id.c_str(), name.c_str(), qty.c_str(), price, "2024-05-06 07:08:09"};
    PGresult* r = PQexecPrepared(db, table.c_str(), 5, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      std::fprintf(stderr, "insert: %s", PQresultErrorMessage(r));
      std::exit(1);
    }
    PQclear(r);
  }
  Exec(db, "COMMIT");
  t.store = Seconds(start);
  start = std::chrono::steady_clock::now();
  PGresult* r = PQexec(db, ("SELECT id, name, qty, price, added FROM " + table).c_str());
  const int rows = PQntuples(r);
  for (int row = 0; row < rows; ++row) {
    // Every value arrives as text, so the numbers are parsed to match the SQLite checksum.
    t.checksum += std::atoi(PQgetvalue(r, row, 0)) + std::atoi(PQgetvalue(r, row, 2));
    t.checksum += PQgetlength(r, row, 1);
    t.checksum += static_cast<long long>(std::strtod(PQgetvalue(r, row, 3), nullptr) * 4);
    t.checksum += PQgetlength(r, row, 4) > 0;
  }
  PQclear(r);
  t.read = Seconds(start);
  return t;
}

Times ThroughAdo(const _ConnectionPtr& conn, const std::string& table) {
  Times t;
  conn->Execute(_bstr_t(Create(table).c_str()), nullptr, adCmdText | adExecuteNoRecords);
  // Widens byte by byte, which holds because table names are built from ASCII only.
  const std::wstring name(table.begin(), table.end());
  auto start = std::chrono::steady_clock::now();
  conn->BeginTrans();
  _CommandPtr cmd(__uuidof(Command));
  cmd->ActiveConnection = conn;
  cmd->CommandText = _bstr_t((L"INSERT INTO " + name + L" (id, name, qty, price, added) VALUES (?, ?, ?, ?, ?)").c_str());
  ParametersPtr params = cmd->Parameters;
  params->Append(cmd->CreateParameter(L"id", adInteger, adParamInput, 4));
  params->Append(cmd->CreateParameter(L"name", adVarWChar, adParamInput, 50));
  params->Append(cmd->CreateParameter(L"qty", adInteger, adParamInput, 4));
  params->Append(cmd->CreateParameter(L"price", adCurrency, adParamInput, 8));
  params->Append(cmd->CreateParameter(L"added", adDBTimeStamp, adParamInput, 16));
  // Parameters are fetched once; each row only sets their values before Execute.
  _ParameterPtr pId = params->Item[0L], pName = params->Item[1L], pQty = params->Item[2L], pPrice = params->Item[3L],
                pAdded = params->Item[4L];
  // The date is the same for every row, so it is set once before the loop.
  pAdded->Value = _variant_t(45418.297326389, VT_DATE);
  for (int i = 1; i <= kRows; ++i) {
    pId->Value = _variant_t(i);
    std::string name = "Przedmiot nr " + std::to_string(i);  // built as the direct run builds it
    pName->Value = _variant_t(std::wstring(name.begin(), name.end()).c_str());
    pQty->Value = _variant_t(i % 100);
    CY cy;
    // CY is a 64-bit integer scaled by 10,000, so i * 2500 is i * 0.25; for i = 3 that is 7500, or
    // 0.75.
    cy.int64 = static_cast<LONGLONG>(i) * 2500;
    pPrice->Value = _variant_t(cy);
    cmd->Execute(nullptr, nullptr, adCmdText | adExecuteNoRecords);
  }
  conn->CommitTrans();
  t.store = Seconds(start);
  start = std::chrono::steady_clock::now();
  _RecordsetPtr rs(__uuidof(Recordset));
  // A client-side cursor fetches every row during Open, so open times the fetch and read minus
  // open times the walk alone.
  rs->CursorLocation = adUseClient;
  rs->Open(_bstr_t((L"SELECT id, name, qty, price, added FROM " + name).c_str()),
           _variant_t(static_cast<IDispatch*>(conn.GetInterfacePtr())), adOpenStatic, adLockReadOnly, adCmdText);
  t.open = Seconds(start);
  FieldsPtr fields = rs->Fields;
  // Field objects are looked up once; their Value follows the current row as MoveNext advances.
  FieldPtr fId = fields->Item[L"id"], fName = fields->Item[L"name"], fQty = fields->Item[L"qty"],
           fPrice = fields->Item[L"price"], fAdded = fields->Item[L"added"];
  while (!rs->adoEOF) {
    t.checksum += static_cast<LONG>(fId->Value) + static_cast<LONG>(fQty->Value);
    t.checksum += _bstr_t(fName->Value).length();
    // Dividing by 2500 gives back i, the same term the direct runs add as price times 4.
    t.checksum += fPrice->GetValue().cyVal.int64 / 2500;
    t.checksum += fAdded->GetValue().vt == VT_DATE;
    rs->MoveNext();
  }
  t.read = Seconds(start);
  return t;
}

Times Best(const Times& a, const Times& b) {
  Times t;
  t.store = std::min(a.store, b.store);
  t.read = std::min(a.read, b.read);
  // Open is taken from the round with the best read, so that read minus open is one round's walk.
  // On a tie, a's is kept.
  t.open = a.read <= b.read ? a.open : b.open;
  // Each round reads the same rows, so the latest checksum stands for all rounds.
  t.checksum = b.checksum;
  return t;
}

// Runs both ways `kRounds` times, in turn, and prints the best times side by side.
template <typename DirectRun>
void Compare(const char* engine, const DirectRun& direct, const _ConnectionPtr& conn) {
  Times best, ado;
  // The 1e9 starting value makes the first round's times replace it.
  best.store = best.read = ado.store = ado.read = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    // Tables item0 to item2, prefixed direct_ and ado_, so no round inserts into a table that
    // already holds rows.
    const std::string table = "item" + std::to_string(round);
    best = Best(best, direct("direct_" + table));
    ado = Best(ado, ThroughAdo(conn, "ado_" + table));
  }
  std::printf("%s: rows %d, best of %d rounds\n", engine, kRows, kRounds);
  // Ratio is ado over direct; for example, 0.55 s against 0.40 s gives 1.38.
  std::printf("  store  direct %.3f s  ado %.3f s  ratio %.2f\n", best.store, ado.store, ado.store / best.store);
  std::printf("  read   direct %.3f s  ado %.3f s  ratio %.2f (open %.3f s, walk %.3f s)\n", best.read, ado.read,
              ado.read / best.read, ado.open, ado.read - ado.open);
  const double d = best.store + best.read, a = ado.store + ado.read;
  std::printf("  total  direct %.3f s  ado %.3f s  ratio %.2f (goal: within 1.5x)\n", d, a, a / d);
  // Printed only when the two ways read back different sums.
  if (best.checksum != ado.checksum) std::printf("  checksums: direct %lld ado %lld\n", best.checksum, ado.checksum);
}

}  // namespace

// Declared ahead so that main can catch the _com_error that any ADO call in Run throws.
int Run();

int main(int argc, char** argv) {
  if (bench::AskedForHelp(argc, argv,
                          "usage: bench_ado\n  100,000 rows stored and read back through the ADO layer beside the engine's C API, on SQLite\n  and, when a server answers at libpq's environment (PGHOST, PGPORT, PGUSER, PGDATABASE), PostgreSQL\n"))
    return 0;
  try {
    return Run();
  } catch (const _com_error& e) {
    const _bstr_t description = e.Description();
    // The length check prints an empty description as an empty string.
    std::fprintf(stderr, "0x%08X %s\n", static_cast<unsigned>(e.Error()),
                 description.length() ? static_cast<const char*>(description) : "");
    return 1;
  }
}

int Run() {
  // mkdtemp replaces the XXXXXX in this writable array and creates the directory.
  char tmpl[] = "/tmp/vx_bench_ado_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  {
    sqlite3* db = nullptr;
    sqlite3_open((dir + "/direct.db").c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    _ConnectionPtr conn(__uuidof(Connection));
    conn->Open(_bstr_t(("Provider=SQLite;Data Source=" + dir + "/ado.db").c_str()));
    Compare("sqlite", [&](const std::string& table) { return Direct(db, table); }, conn);
    sqlite3_close(db);
    conn->Close();
  }
  // Runs after both SQLite connections are closed, inside the block above.
  std::filesystem::remove_all(dir);
  std::string why;
  // Without a server, the SQLite results stand and the run still succeeds.
  if (!testdb::ServerDatabase::Reachable(why)) {
    std::printf("postgresql: no server answers at libpq's environment (%s)\n", why.c_str());
    return 0;
  }
  testdb::ServerDatabase server("bench_ado");
  PGconn* db = PQconnectdb(server.Uri().c_str());
  if (PQstatus(db) != CONNECTION_OK) {
    std::fprintf(stderr, "%s", PQerrorMessage(db));
    return 1;
  }
  {
    _ConnectionPtr conn(__uuidof(Connection));
    // The ADO connection opens the same database as the libpq connection, through the server's
    // URI.
    conn->Open(_bstr_t(("Data Source=" + server.Uri()).c_str()));
    Compare("postgresql", [&](const std::string& table) { return DirectPg(db, table); }, conn);
    conn->Close();
  }
  PQfinish(db);
  return 0;
}
