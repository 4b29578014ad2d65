// The framework's recordset opener and small SQL helpers.
#include "framework/zephra.h"
#include "platform/com/boundary.h"

namespace {
// The framework reaches the product database only through ADO's classes: make sure they are
// registered as soon as the framework is loaded.
const bool g_adoClasses = (platform::ado::RegisterAdoClasses(), true);
}  // namespace

// Sets rs to null first, so the caller holds null after any failure; only a recordset whose Open
// succeeded is assigned back. The cursor location is set while the recordset is still closed,
// before Open.
HRESULT OpenRS(_RecordsetPtr& rs, IDispatch* connection, const wchar_t* sql, LONG cursorType, LONG lockType,
               LONG options) {
  rs = nullptr;
  if (!connection || !sql) return E_INVALIDARG;
  try {
    _RecordsetPtr opened;
    HRESULT hr = opened.CreateInstance(__uuidof(Recordset));
    if (FAILED(hr)) return hr;
    opened->PutCursorLocation(adUseClient);
    opened->Open(_variant_t(sql), _variant_t(connection), static_cast<CursorTypeEnum>(cursorType),
                 static_cast<LockTypeEnum>(lockType), options);
    rs = opened;
    return S_OK;
  } catch (const _com_error&) {
    return platform::com::AnswerCurrentException();
  }
}

// A forward-only, read-only cursor is enough because only EOF is looked at. Both answers, 1
// (numerically S_FALSE) and 0 (S_OK), pass SUCCEEDED, so callers must compare the value itself.
HRESULT exeExistSql(IDispatch* connection, const wchar_t* sql) {
  _RecordsetPtr rs;
  HRESULT hr = OpenRS(rs, connection, sql, adOpenForwardOnly, adLockReadOnly, adCmdText);
  if (FAILED(hr)) return hr;
  try {
    const bool exists = !rs->GetadoEOF();
    rs->Close();
    return exists ? 1 : 0;
  } catch (const _com_error&) {
    return platform::com::AnswerCurrentException();
  }
}

void utCmdPutRefActiveConnection(const _CommandPtr& command, IDispatch* connection) {
  if (!command) _com_issue_error(E_POINTER);
  _ConnectionPtr cn(connection);
  command->PutRefActiveConnection(cn);
}

// Clears value first, so it is empty on any failure. An exception raised by the helper or by ADO
// is caught below and answered as an HRESULT.
HRESULT exeSql_GetLongValue(IDispatch* connection, const wchar_t* sql, _variant_t& value) {
  value.Clear();
  if (!connection || !sql) return E_INVALIDARG;
  try {
    _CommandPtr command;
    HRESULT hr = command.CreateInstance(__uuidof(Command));
    if (FAILED(hr)) return hr;
    utCmdPutRefActiveConnection(command, connection);
    command->PutCommandText(_bstr_t(sql));
    command->PutCommandType(adCmdText);
    // This is the command's only parameter, so it binds to the statement's single ? marker. Its
    // size of 4 is adInteger's four bytes.
    _ParameterPtr out = command->CreateParameter(_bstr_t(L"PARAM0"), adInteger, adParamOutput, 4, vtMissing);
    command->GetParameters()->Append(out);
    command->Execute(nullptr, nullptr, kCmdTextNoRecords);
    // The output value can be read only after Execute has returned.
    value = out->GetValue();
    return S_OK;
  } catch (const _com_error&) {
    return platform::com::AnswerCurrentException();
  }
}

ZphProcessState* ZphGetProcessState() {
  // A function-local static: one state per process, created on first use.
  static ZphProcessState state;
  return &state;
}

IFlgInstancePtr GetGlobalFlgInstance() {
  IGlobalInterfaceTablePtr table;
  if (FAILED(table.CreateInstance(CLSID_StdGlobalInterfaceTable)) || !table) _com_issue_error(E_POINTER);
  IFlgInstance* instance = nullptr;
  const DWORD cookie = ZphGetProcessState()->m_dwFlgInstanceCookie;
  // A cookie of 0 means nothing was registered, so the table is not asked at all.
  if (cookie == 0 ||
      FAILED(table->GetInterfaceFromGlobal(cookie, __uuidof(IFlgInstance), reinterpret_cast<void**>(&instance))))
    return nullptr;
  // GetInterfaceFromGlobal hands back an AddRef'd pointer, so the smart pointer adopts it with
  // false instead of adding a second reference.
  return IFlgInstancePtr(instance, false);
}
