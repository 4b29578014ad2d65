#include "platform/ado/pg_database.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "platform/ado/ado_enums.h"
#include "platform/ado/pg_support.h"
#include "platform/ado/text.h"
#include "platform/threads/stop.h"

namespace platform::ado {

namespace {

// The server's types the engine reads (PostgreSQL's fixed type ids).
constexpr Oid kBoolOid = 16, kByteaOid = 17, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kTextOid = 25,
              kFloat4Oid = 700, kFloat8Oid = 701, kDateOid = 1082, kTimestampOid = 1114, kTimestampTzOid = 1184,
              kNumericOid = 1700;

// The advisory lock under which a connection installs the schema "vx".
constexpr const char* kSupportLock = "SELECT pg_advisory_xact_lock(1986492417)";
// The failure of a row written back without waiting that was not there to change.
constexpr const char* kNoneChanged = "vx: no row changed";
// The savepoint of a statement run inside the caller's transaction.
constexpr const char* kStatementSavepoint = "vx_statement";

struct ResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultFree>;

std::string SqlState(const PGresult* res) {
  const char* s = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  return s ? s : "";
}

// The rows an INSERT, UPDATE or DELETE changed (a SELECT's rows are not changes).
std::int64_t Changes(PGresult* res) {
  const char* status = PQcmdStatus(res);
  if (!status || (std::strncmp(status, "INSERT", 6) != 0 && std::strncmp(status, "UPDATE", 6) != 0 &&
                  std::strncmp(status, "DELETE", 6) != 0))
    return 0;
  const char* changed = PQcmdTuples(res);
  return changed && *changed ? std::atoll(changed) : 0;
}

bool Succeeded(const PGresult* res) {
  const ExecStatusType s = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

std::string Quoted(std::string_view text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    if (c == quote) out += quote;
    out += c;
  }
  return out + quote;
}

std::string ToDecimalText(std::int64_t scaled) {
  // A currency value: 10,000 units a unit, written exactly.
  const bool negative = scaled < 0;
  const unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(scaled) : static_cast<unsigned long long>(scaled);
  std::string frac = std::to_string(v % 10000);
  frac.insert(0, 4 - frac.size(), '0');
  return (negative ? "-" : "") + std::to_string(v / 10000) + "." + frac;
}

// A decimal text as currency (10,000 units a unit), rounded half away from zero.
std::optional<std::int64_t> CurrencyOf(std::string_view s) {
  std::size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (negative || (!s.empty() && s[0] == '+')) ++i;
  unsigned long long whole = 0, frac = 0;
  int digits = 0;
  bool any = false, roundUp = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, any = true) {
    if (whole > (std::numeric_limits<unsigned long long>::max() - 9) / 10) return std::nullopt;
    whole = whole * 10 + static_cast<unsigned>(s[i] - '0');
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, any = true) {
      if (digits < 4) frac = frac * 10 + static_cast<unsigned>(s[i] - '0'), ++digits;
      else if (digits++ == 4) roundUp = s[i] >= '5';
    }
  }
  if (!any || i != s.size()) {  // another form (an exponent): through a double
    double d = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(d)) return std::nullopt;
    return static_cast<std::int64_t>(std::llround(d * 10000.0));
  }
  for (; digits < 4; ++digits) frac *= 10;
  const unsigned long long scaled = whole * 10000 + frac + (roundUp ? 1 : 0);
  if (scaled > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return negative ? -static_cast<std::int64_t>(scaled) : static_cast<std::int64_t>(scaled);
}

std::optional<double> DoubleOf(std::string_view s) {
  if (s == "NaN") return std::nan("");
  if (s == "Infinity") return std::numeric_limits<double>::infinity();
  if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
  double d = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return d;
}

std::optional<std::int64_t> IntegerOf(std::string_view s) {
  std::int64_t x = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
  if (ec == std::errc() && p == s.data() + s.size()) return x;
  // A numeric with a fraction, where the server's type is an integer (AVG of integers): cut.
  auto d = DoubleOf(s);
  if (!d || !std::isfinite(*d) || std::fabs(*d) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(*d));
}

std::string BytesOf(std::string_view s) {
  if (s.size() < 2 || s[0] != '\\' || s[1] != 'x') return std::string(s);
  auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  out.reserve((s.size() - 2) / 2);
  for (std::size_t i = 2; i + 1 < s.size(); i += 2) out += static_cast<char>(hex(s[i]) * 16 + hex(s[i + 1]));
  return out;
}

bool BoolOf(std::string_view s) {
  if (s.empty()) return false;
  if (s[0] == 't' || s[0] == 'T') return true;
  if (s[0] == 'f' || s[0] == 'F') return false;
  auto d = DoubleOf(s);
  return d && *d != 0;
}

// A cell of a typed column, read from the server's text.
Value TypedCell(std::string_view s, VKind k) {
  switch (k) {
    case VKind::Text: return Value::Text(FromUtf8(s));
    case VKind::Bytes: return Value::Blob(BytesOf(s));
    case VKind::Date:
      if (auto d = OleDateFromText(s)) return Value::Real(VKind::Date, *d);
      return Value::Text(FromUtf8(s));
    case VKind::R4:
    case VKind::R8:
      if (auto d = DoubleOf(s)) return Value::Real(k, *d);
      break;
    case VKind::Cy:
      if (auto c = CurrencyOf(s)) return Value::Int(VKind::Cy, *c);
      break;
    case VKind::Bool: return Value::Int(VKind::Bool, BoolOf(s) ? 1 : 0);
    case VKind::UI1:
    case VKind::I2:
    case VKind::I4:
    case VKind::I8:
      if (auto x = IntegerOf(s)) {
        Value v = Value::Int(k, *x);
        if (k == VKind::I4 && (*x < std::numeric_limits<int32_t>::min() || *x > std::numeric_limits<int32_t>::max()))
          v.kind = VKind::I8;
        return v;
      }
      break;
    default: break;
  }
  return Value::Text(FromUtf8(s));
}

// The same into packed rows, without a value object for the common kinds.
void PackCell(std::string_view s, VKind k, PackedRows& out) {
  switch (k) {
    case VKind::Text: out.AddUtf8Text(s); return;
    case VKind::Bytes: out.AddBytes(BytesOf(s)); return;
    case VKind::Date:
      if (auto d = OleDateFromText(s)) return out.AddNumber(VKind::Date, *d);
      return out.AddUtf8Text(s);
    case VKind::I4:
      if (auto x = IntegerOf(s); x && *x >= std::numeric_limits<int32_t>::min() && *x <= std::numeric_limits<int32_t>::max())
        return out.AddNumber(VKind::I4, *x);
      break;
    default: break;
  }
  out.Add(TypedCell(s, k));
}

// A cell of a column typed by its values: integers, other numbers and texts as they come.
Value RawCell(std::string_view s, Oid type) {
  switch (type) {
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
      if (auto x = IntegerOf(s)) return Value::Int(VKind::I8, *x);
      break;
    case kNumericOid:
    case kFloat4Oid:
    case kFloat8Oid: {
      std::int64_t x = 0;
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
      if (ec == std::errc() && p == s.data() + s.size()) return Value::Int(VKind::I8, x);
      if (auto d = DoubleOf(s)) return Value::Real(VKind::R8, *d);
      break;
    }
    case kByteaOid: return Value::Blob(BytesOf(s));
    case kBoolOid: return Value::Int(VKind::I8, BoolOf(s) ? 1 : 0);
    default: break;
  }
  return Value::Text(FromUtf8(s));
}

FailureKind KindOfState(const std::string& state) {
  if (state == "23503") return FailureKind::ForeignKey;
  if (state.rfind("23", 0) == 0) return FailureKind::Constraint;
  // A cancelled statement was cancelled by the process's stop request (no other is sent), as is
  // a lock not granted once the stop kept statements from waiting; else its time limit passed or
  // another session cancelled it.
  if ((state == "57014" || state == "55P03") && platform::StopRequested()) return FailureKind::LockWaitStopped;
  if (state == "55P03") return FailureKind::LockTimeout;
  if (state == "57014") return FailureKind::Cancelled;
  if (state == "40P01") return FailureKind::Deadlock;
  if (state == "40001") return FailureKind::Serialization;
  if (state == "25006" || state == "42501") return FailureKind::ReadOnly;
  if (state == "53100") return FailureKind::DiskFull;
  if (state == "53200" || state.rfind("54", 0) == 0) return FailureKind::OutOfMemory;
  if (state == "42P01") return FailureKind::NoTable;
  if (state == "42703") return FailureKind::NoColumn;
  if (state.rfind("22", 0) == 0) return FailureKind::Conversion;
  if (state.rfind("42", 0) == 0) return FailureKind::Syntax;
  return FailureKind::Other;
}

DbError ConnectionError(const std::string& message) {
  DbError e;
  e.hr = E_FAIL;
  e.sqlState = L"08001";
  e.source = kPostgresProviderSource;
  std::string text = message;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  e.description = FromUtf8(text);
  return e;
}

// The SQL Server declaration of a column that a table made outside the layer gives.
std::string DeclarationOfServerType(const std::string& type) {
  auto starts = [&](const char* p) { return type.rfind(p, 0) == 0; };
  if (type == "integer") return "int";
  if (type == "bigint") return "bigint";
  if (type == "smallint") return "smallint";
  if (type == "boolean") return "bit";
  if (type == "double precision") return "float";
  if (type == "real") return "real";
  if (starts("numeric")) return "float";
  if (starts("timestamp") || type == "date") return "datetime";
  if (type == "bytea") return "image";
  if (starts("character varying(") || starts("character(")) return "nvarchar" + type.substr(type.find('('));
  return "ntext";
}

}  // namespace

// ---- the catalogue ------------------------------------------------------------------------

struct PgColumnMeta {
  std::string attname;
  std::wstring declaredName;  // as CREATE TABLE (or the view's select list) wrote it
  std::string declaredType;   // SQL Server's declaration; empty for a view's expression
  bool notNull = false;
  bool identity = false;
  int keyOrder = 0;  // position in the primary key, 0 outside it
};

struct PgRelation {
  std::string relname;
  std::wstring declaredName;  // as CREATE TABLE named it
  char relkind = 0;
  std::wstring viewText;  // CREATE VIEW as SQL Server's text (common rewrites only)
  std::vector<PgColumnMeta> columns;  // by attnum - 1
  bool IsTable() const { return relkind == 'r' || relkind == 'p'; }
  bool IsView() const { return relkind == 'v' || relkind == 'm'; }
};

// The tables and views the results name, read once (per connection, until the schema changes)
// from the server's catalogue and the comments the rewritten CREATE statements left.
class PgCatalogue final : public SchemaSource {
 public:
  // `before` runs before each of its queries (the connection's answers read first).
  PgCatalogue(PGconn* conn, std::function<void()> before) : conn_(conn), before_(std::move(before)) {}

  const PgRelation* ByOid(Oid oid) {
    auto it = byOid_.find(oid);
    if (it != byOid_.end()) return it->second.get();
    return Load("c.oid = $1::oid", std::to_string(oid), oid);
  }
  const PgRelation* ByName(const std::string& name) {
    auto it = byName_.find(name);
    if (it != byName_.end()) return it->second;
    const PgRelation* r = Load("c.oid = to_regclass(quote_ident($1))", name, 0);
    byName_[name] = r;
    return r;
  }
  const PgColumnMeta* Column(Oid table, int attnum) {
    const PgRelation* r = ByOid(table);
    if (r && (attnum < 1 || static_cast<std::size_t>(attnum) > r->columns.size())) {
      Forget(table);  // a column added since: read again
      r = ByOid(table);
    }
    if (!r || attnum < 1 || static_cast<std::size_t>(attnum) > r->columns.size()) return nullptr;
    return &r->columns[static_cast<std::size_t>(attnum) - 1];
  }
  void Clear() {
    byOid_.clear();
    byName_.clear();
  }

  // SchemaSource, for typing expressions.
  Kind KindOf(const std::wstring& name) override {
    const PgRelation* r = ByName(ToUtf8(PgName(name)));
    if (!r) return Kind::None;
    return r->IsView() ? Kind::View : r->IsTable() ? Kind::Table : Kind::None;
  }
  std::optional<std::string> ColumnDeclaration(const std::wstring& table, const std::wstring& column) override {
    const PgRelation* r = ByName(ToUtf8(PgName(table)));
    if (!r) return std::nullopt;
    const std::string name = ToUtf8(PgName(column));
    for (const PgColumnMeta& c : r->columns)
      if (c.attname == name) return c.declaredType;
    return std::nullopt;
  }
  std::wstring ViewText(const std::wstring& view) override {
    const PgRelation* r = ByName(ToUtf8(PgName(view)));
    return r ? r->viewText : std::wstring();
  }

 private:
  void Forget(Oid oid) {
    auto it = byOid_.find(oid);
    if (it == byOid_.end()) return;
    for (auto n = byName_.begin(); n != byName_.end();)
      n = n->second == it->second.get() ? byName_.erase(n) : std::next(n);
    byOid_.erase(it);
  }

  const PgRelation* Load(const char* where, const std::string& arg, Oid oid) {
    const std::string sql =
        std::string("SELECT c.oid, c.relname, c.relkind, coalesce(obj_description(c.oid, 'pg_class'), ''), a.attnum, "
                    "a.attname, coalesce(col_description(c.oid, a.attnum), ''), a.attnotnull, a.attidentity <> '', "
                    "coalesce((SELECT k.n FROM unnest(i.indkey) WITH ORDINALITY AS k(att, n) WHERE k.att = a.attnum), 0), "
                    "format_type(a.atttypid, a.atttypmod) "
                    "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                    "LEFT JOIN pg_index i ON i.indrelid = c.oid AND i.indisprimary WHERE ") +
        where + " ORDER BY a.attnum";
    const char* values[] = {arg.c_str()};
    before_();
    ResultPtr res(PQexecParams(conn_, sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0));
    if (!Succeeded(res.get()) || PQntuples(res.get()) == 0) {
      if (oid) byOid_[oid] = nullptr;
      return nullptr;
    }
    auto rel = std::make_unique<PgRelation>();
    PGresult* r = res.get();
    const Oid found = static_cast<Oid>(std::strtoul(PQgetvalue(r, 0, 0), nullptr, 10));
    rel->relname = PQgetvalue(r, 0, 1);
    rel->relkind = PQgetvalue(r, 0, 2)[0];
    if (rel->IsView()) rel->viewText = FromUtf8(PQgetvalue(r, 0, 3));
    else rel->declaredName = FromUtf8(PQgetvalue(r, 0, 3));
    if (rel->declaredName.empty()) rel->declaredName = FromUtf8(rel->relname);
    for (int row = 0; row < PQntuples(r); ++row) {
      const auto attnum = static_cast<std::size_t>(std::atoi(PQgetvalue(r, row, 4)));
      if (attnum > rel->columns.size()) rel->columns.resize(attnum);
      PgColumnMeta& c = rel->columns[attnum - 1];
      c.attname = PQgetvalue(r, row, 5);
      // The comment: the declared name, a tab and the declared type.
      const std::string comment = PQgetvalue(r, row, 6);
      const std::size_t blank = comment.find('\t');
      if (comment.empty()) {
        c.declaredName = FromUtf8(c.attname);
        if (!rel->IsView()) c.declaredType = DeclarationOfServerType(PQgetvalue(r, row, 10));
      } else {
        c.declaredName = FromUtf8(comment.substr(0, blank));
        if (blank != std::string::npos) c.declaredType = comment.substr(blank + 1);
      }
      c.notNull = PQgetvalue(r, row, 7)[0] == 't';
      c.identity = PQgetvalue(r, row, 8)[0] == 't';
      c.keyOrder = std::atoi(PQgetvalue(r, row, 9));
    }
    PgRelation* raw = rel.get();
    byOid_[found] = std::move(rel);
    byName_[raw->relname] = raw;
    return raw;
  }

  PGconn* conn_;
  std::function<void()> before_;
  std::map<Oid, std::unique_ptr<PgRelation>> byOid_;
  std::map<std::string, const PgRelation*> byName_;
};

// ---- values -------------------------------------------------------------------------------

struct PgDatabase::Bound {
  std::vector<std::string> texts;
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  std::vector<Oid> types;      // what the server is told: bytes only, the rest it infers
  std::vector<Oid> valueTypes; // the values' own types, when inferring is refused

  // `told`: the type the server is told (0: inferred from the statement).
  void Add(const Value& v, Oid told = 0) {
    std::string text;
    Oid type = kTextOid;
    int format = 0;
    bool null = false;
    switch (v.kind) {
      case VKind::Empty:
      case VKind::Null: null = true; break;
      case VKind::Bool: text = v.i ? "1" : "0"; type = kInt2Oid; break;
      case VKind::UI1:
      case VKind::I2:
      case VKind::I4: text = std::to_string(v.i); type = kInt4Oid; break;
      case VKind::I8: text = std::to_string(v.i); type = kInt8Oid; break;
      case VKind::R4:
      case VKind::R8: {
        type = kFloat8Oid;
        if (std::isnan(v.d)) text = "NaN";
        else if (std::isinf(v.d)) text = v.d > 0 ? "Infinity" : "-Infinity";
        else {
          char buf[40];
          auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v.d);
          text.assign(buf, ec == std::errc() ? p : buf);
        }
        break;
      }
      case VKind::Cy: text = ToDecimalText(v.i); type = kNumericOid; break;
      case VKind::Date: DateTextFromOle(v.d, text); type = kTimestampOid; break;
      case VKind::Text: ToUtf8(v.s, text); break;
      case VKind::Bytes: text = v.Bytes(); type = told = kByteaOid; format = 1; break;
    }
    texts.push_back(std::move(text));
    values.push_back(null ? nullptr : texts.back().c_str());  // fixed up by Finish
    lengths.push_back(static_cast<int>(texts.back().size()));
    formats.push_back(format);
    types.push_back(told);
    valueTypes.push_back(type);
  }
  void Finish() {
    for (std::size_t i = 0; i < values.size(); ++i)
      if (values[i]) values[i] = texts[i].data();
  }
  int Count() const { return static_cast<int>(values.size()); }
};

struct PgDatabase::Result {
  ResultPtr res;
  // Run under the statement's savepoint in the same round trip: the savepoint was set, and
  // released when the statement succeeded.
  bool savepointSet = false, savepointReleased = false;
};

// ---- opening ------------------------------------------------------------------------------

std::shared_ptr<PgDatabase> PgDatabase::Open(const std::string& uri, int timeoutMs, bool readOnly) {
  // What the URI leaves out: a bounded wait for the server, the program's name; the encoding is
  // always UTF-8.
  const char* keywords[] = {"connect_timeout", "application_name", "dbname", "client_encoding", nullptr};
  const char* values[] = {"10", "vantor", uri.c_str(), "UTF8", nullptr};
  PGconn* conn = PQconnectdbParams(keywords, values, 1);
  if (!conn) throw DbException(ConnectionError("out of memory"));
  if (PQstatus(conn) != CONNECTION_OK) {
    DbError e = ConnectionError("Cannot open database \"" + uri + "\": " + PQerrorMessage(conn));
    PQfinish(conn);
    throw DbException(std::move(e));
  }
  std::shared_ptr<PgDatabase> self(new PgDatabase(conn, uri, timeoutMs));
  const int wait = std::max(timeoutMs, 1);  // no wait is the shortest one (0 would wait forever)
  // Texts are quoted by doubling their apostrophes, which holds only while a backslash in a
  // literal is an ordinary character: whatever the database's, the role's or the address's
  // settings say, the session's say so, and its encoding is UTF-8.
  self->Simple("SET standard_conforming_strings = on; SET client_encoding = 'UTF8'; "
               "SET search_path = public, vx; SET datestyle = 'ISO, DMY'; SET intervalstyle = 'postgres'; "
               "SET client_min_messages = warning; SET extra_float_digits = 1; SET bytea_output = 'hex'; "
               "SET lock_timeout = '" + std::to_string(wait) + "ms'");
  self->EnsureSupport(readOnly);
  if (readOnly) self->Simple("SET default_transaction_read_only = on");
  return self;
}

namespace {

// Asks the server to cancel what the connection runs (libpq allows it in a signal handler).
void CancelRunning(void* cancel) noexcept {
  char error[256];
  PQcancel(static_cast<PGcancel*>(cancel), error, sizeof error);
}

}  // namespace

PgDatabase::PgDatabase(PGconn* conn, std::string uri, int timeoutMs)
    : Database(std::move(uri)),
      conn_(conn),
      timeoutMs_(timeoutMs),
      catalogue_(std::make_unique<PgCatalogue>(conn, [this] { Settle(); })) {
  cancel_ = PQgetCancel(conn_);
  if (cancel_) stopSlot_ = platform::AddStopAction(&CancelRunning, cancel_);
}

PgDatabase::~PgDatabase() {
  platform::RemoveStopAction(stopSlot_);
  if (cancel_) PQfreeCancel(cancel_);
  PQfinish(conn_);
}

// The server (host or socket folder, and port) and the database: two servers may hold databases
// of one name.
std::string PgDatabase::Identity() const {
  const char* host = PQhost(conn_);
  const char* port = PQport(conn_);
  return std::string("postgresql://") + (host ? host : "") + ":" + (port ? port : "") + "/" + PQdb(conn_);
}

void PgDatabase::EnsureSupport(bool readOnly) {
  ResultPtr version(PQexec(conn_, "SELECT vx.version()"));
  if (Succeeded(version.get()) && PQntuples(version.get()) == 1 &&
      std::atoi(PQgetvalue(version.get(), 0, 0)) >= kPgSupportVersion)
    return;
  if (readOnly)
    throw DbException(ConnectionError("The database \"" + Path() +
                                      "\" has not been prepared for the program: open it once to be changed."));
  const std::string script = "BEGIN; " + std::string(kSupportLock) + "; " + PgSupportScript() + " COMMIT;";
  ResultPtr res(PQexec(conn_, script.c_str()));
  if (!Succeeded(res.get())) {
    DbError e = ErrorOf(res.get(), StatementOrigin::Command);
    Simple("ROLLBACK");
    e.description = L"The program's functions cannot be installed in the database: " + e.description;
    throw DbException(std::move(e));
  }
}

bool PgDatabase::IsLostState(const std::string& state) const {
  // The connection's own failures, and the server ending the session (a shutdown, a crash of
  // another backend, a server starting up): the connection is gone.
  return state.rfind("08", 0) == 0 || state == "57P01" || state == "57P02" || state == "57P03";
}

DbError PgDatabase::Lost(const std::string& message) {
  if (!lost_) {
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.empty()) text = "the connection to the server was lost";
    lostError_ = MapFailure(FailureKind::ConnectionLost, StatementOrigin::Command, FromUtf8(text), 0,
                            kPostgresProviderSource);
    lost_ = true;
  }
  return lostError_;
}

void PgDatabase::CheckLost() const {
  if (lost_) throw DbException(lostError_);
}

bool PgDatabase::ConnectionLost(std::wstring* description) const {
  if (lost_ && description) *description = lostError_.description;
  return lost_;
}

DbError PgDatabase::ErrorOf(PGresult* res, StatementOrigin origin, bool noWait) {
  if (lost_) return lostError_;
  // Kept columns may be what failed (another connection dropped one): they are read again.
  if (ColumnsKept()) emptySelects_.clear();
  const std::string state = SqlState(res);
  if (PQstatus(conn_) != CONNECTION_OK || IsLostState(state)) {
    const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return Lost(primary ? primary : PQerrorMessage(conn_));
  }
  const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  const std::string message = primary ? primary : PQerrorMessage(conn_);
  // The object lock's insert that met another workstation's uncommitted insert of the key is
  // refused as the duplicate it is.
  const FailureKind kind = noWait && state == "55P03" ? FailureKind::Constraint : KindOfState(state);
  // The native code is the server's SQLSTATE packed six bits a character, as the server packs it.
  LONG native = 0;
  for (std::size_t i = 0; i < state.size() && i < 5; ++i) native |= static_cast<LONG>((state[i] - '0') & 0x3F) << (6 * i);
  return MapFailure(kind, origin, FromUtf8(message), native, kPostgresProviderSource);
}

void PgDatabase::Simple(const std::string& sql, StatementOrigin origin) {
  Settle();
  ResultPtr res(PQexec(conn_, sql.c_str()));
  if (!Succeeded(res.get())) throw DbException(ErrorOf(res.get(), origin));
}

void PgDatabase::SchemaChanged() {
  catalogue_->Clear();
  expressionTypes_.clear();
  described_.clear();
  emptySelects_.clear();
  if (!prepared_.empty() || !deallocate_.empty()) {
    prepared_.clear();
    deallocate_.clear();
    Simple("DEALLOCATE ALL");
  }
}

void PgDatabase::SetDurableCommits(bool durable) {
  // Sent with the next statement, as a transaction's beginning is.
  waiting_.push_back(durable ? "SET synchronous_commit = on" : "SET synchronous_commit = off");
}

// ---- transactions -------------------------------------------------------------------------

struct PgDatabase::Step {
  enum class Kind { Query, Prepare, Prepared };
  Kind kind = Kind::Query;
  std::string text;  // the SQL; the statement's name for Prepared and Prepare
  const Bound* bound = nullptr;
  std::string sql = {};  // the SQL prepared (Prepare)
  ResultPtr answer = {};  // null when the step did not run (a step before it failed)
  bool Ran() const { return answer && PQresultStatus(answer.get()) != PGRES_PIPELINE_ABORTED; }
};


namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The name of the savepoint a control statement names ("SAVEPOINT vx_1", "RELEASE vx_1").
std::string SavepointOf(const std::string& sql) { return sql.substr(sql.rfind(' ') + 1); }

}  // namespace

void PgDatabase::Control(const std::string& sql) {
  // A transaction or savepoint begun waits for the statement after it; one that ends before any
  // statement ran in it is never sent.
  if (StartsWith(sql, "BEGIN") || StartsWith(sql, "SAVEPOINT ")) {
    CheckLost();
    waiting_.push_back(sql);
    return;
  }
  const bool commit = sql == "COMMIT";
  const bool rollback = sql == "ROLLBACK";
  const bool release = StartsWith(sql, "RELEASE ");
  const bool rollbackTo = StartsWith(sql, "ROLLBACK TO ");
  if (release && !skipRelease_.empty() && SavepointOf(sql) == skipRelease_) {
    skipRelease_.clear();
    return;
  }
  if (lost_) {
    // The server ended the transaction with the connection: a rollback has nothing to do.
    if (rollbackTo) skipRelease_ = SavepointOf(sql);
    if (rollback || rollbackTo) {
      waiting_.clear();
      return;
    }
    CheckLost();
  }
  if (!waiting_.empty()) {
    const std::string& last = waiting_.back();
    const bool begun = StartsWith(last, "BEGIN");
    if (((commit || rollback) && begun) ||
        ((release || rollbackTo) && StartsWith(last, "SAVEPOINT ") && SavepointOf(last) == SavepointOf(sql))) {
      waiting_.pop_back();
      if (rollbackTo) skipRelease_ = SavepointOf(sql);
      return;
    }
  }
  // A savepoint's release cannot fail by itself: its answer is read with the next ones, unless
  // writes sent inside it wait for theirs (their failure is the nested transaction's).
  const bool writesUnread =
      std::any_of(unread_.begin(), unread_.end(), [](const Unread& u) { return u.write; });
  if (release && !writesUnread) {
    Step step{Step::Kind::Query, sql};
    Defer(step, StatementOrigin::Command);
    return;
  }
  // A rollback does not wait for the answers of the writes it undoes.
  if (rollback || rollbackTo) Settle(true);
  Step step{Step::Kind::Query, sql};
  Exchange(&step, 1);
  if (!Succeeded(step.answer.get())) throw DbException(ErrorOf(step.answer.get(), StatementOrigin::Command));
}

// ---- the exchanges ------------------------------------------------------------------------

namespace {

// Reads one step's answer: its last result before the end of its results.
ResultPtr ReadAnswer(PGconn* conn) {
  ResultPtr answer;
  for (int guard = 0; guard < 1024; ++guard) {
    PGresult* res = PQgetResult(conn);
    if (!res) break;
    answer.reset(res);
    if (PQresultStatus(res) == PGRES_PIPELINE_SYNC) break;
  }
  return answer;
}

}  // namespace

const std::string& PgDatabase::PreparedName(const std::string& sql, bool& fresh) {
  ++uses_;
  auto it = prepared_.find(sql);
  fresh = it == prepared_.end();
  if (!fresh) {
    it->second.used = uses_;
    return it->second.name;
  }
  if (prepared_.size() >= kPrepared) {
    // Room: the least recently used half is given back (deallocated with the next exchange).
    DropOlderHalf(prepared_, [&](Prepared& p) { deallocate_.push_back(std::move(p.name)); });
  }
  Prepared made{"vx" + std::to_string(++preparedCount_), uses_};
  return prepared_.emplace(sql, std::move(made)).first->second.name;
}

void PgDatabase::Exchange(Step* steps, std::size_t count) {
  CheckLost();
  deferredFailure_ = false;
  if (PQpipelineStatus(conn_) == PQ_PIPELINE_OFF && !PQenterPipelineMode(conn_))
    throw DbException(Lost(PQerrorMessage(conn_)));
  bool sent = true;
  auto send = [&](const Step& st) {
    const Bound* b = st.bound;
    const int n = b ? b->Count() : 0;
    switch (st.kind) {
      case Step::Kind::Query:
        sent = sent && PQsendQueryParams(conn_, st.text.c_str(), n, b ? b->types.data() : nullptr,
                                         b ? b->values.data() : nullptr, b ? b->lengths.data() : nullptr,
                                         b ? b->formats.data() : nullptr, 0);
        break;
      case Step::Kind::Prepare:
        sent = sent && PQsendPrepare(conn_, st.text.c_str(), st.sql.c_str(), n, b ? b->types.data() : nullptr);
        break;
      case Step::Kind::Prepared:
        sent = sent && PQsendQueryPrepared(conn_, st.text.c_str(), n, b ? b->values.data() : nullptr,
                                           b ? b->lengths.data() : nullptr, b ? b->formats.data() : nullptr, 0);
        break;
    }
  };
  const std::size_t controls = waiting_.size();
  for (const std::string& control : waiting_) send(Step{Step::Kind::Query, control});
  waiting_.clear();
  for (std::size_t i = 0; i < count; ++i) send(steps[i]);
  // Statements given back go last: one refused (the transaction failed) waits for the next time.
  std::vector<std::string> deallocating;
  deallocating.swap(deallocate_);
  for (const std::string& name : deallocating) send(Step{Step::Kind::Query, "DEALLOCATE " + name});
  sent = sent && PQpipelineSync(conn_);

  // The answers in order: of what was sent before, of the controls, of the steps, of the
  // deallocations; then the sync. A connection that breaks meanwhile answers nothing more.
  std::optional<DbError> failed;
  auto lost = [&] { return !sent || PQstatus(conn_) != CONNECTION_OK; };
  for (const Unread& u : unread_) {
    ResultPtr answer = lost() ? nullptr : ReadAnswer(conn_);
    if (!Succeeded(answer.get())) {
      if (!u.preparedSql.empty()) prepared_.erase(u.preparedSql);
      if (!failed && (!answer || PQresultStatus(answer.get()) != PGRES_PIPELINE_ABORTED)) {
        const char* message = answer ? PQresultErrorField(answer.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        failed = u.noneChanged && message && std::strcmp(message, kNoneChanged) == 0 ? *u.noneChanged
                                                                                      : ErrorOf(answer.get(), u.origin);
      }
    }
  }
  unread_.clear();
  for (std::size_t i = 0; i < controls; ++i) {
    ResultPtr answer = lost() ? nullptr : ReadAnswer(conn_);
    if (!failed && !Succeeded(answer.get()) && (!answer || PQresultStatus(answer.get()) != PGRES_PIPELINE_ABORTED))
      failed = ErrorOf(answer.get(), StatementOrigin::Command);
  }
  for (std::size_t i = 0; i < count; ++i) {
    steps[i].answer = lost() ? nullptr : ReadAnswer(conn_);
    if (steps[i].kind == Step::Kind::Prepare && !Succeeded(steps[i].answer.get())) prepared_.erase(steps[i].sql);
  }
  for (std::string& name : deallocating) {
    ResultPtr answer = lost() ? nullptr : ReadAnswer(conn_);
    if (!Succeeded(answer.get())) deallocate_.push_back(std::move(name));
  }
  if (!lost()) {
    ResultPtr sync = ReadAnswer(conn_);
    if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) sent = false;
  }
  if (lost()) throw DbException(Lost(PQerrorMessage(conn_)));
  PQexitPipelineMode(conn_);
  deferredFailure_ = failed.has_value();
  if (failed) throw DbException(std::move(*failed));
  for (std::size_t i = 0; i < count; ++i)
    if (!steps[i].answer) throw DbException(Lost(PQerrorMessage(conn_)));
}

void PgDatabase::Defer(Step& step, StatementOrigin origin) {
  CheckLost();
  if (PQpipelineStatus(conn_) == PQ_PIPELINE_OFF && !PQenterPipelineMode(conn_))
    throw DbException(Lost(PQerrorMessage(conn_)));
  bool sent = true;
  for (const std::string& control : waiting_) {
    sent = sent && PQsendQueryParams(conn_, control.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    unread_.push_back(Unread{StatementOrigin::Command, {}});
  }
  waiting_.clear();
  const Bound* b = step.bound;
  const int n = b ? b->Count() : 0;
  if (step.kind == Step::Kind::Prepare) {
    sent = sent && PQsendPrepare(conn_, step.text.c_str(), step.sql.c_str(), n, b ? b->types.data() : nullptr);
    unread_.push_back(Unread{origin, step.sql});
  } else if (step.kind == Step::Kind::Prepared) {
    sent = sent && PQsendQueryPrepared(conn_, step.text.c_str(), n, b ? b->values.data() : nullptr,
                                       b ? b->lengths.data() : nullptr, b ? b->formats.data() : nullptr, 0);
    unread_.push_back(Unread{origin, {}});
  } else {
    sent = sent && PQsendQueryParams(conn_, step.text.c_str(), n, b ? b->types.data() : nullptr,
                                     b ? b->values.data() : nullptr, b ? b->lengths.data() : nullptr,
                                     b ? b->formats.data() : nullptr, 0);
    unread_.push_back(Unread{origin, {}});
  }
  if (!sent) throw DbException(Lost(PQerrorMessage(conn_)));
}

void PgDatabase::Settle(bool ignoreFailures) {
  CheckLost();
  if (unread_.empty() && waiting_.empty() && PQpipelineStatus(conn_) == PQ_PIPELINE_OFF) return;
  try {
    Exchange(nullptr, 0);
  } catch (const DbException&) {
    if (!ignoreFailures || lost_) throw;
  }
}

// ---- statements ---------------------------------------------------------------------------

PgDatabase::Rewrite& PgDatabase::Rewritten(std::wstring_view sql) {
  std::wstring key(sql);
  auto it = rewrites_.find(key);
  if (it != rewrites_.end()) return it->second;
  if (rewrites_.size() >= 256) rewrites_.clear();
  return rewrites_.emplace(std::move(key), Rewrite{RewriteSqlForPostgres(sql)}).first->second;
}

PgDatabase::Result PgDatabase::Run(const std::string& sql, const Bound& b, bool protect, bool cache) {
  Step steps[4];
  std::size_t n = 0;
  if (protect) steps[n++] = Step{Step::Kind::Query, std::string("SAVEPOINT ") + kStatementSavepoint};
  if (cache) {
    bool fresh = false;
    const std::string name = PreparedName(sql, fresh);
    if (fresh) steps[n++] = Step{Step::Kind::Prepare, name, &b, sql};
    steps[n++] = Step{Step::Kind::Prepared, name, &b};
  } else {
    steps[n++] = Step{Step::Kind::Query, sql, &b};
  }
  const std::size_t run = n - 1;
  if (protect) steps[n++] = Step{Step::Kind::Query, std::string("RELEASE SAVEPOINT ") + kStatementSavepoint};
  Exchange(steps, n);
  Result r;
  if (protect) r.savepointSet = Succeeded(steps[0].answer.get());
  // The answer of the run, or of the step that kept it from running (a preparation refused).
  std::size_t answer = 0;
  while (answer < run && Succeeded(steps[answer].answer.get())) ++answer;
  r.res = std::move(steps[answer].answer);
  if (protect && answer == run && Succeeded(r.res.get())) {
    if (!Succeeded(steps[n - 1].answer.get())) throw DbException(ErrorOf(steps[n - 1].answer.get(), StatementOrigin::Command));
    r.savepointReleased = true;
  }
  return r;
}

PgDatabase::Result PgDatabase::RunRetried(const PgStatement& st, const Bound& given, bool protect, bool cache) {
  Result r = Run(st.sql, given, protect, cache);
  const std::string state = Succeeded(r.res.get()) ? "" : SqlState(r.res.get());
  // A marker whose type the statement leaves open (`? IS NULL`) gets its value's type; a
  // statement prepared before another workstation changed its tables is prepared again.
  if ((state == "42P18" || state == "0A000") && (protect || TransactionDepth() == 0)) {
    const bool under = protect && r.savepointSet;  // the statement's savepoint, still set
    if (under) Simple(std::string("ROLLBACK TO SAVEPOINT ") + kStatementSavepoint);
    Bound typed;
    const Bound* bound = &given;
    if (state == "42P18") {
      typed = given;
      for (std::size_t i = 0; i < typed.types.size(); ++i) typed.types[i] = typed.valueTypes[i];
      typed.Finish();
      bound = &typed;
    } else {
      SchemaChanged();
    }
    r = Run(st.sql, *bound, protect && !under, state == "0A000" && cache);
    if (under) {
      r.savepointSet = true;
      r.savepointReleased = false;
    }
  }
  return r;
}

void PgDatabase::SettleStatement(const PgStatement& st, Result& r, StatementOrigin origin, bool protect) {
  const auto restoreWait = [&] {
    if (waitCut_) Simple("SET lock_timeout = '" + std::to_string(std::max(timeoutMs_, 1)) + "ms'");
  };
  if (!Succeeded(r.res.get())) {
    DbError e = ErrorOf(r.res.get(), origin, st.noWait);
    r.res.reset();
    if (lost_) throw DbException(std::move(e));
    if (protect && r.savepointSet)
      Simple(std::string("ROLLBACK TO SAVEPOINT ") + kStatementSavepoint + "; RELEASE SAVEPOINT " + kStatementSavepoint);
    restoreWait();
    throw DbException(std::move(e));
  }
  if (protect && !r.savepointReleased) Simple(std::string("RELEASE SAVEPOINT ") + kStatementSavepoint);
  restoreWait();
}

void PgDatabase::RunStatement(const PgStatement& st, const Bound& given, StatementOrigin origin, ExecResult& out,
                              bool packRows) {
  // Statements that run again and again are prepared once; those that change the schema (and the
  // comments the rewriter adds to a table made) are not.
  const bool cache = !st.changesSchema && st.view.empty() && !StartsWith(st.sql, "COMMENT ON ");
  const bool protect = Guarded(origin);
  // A select that never has a row, run inside a transaction, is answered from its first result
  // while that transaction lasts: its tables stay locked against another connection's change of
  // their columns (taken by the first run, given back only when the transaction ends or that
  // part of it is rolled back), and this connection's own changes empty the cache. While the
  // columns are kept (Database::SetColumnsKept) the answer lasts from one transaction to the next,
  // until a statement fails.
  const bool empty = cache && !out.hasRows && (TransactionDepth() > 0 || ColumnsKept()) && AlwaysEmptySelect(st.sql);
  const std::string emptyKey = empty ? st.sql + (packRows ? "\1" : "\2") : std::string();
  if (empty) {
    auto known = emptySelects_.find(emptyKey);
    if (known != emptySelects_.end() && (known->second.span == HoldSpan() || ColumnsKept())) {
      out.hasRows = true;
      out.result.columns = known->second.columns;
      out.result.isPacked = known->second.packed;
      return;
    }
  }
  // Deferring a constraint check cannot fail inside a transaction: it goes with the next statement.
  if (protect && cache && StartsWith(st.sql, "SET CONSTRAINTS ") && given.Count() == 0) {
    Step step{Step::Kind::Query, st.sql};
    Defer(step, origin);
    return;
  }
  // After a stop request no statement waits for another's lock: the process is ending.
  waitCut_ = st.noWait || platform::StopRequested();
  if (waitCut_) Simple("SET lock_timeout = '1ms'");
  Result r = RunRetried(st, given, protect, cache);
  SettleStatement(st, r, origin, protect);
  out.changes += Changes(r.res.get());
  ReadResult(r.res.get(), &st, out, packRows);
  if (empty && out.hasRows && out.result.RowCount() == 0) {
    if (emptySelects_.size() >= 256) emptySelects_.clear();
    emptySelects_[emptyKey] = {out.result.columns, out.result.isPacked, HoldSpan()};
  }
  if (st.changesSchema) SchemaChanged();
  if (!st.view.empty()) NameViewColumns(st);
}

void PgDatabase::RunText(const PgRewrittenSql& rw, const std::vector<Value>& params, StatementOrigin origin,
                         bool packRows, ExecResult& out) {
  CheckParameterCount(rw.paramCount, params);
  std::vector<Bound> bounds(rw.statements.size());  // never moved: their values point into their texts
  for (std::size_t k = 0; k < rw.statements.size(); ++k) {
    Bound& b = bounds[k];
    for (const PgParam& p : rw.statements[k].params) {
      Value v = Value::Null();
      if (p.source == PgParam::Source::Now) {
        const std::optional<double> now = OleDateFromParts(LocalNow());
        if (now) v = Value::Real(VKind::Date, *now);
      } else if (p.source == PgParam::Source::UtcNow) {
        const std::optional<double> now = OleDateFromParts(UtcNow());
        if (now) v = Value::Real(VKind::Date, *now);
      } else if (p.index >= 0 && static_cast<std::size_t>(p.index) < params.size()) {
        v = params[static_cast<std::size_t>(p.index)];
      }
      if (p.likePattern && !v.IsNull() && !v.IsEmpty()) v = Value::Text(LikeRegex(ValueText(v), p.likeEscape));
      // The time is a date wherever it stands (GETDATE() - 1).
      b.Add(v, p.source == PgParam::Source::Caller ? 0 : kTimestampOid);
    }
    b.Finish();
  }
  const bool pack = packRows && rw.outputs.empty();
  std::size_t next = 0;
  // Statements of a text that are prepared and run alike (no schema change, no lock insert) go
  // in one exchange, each under its own savepoint inside a transaction; from one that fails on,
  // they run one by one, as a statement alone runs.
  const bool together = rw.statements.size() > 1 && !platform::StopRequested() &&
                        std::all_of(rw.statements.begin(), rw.statements.end(), [](const PgStatement& st) {
                          return !st.changesSchema && st.view.empty() && !st.noWait &&
                                 !StartsWith(st.sql, "COMMENT ON ");
                        });
  if (together) {
    const bool protect = Guarded(origin);
    std::vector<Step> steps;
    std::vector<std::size_t> runs;  // the run step of each statement
    steps.reserve(rw.statements.size() * 4);
    for (std::size_t k = 0; k < rw.statements.size(); ++k) {
      if (protect) steps.push_back(Step{Step::Kind::Query, std::string("SAVEPOINT ") + kStatementSavepoint});
      bool fresh = false;
      const std::string name = PreparedName(rw.statements[k].sql, fresh);
      if (fresh) steps.push_back(Step{Step::Kind::Prepare, name, &bounds[k], rw.statements[k].sql});
      steps.push_back(Step{Step::Kind::Prepared, name, &bounds[k]});
      runs.push_back(steps.size() - 1);
      if (protect) steps.push_back(Step{Step::Kind::Query, std::string("RELEASE SAVEPOINT ") + kStatementSavepoint});
    }
    Exchange(steps.data(), steps.size());
    for (; next < rw.statements.size(); ++next) {
      const std::size_t first = next == 0 ? 0 : runs[next - 1] + (protect ? 2 : 1);
      const std::size_t last = runs[next] + (protect ? 1 : 0);
      std::size_t failing = first;
      while (failing <= last && Succeeded(steps[failing].answer.get())) ++failing;
      if (failing <= last) {
        const std::string state = SqlState(steps[failing].answer.get());
        Result r;
        r.savepointSet = protect && Succeeded(steps[first].answer.get());
        if (state == "42P18" || state == "0A000") {
          // Undone to its savepoint; run again alone, where a marker gets its type or the
          // statement is prepared again.
          if (r.savepointSet)
            Simple(std::string("ROLLBACK TO SAVEPOINT ") + kStatementSavepoint + "; RELEASE SAVEPOINT " +
                   kStatementSavepoint);
          break;
        }
        r.res = std::move(steps[failing].answer);
        waitCut_ = false;
        SettleStatement(rw.statements[next], r, origin, protect);  // raises it
      }
      PGresult* res = steps[runs[next]].answer.get();
      out.changes += Changes(res);
      ReadResult(res, &rw.statements[next], out, pack);
    }
  }
  for (; next < rw.statements.size(); ++next) RunStatement(rw.statements[next], bounds[next], origin, out, pack);
  TakeOutputs(rw.outputs, out);
}

ExecResult PgDatabase::Execute(std::wstring_view sql, const std::vector<Value>& params, StatementOrigin origin,
                               bool packRows) {
  CheckLost();
  ExecResult out;
  // Lookups that differ only in the literals they compare with are one prepared statement: a
  // text of a form lifted before is lifted by comparing it with the form; a text read through
  // once and found to lift nothing is not read through again.
  std::wstring liftedText;
  std::vector<Value> lifted;
  bool lift = false;
  if (params.empty()) {
    lift = forms_.Match(sql, liftedText, lifted);
    if (!lift) {
      auto known = rewrites_.find(std::wstring(sql));
      if (known == rewrites_.end() || !known->second.liftsNothing) lift = forms_.Learn(sql, liftedText, lifted);
    }
    if (lift && unliftable_.count(liftedText)) lift = false;
  }
  if (!lift) {
    Rewrite& rewrite = Rewritten(sql);
    if (params.empty()) rewrite.liftsNothing = true;
    RunText(rewrite.rw, params, origin, packRows, out);
    return out;
  }
  const PgRewrittenSql& rw = Rewritten(liftedText).rw;
  // A statement whose lifted form the server refuses (a marker it cannot type where the literal
  // was one of its own type, a value beyond the column's type) runs as it was written, now and
  // from then on; inside a transaction only where the refused form was under its own savepoint.
  const bool canRetry = TransactionDepth() == 0 || Guarded(origin);
  try {
    RunText(rw, lifted, origin, packRows, out);
  } catch (const DbException& e) {
    const std::wstring& state = e.error.sqlState;
    const bool typing = state == L"42000" || state == L"22018" || state == L"42S22";
    if (lost_ || !canRetry || !typing || deferredFailure_) throw;
    if (unliftable_.size() >= 256) unliftable_.clear();
    unliftable_.insert(liftedText);
    out = ExecResult();
    RunText(Rewritten(sql).rw, params, origin, packRows, out);
  }
  return out;
}

std::int64_t PgDatabase::ExecuteNative(const std::string& sql, const std::vector<Value>& params,
                                       StatementOrigin origin, const DbError* noneChanged) {
  CheckLost();
  // The generated statements hold no literals: every `?` is a marker.
  std::string text;
  int n = 0;
  for (char c : sql) {
    if (c == '?') text += "$" + std::to_string(++n);
    else text += c;
  }
  Bound b;
  for (const Value& v : params) b.Add(v);
  b.Finish();
  // A row written inside a transaction is sent without waiting for its answer: one row added,
  // one changed where a change of none is a failure; what the answer says the next exchange reads.
  const bool checked = noneChanged && (StartsWith(text, "UPDATE ") || StartsWith(text, "DELETE "));
  if (TransactionDepth() > 0 && (StartsWith(text, "INSERT ") || checked)) {
    // A change of no row fails on the server, so that the statements sent after it (a commit)
    // do not run either.
    if (checked)
      text = "WITH vx_changed AS (" + text + " RETURNING 1) SELECT CASE WHEN count(*) = 0 THEN vx.fail('" +
             kNoneChanged + "') END FROM vx_changed";
    bool fresh = false;
    const std::string name = PreparedName(text, fresh);
    if (fresh) {
      Step prepare{Step::Kind::Prepare, name, &b, text};
      Defer(prepare, origin);
    }
    Step run{Step::Kind::Prepared, name, &b};
    Defer(run, origin);
    unread_.back().write = true;
    if (checked) unread_.back().noneChanged = *noneChanged;
    return 1;
  }
  Result r = Run(text, b, false, true);
  if (!Succeeded(r.res.get())) throw DbException(ErrorOf(r.res.get(), origin));
  return Changes(r.res.get());
}

int PgDatabase::Compile(std::wstring_view sql) {
  Settle();
  int statements = 0;
  for (const PgStatement& st : Rewritten(sql).rw.statements) {
    if (st.sql.rfind("COMMENT ON ", 0) == 0) continue;  // the rewriter's own
    ++statements;
    ResultPtr res(PQprepare(conn_, "", st.sql.c_str(), 0, nullptr));
    if (!Succeeded(res.get())) throw DbException(ErrorOf(res.get(), StatementOrigin::Command));
  }
  return statements;
}

std::int64_t PgDatabase::LastInsertRowId() {
  Step step{Step::Kind::Query, "SELECT vx.identity()"};
  Exchange(&step, 1);
  if (!Succeeded(step.answer.get())) throw DbException(ErrorOf(step.answer.get(), StatementOrigin::RowsetChange));
  return PQgetisnull(step.answer.get(), 0, 0) ? 0 : std::atoll(PQgetvalue(step.answer.get(), 0, 0));
}

std::vector<std::string> PgDatabase::PrimaryKey(const std::string& table) {
  std::vector<std::pair<int, std::string>> key;
  if (const PgRelation* r = catalogue_->ByName(table))
    for (const PgColumnMeta& c : r->columns)
      if (c.keyOrder > 0) key.emplace_back(c.keyOrder, c.attname);
  std::sort(key.begin(), key.end());
  std::vector<std::string> out;
  for (auto& [order, name] : key) out.push_back(name);
  return out;
}

// ---- results ------------------------------------------------------------------------------

PgDatabase::Described PgDatabase::Describe(PGresult* res, const PgStatement* st) {
  const int ncol = PQnfields(res);
  const auto n = static_cast<std::size_t>(ncol);
  std::vector<ColumnInfo> cols(n);
  Described d;
  std::vector<VKind>& kinds = d.kinds;
  std::vector<bool>& byValues = d.byValues;
  std::vector<bool>& textByValues = d.textByValues;
  kinds.assign(n, VKind::Text);
  byValues.assign(n, false);
  textByValues.assign(n, false);
  for (int i = 0; i < ncol; ++i)
    d.shape.push_back({PQftype(res, i), PQftable(res, i), static_cast<unsigned>(PQftablecol(res, i))});

  // The select list's item of each column: one star may stand for several.
  std::vector<const SelectItemName*> items(n, nullptr);
  if (st && !st->names.empty()) {
    const auto& names = st->names;
    const auto stars = std::count_if(names.begin(), names.end(), [](const SelectItemName& i) { return i.star; });
    if (stars == 0 && names.size() == n) {
      for (std::size_t i = 0; i < n; ++i) items[i] = &names[i];
    } else if (stars == 1 && names.size() - 1 <= n) {
      const auto star = static_cast<std::size_t>(
          std::find_if(names.begin(), names.end(), [](const SelectItemName& i) { return i.star; }) - names.begin());
      const std::size_t after = names.size() - star - 1;
      for (std::size_t i = 0; i < star; ++i) items[i] = &names[i];
      for (std::size_t k = 0; k < after; ++k) items[n - after + k] = &names[star + 1 + k];
    }
  }

  bool anyExpression = false;
  for (std::size_t i = 0; i < n; ++i) {
    ColumnInfo& c = cols[i];
    const int col = static_cast<int>(i);
    const std::string serverName = PQfname(res, col);
    const Oid table = PQftable(res, col);
    const PgRelation* rel = table != InvalidOid ? catalogue_->ByOid(table) : nullptr;
    const PgColumnMeta* meta = rel ? catalogue_->Column(table, PQftablecol(res, col)) : nullptr;
    if (items[i] && !items[i]->star) c.name = items[i]->name.empty() ? items[i]->text : items[i]->name;
    else if (meta && ToUtf8(PgName(meta->declaredName)) == serverName) c.name = meta->declaredName;
    else c.name = FromUtf8(serverName);
    if (meta && !meta->declaredType.empty() && MapDeclaredType(meta->declaredType, c.type, c.size)) {
      c.typed = true;
      kinds[i] = KindOfType(c.type);
      c.attributes = adFldUnknownUpdatable | TypeAttributes(c.type);
      if (rel->IsTable()) {
        c.origin = std::make_shared<const ColumnOrigin>(
            ColumnOrigin{rel->relname, meta->attname, rel->declaredName, meta->declaredName});
        c.autoIncrement = meta->identity;
        AddBaseColumnAttributes(c, meta->notNull, meta->keyOrder > 0);
      }
    } else {
      anyExpression = true;
    }
  }

  // Expressions get the type SQL Server gives them where the statement says it, else the one
  // the server's type gives, or the one their values give.
  if (anyExpression) {
    std::vector<ColumnType> types(n);
    if (st && !st->typingText.empty()) {
      auto it = expressionTypes_.find(st->typingText);
      if (it == expressionTypes_.end() || it->second.size() != n) {
        std::vector<std::wstring> names;
        for (const ColumnInfo& c : cols) names.push_back(c.name);
        if (expressionTypes_.size() >= 256) expressionTypes_.clear();
        it = expressionTypes_.insert_or_assign(st->typingText, ResultColumnTypes(st->typingText, names, *catalogue_)).first;
      }
      types = it->second;
    }
    for (std::size_t i = 0; i < n; ++i) {
      ColumnInfo& c = cols[i];
      if (c.typed) continue;
      ColumnType t = types[i];
      if (!t.Known()) {
        switch (PQftype(res, static_cast<int>(i))) {
          case kInt2Oid: t = {adSmallInt, 2}; break;
          case kInt4Oid: t = {adInteger, 4}; break;
          case kFloat4Oid: t = {adSingle, 4}; break;
          case kFloat8Oid: t = {adDouble, 8}; break;
          case kDateOid:
          case kTimestampOid:
          case kTimestampTzOid: t = {adDBTimeStamp, 16}; break;
          case kByteaOid: t = {adLongVarBinary, 2147483647}; break;
          case kBoolOid:  // a comparison in the select list, which SQLite gives as 1 or 0
          case kInt8Oid:
          case kNumericOid: byValues[i] = true; continue;
          default: textByValues[i] = byValues[i] = true; continue;
        }
      }
      if (!ApplyExpressionType(c, t, kinds[i])) textByValues[i] = byValues[i] = true;
    }
  }
  d.cols = Columns(std::move(cols));
  return d;
}

bool PgDatabase::Described::Fits(PGresult* res) const {
  if (static_cast<std::size_t>(PQnfields(res)) != shape.size()) return false;
  for (int i = 0; i < PQnfields(res); ++i) {
    const auto& s = shape[static_cast<std::size_t>(i)];
    if (s[0] != PQftype(res, i) || s[1] != PQftable(res, i) || s[2] != static_cast<unsigned>(PQftablecol(res, i)))
      return false;
  }
  return true;
}

void PgDatabase::ReadResult(PGresult* res, const PgStatement* st, ExecResult& out, bool packRows) {
  if (PQresultStatus(res) != PGRES_TUPLES_OK || out.hasRows) return;
  const int ncol = PQnfields(res);
  const auto n = static_cast<std::size_t>(ncol);
  // A statement's result is described once (until the schema changes), as long as the server
  // gives it the same columns.
  Described fresh;
  const Described* d = nullptr;
  if (st && !st->sql.empty()) {
    auto known = described_.find(st->sql);
    if (known != described_.end() && known->second.Fits(res)) {
      d = &known->second;
    } else {
      if (described_.size() >= 256) described_.clear();
      d = &(described_[st->sql] = Describe(res, st));
    }
  } else {
    fresh = Describe(res, st);
    d = &fresh;
  }
  const std::vector<VKind>& kinds = d->kinds;
  const std::vector<bool>& byValues = d->byValues;
  const std::vector<bool>& textByValues = d->textByValues;

  out.result.rows.clear();
  out.result.packed.Clear();
  out.result.isPacked = packRows && std::none_of(byValues.begin(), byValues.end(), [](bool b) { return b; });
  const int rows = PQntuples(res);
  if (out.result.isPacked) {
    PackedRows& packed = out.result.packed;
    for (int r = 0; r < rows; ++r) {
      packed.BeginRow();
      for (int i = 0; i < ncol; ++i) {
        if (PQgetisnull(res, r, i)) {
          packed.AddNull();
          continue;
        }
        PackCell(std::string_view(PQgetvalue(res, r, i), static_cast<std::size_t>(PQgetlength(res, r, i))),
                 kinds[static_cast<std::size_t>(i)], packed);
      }
    }
  } else {
    out.result.rows.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      std::vector<Value> row;
      row.reserve(n);
      for (int i = 0; i < ncol; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (PQgetisnull(res, r, i)) {
          row.push_back(Value::Null());
          continue;
        }
        const std::string_view s(PQgetvalue(res, r, i), static_cast<std::size_t>(PQgetlength(res, r, i)));
        row.push_back(byValues[k] ? RawCell(s, PQftype(res, i)) : TypedCell(s, kinds[k]));
      }
      out.result.rows.push_back(std::move(row));
    }
  }
  out.result.columns = d->cols;
  // Texts and numbers of no declared type take their type from this result's values (its own
  // copy of the columns).
  for (std::size_t i = 0; i < n; ++i)
    if (byValues[i]) TypeByValues(out.result.columns.Mutable(i), out.result.rows, i, textByValues[i]);
  out.hasRows = true;
}

// The columns of a view just made: their names as its column list or its select list gives them,
// and the types of those that are columns or typed expressions, kept as the columns' comments.
void PgDatabase::NameViewColumns(const PgStatement& st) {
  Settle();
  PgStatement query;
  query.typingText = st.viewTypingText;
  query.names = SelectListNames(st.viewTypingText);
  ResultPtr res(PQexec(conn_, st.viewQuery.c_str()));
  if (!Succeeded(res.get())) throw DbException(ErrorOf(res.get(), StatementOrigin::Command));
  ExecResult described;
  ReadResult(res.get(), &query, described, false);
  SchemaChanged();
  ResultPtr columns(PQexec(conn_, ("SELECT attname FROM pg_attribute WHERE attrelid = to_regclass(" +
                                   Quoted(st.view, '\'') + ") AND attnum > 0 ORDER BY attnum").c_str()));
  if (!Succeeded(columns.get())) throw DbException(ErrorOf(columns.get(), StatementOrigin::Command));
  std::string comments;
  for (std::size_t i = 0; i < described.result.columns.size() && static_cast<int>(i) < PQntuples(columns.get()); ++i) {
    const ColumnInfo& c = described.result.columns[i];
    std::string comment = ToUtf8(i < st.viewColumns.size() ? st.viewColumns[i] : c.name);
    if (c.typed) comment += "\t" + DeclarationOf(c.type, c.size);
    comments += "COMMENT ON COLUMN " + st.view + "." + Quoted(PQgetvalue(columns.get(), static_cast<int>(i), 0), '"') +
                " IS " + Quoted(comment, '\'') + ";";
  }
  if (!comments.empty()) Simple(comments);
}

}  // namespace platform::ado
