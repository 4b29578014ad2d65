#include "shared/objlock.h"

#include <chrono>
#include <string>
#include <thread>

#include "platform/files/machine_lock.h"
#include "platform/resources/resources.h"
#include "shared/sqltools.h"

CHxObjectLock::CHxObjectLock(HRESULT errorCode, Kind kind)
    : m_message(L"Nie można zablokować obiektu."), m_errorCode(errorCode), m_kind(kind) {}

// A job's row that cannot be deleted stays, and the machine's lock goes with the object: the next
// job of this workstation finds the row left over.
CHxObjectLock::~CHxObjectLock() { Release(); }

HRESULT CHxObjectLock::Acquire(IFlgDataFactory* factory, LONG obtype, LONG obid, LONG obextra) {
  if (!factory) _com_issue_error(E_POINTER);
  IUnknown* object = nullptr;
  HRESULT hr = factory->GetConnectionObject(1, &object);
  if (FAILED(hr)) _com_issue_errorex(hr, factory, __uuidof(IFlgDataFactory));
  IUnknownPtr connectionObject(object, false);
  if (!connectionObject) _com_issue_error(E_POINTER);
  _Connection* raw = nullptr;
  hr = connectionObject->QueryInterface(__uuidof(_Connection), reinterpret_cast<void**>(&raw));
  if (FAILED(hr)) _com_issue_error(hr);
  _ConnectionPtr connection(raw, false);

  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(computer, &size)) computer[0] = 0;

  _bstr_t userName;
  IHxUser* user = nullptr;
  hr = factory->QueryInterface(__uuidof(IHxUser), reinterpret_cast<void**>(&user));
  if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  if (SUCCEEDED(hr) && user) {
    IHxUserPtr held(user, false);
    BSTR name = nullptr;
    hr = held->GetUserName(&name);
    if (FAILED(hr)) _com_issue_errorex(hr, held, __uuidof(IHxUser));
    userName.Attach(name);
  }
  return LockRow(connection, computer, userName.length() ? static_cast<const wchar_t*>(userName) : L"", obtype, obid,
                 obextra);
}

HRESULT CHxObjectLock::LockRow(_ConnectionPtr connection, const wchar_t* workstation, const wchar_t* userName,
                               LONG obtype, LONG obid, LONG obextra) {
  if (m_held) return S_OK;
  m_connection = connection;
  m_obtype = obtype;
  m_obid = obid;
  m_obextra = obextra;
  m_workstation = workstation ? workstation : L"";
  m_userName = userName ? userName : L"";
  m_removedLeftOver = false;
  m_leftOverUser.Empty();
  using platform::files::MachineLock;
  MachineLock::Result machine = MachineLock::kUnavailable;
  if (m_kind == kJob && m_connection) {
    const std::string database = platform::ado::DatabaseIdentity(m_connection);
    if (!database.empty()) {
      CString name;
      name.Format(L"kd_blokada %S %ld %ld %ld", database.c_str(), obtype, obid, obextra);
      m_machineLock = std::make_unique<MachineLock>(name.GetString());
      machine = m_machineLock->TryLock();
    }
  }
  HRESULT hr = InsertRow();
  if (hr == m_errorCode && machine == MachineLock::kTaken && RemoveLeftOver()) hr = InsertRow();
  if (m_held && machine == MachineLock::kBusy && !AwaitMachineLock()) {
    // The row was free while another process of this machine held its machine lock, and that
    // process keeps it: the key is left to it.
    Release();
    if (m_held) return S_OK;  // the row cannot be deleted: it stays this object's
    m_message = L"Tę synchronizację prowadzi już inne zadanie na tym stanowisku.";
    hr = m_errorCode;
  }
  if (!m_held) m_machineLock.reset();
  return hr;
}

bool CHxObjectLock::AwaitMachineLock() {
  // A process that took the machine lock without the row is between its attempt and its refusal,
  // or between deleting its row and letting go: a moment.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const platform::files::MachineLock::Result result = m_machineLock->TryLock();
    if (result != platform::files::MachineLock::kBusy) return result == platform::files::MachineLock::kTaken;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

HRESULT CHxObjectLock::InsertRow() {
  // Both names are texts between apostrophes: an apostrophe inside them is doubled.
  CString sql;
  sql.Format(L"INSERT INTO kd_blokada (obid, obextra, obtype, workstation, username) VALUES (%ld, %ld, %ld, '%ls', '%ls')",
             m_obid, m_obextra, m_obtype, static_cast<const wchar_t*>(hxSqlQuote(m_workstation)),
             static_cast<const wchar_t*>(hxSqlQuote(m_userName)));
  try {
    if (!m_connection) _com_issue_error(E_POINTER);
    m_connection->Execute(_bstr_t(sql.GetString()), nullptr, kCmdTextNoRecords);
    m_held = 1;
    return S_OK;
  } catch (const _com_error& e) {
    m_held = 0;
    if (e.Error() != DB_E_ERRORSINCOMMAND) return e.Error();
    // The key is taken: another workstation holds the lock. The explanation is the program's own
    // (the database's text of a duplicate key says nothing more, in its own language).
    m_message = L"Obiekt jest zablokowany: używa go inne stanowisko albo inny program.";
    return m_errorCode;
  }
}

bool CHxObjectLock::RemoveLeftOver() {
  try {
    CString key;
    key.Format(L"obid = %ld AND obextra = %ld AND obtype = %ld", m_obid, m_obextra, m_obtype);
    _RecordsetPtr rs = m_connection->Execute(
        _bstr_t((L"SELECT workstation, username FROM kd_blokada WHERE " + key).GetString()), nullptr, adCmdText);
    if (rs->GetadoEOF()) return true;  // let go meanwhile: the key is free again
    FieldsPtr fields = rs->GetFields();
    const _variant_t holder = fields->GetItem(_variant_t(LONG{0}))->GetValue();
    const _variant_t user = fields->GetItem(_variant_t(LONG{1}))->GetValue();
    rs->Close();
    if (holder.vt != VT_BSTR || !holder.bstrVal) return false;
    const CString workstation(holder.bstrVal);
    if (workstation.CompareNoCase(static_cast<const wchar_t*>(m_workstation)) != 0) return false;
    CString sql;
    sql.Format(L"DELETE FROM kd_blokada WHERE %ls AND workstation = '%ls'", key.GetString(),
               hxSqlQuote(workstation).GetString());
    m_connection->Execute(_bstr_t(sql.GetString()), nullptr, kCmdTextNoRecords);
    m_removedLeftOver = true;
    m_leftOverUser = user.vt == VT_BSTR && user.bstrVal ? CString(user.bstrVal) : CString();
    return true;
  } catch (const _com_error&) {
    return false;  // told as the refusal it was
  }
}

CString CHxObjectLock::LeftOverWarning() const {
  CString text;
  if (m_removedLeftOver)
    text.Format(L"Usunięto blokadę synchronizacji pozostawioną na tym stanowisku przez zadanie, które nie "
                L"zakończyło się prawidłowo (użytkownik %ls).",
                m_leftOverUser.GetString());
  return text;
}

HRESULT CHxObjectLock::Release() {
  if (!m_held) return S_OK;
  try {
    CString sql;
    sql.Format(L"DELETE FROM kd_blokada WHERE obid = %ld AND obextra = %ld AND obtype = %ld", m_obid, m_obextra,
               m_obtype);
    m_connection->Execute(_bstr_t(sql.GetString()), nullptr, adOptionUnspecified);
    m_held = 0;
    m_machineLock.reset();
    return S_OK;
  } catch (const _com_error& e) {
    // The failure's explanation stays on the thread for the caller to tell.
    IErrorInfoPtr info(e.ErrorInfo(), false);
    SetErrorInfo(0, info);
    return e.Error();
  }
}
