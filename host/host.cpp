/*
 * Opens the product database and wraps it in a reference-counted CHostInstance that implements the
 * framework's host interfaces without a visible user interface. The database is either a file path
 * or a PostgreSQL address, and it is checked and then schema-checked or upgraded before anything
 * else runs. Host::Init registers the object classes, applies the proxy setting, publishes the
 * instance through the Global Interface Table and the process state, and makes the host the
 * current one for the job log. The destructor undoes these steps in reverse. The instance keeps
 * settings and rights in database tables. Status-window, progress and navigation calls become
 * bounded, mutex-guarded events, and most of them are also printed.
 */
#include "host/host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cwctype>
#include <iostream>

#include "framework/skin.h"
#include "host/item.h"
#include "host/joblog.h"
#include "host/objects.h"
#include "host/schema.h"
#include "platform/ado/database.h"
#include "platform/base/userdirs.h"
#include "platform/base/utf8.h"
#include "platform/com/boundary.h"
#include "platform/gui/webbrowser.h"
#include "platform/http/wininet.h"
#include "platform/threads/stop.h"
#include "shared/sqltools.h"

namespace host {
namespace {

// The host whose Init ran last; the destructor clears it only while it still points at that host,
// and Current() returns it.
Host* g_current = nullptr;

// Ctrl+C, a service manager's stop, a logout: the process's stop request, which the host's
// cancel flag answers and the database's waits end on.
void OnInterrupt(int) { platform::RequestStop(); }

std::wstring ToWide(const std::string& s) { return std::wstring(CString(s.c_str()).GetString()); }

}  // namespace

std::wstring DefaultDatabasePath() { return ToWide(platform::userdirs::DataHome() + "/vantor/vantor.db"); }

// Returns an empty string on success, otherwise a message naming the folder and the reason.
std::wstring CreateDefaultDataFolder() {
  const std::string file = platform::utf8::FromWide(DefaultDatabasePath());
  // The default path always ends in a file name under DataHome, so rfind finds a '/' and the
  // folder is everything before it.
  const std::string folder = file.substr(0, file.rfind('/'));
  if (platform::userdirs::MakeOwnFolders(folder)) return L"";
  // errno is read at once, before the string building below can overwrite it.
  const int error = errno;
  return L"nie można utworzyć folderu danych programu " + ToWide(folder) + L" (" + FileErrorText(error) + L")";
}

// EACCES and EPERM give the same text; any errno not listed is reported by its number.
std::wstring FileErrorText(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return L"brak uprawnień";
    case ENOENT: return L"nie ma takiego pliku ani folderu";
    case ENOTDIR: return L"część ścieżki nie jest folderem";
    case EROFS: return L"system plików jest tylko do odczytu";
    case ENOSPC: return L"brak miejsca na dysku";
    case ELOOP: return L"zbyt wiele dowiązań symbolicznych";
    case ENAMETOOLONG: return L"zbyt długa nazwa";
    default: return L"błąd systemu " + std::to_wstring(error);
  }
}

bool IsDatabaseAddress(const std::wstring& database) {
  return platform::ado::IsPostgresSource(platform::utf8::FromWide(database));
}

namespace {

// The database name of a connection URI: its path after the host, without its parameters.
std::wstring AddressedName(const std::wstring& address) {
  std::wstring rest = address.substr(address.find(L"://") + 3);
  const std::size_t slash = rest.find(L'/');
  std::wstring name = slash == std::wstring::npos ? L"" : rest.substr(slash + 1);
  name = name.substr(0, name.find(L'?'));
  std::wstring safe;
  // Anything other than ASCII letters, digits, '_', '-' and '.' becomes '_', so "my db/x" gives
  // "my_db_x", which is a single path component.
  for (wchar_t c : name) safe += (std::iswalnum(c) || c == L'_' || c == L'-' || c == L'.') && c < 0x80 ? c : L'_';
  // An empty name, "." or ".." would address the data folder or its parent, so those fall back to
  // a fixed name.
  if (safe.empty() || safe == L"." || safe == L"..") safe = L"postgresql";
  return safe;
}

}  // namespace

std::wstring DatabaseFilesBase(const std::wstring& database) {
  if (!IsDatabaseAddress(database)) return database;
  const std::wstring data = DefaultDatabasePath();
  return data.substr(0, data.rfind(L'/')) + L"/" + AddressedName(database) + L"/" + AddressedName(database);
}

// Returns an empty string when the database may be opened, and otherwise the reason as text.
std::wstring CheckDatabaseFile(const std::wstring& path, bool readOnly) {
  if (IsDatabaseAddress(path)) {
    // The address is never told back: it may hold the password.
    switch (platform::ado::CheckPostgresSource(platform::utf8::FromWide(path))) {
      case platform::ado::PostgresSource::Usable: return L"";
      case platform::ado::PostgresSource::HoldsPassword:
        return L"adres bazy danych nie może zawierać hasła: hasło podaje plik haseł PostgreSQL (~/.pgpass)";
      case platform::ado::PostgresSource::Malformed:
        return L"adres bazy danych nie jest poprawnym adresem PostgreSQL (postgresql://UŻYTKOWNIK@SERWER/NAZWA)";
    }
  }
  // From here on the argument is treated as a file path, narrowed through _bstr_t.
  const std::string file = static_cast<const char*>(_bstr_t(path.c_str()));
  if (file.empty()) return L"nie podano pliku bazy danych";
  struct stat st {};
  // An existing path must be a regular, non-empty file; a zero-length file is refused rather than
  // opened as a database.
  if (::stat(file.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return path + L" jest folderem, a nie plikiem bazy danych";
    if (!S_ISREG(st.st_mode)) return path + L" nie jest zwykłym plikiem, a więc nie jest bazą danych programu";
    if (st.st_size == 0) return L"plik " + path + L" jest pusty, a więc nie jest bazą danych programu";
    return L"";
  }
  // A missing file can only be created by a writable open, so read-only mode refuses it outright.
  if (readOnly) return L"nie ma bazy danych " + path + L" (tworzy ją program uruchomiony bez polecenia)";
  const size_t slash = file.rfind('/');
  // The folder that must exist: "db" gives ".", "/db" gives "/", and "/a/b.db" gives "/a".
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
  struct stat fst {};
  if (::stat(folder.c_str(), &fst) != 0 || !S_ISDIR(fst.st_mode))
    return L"nie ma folderu " + ToWide(folder) + L", więc bazy danych " + path + L" nie utworzono";
  return L"";
}

// Any refusal from CheckDatabaseFile is raised as a COM error carrying that text, before a
// connection object is even created.
_ConnectionPtr OpenProductDatabase(const std::wstring& path, bool readOnly, std::vector<std::wstring>* report) {
  const std::wstring refused = CheckDatabaseFile(path, readOnly);
  if (!refused.empty()) platform::com::Raise(E_INVALIDARG, refused.c_str(), L"Vantor.Host");
  _ConnectionPtr connection;
  HRESULT hr = connection.CreateInstance(__uuidof(Connection));
  if (FAILED(hr)) _com_issue_error(hr);
  // Read-only mode adds ";Mode=Read" to the connection string.
  std::wstring text = L"Data Source=" + path + (readOnly ? L";Mode=Read" : L"");
  connection->Open(_bstr_t(text.c_str()), _bstr_t(L""), _bstr_t(L""), adConnectUnspecified);
  // A read-only connection goes only through CheckSchemaCurrent, so UpgradeSchema, which may
  // append lines to report, runs only for writable opens.
  if (readOnly)
    CheckSchemaCurrent(connection);
  else
    UpgradeSchema(connection, report);
  return connection;
}

std::wstring ThisWorkstation() {
  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  // On failure the name is empty rather than whatever the buffer held.
  if (!GetComputerNameW(computer, &size)) computer[0] = 0;
  return computer;
}

// ---------------------------------------------------------------------------------------------
// Host

Host::Host(const std::wstring& path, LONG userId, bool readOnly)
    : m_connection(OpenProductDatabase(path, readOnly, &m_upgradeReport)) {
  // Runs only after the member initializer opened the database; an open or schema error throws out
  // of the constructor before any instance or registration exists.
  Init(userId);
  // Printed pages go to the spool folder beside the database.
  const std::wstring base = DatabaseFilesBase(path);
  const size_t slash = base.find_last_of(L'/');
  platform::gui::SetPrintSpoolFolder((slash == std::wstring::npos ? std::wstring(L".") : base.substr(0, slash)) + L"/spool");
}

// Adopts an already open connection, always runs the upgrade, and leaves the print spool folder as
// it was.
Host::Host(_ConnectionPtr connection, LONG userId) : m_connection(std::move(connection)) {
  UpgradeSchema(m_connection, &m_upgradeReport);
  Init(userId);
}

void Host::Init(LONG userId) {
  // The instance must exist before ApplyProxySetting, which reads the setting through it.
  m_object = new CFlgComObject<CHostInstance>(m_connection, userId);
  // The host's own reference, balanced by the Release at the end of the destructor.
  static_cast<IFlgInstance*>(m_object)->AddRef();
  m_classes.emplace_back(__uuidof(HxJobLogStore), CFlgComClassFactory::For<CJobLogStore>());
  m_classes.push_back(RegisterUserClass());
  m_classes.push_back(RegisterMailAddressClass());
  for (CFlgClassRegistration& registration : RegisterBusinessObjectClasses()) m_classes.push_back(std::move(registration));
  m_classes.push_back(RegisterItemClass({__uuidof(HxAddressRecord), L"kd_Address", L"adr_Id", {}}));
  ApplyProxySetting();
  // The framework instance is also handed over through the Global Interface Table.
  IGlobalInterfaceTablePtr table;
  // If the table cannot be created or registration fails, the cookie stays unset, the process
  // state is untouched, and the destructor skips the revoke.
  if (SUCCEEDED(table.CreateInstance(CLSID_StdGlobalInterfaceTable)) && table &&
      SUCCEEDED(table->RegisterInterfaceInGlobal(static_cast<IFlgInstance*>(m_object), __uuidof(IFlgInstance),
                                                 &m_globalCookie)))
    ZphGetProcessState()->m_dwFlgInstanceCookie = m_globalCookie;
  g_current = this;
  SetJobLogHost(this);
  // What the job log kept back while a transaction of the product connection held the lock
  // goes out when it ends.
  platform::ado::SetTransactionEndHandler(m_connection, [this] {
    // Nothing is flushed until JobLog() has created the writer.
    if (m_jobLog) m_jobLog->Flush();
  });
}

void Host::ApplyProxySetting() {
  // Starting from an empty string makes GetSetting convert the stored value to VT_BSTR.
  _variant_t value(L"");
  // A missing or NULL setting returns S_FALSE, and that, like any error, leaves the process proxy
  // as it was.
  if (m_object->GetSetting(_bstr_t(kProxySettingSection), _bstr_t(kProxySettingKey), &value) != S_OK) return;
  const std::string proxy = value.vt == VT_BSTR ? static_cast<const char*>(_bstr_t(value)) : std::string();
  // An empty value selects a direct connection, and any other value selects that named proxy; a
  // null handle makes the option the process-wide WinINet default.
  INTERNET_PROXY_INFOA info{proxy.empty() ? static_cast<DWORD>(INTERNET_OPEN_TYPE_DIRECT)
                                          : static_cast<DWORD>(INTERNET_OPEN_TYPE_PROXY),
                            proxy.empty() ? nullptr : proxy.c_str(), nullptr};
  if (!InternetSetOptionA(nullptr, INTERNET_OPTION_PROXY, &info, sizeof info))
    m_object->Report(L"Nie można ustawić serwera pośredniczącego " + std::wstring(_bstr_t(value.vt == VT_BSTR ? value.bstrVal : L"")) + L".");
}

// Created on first use and shared afterwards; its error callback reports through the instance, so
// the text is recorded as an error event and printed.
std::shared_ptr<JobLogWriter> Host::JobLog() {
  if (!m_jobLog) {
    CHostInstance* object = m_object;
    m_jobLog = std::make_shared<JobLogWriter>(m_connection, [object](const std::wstring& text) { object->Report(text); });
  }
  return m_jobLog;
}

// Teardown runs in reverse of Init, and the instance reference is released last.
Host::~Host() {
  platform::ado::SetTransactionEndHandler(m_connection, {});
  if (m_jobLog) m_jobLog->Close();  // stores still open keep the writer, not the host
  m_jobLog.reset();
  if (g_current == this) {
    g_current = nullptr;
    SetJobLogHost(nullptr);
  }
  m_classes.clear();
  if (m_globalCookie) {
    // The process-state cookie is cleared only if it still names this host's registration.
    if (ZphGetProcessState()->m_dwFlgInstanceCookie == m_globalCookie) ZphGetProcessState()->m_dwFlgInstanceCookie = 0;
    IGlobalInterfaceTablePtr table;
    if (SUCCEEDED(table.CreateInstance(CLSID_StdGlobalInterfaceTable)) && table)
      table->RevokeInterfaceFromGlobal(m_globalCookie);
  }
  static_cast<IFlgInstance*>(m_object)->Release();
}

// The smart pointer adds its own reference, so the caller's copy is independent of the host's.
IFlgInstancePtr Host::Instance() const { return IFlgInstancePtr(static_cast<IFlgInstance*>(m_object)); }

Host* Host::Current() { return g_current; }

// Returns 0 only if GetUserId fails, which it does only for a null pointer.
LONG Host::JobUserId() {
  LONG user = 0;
  m_object->GetUserId(&user);
  return user;
}

void Host::NoteJobEnd(LONG result) { m_object->NoteJobEnd(result); }

void Host::NoteJobLogLine(const std::wstring& text, LONG status) { m_object->NoteJobLogLine(text, status); }

// ---------------------------------------------------------------------------------------------
// CHostInstance

CHostInstance::CHostInstance(_ConnectionPtr connection, LONG userId) : m_connection(std::move(connection)) {
  // Loads the user name at once, so GetUserName has it without a query.
  SetUser(userId);
}

void* CHostInstance::FlgGetInterface(REFIID iid) {
  // IUnknown answers with the IFlgInstance base, so every request for IUnknown yields the same
  // pointer; any IID not listed returns nullptr.
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IFlgInstance)) return static_cast<IFlgInstance*>(this);
  if (iid == __uuidof(IFlgDataFactory)) return static_cast<IFlgDataFactory*>(this);
  if (iid == __uuidof(IHxUser)) return static_cast<IHxUser*>(this);
  if (iid == __uuidof(IHxAppServices)) return static_cast<IHxAppServices*>(this);
  if (iid == __uuidof(IHxStatusWindow)) return static_cast<IHxStatusWindow*>(this);
  if (iid == __uuidof(IHxStartCheck)) return static_cast<IHxStartCheck*>(this);
  if (iid == __uuidof(IHxProgress)) return static_cast<IHxProgress*>(this);
  if (iid == __uuidof(IHxAppCaption)) return static_cast<IHxAppCaption*>(this);
  if (iid == __uuidof(IFlgNewKeySource)) return static_cast<IFlgNewKeySource*>(this);
  if (iid == __uuidof(IFlgSkin)) return static_cast<IFlgSkin*>(this);
  if (iid == __uuidof(IHxRegistrationSource)) return static_cast<IHxRegistrationSource*>(this);
  return nullptr;
}

// The second argument is ignored, and a strip that fails to load is reported as an invalid index.
STDMETHODIMP CHostInstance::LoadBitmap(LONG image, LONG, HBITMAP* bitmap) {
  if (!bitmap) return E_POINTER;
  *bitmap = LoadSkinStrip(image);
  return *bitmap ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CHostInstance::GetColor(LONG index, COLORREF* color) {
  if (!color) return E_POINTER;
  // Index 9 and index 10 are replaced by the skin's tab face and tab line colours; every other
  // valid index gets the stock colour.
  if (index < 0 || index >= zephra::kStockColorCount) return E_INVALIDARG;
  *color = index == 9 ? kSkinTabFace : index == 10 ? kSkinTabLine : FlgGetStockColor(index);
  return S_OK;
}

namespace {

// Where the navigation stand-in records; it outlives nothing: once the instance is gone the
// calls are accepted and recorded nowhere.
using NavigationSink = std::weak_ptr<std::function<void(const std::wstring&)>>;

// Once the owning shared_ptr is gone, lock() yields nothing and the call records nothing.
void RecordTo(const NavigationSink& sink, const std::wstring& text) {
  if (auto record = sink.lock()) (*record)(text);
}

// The customer list of the host's main window.
class CHostCustomerView : public IHxCustomerView {
 public:
  explicit CHostCustomerView(NavigationSink record) : m_record(std::move(record)) {}
  virtual ~CHostCustomerView() = default;
  void* FlgGetInterface(REFIID iid) {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IHxCustomerView)) return static_cast<IHxCustomerView*>(this);
    return nullptr;
  }
  STDMETHOD(ShowCustomer)(LONG customerId) override {
    RecordTo(m_record, L"customer " + std::to_wstring(customerId));
    return S_OK;
  }

 private:
  NavigationSink m_record;
};

// Records view switches; each GetActiveView hands out a fresh customer view that shares the same
// weak sink.
class CHostNavigation : public IHxNavigation {
 public:
  explicit CHostNavigation(NavigationSink record) : m_record(std::move(record)) {}
  virtual ~CHostNavigation() = default;
  void* FlgGetInterface(REFIID iid) {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IHxNavigation)) return static_cast<IHxNavigation*>(this);
    return nullptr;
  }
  STDMETHOD(SwitchView)(REFGUID view, VARIANT context) override {
    // The context is copied so that it can be converted to LONG inside the boundary.
    _variant_t ctx(context);
    wchar_t text[64] = {0};
    // A braced GUID needs 39 characters, so 64 is enough.
    StringFromGUID2(view, text, 64);
    return platform::com::Boundary([&]() -> HRESULT {
      std::wstring line = std::wstring(L"view ") + text;
      try {
        // A context that cannot become a LONG throws here, so nothing is recorded and E_INVALIDARG
        // is returned; a view with context 42 records "view {…} 42".
        line += L" " + std::to_wstring(static_cast<LONG>(ctx));
      } catch (const _com_error&) {
        return E_INVALIDARG;
      }
      RecordTo(m_record, line);
      return S_OK;
    });
  }
  STDMETHOD(GetActiveView)(IUnknown** view) override {
    if (!view) return E_POINTER;
    return CFlgComObject<CHostCustomerView>::Create(__uuidof(IUnknown), reinterpret_cast<void**>(view), m_record);
  }

 private:
  NavigationSink m_record;
};

}  // namespace

// Made once and cached; the instance owns the sink strongly while the navigation object holds it
// only weakly, so a navigation object that callers keep alive after the instance is gone records
// nothing.
STDMETHODIMP CHostInstance::GetNavigation(IHxNavigation** navigation) {
  if (!navigation) return E_POINTER;
  *navigation = nullptr;
  if (!m_navigation) {
    m_navigationSink = std::make_shared<std::function<void(const std::wstring&)>>(
        [this](const std::wstring& text) { Record(L"navigation", text); });
    IHxNavigation* made = nullptr;
    const HRESULT hr = CFlgComObject<CHostNavigation>::Create(__uuidof(IHxNavigation), reinterpret_cast<void**>(&made),
                                                              NavigationSink(m_navigationSink));
    if (FAILED(hr)) return hr;
    // Attach adopts the reference that Create returned, without adding another.
    m_navigation.Attach(made);
  }
  *navigation = m_navigation;
  (*navigation)->AddRef();
  return S_OK;
}

// The name is cleared first, so an unknown id or a failed query leaves it empty; query errors are
// swallowed.
void CHostInstance::SetUser(LONG id) {
  m_userId = id;
  m_userName.clear();
  try {
    CString sql;
    sql.Format(L"SELECT us_Name FROM kd_User WHERE us_Id = %ld", id);
    _RecordsetPtr rs = OpenClient(m_connection, sql, adLockReadOnly);
    if (!rs->GetadoEOF()) m_userName = static_cast<const wchar_t*>(_bstr_t(rs->GetFields()->GetItem(_variant_t(LONG{0}))->GetValue()));
  } catch (const _com_error&) {
  }
}

void CHostInstance::SetSelection(LONG account, LONG site, LONG accountSite) {
  m_account = account;
  m_site = site;
  m_accountSite = accountSite;
}

void CHostInstance::SetReadiness(HRESULT hr, const std::wstring& reason) {
  m_readiness = hr;
  m_readinessReason = reason;
}

// Returns a copy taken under the lock, so callers never see the deque while Record changes it.
std::vector<HostEvent> CHostInstance::Events() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return {m_events.begin(), m_events.end()};
}

void CHostInstance::ClearEvents() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_events.clear();
}

// Execute errors propagate as _com_error to the caller.
void CHostInstance::GrantRight(LONG user, LONG right, bool grant) {
  CString sql;
  if (grant)
    sql.Format(L"INSERT INTO kd_UserRight (ur_UserId, ur_Right) VALUES (%ld, %ld)", user, right);
  else
    sql.Format(L"DELETE FROM kd_UserRight WHERE ur_UserId = %ld AND ur_Right = %ld", user, right);
  m_connection->Execute(_bstr_t(sql), nullptr, kCmdTextNoRecords);
}

// OnInterrupt only raises the process stop request; jobs see it through IsCancelRequested. With no
// SA_RESTART flag, interrupted blocking calls return EINTR.
void CHostInstance::CancelOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

// At kKeptHostEvents entries, each new event drops the oldest, so the history never grows past
// that count.
void CHostInstance::Record(const wchar_t* kind, const std::wstring& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_events.size() == kKeptHostEvents) m_events.pop_front();
  m_events.push_back({kind, text});
}

// Without a print callback, shown text is recorded only.
void CHostInstance::Print(const std::wstring& text) {
  if (m_print) m_print(text);
}

HRESULT CHostInstance::Fail(HRESULT hr, const std::wstring& description) {
  return platform::com::ReportError(hr, description.c_str(), L"Vantor.Host");
}

void CHostInstance::Report(const std::wstring& text) {
  Record(L"error", text);
  Print(text);
}

void CHostInstance::SetActivityWatcher(std::function<void(const HostActivity& activity, bool newAccount)> watch) {
  m_watch = std::move(watch);
  m_activity = HostActivity();
}

// m_noted holds a single pending note; a later note replaces an earlier one before it is shown.
void CHostInstance::NoteJobLogLine(const std::wstring& text, LONG status) { m_noted = {true, false, text, status}; }

void CHostInstance::NoteJobEnd(LONG result) { m_noted = {false, true, std::wstring(), result}; }

// Every call clears the note, so it applies only to the next shown line. For example,
// NoteJobLogLine("Disk full", 1) then ShowLine("Disk full") returns 1 and prints even in quiet
// mode; a second identical ShowLine returns 0.
LONG CHostInstance::TakeNoted(bool summary, const std::wstring& text) {
  LONG status = 0;
  if (m_noted.line && m_noted.text == text) status = m_noted.status;
  // A job's summary: what went wrong when the job ended with an error.
  else if (summary && m_noted.end && m_noted.status == 2) status = 2;
  m_noted = Noted();
  return status;
}

// --- IFlgInstance

STDMETHODIMP CHostInstance::RefreshObjectType(REFGUID clsid, LONG kind, VARIANT) {
  wchar_t text[64] = {};
  StringFromGUID2(clsid, text, 64);
  // Every refresh is recorded, whatever its kind.
  Record(L"refresh", std::wstring(text) + L" " + std::to_wstring(kind));
  // An object inserted (1) or updated (2) was saved.
  if (m_watch && (kind == 1 || kind == 2)) {
    ++m_activity.stored;
    m_watch(m_activity, false);
  }
  return S_OK;
}

// Number 5000 selects row 1 of kd_DataParams and 5004 selects row 1 of kd_ProgramParams; any other
// number is E_INVALIDARG.
STDMETHODIMP CHostInstance::GetObjectByNumber(LONG number, IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  const wchar_t* sql = nullptr;
  if (number == 5000) sql = L"SELECT * FROM kd_DataParams WHERE pd_Id = 1";
  if (number == 5004) sql = L"SELECT * FROM kd_ProgramParams WHERE pa_Id = 1";
  if (!sql) return E_INVALIDARG;
  return platform::com::Boundary([&]() -> HRESULT {
    _RecordsetPtr rs;
    HRESULT hr = OpenRS(rs, m_connection, sql, adOpenStatic, adLockReadOnly);
    if (FAILED(hr)) return hr;
    try {
      // Disconnecting the static copy is attempted, but if that throws, the recordset is still
      // handed out.
      rs->PutRefActiveConnection(nullptr);
    } catch (const _com_error&) {
    }
    return rs->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(object));
  });
}

STDMETHODIMP CHostInstance::CheckRight(LONG right, LONG) {
  // User 1 passes every right check without a query.
  if (m_userId == 1) return S_OK;
  CString sql;
  sql.Format(L"SELECT ur_Right FROM kd_UserRight WHERE ur_UserId = %ld AND ur_Right = %ld", m_userId, right);
  HRESULT hr = exeExistSql(m_connection, sql);
  if (FAILED(hr)) return hr;
  // Only a result of 1 from exeExistSql grants the right; any other success code is a refusal. The
  // second argument is ignored.
  return hr == 1 ? S_OK : E_ACCESSDENIED;
}

// An explanation is produced only on refusal, and Fail also sets the COM error information with
// the same text.
STDMETHODIMP CHostInstance::CheckRightText(LONG right, BSTR* explanation) {
  if (explanation) *explanation = nullptr;
  HRESULT hr = CheckRight(right, 0);
  if (hr == E_ACCESSDENIED) {
    CString text;
    text.Format(L"Brak uprawnienia nr %ld dla użytkownika %s.", right, m_userName.c_str());
    if (explanation) *explanation = SysAllocString(text);
    return Fail(hr, text.GetString());
  }
  return hr;
}

STDMETHODIMP CHostInstance::ShowRightRefused(LONG right, LONG) {
  CString text;
  text.Format(L"Brak uprawnienia nr %ld.", right);
  Record(L"message", text.GetString());
  Print(std::wstring(L"Odmowa dostępu: ") + text.GetString());
  return S_OK;
}

STDMETHODIMP CHostInstance::ShowMessage(BSTR caption, BSTR text, LONG) {
  // Null BSTRs count as empty, giving "caption: text"; the flags argument is ignored.
  std::wstring line = std::wstring(caption ? caption : L"") + L": " + (text ? text : L"");
  Record(L"message", line);
  Print(line);
  return S_OK;
}

namespace {

// The main window's object: its window through IFlgWnd.
class MainWindowObject : public platform::com::ComObject<IFlgWnd> {
 public:
  explicit MainWindowObject(HWND window) : m_window(window) {}
  // The handle is reported as a LONG.
  STDMETHODIMP GetWindow(LONG* hwnd) override {
    if (!hwnd) return E_POINTER;
    *hwnd = static_cast<LONG>(reinterpret_cast<INT_PTR>(m_window));
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

 private:
  HWND m_window;
};

}  // namespace

// A popup of the standard dialog class, never made visible, created on first use and recreated if
// it was destroyed.
HWND CHostInstance::MainWindow() {
  if (!m_mainWindow || !IsWindow(m_mainWindow))
    m_mainWindow = CreateWindowExW(0, L"#32770", L"Vantor", WS_POPUP | WS_CAPTION, 0, 0, 1024, 768, nullptr, nullptr,
                                   nullptr, nullptr);
  return m_mainWindow;
}

STDMETHODIMP CHostInstance::GetMainWindow(IUnknown** window) {
  if (!window) return E_POINTER;
  *window = nullptr;
  HWND main = MainWindow();
  if (!main) return E_FAIL;
  *window = static_cast<IFlgWnd*>(new MainWindowObject(main));
  return S_OK;
}

// S_FALSE leaves *value untouched when there is no row or the value is NULL. Otherwise the stored
// value is converted to the caller's type, and VT_EMPTY means string: asking with VT_I4 for stored
// "30" yields 30, while stored "abc" fails and leaves *value as it was.
STDMETHODIMP CHostInstance::GetSetting(BSTR section, BSTR key, VARIANT* value) {
  if (!value) return E_POINTER;
  return platform::com::Boundary([&]() -> HRESULT {
    CString sql;
    sql.Format(L"SELECT st_Value FROM kd_Setting WHERE st_Section = '%s' AND st_Key = '%s'",
               hxSqlQuote(section).GetString(), hxSqlQuote(key).GetString());
    _RecordsetPtr rs = OpenClient(m_connection, sql, adLockReadOnly);
    if (rs->GetadoEOF()) return S_FALSE;  // the default stays
    _variant_t stored = rs->GetFields()->GetItem(_variant_t(LONG{0}))->GetValue();
    if (stored.vt == VT_NULL) return S_FALSE;
    const VARTYPE wanted = value->vt == VT_EMPTY ? static_cast<VARTYPE>(VT_BSTR) : value->vt;
    HRESULT hr = VariantChangeType(&stored, &stored, 0, wanted);
    if (FAILED(hr)) return hr;
    VariantClear(value);
    return VariantCopy(value, &stored);
  });
}

// Every setting is stored as text. Deleting and inserting inside one transaction means a failed
// insert restores the old row, and the exception is rethrown for Boundary to turn into an HRESULT.
STDMETHODIMP CHostInstance::PutSetting(BSTR section, BSTR key, VARIANT value) {
  return platform::com::Boundary([&]() -> HRESULT {
    _variant_t text;
    HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    CString remove, insert;
    remove.Format(L"DELETE FROM kd_Setting WHERE st_Section = '%s' AND st_Key = '%s'", hxSqlQuote(section).GetString(),
                  hxSqlQuote(key).GetString());
    insert.Format(L"INSERT INTO kd_Setting (st_Section, st_Key, st_Value) VALUES ('%s', '%s', '%s')",
                  hxSqlQuote(section).GetString(), hxSqlQuote(key).GetString(), hxSqlQuote(text.bstrVal).GetString());
    m_connection->BeginTrans();
    try {
      m_connection->Execute(_bstr_t(remove), nullptr, kCmdTextNoRecords);
      m_connection->Execute(_bstr_t(insert), nullptr, kCmdTextNoRecords);
      m_connection->CommitTrans();
    } catch (...) {
      m_connection->RollbackTrans();
      throw;
    }
    return S_OK;
  });
}

// --- IFlgDataFactory

STDMETHODIMP CHostInstance::GetDbConnection(IDispatch** connection) {
  if (!connection) return E_POINTER;
  *connection = nullptr;
  if (!m_connection) return E_FAIL;
  return m_connection->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(connection));
}

STDMETHODIMP CHostInstance::GetConnectionObject(LONG kind, IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Only kind 1 exists, and it returns the ADO connection itself.
  if (kind != 1) return E_INVALIDARG;
  if (!m_connection) return E_FAIL;
  return m_connection->QueryInterface(__uuidof(_Connection), reinterpret_cast<void**>(object));
}

STDMETHODIMP CHostInstance::ReserveIds(BSTR table, LONG count, LONG* first) {
  if (!first) return E_POINTER;
  // A null or empty table name and a count below 1 are refused before any key is reserved; *first
  // is what ReserveKeys returns.
  if (!table || !*table || count < 1) return E_INVALIDARG;
  return platform::com::Boundary([&]() -> HRESULT {
    *first = ReserveKeys(m_connection, table, count);
    return S_OK;
  });
}

// The reading and writing of data objects by their data-set definitions: factory.cpp.

// --- IHxRegistrationSource

STDMETHODIMP CHostInstance::GetRegistrationTable(IUnknown** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  // A new registration table over the product connection is made for each call.
  return CFlgComObject<CHostRegistrationTable>::Create(__uuidof(IUnknown), reinterpret_cast<void**>(table),
                                                      m_connection);
}

// --- IHxUser

STDMETHODIMP CHostInstance::GetUserName(BSTR* name) {
  if (!name) return E_POINTER;
  *name = SysAllocString(m_userName.c_str());
  return S_OK;
}

STDMETHODIMP CHostInstance::GetUserId(LONG* id) {
  if (!id) return E_POINTER;
  *id = m_userId;
  return S_OK;
}

// --- IHxAppCaption

STDMETHODIMP CHostInstance::GetCaption(LONG, BSTR* caption) {
  if (!caption) return E_POINTER;
  *caption = SysAllocString(m_caption.c_str());
  return S_OK;
}

// --- IHxAppServices

STDMETHODIMP CHostInstance::GetImageStore(IUnknown** store) {
  if (!store) return E_POINTER;
  *store = nullptr;
  return CFlgComObject<CHostImageStore>::Create(__uuidof(IUnknown), reinterpret_cast<void**>(store), m_connection);
}

STDMETHODIMP CHostInstance::IsErpAvailable(VARIANT_BOOL* available) {
  if (!available) return E_POINTER;
  *available = m_erp ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Error and warning notifications carry no text, only an event of their kind.
STDMETHODIMP CHostInstance::NotifyError() {
  Record(L"error", L"");
  return S_OK;
}

STDMETHODIMP CHostInstance::NotifyWarning() {
  Record(L"warning", L"");
  return S_OK;
}

STDMETHODIMP CHostInstance::GetImageRepository(IUnknown** repository) {
  if (!repository) return E_POINTER;
  *repository = nullptr;
  if (!m_connection) return E_FAIL;
  // Made once and cached; IUnknownPtr(made, false) adopts Create's reference, and each caller gets
  // its own AddRef.
  if (!m_imageRepository) {
    IUnknown* made = nullptr;
    HRESULT hr = CFlgComObject<CHostImageRepository>::Create(__uuidof(IUnknown), reinterpret_cast<void**>(&made),
                                                             m_connection);
    if (FAILED(hr)) return hr;
    m_imageRepository = IUnknownPtr(made, false);
  }
  *repository = m_imageRepository.GetInterfacePtr();
  (*repository)->AddRef();
  return S_OK;
}

STDMETHODIMP CHostInstance::SetRefreshState(LONG state) {
  // 0 suspends list refreshing; any other value resumes it.
  m_refreshState = state == 0 ? 0 : -1;
  Record(L"state", std::to_wstring(state));
  return S_OK;
}

// --- IHxStatusWindow

STDMETHODIMP CHostInstance::Reset() {
  // Clears only the host's own flag; a process stop request still cancels.
  m_cancel = false;
  return S_OK;
}

STDMETHODIMP CHostInstance::IsCancelRequested(VARIANT_BOOL* cancel) {
  if (!cancel) return E_POINTER;
  // A job stops at its next check on a stop request, and on a database whose connection broke: its
  // next statements would fail too (the next run gets what it did not store).
  *cancel = m_cancel || platform::StopRequested() || platform::ado::ConnectionLost(m_connection) ? VARIANT_TRUE
                                                                                                 : VARIANT_FALSE;
  return S_OK;
}

// Always recorded, and printed unless quiet; in quiet mode a line that was noted with a positive
// status is printed anyway.
STDMETHODIMP CHostInstance::ShowLine(BSTR text) {
  std::wstring line = text ? text : L"";
  Record(L"line", line);
  // Quiet: a warning or an error of a job's log.
  if (TakeNoted(false, line) > 0 || !m_quiet) Print(line);
  return S_OK;
}

STDMETHODIMP CHostInstance::ShowSummary(BSTR text) {
  std::wstring line = text ? text : L"";
  Record(L"summary", line);
  // Quiet: the summary of a job that ended with an error, or a warning or an error that the logs
  // stored without showing it.
  if (TakeNoted(true, line) > 0 || !m_quiet) Print(L"== " + line);
  return S_OK;
}

STDMETHODIMP CHostInstance::Refresh(LONG what) {
  Record(L"refresh", std::to_wstring(what));
  return S_OK;
}

// --- IHxStartCheck

STDMETHODIMP CHostInstance::GetAccountSites(IUnknown** recordset) {
  if (!recordset) return E_POINTER;
  *recordset = nullptr;
  return platform::com::Boundary([&]() -> HRESULT {
    // Every site of the active accounts (an account without a site once, its site columns
    // NULL), by account and then by the account's site row, disconnected from the database.
    _RecordsetPtr rs;
    const HRESULT hr = OpenRS(rs, m_connection,
                              L"SELECT reg_id, reg_name, site_id, site_name, subsite_id, service_id, regsite_id "
                              L"FROM vw_HostAccountSites ORDER BY reg_id, regsite_id",
                              adOpenStatic, adLockBatchOptimistic);
    if (FAILED(hr)) return hr;
    // Unlike GetObjectByNumber, a failure to disconnect here throws and fails the call through
    // Boundary.
    rs->PutRefActiveConnection(nullptr);
    return rs->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(recordset));
  });
}

STDMETHODIMP CHostInstance::GetSelectedAccount(LONG* account) {
  if (!account) return E_POINTER;
  *account = m_account;
  return S_OK;
}

STDMETHODIMP CHostInstance::GetSelectedSite(LONG* site) {
  if (!site) return E_POINTER;
  *site = m_site;
  return S_OK;
}

STDMETHODIMP CHostInstance::GetSelectedAccountSite(LONG* accountSite) {
  if (!accountSite) return E_POINTER;
  *accountSite = m_accountSite;
  return S_OK;
}

STDMETHODIMP CHostInstance::GetOwnerFilter(LONG* filter) {
  if (!filter) return E_POINTER;
  *filter = m_ownerFilter;
  return S_OK;
}

// Account 0 also clears the site; for any other account the site keeps its earlier value.
STDMETHODIMP CHostInstance::SetSelection(LONG account, LONG accountSite) {
  m_account = account;
  m_accountSite = accountSite;
  if (account == 0) m_site = 0;
  return S_OK;
}

STDMETHODIMP CHostInstance::CheckReady(BSTR* reason) {
  if (reason) {
    // Whatever *reason held is freed first, so callers must pass null or a BSTR they own; a reason
    // is returned only on failure.
    SysFreeString(*reason);
    *reason = SUCCEEDED(m_readiness) ? nullptr : SysAllocString(m_readinessReason.c_str());
  }
  // Returns the HRESULT last stored by SetReadiness.
  return m_readiness;
}

// --- IHxProgress

STDMETHODIMP CHostInstance::Open() {
  m_progressPos = 0;
  m_progressHigh = 0;
  Record(L"progress", L"open");
  return S_OK;
}

STDMETHODIMP CHostInstance::Hide() {
  Record(L"progress", L"hide");
  return S_OK;
}

// The text argument is ignored, and the position starts at low.
STDMETHODIMP CHostInstance::SetMode(VARIANT text, LONG low, LONG high) {
  m_progressPos = low;
  m_progressHigh = high;
  Record(L"progress", L"range " + std::to_wstring(low) + L".." + std::to_wstring(high));
  return S_OK;
}

STDMETHODIMP CHostInstance::Step(LONG delta) {
  // A negative delta advances by 1: from 5, Step(-3) gives 6, and then Step(4) gives 10.
  m_progressPos += delta < 0 ? 1 : delta;
  Record(L"progress", L"step " + std::to_wstring(m_progressPos));
  return S_OK;
}

STDMETHODIMP CHostInstance::Stop() {
  Record(L"progress", L"stop");
  return S_OK;
}

STDMETHODIMP CHostInstance::SetText(BSTR text, LONG) {
  std::wstring line = text ? text : L"";
  Record(L"progress", line);
  // Progress text is always recorded but printed only outside quiet mode, with no exception for
  // noted lines.
  if (!m_quiet) Print(line);
  return S_OK;
}

}  // namespace host
