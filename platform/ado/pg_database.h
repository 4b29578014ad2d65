#pragma once
// The PostgreSQL engine: a database on a server that several workstations share, reached through
// libpq by a connection URI. Statements in SQL Server's dialect are rewritten (pg_rewriter.h) and
// run with the layer's objects of the schema "vx" (pg_support.h), which the engine installs when
// it opens a database that lacks them. Result columns are named and typed as SQL Server names and
// types them: a table's columns by the names and types its CREATE TABLE declared (kept as the
// columns' comments), expressions by the statement (column_types.h).
//
// Where the engine differs from the SQLite file's in how it works, the callers see the same:
// - a statement the caller runs inside a transaction runs under a savepoint of its own, so that a
//   refused statement (a duplicate key, say) leaves the transaction going, as on SQL Server
//   (except where the caller said that its failure fails the transaction: WholeStatements);
// - an insert into the object lock table never waits for another workstation's uncommitted insert
//   of the same key: it is refused at once, as a duplicate;
// - a lock wait ends after the connection's time-out ("Busy Timeout") with DB_E_ABORTLIMITREACHED;
//   the process's stop request (platform/threads/stop.h) cancels the statement running and keeps
//   later ones from waiting, as the SQLite file's busy wait ends;
// - GETDATE() is the workstation's time (the platform clock's), as on the SQLite file.
// What it does for speed, every workstation waiting on one server:
// - literals compared with are lifted into markers (lifted_literals.h), so that the lookups of one
//   kind are one statement prepared once; at most kPrepared statements stay prepared, the least
//   recently used given back, so the server's memory for the connection stays bounded;
// - a transaction's BEGIN (and a savepoint's) goes with the statement after it; a row written
//   inside a transaction is sent without waiting for its answer, which the next exchange reads
//   (a failed write fails its transaction, reported by the next statement or the commit);
// - a select that never has a row ("... WHERE 1 = 0") is described once;
// - a connection that broke (the server restarted, say) is lost for good: every call after it
//   fails at once with the same failure (ConnectionLost).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ado/database.h"
#include "platform/ado/lifted_literals.h"
#include "platform/ado/pg_rewriter.h"

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace platform::ado {

class PgCatalogue;

class PgDatabase final : public Database {
 public:
  // Connects to the database that `uri` names (a libpq connection URI; libpq fills in what it
  // leaves out from its own environment and password file).
  static std::shared_ptr<PgDatabase> Open(const std::string& uri, int timeoutMs = 10000, bool readOnly = false);
  ~PgDatabase() override;

  ExecResult Execute(std::wstring_view sql, const std::vector<Value>& params = {},
                     StatementOrigin origin = StatementOrigin::Command, bool packRows = false) override;
  std::int64_t ExecuteNative(const std::string& sql, const std::vector<Value>& params,
                             StatementOrigin origin = StatementOrigin::RowsetChange,
                             const DbError* noneChanged = nullptr) override;
  int Compile(std::wstring_view sql) override;
  std::int64_t LastInsertRowId() override;
  std::vector<std::string> PrimaryKey(const std::string& table) override;
  // The database by its name (the server's address may be written in several ways).
  std::string Identity() const override;
  bool ConnectionLost(std::wstring* description) const override;
  void SetDurableCommits(bool durable) override;

  // The connection's statements prepared on the server are at most this many.
  static constexpr std::size_t kPrepared = 200;

 protected:
  void Control(const std::string& sql) override;
  // A read of several statements sees one state of the database, as SQLite's shared lock gives it.
  const char* BeginStatement(bool deferred) const override {
    return deferred ? "BEGIN ISOLATION LEVEL REPEATABLE READ" : "BEGIN";
  }
  // The transaction waits for the server's disk at its commit, whatever the session's setting.
  const char* DurableTransactionStatement() const override { return "SET LOCAL synchronous_commit = on"; }

 private:
  PgDatabase(pg_conn* conn, std::string uri, int timeoutMs);
  struct Bound;
  struct Result;
  struct Step;
  struct Rewrite {
    PgRewrittenSql rw;
    bool liftsNothing = false;  // a text read through once: no literal of it is lifted
  };
  Rewrite& Rewritten(std::wstring_view sql);
  // Whether a statement of `origin` runs under a savepoint of its own: a caller's statement
  // inside a transaction, unless its failure is to fail the transaction (WholeStatements).
  bool Guarded(StatementOrigin origin) const {
    return origin == StatementOrigin::Command && TransactionDepth() > 0 && !WholeStatements();
  }
  // Runs the statements of a rewritten text with the caller's values (`params`).
  void RunText(const PgRewrittenSql& rw, const std::vector<Value>& params, StatementOrigin origin, bool packRows,
               ExecResult& out);
  // Runs one statement with its values: its steps (the statement's savepoint when `protect`, its
  // preparation when new) in one exchange; the result stays with the caller.
  Result Run(const std::string& sql, const Bound& bound, bool protect, bool cache);
  // Runs one statement of a text into `out`: under its own savepoint inside a transaction
  // (`protect`), once more when its marker types or its prepared form must change.
  void RunStatement(const PgStatement& st, const Bound& bound, StatementOrigin origin, ExecResult& out,
                    bool packRows);
  // The run with its one retry: a marker left untyped gets its value's type, a statement
  // prepared before another workstation changed the schema is prepared again.
  Result RunRetried(const PgStatement& st, const Bound& given, bool protect, bool cache);
  // Ends the statement's savepoint and restores the lock wait; a failure is rolled back to the
  // savepoint and raised.
  void SettleStatement(const PgStatement& st, Result& r, StatementOrigin origin, bool protect);
  // A result's columns as described: their types, which are typed by their values, and the
  // server's type, table and column of each, which a result must have to be read with them.
  struct Described {
    Columns cols;
    std::vector<VKind> kinds;
    std::vector<bool> byValues, textByValues;
    std::vector<std::array<unsigned, 3>> shape;
    bool Fits(pg_result* res) const;
  };
  Described Describe(pg_result* res, const PgStatement* st);
  void ReadResult(pg_result* res, const PgStatement* st, ExecResult& out, bool packRows);
  void NameViewColumns(const PgStatement& st);
  void SchemaChanged();
  void Simple(const std::string& sql, StatementOrigin origin = StatementOrigin::Command);
  DbError ErrorOf(pg_result* res, StatementOrigin origin, bool noWait = false);
  void EnsureSupport(bool readOnly);

  // ---- the exchanges with the server (libpq's pipeline) ----
  // The name of the prepared statement of `sql`, made (`fresh`) when it has none; the least
  // recently used half of the statements is given back (DEALLOCATE) when there are kPrepared.
  const std::string& PreparedName(const std::string& sql, bool& fresh);
  // Sends the control statements waiting, `steps` and the deallocations waiting in one round trip
  // and reads every answer, the answers of writes sent before (Defer) first: the first of those
  // that failed is raised (the steps after it did not run: a failed write fails its transaction).
  void Exchange(Step* steps, std::size_t count);
  // Sends a step without waiting for its answer (a write inside a transaction whose answer
  // nobody reads at once): its failure is raised by the next exchange.
  void Defer(Step& step, StatementOrigin origin);
  // Reads what was sent and not answered yet, and sends the control statements waiting, before a
  // call of libpq's own; `ignoreFailures` drops failures of the writes sent (a rollback follows).
  void Settle(bool ignoreFailures = false);
  // Raises the failure of a connection that broke (the same every time, no call of libpq's).
  void CheckLost() const;
  // A failure of the connection itself: the connection is marked as lost.
  DbError Lost(const std::string& message);
  bool IsLostState(const std::string& state) const;

  pg_conn* conn_ = nullptr;
  int timeoutMs_;
  // The running statement's cancel, which a stop request sends (its slot among the stop actions),
  // and whether the statement running was kept from waiting for locks.
  pg_cancel* cancel_ = nullptr;
  int stopSlot_ = -1;
  bool waitCut_ = false;
  std::unique_ptr<PgCatalogue> catalogue_;
  std::unordered_map<std::wstring, Rewrite> rewrites_;
  LiftedForms forms_;
  // Texts whose lifted form the server refused; they run as they are.
  std::unordered_set<std::wstring> unliftable_;
  // Prepared statements by their text, with the use that used them last.
  struct Prepared {
    std::string name;
    std::uint64_t used = 0;
  };
  std::unordered_map<std::string, Prepared> prepared_;
  std::uint64_t uses_ = 0;
  int preparedCount_ = 0;
  std::vector<std::string> deallocate_;  // names given back, to be deallocated on the server
  std::unordered_map<std::wstring, std::vector<ColumnType>> expressionTypes_;
  std::unordered_map<std::string, Described> described_;  // by statement, until the schema changes
  // The results of selects that never have a row ("... WHERE 1 = 0"), by statement (and whether
  // packed rows were asked for), read inside a transaction: their columns, whether the rows came
  // packed, and the hold span (Database::HoldSpan) they were read in.
  struct EmptySelect {
    Columns columns;
    bool packed = false;
    std::uint64_t span = 0;
  };
  std::unordered_map<std::string, EmptySelect> emptySelects_;
  // BEGIN and SAVEPOINT statements not sent yet: they go with the next statement.
  std::vector<std::string> waiting_;
  std::string skipRelease_;  // a savepoint never sent and rolled back: its release is not sent either
  // What was sent and not answered yet (in pipeline mode): the origin of each answer expected.
  struct Unread {
    StatementOrigin origin;
    std::string preparedSql;  // a preparation's text (forgotten when it fails)
    std::optional<DbError> noneChanged = {};  // the failure of a write that changed no row
    bool write = false;  // a row written (not a control statement)
  };
  std::vector<Unread> unread_;
  bool deferredFailure_ = false;  // the last exchange raised the failure of a write sent before
  bool lost_ = false;
  DbError lostError_;
};

}  // namespace platform::ado
