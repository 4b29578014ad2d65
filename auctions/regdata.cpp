// The account's extension interfaces: LotrixRegistration (the account's fields, its password
// through the access-key converter, its site list, check and save, the account's pages asked from
// its site connector) and LotrixRegCustData (typed values under names, in reg_Data).
#include <map>
#include <mutex>

#include "auctions/dberror.h"
#include "auctions/registration.h"
#include "platform/com/boundary.h"
#include "shared/hxcheck.h"
#include "shared/sqltools.h"

namespace {

// Both VT_NULL, the way ADO reads a column without a value, and VT_EMPTY count as no value, so
// callers treat the two alike.
bool IsNull(const _variant_t& v) { return v.vt == VT_NULL || v.vt == VT_EMPTY; }

// Looks a field up by its column name in the recordset's current row.
FieldPtr FieldOf(const _RecordsetPtr& rs, const wchar_t* name) { return rs->GetFields()->GetItem(_variant_t(name)); }

// The value columns of a custom value, in the order a value is looked for.
const wchar_t* const kValueColumns[] = {L"rd_vvarchar", L"rd_vint", L"rd_vmoney", L"rd_vdatetime", L"rd_vbinary",
                                        L"rd_vbigint"};

// The column that holds values of a type; null for a type that cannot be stored.
const wchar_t* ValueColumn(VARTYPE vt) {
  // Only these five types can be stored. rd_vbinary is listed in kValueColumns but is never chosen
  // here, so SetValue only ever empties it.
  switch (vt) {
    case VT_I4: return L"rd_vint";
    case VT_CY: return L"rd_vmoney";
    case VT_DATE: return L"rd_vdatetime";
    case VT_BSTR: return L"rd_vvarchar";
    case VT_I8: return L"rd_vbigint";
    // Any other type, for example VT_BOOL or VT_R8, yields null, and SetValue refuses it.
    default: return nullptr;
  }
}

// The ErrorList handles: each account gets one on request, never reused while the process lives.
std::mutex g_listsMutex;
// Maps each handle handed out to the error list of the object that asked for it. All access goes
// through g_listsMutex.
std::map<LONG, const CObjErrorInfoArray*> g_lists;
// The last handle issued. It starts at 0 and 0 itself is never issued, so 0 can stand for no
// handle.
LONG g_lastHandle = 0;

}  // namespace

// Resolves an account's ErrorList handle (for in-process callers of LotrixRegistration).
extern "C" const CObjErrorInfoArray* LotrixErrorList(LONG handle) { return CCoRegistration::ErrorListOf(handle); }

// The lock is held for the lookup only. The pointer returned stays owned by its object.
const CObjErrorInfoArray* CCoRegistration::ErrorListOf(LONG handle) {
  std::lock_guard<std::mutex> lock(g_listsMutex);
  auto it = g_lists.find(handle);
  // An unknown or already forgotten handle gives nullptr.
  return it == g_lists.end() ? nullptr : it->second;
}

void CCoRegistration::ForgetErrorList() {
  // An object that never asked for a handle has nothing to erase, so it skips the lock.
  if (!m_errorListHandle) return;
  std::lock_guard<std::mutex> lock(g_listsMutex);
  g_lists.erase(m_errorListHandle);
  // The handle is cleared so that a later GetErrorList issues a fresh handle instead of one that
  // is no longer in the map.
  m_errorListHandle = 0;
}

// ---------------------------------------------------------------------------------------------
// LotrixRegistration: the account's fields

STDMETHODIMP CCoRegistration::GetUsername(BSTR* value) { return GetMainText(L"reg_Username", value, E_POINTER); }
STDMETHODIMP CCoRegistration::GetDescription(BSTR* value) { return GetMainText(L"reg_Description", value, E_POINTER); }
STDMETHODIMP CCoRegistration::GetVersion(BSTR* value) { return GetMainText(L"reg_Version", value, E_POINTER); }
STDMETHODIMP CCoRegistration::GetName(BSTR* value) { return GetMainText(L"reg_Name", value, E_POINTER); }
STDMETHODIMP CCoRegistration::GetFullName(BSTR* value) { return GetMainText(L"reg_FullName", value, E_POINTER); }

// A null BSTR is refused with E_INVALIDARG instead of being taken as an empty text. The other text
// setters follow the same rule.
STDMETHODIMP CCoRegistration::PutUsername(BSTR value) {
  return value ? SetMainText(L"reg_Username", value) : E_INVALIDARG;
}
STDMETHODIMP CCoRegistration::PutDescription(BSTR value) {
  return value ? SetMainText(L"reg_Description", value) : E_INVALIDARG;
}
STDMETHODIMP CCoRegistration::PutVersion(BSTR value) { return value ? SetMainText(L"reg_Version", value) : E_INVALIDARG; }
STDMETHODIMP CCoRegistration::PutName(BSTR value) { return value ? SetMainText(L"reg_Name", value) : E_INVALIDARG; }
STDMETHODIMP CCoRegistration::PutFullName(BSTR value) {
  return value ? SetMainText(L"reg_FullName", value) : E_INVALIDARG;
}

// The flags reg_Active and reg_HasShop are read and written as BOOL.
STDMETHODIMP CCoRegistration::GetActive(BOOL* value) { return GetBoolOf(L"reg_Active", value, E_POINTER); }
STDMETHODIMP CCoRegistration::PutActive(BOOL value) { return PutBoolOf(L"reg_Active", value); }
STDMETHODIMP CCoRegistration::GetHasShop(BOOL* value) { return GetBoolOf(L"reg_HasShop", value, E_POINTER); }
STDMETHODIMP CCoRegistration::PutHasShop(BOOL value) { return PutBoolOf(L"reg_HasShop", value); }

STDMETHODIMP CCoRegistration::GetSvcProvId(LONG* value) { return GetMainLong(L"reg_SvcProvId", value, E_POINTER); }
STDMETHODIMP CCoRegistration::GetEmailId(LONG* value) { return GetMainLong(L"reg_EmailId", value, E_POINTER); }
STDMETHODIMP CCoRegistration::PutEmailId(LONG value) { return SetMainLong(L"reg_EmailId", value); }

// The column holds the stored form of the key. The converter turns it into the typed form that is
// handed to the caller.
STDMETHODIMP CCoRegistration::GetAccesskey(BSTR* value) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = nullptr;
    const _bstr_t stored = MainText(L"reg_Accesskey");
    BSTR typed = nullptr;
    IAccessKeyConverterPtr converter = Converter();
    // An empty stored text is passed to the converter as a null BSTR.
    const HRESULT hr = converter->ToTyped(stored.length() ? static_cast<BSTR>(stored) : nullptr, &typed);
    // The converter's string is owned here without a copy, so it is freed even when the failure
    // below throws.
    _bstr_t owned(typed, false);
    // A failing conversion is raised as a _com_error carrying the converter's error information,
    // and *value stays null.
    if (FAILED(hr)) _com_issue_errorex(hr, converter, __uuidof(IAccessKeyConverter));
    *value = owned.Detach();
    return S_OK;
  });
}

STDMETHODIMP CCoRegistration::PutAccesskey(BSTR value) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    if (!value) return E_INVALIDARG;
    BSTR stored = nullptr;
    IAccessKeyConverterPtr converter = Converter();
    const HRESULT hr = converter->ToStored(value, &stored);
    _bstr_t owned(stored, false);
    if (FAILED(hr)) _com_issue_errorex(hr, converter, __uuidof(IAccessKeyConverter));
    // An empty stored form is written as null, not as an empty text.
    PutMainText(L"reg_Accesskey", owned.length() ? static_cast<BSTR>(owned) : nullptr);
    return S_OK;
  });
}

STDMETHODIMP CCoRegistration::GetServiceName(BSTR* value) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = nullptr;
    _variant_t name;
    // E_FAIL is returned when the provider's column cannot be read. A null name becomes an empty
    // string, not a null BSTR.
    if (!ProviderColumn(L"ss_Name", name)) return E_FAIL;
    *value = IsNull(name) ? SysAllocString(L"") : _bstr_t(name).Detach();
    return S_OK;
  });
}

STDMETHODIMP CCoRegistration::GetSvcUserId(LONGLONG* value) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = 0;
    const _variant_t stored = MainField(L"reg_SvcUserId")->GetValue();
    // A decimal column gives its low 64 bits; for example, 12345 with scale 0 gives 12345. A VT_I8
    // value is taken as it is.
    if (stored.vt == VT_DECIMAL) {
      *value = static_cast<LONGLONG>(stored.decVal.Lo64);
    } else if (stored.vt == VT_I8) {
      *value = stored.llVal;
    } else if (!IsNull(stored)) {
      // Any other non-null type is converted to VT_I8. A failed conversion, like a null column,
      // leaves 0 and still returns S_OK.
      _variant_t converted;
      if (SUCCEEDED(VariantChangeType(&converted, &stored, 0, VT_I8))) *value = converted.llVal;
    }
    return S_OK;
  });
}

STDMETHODIMP CCoRegistration::PutSvcUserId(LONGLONG value) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    // Zero is refused; it is also what GetSvcUserId reports for an empty column.
    if (value == 0) return E_INVALIDARG;
    MainField(L"reg_SvcUserId")->PutValue(_variant_t(value));
    return S_OK;
  });
}

// ---------------------------------------------------------------------------------------------
// LotrixRegistration: custom values, sites, check and save

STDMETHODIMP CCoRegistration::GetCustData(LotrixRegCustData** data) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    if (!data) return E_POINTER;
    *data = nullptr;
    // The custom values' data set is loaded before the object hands out its own LotrixRegCustData
    // interface, with a reference added for the caller.
    DataSet(1);
    *data = static_cast<LotrixRegCustData*>(this);
    (*data)->AddRef();
    return S_OK;
  });
}

STDMETHODIMP CCoRegistration::GetSubData(IUnknown** sites) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    if (!sites) return E_POINTER;
    *sites = nullptr;
    try {
      // The site list is built once and kept in m_sites; later calls reuse it.
      if (!m_sites) BuildSiteList();
    } catch (const _com_error&) {
      // The list could not be built: no list, with the reason as error information.
      Failed(nullptr);
      // A failed build records its error information through Failed and returns E_POINTER, leaving
      // *sites null.
      return E_POINTER;
    }
    // QueryInterface gives the caller its own reference to the list.
    return m_sites->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(sites));
  });
}

STDMETHODIMP CCoRegistration::GetValid(VARIANT_BOOL* valid) {
  AFX_MANAGE_STATE(m_pModuleState);
  if (!valid) return E_POINTER;
  // The list holds the errors of this check only.
  CComFlgObject::GetErrorList()->RemoveAll();
  *valid = FAILED(CComFlgObject::Check()) ? VARIANT_FALSE : VARIANT_TRUE;
  // Even an invalid account returns S_OK here. Its errors are read through the list that
  // GetErrorList hands out.
  return S_OK;
}

HRESULT CCoRegistration::SaveAccount() {
  AFX_MANAGE_STATE(m_pModuleState);
  const HRESULT hr = CComFlgObject::Save();
  // A success code, S_FALSE included, is passed on unchanged.
  if (SUCCEEDED(hr)) return hr;
  // The failing save's text, as this interface's error.
  const std::optional<CString> text = hx::TakeErrorDescription();
  // A non-empty description taken from the failure becomes the error text. Otherwise the error is
  // reported with only the HRESULT.
  if (text && !text->IsEmpty()) return ReportErrorText(CLSID_CoRegistration, __uuidof(LotrixRegistration), hr, *text);
  return ReportErrorFormatted(CLSID_CoRegistration, __uuidof(LotrixRegistration), hr);
}

STDMETHODIMP CCoRegistration::GetErrorList(LONG* list) {
  AFX_MANAGE_STATE(m_pModuleState);
  if (!list) return E_POINTER;
  // A handle is issued once per object, and repeated calls return the same one.
  if (!m_errorListHandle) {
    std::lock_guard<std::mutex> lock(g_listsMutex);
    do {
      // The counter wraps from 0x7FFFFFFF to 1, and handles still in the map are skipped. For
      // example, if 1 is still in use at the wrap, the next handle is 2.
      g_lastHandle = g_lastHandle == 0x7FFFFFFF ? 1 : g_lastHandle + 1;
    } while (g_lists.count(g_lastHandle));
    m_errorListHandle = g_lastHandle;
    // The map keeps a pointer to this object's own error list, the one that GetValid fills.
    g_lists[m_errorListHandle] = CComFlgObject::GetErrorList();
  }
  *list = m_errorListHandle;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// LotrixRegistration: the account's texts at the service, asked from its connector

HRESULT CCoRegistration::AskConnector(AccountText which, BSTR* text) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    if (!text) return E_POINTER;
    *text = nullptr;
    GUID clsid = GUID_NULL;
    // A failing CLSID lookup is raised with IRegistration's error information.
    HRESULT hr = GetConnectorClsid(&clsid);
    if (FAILED(hr)) _com_issue_errorex(hr, static_cast<IRegistration*>(this), __uuidof(IRegistration));
    // If the connector cannot be created or does not offer IAuctionSiteAccount, the call gives
    // E_POINTER.
    IAuctionSiteAccountPtr connector(FlgCreateRunning(clsid));
    if (!connector) return E_POINTER;
    LONGLONG userId = 0;
    LONG provider = 0;
    hr = GetSvcUserId(&userId);
    if (SUCCEEDED(hr)) hr = GetSvcProvId(&provider);
    if (FAILED(hr)) _com_issue_errorex(hr, static_cast<LotrixRegistration*>(this), __uuidof(LotrixRegistration));
    // The user id goes to the connector as a VT_I8 variant, with the provider id beside it.
    const _variant_t user(userId);
    switch (which) {
      case AccountText::ConnectorValue:
        hr = connector->GetConnectorValue(user, provider, text);
        // Only the connector-value request raises the connector's failure with its error
        // information. The two address requests return the connector's HRESULT unchanged.
        if (FAILED(hr)) _com_issue_errorex(hr, connector, __uuidof(IAuctionSiteAccount));
        return hr;
      case AccountText::AuctionsUrl:
        return connector->GetMyAuctionsUrl(user, provider, text);
      default:
        // Any value other than the first two asks for the account's page address.
        return connector->GetMyPageUrl(user, provider, text);
    }
  });
}

STDMETHODIMP CCoRegistration::GetConnectorValue(BSTR* value) { return AskConnector(AccountText::ConnectorValue, value); }
STDMETHODIMP CCoRegistration::GetMyAuctionsUrl(BSTR* url) { return AskConnector(AccountText::AuctionsUrl, url); }
STDMETHODIMP CCoRegistration::GetMyPageUrl(BSTR* url) { return AskConnector(AccountText::PageUrl, url); }

// ---------------------------------------------------------------------------------------------
// LotrixRegCustData

STDMETHODIMP CCoRegistration::GetCount(LONG* count) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    if (!count) return E_POINTER;
    _RecordsetPtr values = DataSet(1);
    CFlgFilterScope keep(values);
    // The filter is cleared so that the count covers every name, not only the last one filtered.
    values->PutFilter(_variant_t(L""));
    *count = values->GetRecordCount();
    return S_OK;
  });
}

STDMETHODIMP CCoRegistration::GetValue(VARIANT name, VARIANT* value) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    if (!value) return E_POINTER;
    CString criterion;
    // A name's quotes are doubled, as the filter's own rule wants.
    if (name.vt == VT_BSTR) criterion.Format(L"rd_Name='%ls'", hxSqlQuote(name.bstrVal ? name.bstrVal : L"").GetString());
    else if (name.vt == VT_I4) criterion.Format(L"rd_Name=%ld", name.lVal);
    else return E_INVALIDARG;
    // The out variant is cleared before the lookup, so a name without a row yields VT_EMPTY with
    // S_OK.
    VariantClear(value);
    _RecordsetPtr values = DataSet(1);
    values->PutFilter(_variant_t(L""));
    CFlgFilterScope unfiltered(values);  // no filter afterwards, also after a failure
    values->PutFilter(_variant_t(criterion.GetString()));
    if (values->GetadoEOF()) return S_OK;
    // The first non-null column in kValueColumns order is taken as the value. SetValue keeps at
    // most one non-null column per name.
    for (const wchar_t* column : kValueColumns) {
      _variant_t stored = FieldOf(values, column)->GetValue();
      if (IsNull(stored)) continue;
      // A decimal value is handed out as a VT_I8 holding its low 64 bits.
      if (stored.vt == VT_DECIMAL) stored = _variant_t(static_cast<LONGLONG>(stored.decVal.Lo64));
      return VariantCopy(value, &stored);
    }
    return S_OK;
  });
}

STDMETHODIMP CCoRegistration::SetValue(VARIANT name, VARIANT value) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    // Numeric names, which GetValue accepts, give E_NOTIMPL here. Any other non-string name gives
    // E_INVALIDARG.
    if (name.vt == VT_I4) return E_NOTIMPL;
    if (name.vt != VT_BSTR) return E_INVALIDARG;
    // A type that cannot be stored is refused before anything is added.
    const wchar_t* target = ValueColumn(value.vt);
    if (!target) return E_INVALIDARG;
    const wchar_t* text = name.bstrVal ? name.bstrVal : L"";
    CString criterion;
    criterion.Format(L"rd_name='%ls'", hxSqlQuote(text).GetString());
    _RecordsetPtr values = DataSet(1);
    values->PutFilter(_variant_t(L""));
    CFlgFilterScope unfiltered(values);  // no filter afterwards, also after a failure
    values->PutFilter(_variant_t(criterion.GetString()));
    if (values->GetadoEOF()) {
      // A name that is not yet present gets a new row through AddSubRow, whose result goes through
      // hx::Check, and the name is written into that row.
      hx::Check(AddSubRow(1));
      FieldOf(values, L"rd_name")->PutValue(_variant_t(text));
    }
    // One value per name: the other value columns are emptied, so the new value is the one read.
    _variant_t null;
    null.vt = VT_NULL;
    // Example: SetValue of the name limit with VT_I4 5 writes 5 to rd_vint and NULL to the other
    // five columns. GetValue then skips the empty rd_vvarchar and returns 5 from rd_vint.
    for (const wchar_t* column : kValueColumns)
      FieldOf(values, column)->PutValue(wcscmp(column, target) == 0 ? _variant_t(value) : null);
    return S_OK;
  });
}
