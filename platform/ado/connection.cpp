// Connection: opens a database from a connection string, runs SQL text and transactions.
#include <cwchar>
#include <functional>

#include "platform/ado/objects_internal.h"
#include "platform/com/boundary.h"
#include "platform/com/object.h"

namespace platform::ado {

// errors_ is a shared_ptr, and get_Errors passes that same pointer to NewErrors.
ConnectionImpl::ConnectionImpl() : errors_(std::make_shared<std::vector<DbError>>()) {}
// Destruction rolls back every open transaction level. A rollback that throws ends the loop,
// because a destructor must not throw and a failing rollback might never lower the depth.
ConnectionImpl::~ConnectionImpl() {
  if (db_) {
    while (db_->TransactionDepth() > 0) {
      try {
        db_->Rollback();
      } catch (...) {
        break;
      }
    }
  }
}

// The collection is cleared before the add, so Errors holds only the latest failure.
void ConnectionImpl::AddError(const DbError& e) {
  errors_->clear();
  errors_->push_back(e);
}

// When no database is open, Closed() is called. Otherwise the returned shared_ptr keeps the
// database alive for the caller even if db_ is reset meanwhile.
std::shared_ptr<Database> ConnectionImpl::RequireOpen() {
  if (!db_) Closed();
  return db_;
}

namespace {
// Trims only spaces and tabs; an all-blank string gives an empty one.
std::wstring Trim(std::wstring s) {
  std::size_t b = s.find_first_not_of(L" \t"), e = s.find_last_not_of(L" \t");
  return b == std::wstring::npos ? std::wstring() : s.substr(b, e - b + 1);
}
}  // namespace

// Parses key=value parts separated by semicolons. Keys are trimmed and lowercased; values are
// trimmed and unquoted when wrapped in matching single or double quotes. Parts without '=' are
// skipped, and a later key overrides an earlier one. Example: Provider=SQLite; Data Source='a.db'
// gives provider SQLite and source a.db.
void ConnectionImpl::OpenString(const std::wstring& text) {
  if (db_) ThrowAdo(adErrObjectOpen, L"Operation is not allowed when the object is open.");
  // provider starts from the Provider property, so a string without Provider= keeps the property's
  // value.
  std::wstring provider = provider_, source;
  // Busy Timeout defaults to 10000. A negative value is clamped to 0, and text that is not a
  // number parses as 0 through wcstol.
  int timeout = 10000;
  // Only Mode=Read, in any case, opens read-only; ReadWrite lowercases to readwrite and leaves the
  // connection writable.
  bool readOnly = false;
  std::size_t i = 0;
  // The loop runs while i <= size, so a final part with no trailing semicolon is still read. For
  // "a=b" (size 3) the part ends at 3, i becomes 4, and the loop stops.
  while (i <= text.size()) {
    std::size_t semi = text.find(L';', i);
    if (semi == std::wstring::npos) semi = text.size();
    std::wstring part = text.substr(i, semi - i);
    i = semi + 1;
    std::size_t eq = part.find(L'=');
    if (eq == std::wstring::npos) continue;
    std::wstring key = ToLower(Trim(part.substr(0, eq))), value = Trim(part.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (key == L"provider") provider = value;
    else if (key == L"data source" || key == L"datasource" || key == L"database" || key == L"dbq") source = value;
    else if (key == L"busy timeout") timeout = std::max(0, static_cast<int>(std::wcstol(value.c_str(), nullptr, 10)));
    else if (key == L"mode") readOnly = ToLower(value) == L"read";
  }
  // The engine: the provider's, or without one the source's (a postgresql:// address or a file).
  const std::wstring p = ToLower(provider);
  const bool sqlite = p == L"sqlite" || p == L"vantor.sqlite" || p == L"sqlite3";
  const bool postgres = p == L"postgresql" || p == L"vantor.postgresql" || p == L"postgres";
  // An unknown provider name fails, while an empty one leaves the choice to the form of the
  // source.
  if (!p.empty() && !sqlite && !postgres)
    ThrowAdo(adErrProviderNotFound, L"Provider cannot be found. It may not be properly installed.");
  if (source.empty())
    ThrowAdo(E_FAIL, L"The connection string names no database (Data Source=...).");
  const std::string utf8 = ToUtf8(source);
  const bool address = IsPostgresSource(utf8);
  if ((sqlite && address) || (postgres && !address))
    ThrowAdo(E_FAIL, postgres ? L"The PostgreSQL provider opens a database by its postgresql:// address."
                              : L"The SQLite provider opens a database file, not a postgresql:// address.");
  // db_ is set only after Open succeeds, so a failed open leaves the connection closed with its
  // previous ConnectionString and Provider.
  db_ = Database::Open(utf8, timeout, readOnly);
  connectionString_ = text;
  // Without a named provider, the connection records one from the source: PostgreSQL for an
  // address, SQLite otherwise.
  provider_ = !provider.empty() ? provider : address ? L"PostgreSQL" : L"SQLite";
}

STDMETHODIMP ConnectionImpl::get_Properties(::Properties** out) {
  return AdoBoundary(__uuidof(::_Connection), this, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = NewProperties(std::make_shared<PropertyBag>());
    return S_OK;
  });
}
STDMETHODIMP ConnectionImpl::get_ConnectionString(BSTR* b) { return PutBstr(b, connectionString_); }
// ConnectionString can change only while the connection is closed; Open with an empty argument
// uses it.
STDMETHODIMP ConnectionImpl::put_ConnectionString(BSTR b) {
  return AdoBoundary(__uuidof(::_Connection), this, [&]() -> HRESULT {
    if (db_) ThrowAdo(adErrObjectOpen, L"Operation is not allowed when the object is open.");
    connectionString_ = BstrText(b);
    return S_OK;
  });
}
STDMETHODIMP ConnectionImpl::get_CommandTimeout(LONG* t) { return PutOut(t, commandTimeout_); }
STDMETHODIMP ConnectionImpl::put_CommandTimeout(LONG t) {
  commandTimeout_ = t;
  return S_OK;
}
STDMETHODIMP ConnectionImpl::get_ConnectionTimeout(LONG* t) { return PutOut(t, connectionTimeout_); }
STDMETHODIMP ConnectionImpl::put_ConnectionTimeout(LONG t) {
  connectionTimeout_ = t;
  return S_OK;
}
STDMETHODIMP ConnectionImpl::get_Version(BSTR* b) { return PutBstr(b, L"2.6"); }
// Closing a closed connection raises through RequireOpen. Open transactions are rolled back before
// the database is released, and the end handler runs once afterwards if any transaction was open.
STDMETHODIMP ConnectionImpl::raw_Close() {
  return AdoBoundary(__uuidof(::_Connection), this, [&]() -> HRESULT {
    RequireOpen();
    const bool open = db_->TransactionDepth() > 0;
    while (db_->TransactionDepth() > 0) db_->Rollback();
    db_.reset();
    if (open) TransactionEnded();
    return S_OK;
  });
}

// The handler is copied before the call, so it can replace or clear onTransactionEnd_ without
// destroying the function that is running. Anything it throws is swallowed, so the caller's result
// is not changed.
void ConnectionImpl::TransactionEnded() {
  if (!onTransactionEnd_) return;
  try {
    std::function<void()> handler = onTransactionEnd_;  // the handler may replace itself
    handler();
  } catch (...) {
  }
}

// A table command becomes SELECT * FROM [name], with the name inserted unchanged; stored
// procedures are refused. The recordset's source is the SQL actually run.
_RecordsetPtr ConnectionImpl::Run(const std::wstring& text, LONG commandType, bool noRecords,
                                  const std::vector<Cell>& params, std::int64_t* affected,
                                  std::vector<std::pair<int, Cell>>* outputs) {
  auto db = RequireOpen();
  std::wstring table;
  if (commandType == adCmdTable || commandType == adCmdTableDirect) {
    table = L"SELECT * FROM [" + text + L"]";
  } else if (commandType == adCmdStoredProc) {
    ThrowAdo(adErrFeatureNotAvailable, L"Stored procedures are not supported by the data-access layer.");
  }
  const std::wstring& sql = table.empty() ? text : table;
  ExecResult r = db->Execute(sql, params, StatementOrigin::Command, !noRecords);
  if (affected) *affected = r.changes;
  if (outputs) *outputs = std::move(r.outputs);
  // With noRecords, no recordset is made and null is returned. Otherwise a recordset is returned
  // even for a statement without rows, and it is then left unattached.
  if (noRecords) return nullptr;
  auto* rs = new RecordsetImpl();
  _RecordsetPtr result(rs->Interface(), false);
  // Rows are attached read-only, with this connection as the recordset's connection.
  if (r.hasRows) rs->Attach(Rowset::FromResult(std::move(r.result)), this, sql, LockMode::ReadOnly);
  return result;
}

STDMETHODIMP ConnectionImpl::raw_Execute(BSTR text, VARIANT* affected, LONG options, ::_Recordset** out) {
  return AdoBoundary(__uuidof(::_Connection), this, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Unspecified options mean text. Options with no command-type bit, such as adExecuteNoRecords
    // alone (0x80), also fall back to text.
    LONG type = options == adOptionUnspecified ? adCmdText : (options & (adCmdText | adCmdTable | adCmdStoredProc | adCmdTableDirect));
    if (type == 0) type = adCmdText;
    bool noRecords = options != adOptionUnspecified && (options & adExecuteNoRecords);
    std::int64_t changes = 0;
    // Connection.Execute passes no parameters and collects no output values.
    _RecordsetPtr rs = Run(BstrText(text), type, noRecords, {}, &changes, nullptr);
    if (affected) {
      VariantClear(affected);
      affected->vt = VT_I4;
      affected->lVal = static_cast<LONG>(changes);
    }
    *out = rs.Detach();
    return S_OK;
  });
}

// level receives the nesting depth as it stands after Begin.
STDMETHODIMP ConnectionImpl::raw_BeginTrans(LONG* level) {
  return AdoBoundary(__uuidof(::_Connection), this, [&]() -> HRESULT {
    RequireOpen()->Begin();
    if (level) *level = db_->TransactionDepth();
    return S_OK;
  });
}
// The end handler runs only when the outermost transaction ends, never after a nested commit or
// rollback.
STDMETHODIMP ConnectionImpl::raw_CommitTrans() {
  return AdoBoundary(__uuidof(::_Connection), this, [&]() -> HRESULT {
    RequireOpen()->Commit();
    if (db_->TransactionDepth() == 0) TransactionEnded();
    return S_OK;
  });
}
STDMETHODIMP ConnectionImpl::raw_RollbackTrans() {
  return AdoBoundary(__uuidof(::_Connection), this, [&]() -> HRESULT {
    RequireOpen()->Rollback();
    if (db_->TransactionDepth() == 0) TransactionEnded();
    return S_OK;
  });
}
// User, password and options are ignored; an empty connection-string argument falls back to
// ConnectionString.
STDMETHODIMP ConnectionImpl::raw_Open(BSTR cs, BSTR, BSTR, LONG) {
  return AdoBoundary(__uuidof(::_Connection), this, [&]() -> HRESULT {
    std::wstring text = BstrText(cs);
    OpenString(text.empty() ? connectionString_ : text);
    return S_OK;
  });
}
STDMETHODIMP ConnectionImpl::get_Errors(::Errors** out) {
  if (!out) return E_POINTER;
  *out = NewErrors(errors_);
  return S_OK;
}
// The default database is always reported as main, and setting it does nothing.
STDMETHODIMP ConnectionImpl::get_DefaultDatabase(BSTR* b) { return PutBstr(b, L"main"); }
STDMETHODIMP ConnectionImpl::put_DefaultDatabase(BSTR) { return S_OK; }
STDMETHODIMP ConnectionImpl::get_CursorLocation(CursorLocationEnum* l) { return PutOut(l, cursorLocation_); }
STDMETHODIMP ConnectionImpl::put_CursorLocation(CursorLocationEnum l) {
  cursorLocation_ = l;
  return S_OK;
}
STDMETHODIMP ConnectionImpl::get_State(LONG* s) { return PutOut(s, LONG{db_ ? adStateOpen : adStateClosed}); }
// A connection with no Provider set reports SQLite.
STDMETHODIMP ConnectionImpl::get_Provider(BSTR* b) { return PutBstr(b, provider_.empty() ? L"SQLite" : provider_); }
STDMETHODIMP ConnectionImpl::put_Provider(BSTR b) {
  provider_ = BstrText(b);
  return S_OK;
}
STDMETHODIMP ConnectionImpl::raw_Cancel() { return S_OK; }

namespace {
// Answered only by this library's connections, so that From never casts a foreign object.
constexpr GUID kConnectionImplId = platform::com::GuidFromText("7D1C6A52-3B0E-4F7A-9C51-2E8B6A0F4D13");
}  // namespace

// kConnectionImplId is answered with the object itself, not an interface, plus one added
// reference; every other IID goes to ComObject.
STDMETHODIMP ConnectionImpl::QueryInterface(REFIID riid, void** ppv) {
  if (ppv && riid == kConnectionImplId) {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  return ComObject<::_Connection>::QueryInterface(riid, ppv);
}

// The QueryInterface reference is released at once, so the returned pointer is borrowed and stays
// valid only while the caller holds unk.
ConnectionImpl* ConnectionImpl::From(IUnknown* unk) {
  if (!unk) return nullptr;
  void* p = nullptr;
  if (FAILED(unk->QueryInterface(kConnectionImplId, &p)) || !p) return nullptr;
  auto* impl = static_cast<ConnectionImpl*>(p);
  impl->Release();  // the caller keeps its own reference
  return impl;
}

namespace {

// The database `connection` is open on; null for one that is not an open connection of this library.
std::shared_ptr<Database> DatabaseOf(_Connection* connection) {
  ConnectionImpl* impl = ConnectionImpl::From(connection);
  return impl ? impl->Db() : nullptr;
}

}  // namespace

// -1 tells a closed or foreign connection apart from an open one at depth 0.
LONG TransactionDepth(_Connection* connection) {
  const std::shared_ptr<Database> db = DatabaseOf(connection);
  return db ? db->TransactionDepth() : -1;
}

std::string DatabaseIdentity(_Connection* connection) {
  const std::shared_ptr<Database> db = DatabaseOf(connection);
  return db ? db->Identity() : std::string();
}

bool ConnectionLost(_Connection* connection, std::wstring* description) {
  const std::shared_ptr<Database> db = DatabaseOf(connection);
  return db && db->ConnectionLost(description);
}

void SetDurableCommits(_Connection* connection, bool durable) {
  if (const std::shared_ptr<Database> db = DatabaseOf(connection)) db->SetDurableCommits(durable);
}

void SetTableColumnsKept(_Connection* connection, bool kept) {
  if (const std::shared_ptr<Database> db = DatabaseOf(connection)) db->SetColumnsKept(kept);
}

LONG KeyBlockSize(_Connection* connection) {
  const std::shared_ptr<Database> db = DatabaseOf(connection);
  return db ? static_cast<LONG>(db->KeyBlockSize()) : 0;
}

// No value comes back for a closed or foreign connection, or when the database yields none;
// otherwise the first key is narrowed to LONG.
std::optional<LONG> TakeKeys(_Connection* connection, const std::wstring& table, LONG count) {
  const std::shared_ptr<Database> db = DatabaseOf(connection);
  const std::optional<std::int64_t> first = db ? db->TakeKeys(table, count) : std::nullopt;
  return first ? std::optional<LONG>(static_cast<LONG>(*first)) : std::nullopt;
}

// giveBack is wrapped to narrow the database's 64-bit bounds to LONG; without an open database
// nothing is registered.
void KeepKeys(_Connection* connection, const std::wstring& table, LONG next, LONG end,
              std::function<std::wstring(LONG next, LONG end)> giveBack) {
  if (const std::shared_ptr<Database> db = DatabaseOf(connection))
    db->KeepKeys(table, next, end, [giveBack = std::move(giveBack)](std::int64_t n, std::int64_t e) {
      return giveBack(static_cast<LONG>(n), static_cast<LONG>(e));
    });
}

void SetTransactionEndHandler(_Connection* connection, std::function<void()> handler) {
  if (ConnectionImpl* impl = ConnectionImpl::From(connection)) impl->SetTransactionEndHandler(std::move(handler));
}

// A read transaction starts only at depth 0, so it never nests inside a caller's transaction.
// false means none was begun, and a DbException from Begin also becomes false.
bool BeginRead(_Connection* connection) {
  ConnectionImpl* impl = ConnectionImpl::From(connection);
  if (!impl || !impl->Db() || impl->Db()->TransactionDepth() != 0) return false;
  try {
    impl->Db()->Begin(true);
    return true;
  } catch (const DbException&) {
    return false;
  }
}

// The read ends through raw_CommitTrans, so the end handler runs when the depth reaches 0, and the
// HRESULT is discarded.
void EndRead(_Connection* connection) {
  if (connection) connection->raw_CommitTrans();
}

// db_ is set only after BeginReadGroup returns, so if that throws, the destructor does not end a
// group that never began. The weak reference lets the destructor do nothing once the database is
// gone.
ReadGroup::ReadGroup(_Connection* connection) {
  std::shared_ptr<Database> db = DatabaseOf(connection);
  if (!db) return;
  db->BeginReadGroup();
  db_ = db;
}

ReadGroup::~ReadGroup() {
  std::shared_ptr<Database> db = db_.lock();
  if (!db) return;
  try {
    db->EndReadGroup();
  } catch (...) {
    // Ending a read loses nothing; a transaction left open shows at the next one begun.
  }
}

// A failure to begin is recorded on the connection and raised as a COM error, so the guard is
// never constructed.
DurableCommits::DurableCommits(_Connection* connection) {
  ConnectionImpl* impl = ConnectionImpl::From(connection);
  std::shared_ptr<Database> db = impl ? impl->Db() : nullptr;
  if (!db) return;
  try {
    db->BeginDurable();
  } catch (const DbException& e) {
    RaiseDbError(e.error, __uuidof(_Connection), impl);
  }
  db_ = db;
}

DurableCommits::~DurableCommits() {
  std::shared_ptr<Database> db = db_.lock();
  if (!db) return;
  try {
    db->EndDurable();
  } catch (...) {
    // The connection keeps waiting for the disk at its commits: slower, never less safe.
  }
}

// A size below 1, or a connection without an open database, begins nothing.
KeyBlocks::KeyBlocks(_Connection* connection, LONG size) {
  std::shared_ptr<Database> db = DatabaseOf(connection);
  if (!db || size < 1) return;
  db->BeginKeyBlocks(size);
  db_ = db;
}

KeyBlocks::~KeyBlocks() {
  std::shared_ptr<Database> db = db_.lock();
  if (!db) return;
  try {
    db->EndKeyBlocks();
  } catch (...) {
    // Keys not given back stay unused: a gap in the keys, never a key given twice.
  }
}

WholeTransactionStatements::WholeTransactionStatements(_Connection* connection) {
  std::shared_ptr<Database> db = DatabaseOf(connection);
  if (!db) return;
  db->BeginWholeStatements();
  db_ = db;
}

WholeTransactionStatements::~WholeTransactionStatements() {
  if (std::shared_ptr<Database> db = db_.lock()) db->EndWholeStatements();
}

}  // namespace platform::ado
