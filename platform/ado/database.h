#pragma once
// The database engine under the object model. Two engines run the same SQL Server dialect
// statements through their own rewriting: SQLite (the embedded default: a database file shared
// by the processes of one machine) and PostgreSQL (a server that several workstations share,
// reached through libpq). Both read whole results with the field types that the columns'
// declared types give, and turn their failures into the HRESULTs the data-access layer reports
// by the same rules.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/column_types.h"
#include "platform/ado/output_marker.h"
#include "platform/ado/value.h"

namespace platform::ado {

// The Source of errors that the database reports (as opposed to the object model's own).
inline constexpr const wchar_t* kProviderSource = L"Vantor SQLite Provider";
inline constexpr const wchar_t* kPostgresProviderSource = L"Vantor PostgreSQL Provider";

// One failure, as the connection's Errors collection and the error information show it.
struct DbError {
  HRESULT hr = 0;
  std::wstring description;
  LONG native = 0;        // the engine's own code (SQLite's extended result code, PostgreSQL's SQLSTATE)
  std::wstring sqlState;  // five characters, the same for both engines
  std::wstring source = kProviderSource;
};

class DbException : public std::runtime_error {
 public:
  // what() is the description (UTF-8).
  explicit DbException(DbError e);
  DbError error;
};

// Where a failing statement came from: constraint violations of statements the caller wrote
// give DB_E_ERRORSINCOMMAND (a refused insert), those of rows written back from a recordset
// give DB_E_INTEGRITYVIOLATION (MapFailure).
enum class StatementOrigin { Command, RowsetChange };

// Where a result's column comes from: its base table and column.
struct ColumnOrigin {
  std::string table;  // base table as the engine names it
  std::string column; // base column name as the engine names it
  // The base table and column as their CREATE TABLE named them, where the engine keeps the names
  // otherwise (empty: as `table` and `column`).
  std::wstring declaredTable, declaredColumn;
};

struct ColumnInfo {
  std::wstring name;
  LONG type = 0;      // DataTypeEnum
  LONG size = 0;      // DefinedSize
  LONG attributes = 0;
  bool key = false;
  bool autoIncrement = false;
  bool typed = false;  // type taken from a declared column type, or from the expression's type
  bool optimize = false;  // a recordset's "Optimize" property: the field's equality index is kept from the start
  // The base table and column, shared by the copies of the column (null for expressions and
  // fields made for a fabricated recordset): a column stays small, and the few columns of a
  // fabricated recordset fit a small allocation.
  std::shared_ptr<const ColumnOrigin> origin;

  // The origin's names (empty without one).
  const std::string& Table() const { return origin ? origin->table : Empty<std::string>(); }
  const std::string& Column() const { return origin ? origin->column : Empty<std::string>(); }
  const std::wstring& DeclaredTable() const { return origin ? origin->declaredTable : Empty<std::wstring>(); }
  const std::wstring& DeclaredColumn() const { return origin ? origin->declaredColumn : Empty<std::wstring>(); }

 private:
  template <class S>
  static const S& Empty() {
    static const S empty;
    return empty;
  }
};

// A result's columns, described once and shared: by the statement that described them and by
// every result and rowset read with them, without a copy each. Never changed while shared: a
// holder that changes a column (Mutable) gets a copy of its own first. Names are fixed once made.
class Columns {
 public:
  Columns() = default;
  explicit Columns(std::vector<ColumnInfo> cols);

  std::size_t size() const { return data_ ? data_->cols.size() : 0; }
  bool empty() const { return size() == 0; }
  const ColumnInfo& operator[](std::size_t i) const { return data_->cols[i]; }
  const std::vector<ColumnInfo>& All() const { return data_ ? data_->cols : kNone; }
  std::vector<ColumnInfo>::const_iterator begin() const { return All().begin(); }
  std::vector<ColumnInfo>::const_iterator end() const { return All().end(); }
  // The first column named `name` (case-insensitive: SameNameNoCase), or -1.
  int Find(std::wstring_view name) const;

  // Column i to change (not its name): this holder's own copy.
  ColumnInfo& Mutable(std::size_t i);

 private:
  struct Data {
    std::vector<ColumnInfo> cols;
    // Of a result of many columns: (hash of the folded name, column) in order, to find a name.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byName;
  };
  static const std::vector<ColumnInfo> kNone;
  std::shared_ptr<Data> data_;
};

struct ResultSet {
  Columns columns;
  std::vector<std::vector<Value>> rows;
  // When the rows were asked for packed (and every column has a declared type), they are
  // here instead of in `rows`.
  PackedRows packed;
  bool isPacked = false;

  std::size_t RowCount() const { return isPacked ? packed.Count() : rows.size(); }
  void Truncate(std::size_t n);  // keeps the first n rows
};

struct ExecResult {
  bool hasRows = false;  // a statement returned columns
  ResultSet result;
  std::int64_t changes = 0;
  std::vector<std::pair<int, Value>> outputs;  // `SELECT ?=` parameter values
};

// Maps a declared SQL Server column type ("nvarchar(50)", "int", "money"...) to the field's
// data type and defined size. Returns false for an empty declaration.
bool MapDeclaredType(std::string_view decl, LONG& type, LONG& size);
// The SQL Server declaration of a field's data type and defined size, as MapDeclaredType reads it
// back ("nvarchar(50)", "int", "ntext").
std::string DeclarationOf(LONG type, LONG size);

// The field attributes that a data type gives (fixed length, long value).
LONG TypeAttributes(LONG type);
// Adds the attributes of a column of a base table: updatable (unless numbered by the database),
// nullable unless `notNull`, a key column when `key`.
void AddBaseColumnAttributes(ColumnInfo& c, bool notNull, bool key);

// Gives an expression column the type `t` that its statement gives it; false for a text of no
// fixed length, which its values type (TypeByValues).
bool ApplyExpressionType(ColumnInfo& c, const ColumnType& t, VKind& kind);
// Types a result column that neither a declaration nor the statement types by its values in
// `rows` (texts of no fixed length when `text`), converting those values to the type.
void TypeByValues(ColumnInfo& c, std::vector<std::vector<Value>>& rows, std::size_t column, bool text);
// Refuses a run given fewer values than the statement's `paramCount` markers.
void CheckParameterCount(int paramCount, const std::vector<Value>& params);
// Hands the values of the `SELECT ?=` output markers from the result's first row to `out.outputs`.
void TakeOutputs(const std::vector<OutputMarker>& outputs, ExecResult& out);

// Gives back the least recently used half of a cache whose entries note their last use in
// `used`: `release` is called for each entry before it is erased.
template <class Cache, class Release>
void DropOlderHalf(Cache& cache, Release release) {
  std::vector<std::uint64_t> used;
  used.reserve(cache.size());
  for (const auto& entry : cache) used.push_back(entry.second.used);
  if (used.empty()) return;
  auto middle = used.begin() + static_cast<std::ptrdiff_t>(used.size() / 2);
  std::nth_element(used.begin(), middle, used.end());
  const std::uint64_t oldest = *middle;
  for (auto it = cache.begin(); it != cache.end();) {
    if (it->second.used <= oldest) {
      release(it->second);
      it = cache.erase(it);
    } else {
      ++it;
    }
  }
}

// Whether `sql` is a plain select of columns (no functions, aggregates, subqueries, groups or
// unions) whose whole condition is the constant false (" WHERE 1 = 0"): it never has a row.
bool AlwaysEmptySelect(std::string_view sql);

// Whether a failure comes from a database (rather than from the object model).
bool IsProviderSource(const std::wstring& source);

// Whether a database source names a PostgreSQL database (a libpq connection URI,
// "postgresql://..." or "postgres://...") rather than an SQLite file.
bool IsPostgresSource(std::string_view source);
// How libpq reads a PostgreSQL database's address: usable, carrying a password (the password
// or the client key's passphrase, however the address spells it: "user:secret@", "password=",
// a percent-encoded name), or no address libpq can read.
enum class PostgresSource { Usable, HoldsPassword, Malformed };
PostgresSource CheckPostgresSource(const std::string& source);

// The engine SQL Server's failures would come from when the layer turns an engine's failure into
// an HRESULT: what the failure was, seen the same way by both engines.
enum class FailureKind {
  // A unique key, NOT NULL, CHECK: refuses a statement with DB_E_ERRORSINCOMMAND 0x80040E14, as
  // SQL Server's provider reports a refused insert (the object lock relies on it), and rows
  // written back from a recordset with DB_E_INTEGRITYVIOLATION 0x80040E2F.
  Constraint,
  // A foreign key (a row naming a row that is not there, or a row deleted while others name it):
  // DB_E_INTEGRITYVIOLATION from a statement as from rows written back.
  ForeignKey,
  LockTimeout,     // a lock not granted within the time-out
  LockWaitStopped, // a wait for a lock ended by the process's stop request (platform/threads/stop.h)
  Cancelled,       // a statement cancelled: its time limit passed, or another session cancelled it
  Deadlock,        // the transaction was ended to break a deadlock
  Serialization,   // the transaction was ended because of another one's concurrent changes
  ConnectionLost,  // the connection to the server broke
  ReadOnly,        // a change refused by a read-only connection, no right
  OutOfMemory,     // out of memory, a value too big
  Mismatch,        // a value of the wrong type for its column
  NoTable,         // an unknown table or view
  NoColumn,        // an unknown column
  Conversion,      // a text that is no number or date, an overflow
  DiskFull,        // no room left on the disk (or within the database's size limit): STG_E_MEDIUMFULL
  Syntax,          // any other statement the database refuses
  Other,
};
// The HRESULT and ODBC state of a failure; a lock time-out's description gets "Timeout expired: ",
// a wait that a stop ended is a lock not granted too, its description "Operation canceled: ".
DbError MapFailure(FailureKind kind, StatementOrigin origin, std::wstring description, LONG native,
                   const wchar_t* source);

class Database {
 public:
  // Opens the database that `source` names: an SQLite file (created when missing) or, for a
  // PostgreSQL URI, a database on a server (which must exist; its schema is the caller's).
  // `timeoutMs` is how long a statement waits for another process's lock before it fails. With
  // `readOnly` every change is refused (an SQLite file must exist; one in a folder that cannot be
  // written is still read).
  static std::shared_ptr<Database> Open(const std::string& source, int timeoutMs = 10000, bool readOnly = false);
  virtual ~Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs the statements of `sql` with `params` bound to its `?` markers in order. The first
  // statement that returns columns gives the result; all rows are read. With `packRows`
  // the rows may come packed (see ResultSet).
  virtual ExecResult Execute(std::wstring_view sql, const std::vector<Value>& params = {},
                             StatementOrigin origin = StatementOrigin::Command, bool packRows = false) = 0;
  // A statement the layer generated for writing rows back (INSERT, UPDATE, DELETE with `?`
  // markers, names in double quotes), run as it is. Answers the number of rows changed. With
  // `noneChanged`, an UPDATE or DELETE that changes no row fails with it: an engine that sends a
  // write inside a transaction without waiting for its answer (then it answers 1) raises it with
  // a later statement, which the transaction's failure then is.
  virtual std::int64_t ExecuteNative(const std::string& sql, const std::vector<Value>& params,
                                     StatementOrigin origin = StatementOrigin::RowsetChange,
                                     const DbError* noneChanged = nullptr) = 0;

  // Compiles the statements of `sql` without running them, raising what the database refuses
  // (an unknown table or column, a syntax error); answers how many statements the text holds.
  virtual int Compile(std::wstring_view sql) = 0;

  // Transactions nest: the outermost one is the database's, inner ones are savepoints. The
  // outermost one takes the write lock at once, unless `deferred` (a read of several statements:
  // the first read takes the shared lock).
  void Begin(bool deferred = false);
  // Ends the innermost transaction. A commit refused (a deferred foreign key still broken)
  // leaves the transaction open, to be rolled back.
  void Commit();
  void Rollback();
  int TransactionDepth() const { return depth_; }

  // Reads that belong together (see ReadGroup in ado.h). While at least one group is open and
  // no transaction is, an engine that pays for each statement's own read transaction runs its
  // reads in one, begun at the first read; a statement that writes, a transaction begun or the
  // end of the last group ends it first. An engine that does not call BeforeStatement ignores
  // groups.
  void BeginReadGroup() { ++readGroups_; }
  void EndReadGroup();
  // Commits that wait until they are on disk, whatever the connection's own setting, while at
  // least one scope asks for them (see DurableCommits in ado.h); begun outside a transaction.
  void BeginDurable();
  void EndDurable();
  // Statements whose failure fails the transaction they run in, while at least one scope asks
  // for it (see WholeTransactionStatements in ado.h): an engine that guards each statement inside
  // a transaction with a savepoint of its own leaves it out for them.
  void BeginWholeStatements() { ++whole_; }
  void EndWholeStatements() {
    if (whole_ > 0) --whole_;
  }
  bool WholeStatements() const { return whole_ > 0; }

  // Keys taken in blocks while a scope asks for them (see KeyBlocks in ado.h). The counters are
  // the caller's: it asks TakeKeys first, and when that has none it reserves `KeyBlockSize()`
  // keys at once inside the transaction it runs in and keeps those it does not hand out yet with
  // KeepKeys, with the statement that gives the rest back. A block kept in a transaction is
  // handed out from only once that transaction has committed (or while it lasts): any rollback
  // forgets the blocks whose reservation it may have undone, and a rollback of the outermost
  // transaction takes back what it handed out of the others, whose rows it undid. When the last
  // scope ends, outside a transaction, the statements of the blocks give back what is left.
  using GiveBackKeys = std::function<std::wstring(std::int64_t next, std::int64_t end)>;
  void BeginKeyBlocks(std::int64_t size);
  void EndKeyBlocks();
  std::int64_t KeyBlockSize() const { return keyBlockScopes_ > 0 ? keyBlockSize_ : 0; }
  std::optional<std::int64_t> TakeKeys(const std::wstring& table, std::int64_t count);
  void KeepKeys(const std::wstring& table, std::int64_t next, std::int64_t end, GiveBackKeys giveBack);
  // The columns a select that never has a row describes, kept from one transaction to the next
  // while set (see SetTableColumnsKept in ado.h); an engine that reads them again elsewhere asks.
  void SetColumnsKept(bool kept) { columnsKept_ = kept; }
  bool ColumnsKept() const { return columnsKept_; }

  // The key given to the row inserted last through this connection by an identity column.
  virtual std::int64_t LastInsertRowId() = 0;
  // The file or URI the database was opened from.
  const std::string& Path() const { return path_; }
  // A name of the database that every connection of this machine to it gives alike, whatever
  // path or address it was opened by (a file by its device and inode, a server's database by the
  // server's host, port and the database's name), to name what this machine's processes share
  // about it.
  virtual std::string Identity() const = 0;

  // Primary-key columns of a table (named as the result columns name it), in key order.
  virtual std::vector<std::string> PrimaryKey(const std::string& table) = 0;

  // Whether the connection to the database broke (a server restarted): then every statement
  // fails at once with kDbConnectionLost, and `description` gets the first failure's text.
  virtual bool ConnectionLost(std::wstring* description = nullptr) const {
    (void)description;
    return false;
  }
  // Whether a commit waits until the server has its changes on disk (the default). Without,
  // a server that crashes may lose the last commits (never a part of one).
  virtual void SetDurableCommits(bool durable) { (void)durable; }

 protected:
  explicit Database(std::string path) : path_(std::move(path)) {}
  // Runs a statement of the engine's own, without rewriting and parameters.
  virtual void Control(const std::string& sql) = 0;
  // The statement that begins the outermost transaction (`deferred`: see Begin).
  virtual const char* BeginStatement(bool deferred) const = 0;
  // Scopes ask for durable commits (`on`), or no more: an engine whose setting belongs to the
  // connection (SQLite's synchronous level) changes it here.
  virtual void SyncCommitsToDisk(bool on) { (void)on; }
  // The statement that makes the outermost transaction just begun commit durably, for an engine
  // whose setting can belong to a transaction (PostgreSQL's SET LOCAL); null for none.
  virtual const char* DurableTransactionStatement() const { return nullptr; }
  // The stretch of the connection's work over which what its statements took from the database
  // stays held: the locks on the tables read (so no other connection changes their columns) and
  // the snapshot read. It moves on at each outermost transaction's beginning (and the read
  // group's) and at each rollback, so a value read in one stretch is known to hold while the
  // number is unchanged and a transaction is open. Never 0.
  std::uint64_t HoldSpan() const { return holdSpan_; }
  // Called by an engine that groups reads before it runs a statement: `reads` when the statement
  // only reads and answers rows.
  void BeforeStatement(bool reads) {
    if (readGroups_ == 0 && !groupOpen_) return;
    BeforeGroupedStatement(reads);
  }

 private:
  void BeforeGroupedStatement(bool reads);
  void CloseReadGroup();

  std::string path_;
  int depth_ = 0;
  int readGroups_ = 0;     // groups open
  bool groupOpen_ = false;  // the groups' read transaction has begun
  int durable_ = 0;         // scopes asking for durable commits
  int whole_ = 0;           // scopes whose statements fail their transaction whole
  std::uint64_t holdSpan_ = 1;
  struct KeyBlock {
    std::int64_t next = 0;       // the next key to hand out
    std::int64_t end = 0;        // past the last key of the block
    std::int64_t committed = 0;  // `next` as the last outermost commit left it
    bool pending = false;        // reserved in the transaction still open
    GiveBackKeys giveBack;
  };
  std::map<std::wstring, KeyBlock> keyBlocks_;  // by table
  int keyBlockScopes_ = 0;
  std::int64_t keyBlockSize_ = 0;
  bool columnsKept_ = false;
};

// SQL Server's LIKE: % and _ (also * and ? in recordset filters when `adoWildcards`),
// [abc] and [^a-z] classes, case-insensitive with the collation's folding.
bool LikeMatch(std::wstring_view pattern, std::wstring_view text, wchar_t escape = 0, bool adoWildcards = false);

}  // namespace platform::ado
