/*
 * Keeps one process-wide instance pointer and derives from it the skin, data factory, database
 * connection, parameter recordset, user id and base currency. Each getter copies the shared
 * pointer into a local first, so it holds its own reference while it works. A missing interface
 * mostly yields null, and other COM failures raise _com_error. UserId and GetBaseCurrency catch
 * those errors and return defaults instead. Until SetInstance runs, the getters return null or
 * defaults, except HxParams and hxGetParam, which raise E_POINTER.
 */
#include "shared/hxinstance.h"
#include "platform/com/boundary.h"

// Shared by every CHxInstance getter and by hxGetParam, and empty until SetInstance assigns it.
IFlgInstancePtr CHxInstance::m_spInstance;

void CHxInstance::SetInstance(IFlgInstancePtr instance) {
  // Assigns only when the interface differs, so setting the same instance again leaves its
  // reference count alone.
  if (instance.GetInterfacePtr() != m_spInstance.GetInterfacePtr()) m_spInstance = instance;
}

IFlgInstancePtr CHxInstance::GetInstance() { return m_spInstance; }

IFlgSkinPtr CHxInstance::GetSkin() {
  IFlgInstancePtr instance = m_spInstance;
  IFlgSkinPtr skin;
  // This assignment queries for IFlgSkin: E_NOINTERFACE leaves skin null, and any other failure
  // raises.
  if (instance) skin = instance;
  return skin;
}

IFlgDataFactoryPtr CHxInstance::GetDataFactory() {
  IFlgInstancePtr instance = m_spInstance;
  if (!instance) return nullptr;
  IFlgDataFactory* factory = nullptr;
  HRESULT hr = instance->QueryInterface(__uuidof(IFlgDataFactory), reinterpret_cast<void**>(&factory));
  // A factory that is not offered is not an error, but any other failed query raises.
  if (hr == E_NOINTERFACE) return nullptr;
  if (FAILED(hr)) _com_issue_error(hr);
  // Attached without AddRef, because QueryInterface already added the reference this pointer now
  // owns.
  return IFlgDataFactoryPtr(factory, false);
}

_ConnectionPtr CHxInstance::GetConnection() {
  IFlgDataFactoryPtr factory = GetDataFactory();
  if (!factory) return nullptr;
  IDispatch* raw = nullptr;
  factory->GetDbConnection(&raw);  // its result code is not checked: the pointer decides
  // Takes over the reference GetDbConnection handed out, so it is released on every return below.
  IDispatchPtr dispatch(raw, false);
  if (!dispatch) return nullptr;
  _Connection* connection = nullptr;
  HRESULT hr = dispatch->QueryInterface(__uuidof(_Connection), reinterpret_cast<void**>(&connection));
  if (hr == E_NOINTERFACE) return nullptr;
  if (FAILED(hr)) _com_issue_error(hr);
  return _ConnectionPtr(connection, false);
}

_RecordsetPtr CHxInstance::HxParams() {
  IFlgInstancePtr instance = m_spInstance;
  // Unlike the other getters, a missing instance raises here instead of returning null.
  if (!instance) _com_issue_error(E_POINTER);
  IUnknown* raw = nullptr;
  instance->GetObjectByNumber(5000, &raw);  // its result code is not checked: the object decides
  IUnknownPtr object(raw, false);
  if (!object) return nullptr;
  _Recordset* rs = nullptr;
  HRESULT hr = object->QueryInterface(__uuidof(_Recordset), reinterpret_cast<void**>(&rs));
  // Here even E_NOINTERFACE raises, so an object that is not a recordset throws rather than giving
  // null.
  if (FAILED(hr)) _com_issue_error(hr);
  return _RecordsetPtr(rs, false);
}

// Yields 0 when there is no instance, no IHxUser, a failed GetUserId or any _com_error.
LONG CHxInstance::UserId() {
  try {
    IFlgInstancePtr instance = m_spInstance;
    if (!instance) return 0;
    IHxUserPtr user(instance);  // raises when the interface is missing
    LONG id = 0;
    HRESULT hr = user->GetUserId(&id);
    if (FAILED(hr)) return 0;
    return id;
  } catch (const _com_error&) {
    return 0;
  }
}

_bstr_t CHxInstance::GetBaseCurrency() {
  try {
    _RecordsetPtr params = HxParams();
    if (!params) return _bstr_t(L"PLN");
    _variant_t value = params->GetFields()->GetItem(_variant_t(L"pd_BaseCurrency"))->GetValue();
    // A NULL or empty column falls back to the same default as a missing recordset.
    if (value.vt == VT_NULL || value.vt == VT_EMPTY) return _bstr_t(L"PLN");
    // Other variant types are converted by _bstr_t, and a failed conversion lands in the catch
    // below.
    return _bstr_t(value);
  } catch (const _com_error&) {
    return _bstr_t(L"PLN");
  }
}

_variant_t hxGetParam(LONG number, const wchar_t* column) {
  IFlgInstancePtr instance = CHxInstance::GetInstance();
  if (!instance) _com_issue_error(E_POINTER);
  IUnknown* raw = nullptr;
  HRESULT hr = instance->GetObjectByNumber(number, &raw);
  // Attached before the result is checked, so the returned reference is released whichever way the
  // check goes.
  IUnknownPtr object(raw, false);
  platform::com::Check(hr);
  if (!object) _com_issue_error(E_POINTER);
  _RecordsetPtr rs(object);
  return rs->GetFields()->GetItem(_variant_t(column))->GetValue();
}

LONG hxGetParamLong(LONG number, const wchar_t* column) {
  _variant_t value = hxGetParam(number, column);
  // Only a VT_I4 value counts: a VT_I2 column or a NULL gives kNoLongValue, even when it holds a
  // number.
  if (value.vt == VT_I4) return value.lVal;
  return kNoLongValue;
}
