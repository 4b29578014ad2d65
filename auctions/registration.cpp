// The account object: its life, IRegistration, the data object's operations (defaults of a new
// account, validation, the connector's account dialog) and the account's site list. The extension
// interfaces LotrixRegistration and LotrixRegCustData are in regdata.cpp.
#include "auctions/registration.h"

#include <optional>

#include "auctions/dberror.h"
#include "auctions/regstatusesdlg.h"
#include "platform/com/boundary.h"
#include "platform/gui/afxwin.h"
#include "shared/hxcheck.h"
#include "shared/resstrings.h"

namespace {

constexpr LONG kObjectType = 701;

// The account's data sets by index: 0 is the reg__Registration row keyed by reg_Id, and 1 and 2
// are rows of reg_Data and reg_Site tied to the account through rd_RegId and rs_RegId. DataSet(2),
// the set the site code walks, keeps in rs_SiteId the st_Id of a local st__Site row, not a site's
// own number.
const FlgDataSetDef kDefinitions[] = {
    {0, 0, 0, L"REG", L"reg__Registration", L"reg_Id", L"", L"*", L"", 0, 0},
    {1, 1, 0, L"RDATA", L"reg_Data", L"rd_Id", L"rd_RegId", L"*", L"", 1, 1},
    {2, 1, 0, L"RSITE", L"reg_Site", L"rs_Id", L"rs_RegId", L"*", L"", 1, 1},
};

// Validation errors: the field code and the message's string.
constexpr LONG kNoUsername = 5001;
constexpr UINT kNoUsernameText = 102;
constexpr LONG kNoAccesskey = 5002;
constexpr UINT kNoAccesskeyText = 103;
constexpr LONG kNoSite = 1006;
constexpr UINT kNoSiteText = 105;

// The dialog's results: accepted, cancelled.
constexpr INT_PTR kAccepted = 1;
// ShowEditDialog maps the connector's accepted flag to these two values; the statuses dialog
// returns its own DoModal value instead.
constexpr INT_PTR kCancelled = 2;

// ADO sets BOF and EOF together only when there are no rows, so this holds wherever the cursor
// stands; under a filter it tests the filtered rows only.
bool Empty(const _RecordsetPtr& rs) { return rs->GetBOF() && rs->GetadoEOF(); }
// VT_EMPTY counts as NULL too, so an unset field and a database NULL read alike.
bool IsNull(const _variant_t& v) { return v.vt == VT_NULL || v.vt == VT_EMPTY; }
// Any other type goes through _variant_t's conversion, which raises a _com_error when the value
// cannot become a long; SiteNumberOf and the write-back test IsNull before calling this.
LONG LongOf(const _variant_t& v) { return v.vt == VT_I4 ? v.lVal : static_cast<LONG>(v); }

// An unknown column name raises a _com_error from ADO.
FieldPtr FieldOf(const _RecordsetPtr& rs, const wchar_t* name) { return rs->GetFields()->GetItem(_variant_t(name)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life

CCoRegistration::CCoRegistration() {
  // The definitions are registered first, so DataSet(2) and the main-field calls address these
  // tables; errors raised on the three interfaces below go into this object's error list.
  SetDefinitions(kDefinitions, static_cast<LONG>(std::size(kDefinitions)));
  m_lObjectType = kObjectType;
  AddErrorInterface(__uuidof(IRegistration));
  AddErrorInterface(__uuidof(LotrixRegistration));
  AddErrorInterface(__uuidof(LotrixRegCustData));
  // A converter class that does not answer the interface is asked again on first use.
  m_converter = FlgCreateRunning(CLSID_AccessKeyConverter);
}

// Runs under the module's MFC state; the error list, the info text, both cached COM pointers and
// the id are released here in that order.
CCoRegistration::~CCoRegistration() {
  AFX_MANAGE_STATE(m_pModuleState);
  ForgetErrorList();
  m_info = _bstr_t();
  m_converter = nullptr;
  m_sites = nullptr;
  m_registrationId.Empty();
}

void* CCoRegistration::FlgGetInterface(REFIID iid) {
  if (iid == __uuidof(IRegistration)) return static_cast<IRegistration*>(this);
  // IDispatch is answered with the LotrixRegistration face; interfaces not named here fall through
  // to the base object.
  if (iid == __uuidof(LotrixRegistration) || iid == __uuidof(IDispatch)) return static_cast<LotrixRegistration*>(this);
  if (iid == __uuidof(LotrixRegCustData)) return static_cast<LotrixRegCustData*>(this);
  return CComFlgObject::FlgGetInterface(iid);
}

// ---------------------------------------------------------------------------------------------
// Boolean columns: read as a long (NULL is false), written as VT_I2 with the value's low 16 bits

BOOL CCoRegistration::Bool(const wchar_t* column) { return static_cast<BOOL>(MainLong(column)); }

// Example: TRUE (1) is stored as short 1, and -1 becomes 0xFFFF, which is short -1; bits past the
// low 16 are dropped, so 0x10000 is stored as 0.
void CCoRegistration::PutBool(const wchar_t* column, BOOL value) {
  MainField(column)->PutValue(_variant_t(static_cast<short>(value & 0xFFFF)));
}

// The BOOL is filled through the long reader; the static_assert keeps the pointer cast sound.
HRESULT CCoRegistration::GetBoolOf(const wchar_t* column, BOOL* value, HRESULT nullOut) {
  static_assert(sizeof(BOOL) == sizeof(LONG));
  return GetMainLong(column, reinterpret_cast<LONG*>(value), nullOut);
}

HRESULT CCoRegistration::PutBoolOf(const wchar_t* column, BOOL value) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    PutBool(column, value);
    return S_OK;
  });
}

// ---------------------------------------------------------------------------------------------
// IRegistration

bool CCoRegistration::ProviderColumn(const wchar_t* column, _variant_t& value) {
  // Reads the first column of the account's service-provider row, found by reg_SvcProvId, and
  // returns false when no row matches. The column name goes into the SQL text as given.
  CString sql;
  sql.Format(L"SELECT %ls FROM sl_ServiceProvider WHERE ss_Id=%ld", column, MainLong(L"reg_SvcProvId"));
  _RecordsetPtr rs;
  hx::Check(OpenRS(rs, CHxInstance::GetConnection(), sql, adOpenStatic, adLockReadOnly, adCmdText));
  if (rs->GetadoEOF()) return false;
  value = rs->GetFields()->GetItem(_variant_t(LONG{0}))->GetValue();
  return true;
}

// E_INVALIDARG for a null out-pointer, a described error when the provider row is missing,
// otherwise CLSIDFromProgID's own result for ss_ProgId, a NULL ProgId being looked up as an empty
// string.
STDMETHODIMP CCoRegistration::GetConnectorClsid(GUID* clsid) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    if (!clsid) return E_INVALIDARG;
    _variant_t progId;
    if (!ProviderColumn(L"ss_ProgId", progId)) {
      CString text;
      text.Format(L"Nie ma serwisu aukcyjnego konta (dostawca %ld).", MainLong(L"reg_SvcProvId"));
      return ReportErrorText(CLSID_CoRegistration, __uuidof(IRegistration), E_FAIL, text);
    }
    return CLSIDFromProgID(IsNull(progId) ? _bstr_t(L"") : _bstr_t(progId), clsid);
  });
}

// Only the provider id is set here; the manager calls IFlgItem's InitNew first, and reg_SvcProvId
// then drives GetConnectorClsid and the provider of new local sites.
STDMETHODIMP CCoRegistration::InitNew(LONG svcProvId) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    PutMainLong(L"reg_SvcProvId", svcProvId);
    return S_OK;
  });
}

// Gives the account id and the rs_Id of the first site row, or E_FAIL when the account has no
// sites; data set 2's cursor is left on its first row.
STDMETHODIMP CCoRegistration::GetDefaultCtx(LONG* regId, LONG* regSiteId) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    if (!regId || !regSiteId) return E_POINTER;
    *regId = MainLong(L"reg_Id");
    _RecordsetPtr sites = DataSet(2);
    if (Empty(sites)) return E_FAIL;
    sites->MoveFirst();
    *regSiteId = LongOf(FieldOf(sites, L"rs_Id")->GetValue());
    return S_OK;
  });
}

// A copy of the text the connector returned from the last EditAccount in ShowEditDialog; it is
// null before any edit.
STDMETHODIMP CCoRegistration::GetInfo(BSTR* info) {
  AFX_MANAGE_STATE(m_pModuleState);
  if (!info) return E_POINTER;
  *info = m_info.copy();
  return S_OK;
}

// The seller-zone settings dialog through the base's show operation, in the dialog mode. A null
// window goes on as none.
STDMETHODIMP CCoRegistration::StatusesOptionsEdit(IUnknown* window, IUnknown* instance) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    IUnknownPtr windowFace;
    if (window) {
      // A window that answers IFlgWnd goes on through that face, any other through its plain
      // IUnknown.
      windowFace = IFlgWndPtr(window);
      if (!windowFace) windowFace = window;
    }
    IFlgInstancePtr instanceFace(instance);
    // m_dialogMode makes ShowEditDialog open the statuses dialog; it is restored on both the
    // normal and the exception path, so a later Show opens the connector's dialog again.
    const BYTE previous = m_dialogMode;
    m_dialogMode = 1;
    HRESULT hr = S_OK;
    try {
      hr = Show(windowFace, instanceFace);
    } catch (...) {
      m_dialogMode = previous;
      throw;
    }
    m_dialogMode = previous;
    return hr;
  });
}

STDMETHODIMP CCoRegistration::GetST_StatusesServiceActive(BOOL* value) {
  return GetBoolOf(L"reg_ST_StatusesServiceActive", value, E_INVALIDARG);
}
STDMETHODIMP CCoRegistration::PutST_StatusesServiceActive(BOOL value) {
  return PutBoolOf(L"reg_ST_StatusesServiceActive", value);
}
STDMETHODIMP CCoRegistration::GetST_ShowDocumentAddressForm(BOOL* value) {
  return GetBoolOf(L"reg_ST_ShowDocumentAddressForm", value, E_INVALIDARG);
}
STDMETHODIMP CCoRegistration::PutST_ShowDocumentAddressForm(BOOL value) {
  return PutBoolOf(L"reg_ST_ShowDocumentAddressForm", value);
}
STDMETHODIMP CCoRegistration::GetST_ShowDeliveryAddressForm(BOOL* value) {
  return GetBoolOf(L"reg_ST_ShowDeliveryAddressForm", value, E_INVALIDARG);
}
STDMETHODIMP CCoRegistration::PutST_ShowDeliveryAddressForm(BOOL value) {
  return PutBoolOf(L"reg_ST_ShowDeliveryAddressForm", value);
}
STDMETHODIMP CCoRegistration::GetST_Description(BSTR* value) {
  return GetMainText(L"reg_ST_Description", value, E_INVALIDARG);
}
STDMETHODIMP CCoRegistration::PutST_Description(BSTR value) { return SetMainText(L"reg_ST_Description", value); }
STDMETHODIMP CCoRegistration::GetST_WWW(BSTR* value) { return GetMainText(L"reg_ST_WWW", value, E_INVALIDARG); }
STDMETHODIMP CCoRegistration::PutST_WWW(BSTR value) { return SetMainText(L"reg_ST_WWW", value); }

STDMETHODIMP CCoRegistration::GetST_LastSynch(VARIANT* value) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    if (!value) return E_INVALIDARG;
    // VariantInit first leaves the out value empty if the copy fails; the stored value is copied
    // whatever its type, NULL included.
    VariantInit(value);
    const _variant_t stored = MainField(L"reg_ST_LastSynch")->GetValue();
    return VariantCopy(value, &stored);
  });
}

STDMETHODIMP CCoRegistration::PutST_LastSynch(VARIANT value) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    // The variant is stored with whatever type it has; no type is checked.
    MainField(L"reg_ST_LastSynch")->PutValue(_variant_t(value));
    return S_OK;
  });
}

// ---------------------------------------------------------------------------------------------
// The data object's operations

HRESULT CCoRegistration::InitNewDefaults(const VARIANT&) {
  // A new account starts with empty strings, not NULL, in these four text columns, and with
  // reg_Active at -1, which Bool reads back as a nonzero BOOL.
  for (const wchar_t* column : {L"reg_Username", L"reg_Accesskey", L"reg_Description", L"reg_Version"})
    MainField(column)->PutValue(_variant_t(L""));
  MainField(L"reg_Active")->PutValue(_variant_t(static_cast<short>(-1)));
  return S_OK;
}

HRESULT CCoRegistration::Validate() {
  // Both required fields are checked before anything returns, so a missing username and a missing
  // access key are both recorded, though the site check below can return first.
  const HRESULT login = RequireFieldRes(L"reg_Username", kNoUsername, 0, kNoUsernameText, 0, E_FAIL);
  const HRESULT password = RequireFieldRes(L"reg_Accesskey", kNoAccesskey, 0, kNoAccesskeyText, 0, E_FAIL);
  if (m_sites) {
    // The filter is cleared first so the test sees the whole list rather than the rows left by the
    // last filter; an empty list fails at once with its own error.
    m_sites->PutFilter(_variant_t(L""));
    if (Empty(m_sites)) {
      const CHxResString text(kNoSiteText);
      AddError(kNoSite, 0, text, E_FAIL);
      return E_FAIL;
    }
  }
  if (FAILED(login) || FAILED(password)) return E_FAIL;
  // An account whose site list was never asked for keeps its sites as they are.
  if (!m_sites) return S_FALSE;
  // Reached only with both fields present and a built list that has rows, so the write-back never
  // runs on an empty list.
  WriteSiteListBack();
  return S_OK;
}

INT_PTR CCoRegistration::ShowEditDialog(CWnd* parent) {
  // A nonzero m_dialogMode, set by StatusesOptionsEdit, opens the statuses dialog and returns its
  // DoModal result instead of kAccepted or kCancelled.
  if (m_dialogMode) {
    CRegStatusesDlg dialog(ZoneRegistered(), this, parent);
    return dialog.DoModal();
  }
  IAuctionSiteAccountPtr connector = Connector();
  if (State() == stNew) {
    // The connector describes itself; its version is the account's.
    IConnectorInfoPtr info(FlgCreateRunning(CLSID_CoConnectorInfo));
    if (!info) _com_issue_error(E_NOINTERFACE);
    IDispatch* raw = nullptr;
    hx::Check(info->GetFields(&raw));
    // Takes over the reference GetFields returned; it is released when fields goes out of scope.
    IDispatchPtr fields(raw, false);
    const HRESULT hr = connector->DescribeConnector(fields);
    if (FAILED(hr)) _com_issue_errorex(hr, connector, __uuidof(IAuctionSiteAccount));
    FieldsPtr described(fields);
    if (!described) _com_issue_error(E_NOINTERFACE);
    const _variant_t version = described->GetItem(_variant_t(L"Version"))->GetValue();
    // A NULL Version is stored as an empty string.
    MainField(L"reg_Version")->PutValue(_variant_t(IsNull(version) ? _bstr_t(L"") : _bstr_t(version)));
  }
  // m_info is cleared before the call and takes ownership of whatever text comes back, even when
  // the call fails, so GetInfo never hands out a text from an earlier edit.
  m_info = _bstr_t();
  BSTR info = nullptr;
  VARIANT_BOOL accepted = VARIANT_FALSE;
  const HRESULT hr = connector->EditAccount(static_cast<LotrixRegistration*>(this), &info, &accepted);
  m_info = _bstr_t(info, false);
  if (FAILED(hr)) _com_issue_errorex(hr, connector, __uuidof(IAuctionSiteAccount));
  // Only VARIANT_TRUE counts as accepted; any other value is taken as cancelled.
  return accepted == VARIANT_TRUE ? kAccepted : kCancelled;
}

// ---------------------------------------------------------------------------------------------
// Outside objects

IAccessKeyConverterPtr CCoRegistration::Converter() {
  // The constructor's attempt may have left this null; the converter is then made on first use,
  // and a second failure raises E_NOINTERFACE.
  if (!m_converter) {
    m_converter = FlgCreateRunning(CLSID_AccessKeyConverter);
    if (!m_converter) _com_issue_error(E_NOINTERFACE);
  }
  return m_converter;
}

IAuctionSiteAccountPtr CCoRegistration::Connector() {
  // A fresh connector is made on every call from the provider's ProgId; a failed class lookup is
  // raised through hx::Check, and an object without IAuctionSiteAccount raises E_POINTER.
  GUID clsid = GUID_NULL;
  hx::Check(GetConnectorClsid(&clsid));
  IAuctionSiteAccountPtr connector(FlgCreateRunning(clsid));
  if (!connector) _com_issue_error(E_POINTER);
  return connector;
}

// ---------------------------------------------------------------------------------------------
// The site list

// The site's own number of a local site row; none when st__Site has no such row.
std::optional<LONG> SiteNumberOf(const _variant_t& localSite) {
  // Example: local id 7 whose st__Site row has st_SiteId 1234 gives 1234; a NULL id, no row or a
  // NULL number gives none, and the callers then treat the site as unlisted.
  if (IsNull(localSite)) return std::nullopt;
  CString sql;
  sql.Format(L"SELECT st_SiteId FROM st__Site WHERE st_Id=%ld", LongOf(localSite));
  _RecordsetPtr rs;
  hx::Check(OpenRS(rs, CHxInstance::GetConnection(), sql, adOpenStatic, adLockReadOnly, adCmdText));
  if (rs->GetadoEOF()) return std::nullopt;
  const _variant_t number = rs->GetFields()->GetItem(_variant_t(LONG{0}))->GetValue();
  if (IsNull(number)) return std::nullopt;
  return LongOf(number);
}

void CCoRegistration::BuildSiteList() {
  // Builds m_sites from the vw_RegSites rows opened here and detached from the connection, adding
  // one row for each account site whose local row has a number. Example: account sites on local
  // ids 7 and 9, where only 7 maps to 1234, add a single row, site_id 1234, carrying that site's
  // rs_Name.
  _RecordsetPtr list;
  hx::Check(OpenRS(list, CHxInstance::GetConnection(), L"SELECT * FROM vw_RegSites", adOpenDynamic, adLockOptimistic,
                   adCmdText));
  list->PutRefActiveConnection(nullptr);
  _RecordsetPtr sites = DataSet(2);
  if (!Empty(sites)) {
    for (sites->MoveFirst(); !sites->GetadoEOF(); sites->MoveNext()) {
      const std::optional<LONG> number = SiteNumberOf(FieldOf(sites, L"rs_SiteId")->GetValue());
      if (!number) continue;
      list->AddNew();
      FieldOf(list, L"site_id")->PutValue(_variant_t(*number));
      FieldOf(list, L"site_name")->PutValue(FieldOf(sites, L"rs_Name")->GetValue());
      list->Update();
    }
  }
  // The list is left on its first row; m_sites is set only once it is fully built, and Validate
  // writes back only when it is set.
  if (!Empty(list)) list->MoveFirst();
  m_sites = list;
}

void CCoRegistration::WriteSiteListBack() {
  // Works in two passes. The first deletes account sites whose number is no longer in m_sites; the
  // second matches each list row to a local site of the account's provider, making one when it is
  // missing, and adds or renames the account's site. With an empty list the first pass deletes
  // every site and the second is skipped.
  _RecordsetPtr sites = DataSet(2);
  // The account's sites keep the filter they had: later walks see every site.
  CFlgFilterScope keep(sites);
  // Sites no longer in the list.
  m_sites->PutFilter(_variant_t(L""));
  if (!Empty(sites)) {
    for (sites->MoveFirst(); !sites->GetadoEOF(); sites->MoveNext()) {
      const std::optional<LONG> number = SiteNumberOf(FieldOf(sites, L"rs_SiteId")->GetValue());
      bool listed = false;
      if (number) {
        CString criterion;
        criterion.Format(L"site_id=%ld", *number);
        // Each site number filters the list, and EOF under that filter means the number is not
        // listed; a site with no number is deleted too.
        m_sites->PutFilter(_variant_t(criterion.GetString()));
        listed = !m_sites->GetadoEOF();
      }
      if (!listed) sites->Delete(adAffectCurrent);
    }
  }
  m_sites->PutFilter(_variant_t(L""));
  if (Empty(m_sites)) return;
  // Sites added or renamed: each needs a local site row of the account's service provider.
  const LONG provider = MainLong(L"reg_SvcProvId");
  for (m_sites->MoveFirst(); !m_sites->GetadoEOF(); m_sites->MoveNext()) {
    const _variant_t number = FieldOf(m_sites, L"site_id")->GetValue();
    if (IsNull(number)) continue;  // a row without a site names nothing to keep
    CString sql;
    // The local row is looked up by site number and provider together, so the same number under
    // another provider gets a local row of its own.
    sql.Format(L"SELECT st_Id FROM st__Site WHERE st_SiteId=%ld AND st_SvcProvId=%ld", LongOf(number), provider);
    _RecordsetPtr found;
    hx::Check(OpenRS(found, CHxInstance::GetConnection(), sql, adOpenStatic, adLockReadOnly, adCmdText));
    LONG local = 0;
    if (found->GetadoEOF()) {
      // With no local row yet, a new site object is made, given the number and the provider,
      // saved, and its new id read back for the account's row.
      IUnknownPtr created = FlgCreateRunning(CLSID_CoSite);
      IFlgItemPtr item(created);
      ISitePtr site(created);
      if (!item || !site) _com_issue_error(E_NOINTERFACE);
      if (!Factory()) _com_issue_error(E_FAIL);
      hx::Check(item->InitNew(Factory(), _variant_t()));
      hx::Check(site->PutSiteId(LongOf(number)));
      hx::Check(site->PutSvcProvId(provider));
      hx::Check(item->Save());
      hx::Check(site->GetId(&local));
    } else {
      local = LongOf(found->GetFields()->GetItem(_variant_t(LONG{0}))->GetValue());
    }
    CString criterion;
    criterion.Format(L"rs_SiteId=%ld", local);
    // Because rs_SiteId holds the local id, the account's site is found by it; a missing one is
    // added as a new data set 2 row, and in either case the list's name is written to rs_Name.
    sites->PutFilter(_variant_t(criterion.GetString()));
    if (sites->GetadoEOF()) {
      hx::Check(AddSubRow(2));
      FieldOf(sites, L"rs_SiteId")->PutValue(_variant_t(local));
    }
    FieldOf(sites, L"rs_Name")->PutValue(FieldOf(m_sites, L"site_name")->GetValue());
  }
  // The list ends back on its first row for the next reader.
  m_sites->MoveFirst();
}
