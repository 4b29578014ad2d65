// The connector's description container and the example account data.
#include "auctions/connectorinfo.h"

#include "auctions/modulestate.h"
#include "platform/com/boundary.h"
#include "shared/hxcheck.h"
#include "shared/resstrings.h"

namespace {

// The fields in which a connector describes itself, in order.
const wchar_t* const kInfoFields[] = {L"Name", L"ServiceProvider", L"Description", L"Producer", L"Version",
                                      L"Copyright"};
// Each field in kInfoFields is appended as an adVarChar column of this many characters.
constexpr LONG kInfoFieldSize = 255;

// The sample values' strings.
constexpr UINT kSampleUsername = 200;
constexpr UINT kSampleFullName = 201;
constexpr UINT kSampleName = 202;
constexpr UINT kSampleAuctionsUrl = 203;
constexpr UINT kSamplePageUrl = 204;

}  // namespace

// ---------------------------------------------------------------------------------------------
// CCoConnectorInfo

CCoConnectorInfo::~CCoConnectorInfo() {
  AFX_MANAGE_STATE(lotrix::ModuleState());
  m_fields = nullptr;
}

// The first call builds a recordset with the kInfoFields columns and no source. Each call then
// adds a fresh row with AddNew and returns that row's Fields as IDispatch. The caller fills in the
// connector's description through those Fields.
STDMETHODIMP CCoConnectorInfo::GetFields(IDispatch** fields) {
  AFX_MANAGE_STATE(lotrix::ModuleState());
  // The out pointer is cleared first, so any failure inside the boundary leaves the caller holding
  // null.
  if (!fields) return E_POINTER;
  *fields = nullptr;
  return platform::com::Boundary([&]() -> HRESULT {
    if (!m_fields) {
      _RecordsetPtr rs;
      hx::Check(rs.CreateInstance(__uuidof(Recordset)));
      FieldsPtr list = rs->GetFields();
      for (const wchar_t* name : kInfoFields) list->Append(_bstr_t(name), adVarChar, kInfoFieldSize, adFldUpdatable);
      // Opening with vtMissing as the source gives a recordset that has no rows yet. Fields can
      // only be appended before this Open.
      rs->Open(vtMissing, vtMissing, adOpenUnspecified, adLockUnspecified, adOptionUnspecified);
      m_fields = rs;
    } else if (!m_fields->GetBOF() || !m_fields->GetadoEOF()) {
      // What the caller wrote through the row handed out last is dropped.
      if (m_fields->GetadoEOF()) m_fields->MoveFirst();
      // With the cursor past the end, it is moved back first so that Delete removes the row handed
      // out by the last call.
      m_fields->Delete(adAffectCurrent);
    }
    // The new row is left pending, with no Update, so the caller's writes go into it.
    m_fields->AddNew();
    FieldsPtr list = m_fields->GetFields();
    // QueryInterface gives the caller its own reference; the local FieldsPtr releases its own.
    return list->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(fields));
  });
}

// ---------------------------------------------------------------------------------------------
// CCoRegistrationExampleData

void* CCoRegistrationExampleData::FlgGetInterface(REFIID iid) {
  // The dual interface and IDispatch answer with the same pointer, so late-bound callers reach the
  // same methods. Other ids go to the base.
  if (iid == __uuidof(LotrixRegistration) || iid == __uuidof(IDispatch)) return static_cast<LotrixRegistration*>(this);
  return CComFlgObject::FlgGetInterface(iid);
}

// Loads resource string `id` under the object's module state and detaches the BSTR to the caller,
// who owns it. A null out pointer gives E_POINTER before anything is loaded.
HRESULT CCoRegistrationExampleData::Sample(UINT id, BSTR* value) {
  AFX_MANAGE_STATE(m_pModuleState);
  if (!value) return E_POINTER;
  *value = _bstr_t(CHxResBSTR(id)).Detach();
  return S_OK;
}

// Each getter returns a fixed resource string, not data read from an account.
STDMETHODIMP CCoRegistrationExampleData::GetUsername(BSTR* value) { return Sample(kSampleUsername, value); }
STDMETHODIMP CCoRegistrationExampleData::GetMyAuctionsUrl(BSTR* url) { return Sample(kSampleAuctionsUrl, url); }
STDMETHODIMP CCoRegistrationExampleData::GetMyPageUrl(BSTR* url) { return Sample(kSamplePageUrl, url); }
STDMETHODIMP CCoRegistrationExampleData::GetName(BSTR* value) { return Sample(kSampleName, value); }
STDMETHODIMP CCoRegistrationExampleData::GetFullName(BSTR* value) { return Sample(kSampleFullName, value); }
