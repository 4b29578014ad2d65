// What both engines share: the declared types of columns, the attributes of result columns, the
// mapping of failures to HRESULTs, nested transactions, and the choice of engine by the source.
#include "platform/ado/database.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "platform/ado/ado_enums.h"
#include "platform/ado/pg_database.h"
#include "platform/ado/sqlite_database.h"
#include "platform/ado/text.h"

namespace platform::ado {

namespace {

// Folds only the ASCII letters A to Z. Every other byte passes through unchanged, so
// "NVarChar(50)" becomes "nvarchar(50)" and non-ASCII bytes keep their case.
std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

constexpr LONG kLongTextSize = 1073741823;
constexpr LONG kLongAnsiSize = 2147483647;

}  // namespace

// ---- shared column descriptions ----------------------------------------------------------

namespace {

// Results of up to this many columns are searched by name one column after another.
constexpr std::size_t kNamesScanned = 8;

// A hash of a name that names equal by SameNameNoCase share: of its length and the collation
// weights (which the case of a letter does not change) of its last characters, where the names
// of one table's columns differ.
std::uint32_t NameHash(std::wstring_view name) {
  // The length seeds the hash, and at most the last four characters are mixed in (all of them for
  // a shorter name). "OrderID" and "orderid" hash alike. "OrderID" and "OrderDate" differ already
  // by their lengths.
  std::uint32_t h = 2166136261u ^ static_cast<std::uint32_t>(name.size());
  for (wchar_t c : name.substr(name.size() > 4 ? name.size() - 4 : 0)) h = (h ^ CollationWeight(c)) * 16777619u;
  return h;
}

}  // namespace

const std::vector<ColumnInfo> Columns::kNone;

// A result of kNamesScanned columns or fewer gets no index, and Find scans it. A wider one gets
// one (hash, index) pair per column.
Columns::Columns(std::vector<ColumnInfo> cols) : data_(std::make_shared<Data>()) {
  data_->cols = std::move(cols);
  const std::vector<ColumnInfo>& c = data_->cols;
  if (c.size() <= kNamesScanned) return;
  data_->byName.reserve(c.size());
  for (std::size_t i = 0; i < c.size(); ++i)
    data_->byName.emplace_back(NameHash(c[i].name), static_cast<std::uint32_t>(i));
  // Pairs sort by hash, then by column index. Equal hashes therefore stay in column order, which
  // lets Find return the first column of a name.
  std::sort(data_->byName.begin(), data_->byName.end());
}

int Columns::Find(std::wstring_view name) const {
  // A default-constructed Columns holds no data and finds nothing.
  if (!data_) return -1;
  const std::vector<ColumnInfo>& c = data_->cols;
  // An empty index means the result has at most kNamesScanned columns, so a linear scan is used.
  if (data_->byName.empty()) {
    for (std::size_t i = 0; i < c.size(); ++i)  // names of other lengths are told at once
      if (c[i].name.size() == name.size() && SameNameNoCase(c[i].name, name)) return static_cast<int>(i);
    return -1;
  }
  // Candidates of the same hash come in column order, so the first that matches is the first
  // column of that name.
  const std::uint32_t h = NameHash(name);
  // Pairing h with column 0 makes lower_bound land on the first pair of that hash, since no index
  // is smaller.
  auto it = std::lower_bound(data_->byName.begin(), data_->byName.end(), std::make_pair(h, std::uint32_t{0}));
  for (; it != data_->byName.end() && it->first == h; ++it)
    if (SameNameNoCase(c[it->second].name, name)) return static_cast<int>(it->second);
  return -1;
}

ColumnInfo& Columns::Mutable(std::size_t i) {
  // The copy is taken only while another holder shares the data. It copies byName too, which stays
  // valid because Mutable callers must not rename columns. A sole owner changes the column in
  // place.
  if (data_.use_count() > 1) data_ = std::make_shared<Data>(*data_);
  return data_->cols[i];
}

bool MapDeclaredType(std::string_view decl, LONG& type, LONG& size) {
  std::string d = LowerAscii(decl);
  // Only leading spaces are skipped. An empty or all-space declaration returns false and leaves
  // type and size untouched.
  std::size_t b = d.find_first_not_of(' ');
  if (b == std::string::npos) return false;
  d = d.substr(b);
  std::size_t paren = d.find('(');
  std::string base = d.substr(0, paren);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  // Keep only the first word: "int identity" or "nvarchar collate x" keep their type word.
  std::size_t sp = base.find(' ');
  std::string word = sp == std::string::npos ? base : base.substr(0, sp);
  LONG n = -1;
  bool isMax = false;
  // atol reads the leading digits after "(", so "nvarchar(50)" gives n = 50 and "decimal(10,2)"
  // gives 10, which decimal ignores. A non-numeric argument gives 0, and sized types then fall
  // back to 1.
  if (paren != std::string::npos) {
    std::string arg = d.substr(paren + 1);
    // A "max" argument, as in "varchar(max)", selects the long type below instead of a length.
    if (arg.rfind("max", 0) == 0) isMax = true;
    else n = static_cast<LONG>(std::atol(arg.c_str()));
  }
  struct M {
    const char* name;
    LONG type, size;
  };
  // Exact words are matched first, so they win over the substring rules below. Any size in
  // parentheses is ignored for these fixed types: "int(11)" is adInteger, 4.
  static const M kFixed[] = {
      {"int", adInteger, 4},          {"integer", adInteger, 4},        {"bigint", adBigInt, 8},
      {"smallint", adSmallInt, 2},    {"tinyint", adUnsignedTinyInt, 1}, {"bit", adBoolean, 2},
      {"money", adCurrency, 8},       {"smallmoney", adCurrency, 8},    {"float", adDouble, 8},
      {"double", adDouble, 8},        {"real", adSingle, 4},            {"decimal", adDouble, 8},
      {"numeric", adDouble, 8},       {"datetime", adDBTimeStamp, 16},  {"smalldatetime", adDBTimeStamp, 16},
      {"datetime2", adDBTimeStamp, 16}, {"date", adDBTimeStamp, 16},    {"uniqueidentifier", adGUID, 16},
      {"text", adLongVarChar, kLongAnsiSize}, {"ntext", adLongVarWChar, kLongTextSize},
      {"image", adLongVarBinary, kLongAnsiSize}, {"blob", adLongVarBinary, kLongAnsiSize},
      {"sysname", adVarWChar, 128},
  };
  for (const auto& m : kFixed) {
    if (word == m.name) {
      type = m.type;
      size = m.size;
      return true;
    }
  }
  // A sized type with no positive length gets size 1, so "char" alone is adChar of 1.
  if (word == "char" || word == "character") {
    type = adChar;
    size = n > 0 ? n : 1;
  } else if (word == "varchar") {
    type = isMax ? adLongVarChar : adVarChar;
    size = isMax ? kLongAnsiSize : (n > 0 ? n : 1);
  } else if (word == "nchar") {
    type = adWChar;
    size = n > 0 ? n : 1;
  } else if (word == "nvarchar") {
    type = isMax ? adLongVarWChar : adVarWChar;
    size = isMax ? kLongTextSize : (n > 0 ? n : 1);
  } else if (word == "binary") {
    type = adBinary;
    size = n > 0 ? n : 1;
  } else if (word == "varbinary") {
    type = isMax ? adLongVarBinary : adVarBinary;
    size = isMax ? kLongAnsiSize : (n > 0 ? n : 1);
  } else if (word.find("int") != std::string::npos) {
    type = adInteger;
    size = 4;
  } else if (word.find("char") != std::string::npos || word.find("clob") != std::string::npos) {
    type = adVarWChar;
    size = n > 0 ? n : 4000;
  } else if (word.find("real") != std::string::npos || word.find("floa") != std::string::npos ||
             word.find("doub") != std::string::npos) {
    type = adDouble;
    size = 8;
  } else {
    type = adVarWChar;
    size = n > 0 ? n : 4000;
  }
  return true;
}

std::string DeclarationOf(LONG type, LONG size) {
  // Only the sized cases use this. A non-positive size is written as 1.
  auto sized = [&](const char* word) { return std::string(word) + "(" + std::to_string(size > 0 ? size : 1) + ")"; };
  // This reads back through MapDeclaredType for the types that function yields: (adVarWChar, 50)
  // gives "nvarchar(50)", which maps back to adVarWChar, 50. Other types collapse. adNumeric and
  // adDecimal come back as adDouble, adTinyInt as adUnsignedTinyInt, and an unlisted type as
  // adVarWChar.
  switch (type) {
    case adInteger: return "int";
    case adBigInt: return "bigint";
    case adSmallInt: return "smallint";
    case adUnsignedTinyInt:
    case adTinyInt: return "tinyint";
    case adBoolean: return "bit";
    case adCurrency: return "money";
    case adDouble:
    case adNumeric:
    case adDecimal: return "float";
    case adSingle: return "real";
    case adDBTimeStamp:
    case adDate:
    case adDBDate: return "datetime";
    case adGUID: return "uniqueidentifier";
    case adLongVarChar: return "text";
    case adLongVarWChar: return "ntext";
    case adLongVarBinary: return "image";
    case adChar: return sized("char");
    case adVarChar: return sized("varchar");
    case adWChar: return sized("nchar");
    case adBinary: return sized("binary");
    case adVarBinary: return sized("varbinary");
    default: return sized("nvarchar");
  }
}

LONG TypeAttributes(LONG type) {
  LONG attributes = 0;
  // Text and byte types count as variable length. Every other type is marked fixed. The long flag
  // is decided separately by IsLongType.
  if (!IsTextType(type) && KindOfType(type) != VKind::Bytes) attributes |= adFldFixed;
  if (IsLongType(type)) attributes |= adFldLong;
  return attributes;
}

// Flags are added to c.attributes without clearing any already set. "Nullable" sets both
// IsNullable and MayBeNull.
void AddBaseColumnAttributes(ColumnInfo& c, bool notNull, bool key) {
  c.key = key;
  c.attributes |= adFldUpdatable;
  if (!notNull) c.attributes |= adFldIsNullable | adFldMayBeNull;
  if (key) c.attributes |= adFldKeyColumn;
  // This runs after Updatable was set, so an autoIncrement column never ends up updatable.
  if (c.autoIncrement) c.attributes &= ~adFldUpdatable;
}

bool ApplyExpressionType(ColumnInfo& c, const ColumnType& t, VKind& kind) {
  // A text type of size 0 is refused and c is left unchanged, so the caller can size the column
  // with TypeByValues.
  if (IsTextType(t.type) && t.size == 0) return false;
  c.type = t.type;
  c.size = t.size;
  c.typed = true;
  kind = KindOfType(c.type);
  // This replaces any earlier attributes. Expression columns are always reported nullable.
  c.attributes = adFldIsNullable | adFldMayBeNull | TypeAttributes(c.type);
  return true;
}

// The widest kind seen wins, in the order text, bytes, real, bigint, int. Values 5 and 3000000000
// give adBigInt, 8. Values 5 and 2.5 give adDouble. A column of only nulls gives adInteger, 4.
void TypeByValues(ColumnInfo& c, std::vector<std::vector<Value>>& rows, std::size_t column, bool text) {
  bool big = false, anyReal = false, anyText = false, anyBlob = false;
  std::size_t maxLen = 0;
  for (const auto& row : rows) {
    const Value& v = row[column];
    if (v.kind == VKind::I8) {
      if (v.i < std::numeric_limits<int32_t>::min() || v.i > std::numeric_limits<int32_t>::max()) big = true;
    } else if (v.kind == VKind::R8) {
      anyReal = true;
    } else if (v.kind == VKind::Text) {
      anyText = true;
      // The size of a text column is the longest string's length in the units of Value::s, at
      // least 1.
      maxLen = std::max(maxLen, v.s.size());
    } else if (v.kind == VKind::Bytes) {
      anyBlob = true;
    }
  }
  // With `text` set, the column is text even when no text value was seen.
  if (anyText || text) {
    c.type = adVarWChar;
    c.size = static_cast<LONG>(std::max<std::size_t>(maxLen, 1));
  } else if (anyBlob) {
    c.type = adLongVarBinary;
    c.size = kLongAnsiSize;
  } else if (anyReal) {
    c.type = adDouble;
    c.size = 8;
  } else if (big) {
    c.type = adBigInt;
    c.size = 8;
  } else {
    c.type = adInteger;
    c.size = 4;
  }
  c.attributes = adFldIsNullable | adFldMayBeNull | (IsTextType(c.type) ? 0 : adFldFixed);
  // The second pass converts each non-null value to the chosen type in place. A value that
  // CoerceToType cannot convert is left as it was.
  for (auto& row : rows) {
    Value& v = row[column];
    if (v.IsNull()) continue;
    Value conv;
    if (CoerceToType(v, c.type, 0, conv)) v = std::move(conv);
  }
}

void CheckParameterCount(int paramCount, const std::vector<Value>& params) {
  // Extra values beyond the markers are accepted. Only too few values throw.
  if (static_cast<std::size_t>(paramCount) <= params.size()) return;
  DbError e;
  e.hr = DB_E_PARAMNOTOPTIONAL;
  e.description = L"No value given for one or more required parameters.";
  e.sqlState = L"07002";
  throw DbException(std::move(e));
}

// Exactly one output is produced per marker, in marker order. A result without rows, or a marker
// column past the first row's end, yields Null.
void TakeOutputs(const std::vector<OutputMarker>& outputs, ExecResult& out) {
  for (const auto& o : outputs) {
    Value v = Value::Null();
    if (out.hasRows && !out.result.rows.empty() && static_cast<std::size_t>(o.column) < out.result.rows[0].size())
      v = out.result.rows[0][static_cast<std::size_t>(o.column)];
    out.outputs.emplace_back(o.param, std::move(v));
  }
}

bool IsProviderSource(const std::wstring& source) {
  return source == kProviderSource || source == kPostgresProviderSource;
}

bool IsPostgresSource(std::string_view source) {
  const std::string head = LowerAscii(source.substr(0, 13));
  return head.rfind("postgresql://", 0) == 0 || head.rfind("postgres://", 0) == 0;
}

PostgresSource CheckPostgresSource(const std::string& source) {
  char* error = nullptr;
  // libpq parses both URIs and keyword=value strings. Its error text is freed unread, and a null
  // options array means Malformed.
  PQconninfoOption* options = PQconninfoParse(source.c_str(), &error);
  PQfreemem(error);
  if (!options) return PostgresSource::Malformed;
  PostgresSource result = PostgresSource::Usable;
  // Passwords are detected after parsing, so a password given as URI userinfo or as a parameter
  // shows up under the same keyword. Any non-empty password or sslpassword gives HoldsPassword.
  for (const PQconninfoOption* o = options; o->keyword; ++o) {
    const std::string_view keyword = o->keyword;
    if ((keyword == "password" || keyword == "sslpassword") && o->val && *o->val) result = PostgresSource::HoldsPassword;
  }
  // The parsed options are freed before returning on every non-malformed path.
  PQconninfoFree(options);
  return result;
}

bool AlwaysEmptySelect(std::string_view s) {
  auto sameNoCase = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
      if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k]))) return false;
    return true;
  };
  // Trailing blanks, tabs, line breaks and semicolons are trimmed first. "select a from t where 1
  // = 0;" therefore still qualifies.
  while (!s.empty() && (s.back() == ' ' || s.back() == ';' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t'))
    s.remove_suffix(1);
  constexpr std::string_view kFalse = " WHERE 1 = 0";
  // The text must be long enough for "SELECT " plus the suffix. Both are compared ignoring case
  // but with exact spacing, so "... WHERE 1=0" does not qualify.
  if (s.size() < kFalse.size() + 7 || !sameNoCase(s.substr(0, 7), "SELECT ") ||
      !sameNoCase(s.substr(s.size() - kFalse.size()), kFalse))
    return false;
  s.remove_suffix(kFalse.size());
  // Parentheses, quotes and the markers ? and $ rule out functions, subqueries, literals and
  // parameters.
  if (s.find_first_of("()'\";?$") != std::string_view::npos) return false;
  // A second WHERE or any UNION, GROUP, HAVING, EXCEPT or INTERSECT in what remains rules the
  // select out.
  for (std::string_view word : {" WHERE ", " UNION ", " GROUP ", " HAVING ", " EXCEPT ", " INTERSECT "})
    for (std::size_t at = 0; at + word.size() <= s.size(); ++at)
      if (sameNoCase(s.substr(at, word.size()), word)) return false;
  return true;
}

DbError MapFailure(FailureKind kind, StatementOrigin origin, std::wstring description, LONG native,
                   const wchar_t* source) {
  DbError e;
  e.native = native;
  e.source = source;
  e.description = std::move(description);
  // Only Constraint looks at origin. A Constraint failure from RowsetChange gives
  // DB_E_INTEGRITYVIOLATION, while the same failure from Command gives DB_E_ERRORSINCOMMAND. Both
  // carry state 23000.
  switch (kind) {
    case FailureKind::Constraint:
      e.hr = origin == StatementOrigin::Command ? DB_E_ERRORSINCOMMAND : DB_E_INTEGRITYVIOLATION;
      e.sqlState = L"23000";
      break;
    case FailureKind::ForeignKey:
      e.hr = DB_E_INTEGRITYVIOLATION;
      e.sqlState = L"23000";
      break;
    case FailureKind::LockTimeout:
      e.hr = DB_E_ABORTLIMITREACHED;
      e.sqlState = L"HYT00";
      e.description = L"Timeout expired: " + e.description;
      break;
    case FailureKind::LockWaitStopped:
      e.hr = DB_E_ABORTLIMITREACHED;
      e.sqlState = L"HY008";
      e.description = L"Operation canceled: " + e.description;
      break;
    case FailureKind::Cancelled:
      e.hr = DB_E_CANCELED;
      e.sqlState = L"HY008";
      break;
    case FailureKind::Deadlock:
      e.hr = VX_E_DBDEADLOCK;
      e.sqlState = L"40001";
      break;
    case FailureKind::Serialization:
      e.hr = VX_E_DBSERIALIZATION;
      e.sqlState = L"40001";
      break;
    case FailureKind::ConnectionLost:
      e.hr = VX_E_DBCONNECTIONLOST;
      e.sqlState = L"08S01";
      break;
    case FailureKind::ReadOnly:
      e.hr = static_cast<HRESULT>(0x80040E09);
      e.sqlState = L"42000";
      break;
    case FailureKind::OutOfMemory:
      e.hr = E_OUTOFMEMORY;
      e.sqlState = L"HY001";
      break;
    case FailureKind::Mismatch:
      e.hr = DB_E_CANTCONVERTVALUE;
      e.sqlState = L"22018";
      break;
    case FailureKind::NoTable:
      e.hr = DB_E_NOTABLE;
      e.sqlState = L"42S02";
      break;
    case FailureKind::NoColumn:
      e.hr = DB_E_ERRORSINCOMMAND;
      e.sqlState = L"42S22";
      break;
    case FailureKind::Conversion:
      e.hr = DB_E_ERRORSINCOMMAND;
      e.sqlState = L"22018";
      break;
    case FailureKind::DiskFull:
      e.hr = STG_E_MEDIUMFULL;
      e.sqlState = L"HY000";
      break;
    case FailureKind::Syntax:
      e.hr = DB_E_ERRORSINCOMMAND;
      e.sqlState = L"42000";
      break;
    case FailureKind::Other:
      e.hr = E_FAIL;
      e.sqlState = L"HY000";
      break;
  }
  return e;
}

// what() gets a UTF-8 copy of the description, while `error` keeps the wide original.
DbException::DbException(DbError e) : std::runtime_error(ToUtf8(e.description)), error(std::move(e)) {}

// Asking for more rows than are held leaves the rows unchanged.
void ResultSet::Truncate(std::size_t n) {
  if (isPacked) packed.Truncate(n);
  else if (rows.size() > n) rows.resize(n);
}

std::shared_ptr<Database> Database::Open(const std::string& source, int timeoutMs, bool readOnly) {
  // The engine is chosen by prefix alone. Anything that is not a postgres URI, an empty source
  // included, opens with SQLite.
  if (IsPostgresSource(source)) return PgDatabase::Open(source, timeoutMs, readOnly);
  return SqliteDatabase::Open(source, timeoutMs, readOnly);
}

namespace {
[[noreturn]] void NoTransaction() {
  DbError e;
  e.hr = static_cast<HRESULT>(0x8004D00E);  // XACT_E_NOTRANSACTION
  e.description = L"No transaction is active.";
  e.sqlState = L"25000";
  throw DbException(std::move(e));
}
}  // namespace

// An open read group is committed first, so the new transaction does not start inside it.
void Database::Begin(bool deferred) {
  CloseReadGroup();
  if (depth_ == 0) ++holdSpan_;
  // Savepoints are named by the depth before the increment. The second Begin makes vx_1, which
  // Commit releases as vx_(depth-1) and Rollback targets after its decrement.
  Control(depth_ == 0 ? std::string(BeginStatement(deferred)) : "SAVEPOINT vx_" + std::to_string(depth_));
  ++depth_;
  // The durable statement runs only right after an outermost begin while a durable scope is open.
  // If it fails, the new transaction is rolled back, leaving depth 0, and the failure is rethrown.
  const char* durable = depth_ == 1 && durable_ > 0 ? DurableTransactionStatement() : nullptr;
  if (!durable) return;
  try {
    Control(durable);
  } catch (const DbException&) {
    Rollback();
    throw;
  }
}

void Database::Commit() {
  if (depth_ == 0) NoTransaction();
  // A commit refused (a deferred key still broken) leaves the transaction to be rolled back.
  Control(depth_ == 1 ? std::string("COMMIT") : "RELEASE vx_" + std::to_string(depth_ - 1));
  // Depth drops only after Control succeeds, so a refused commit leaves the level open.
  --depth_;
  // Only the outermost commit settles the blocks. Their keys become handed out for good, and
  // `committed` records where `next` stands.
  if (depth_ == 0)
    for (auto& [table, block] : keyBlocks_) {
      block.pending = false;
      block.committed = block.next;
    }
}

void Database::Rollback() {
  if (depth_ == 0) NoTransaction();
  // Depth drops and holdSpan_ moves on before Control runs, so they stay changed even if the
  // rollback statement throws.
  --depth_;
  ++holdSpan_;
  // A block reserved in what is undone may have its reservation undone with it; the keys handed
  // out to rows the outermost rollback undoes are free again.
  std::erase_if(keyBlocks_, [](const auto& entry) { return entry.second.pending; });
  if (depth_ == 0) {
    // The outermost rollback takes back every key handed out since the last commit, resetting
    // `next` to `committed`.
    for (auto& [table, block] : keyBlocks_) block.next = block.committed;
    Control("ROLLBACK");
  } else {
    std::string sp = "vx_" + std::to_string(depth_);
    Control("ROLLBACK TO " + sp);
    Control("RELEASE " + sp);
  }
}

void Database::BeginKeyBlocks(std::int64_t size) {
  // Nested scopes keep the largest size asked for. Begin(100) then Begin(50) leaves 100, while a
  // later Begin(500) raises it to 500.
  if (keyBlockScopes_++ == 0 || size > keyBlockSize_) keyBlockSize_ = size;
}

void Database::EndKeyBlocks() {
  // An unmatched End at zero is ignored. Only the end of the last scope releases the blocks.
  if (keyBlockScopes_ == 0 || --keyBlockScopes_ > 0) return;
  std::map<std::wstring, KeyBlock> blocks;
  // The blocks are swapped out first, so the give-back statements run with keyBlocks_ already
  // empty.
  blocks.swap(keyBlocks_);
  // Inside a transaction the rest stays unused: giving it back there could be undone.
  if (depth_ > 0) return;
  for (auto& [table, block] : blocks)
    if (!block.pending && block.next < block.end && block.giveBack) Execute(block.giveBack(block.next, block.end));
}

std::optional<std::int64_t> Database::TakeKeys(const std::wstring& table, std::int64_t count) {
  // Keys are handed out only inside both a scope and a transaction.
  if (keyBlockScopes_ == 0 || depth_ == 0 || count < 1) return std::nullopt;
  auto found = keyBlocks_.find(table);
  // If fewer keys remain than requested, none are taken. With next 195 and end 200, asking for 10
  // yields nullopt.
  if (found == keyBlocks_.end() || found->second.end - found->second.next < count) return std::nullopt;
  const std::int64_t first = found->second.next;
  found->second.next += count;
  return first;
}

void Database::KeepKeys(const std::wstring& table, std::int64_t next, std::int64_t end, GiveBackKeys giveBack) {
  if (keyBlockScopes_ == 0 || depth_ == 0 || next >= end) return;
  // What is left of a block this one replaces stays unused.
  keyBlocks_[table] = KeyBlock{next, end, next, true, std::move(giveBack)};
}

void Database::BeginDurable() {
  // Only the first scope closes the read group and switches the connection's setting. Nested
  // scopes just count.
  if (durable_ == 0) {
    CloseReadGroup();
    SyncCommitsToDisk(true);
  }
  ++durable_;
}

void Database::EndDurable() {
  // An unmatched End at zero is ignored.
  if (durable_ > 0 && --durable_ == 0) SyncCommitsToDisk(false);
}

void Database::EndReadGroup() {
  if (readGroups_ > 0 && --readGroups_ == 0) CloseReadGroup();
}

void Database::BeforeGroupedStatement(bool reads) {
  if (!reads) {
    CloseReadGroup();
  } else if (!groupOpen_ && readGroups_ > 0 && depth_ == 0) {
    ++holdSpan_;
    Control(BeginStatement(true));
    groupOpen_ = true;
  }
}

void Database::CloseReadGroup() {
  if (!groupOpen_) return;
  // The flag is cleared before Control runs, so a failing COMMIT does not leave the group marked
  // open.
  groupOpen_ = false;
  // A read transaction has nothing to keep: should its commit be refused, it is rolled back.
  try {
    Control("COMMIT");
  } catch (const DbException&) {
    try {
      Control("ROLLBACK");
    } catch (const DbException&) {
      // Still open: the next transaction begun reports it.
    }
  }
}

}  // namespace platform::ado
