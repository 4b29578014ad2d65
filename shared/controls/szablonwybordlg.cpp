/*
 * Dialog that lists the auction templates of one site, optionally narrowed to one account, and
 * lets the user pick one or open it read-only. The constructor configures the list over
 * vw_AuctionTemplate and its joined tables. SubclassControls builds the filter from m_siteId and
 * m_regId, so both must be set before the window is created. OK stores the chosen id, note and
 * title, while Show loads the template through its plug-in class and shows it owned by the dialog.
 * It does so through the XOleWindow face, whose reference count never deletes the dialog.
 */
#include "shared/controls/szablonwybordlg.h"

#include <iterator>

#include "framework/messages.h"
#include "platform/com/boundary.h"
#include "shared/hxinstance.h"
#include "shared/satools.h"

namespace {

// The first three columns are hidden. The visible widths 5, 25, 25, 10 and 20 are relative, and
// the count passed on is 10, the two empty entries included.
const FlgColumnInfo kTemplateColumns[10] = {
    {L"au_Id", nullptr, nullptr, nullptr, nullptr, 0, kFlgColHidden},
    {L"au_RegId", nullptr, nullptr, nullptr, nullptr, 0, kFlgColHidden},
    {L"st_SiteId", nullptr, nullptr, nullptr, nullptr, 0, kFlgColHidden},
    {L"ss_Name", L"Serwis", nullptr, nullptr, nullptr, 5, 0},
    {L"au_Note", L"Nazwa szablonu", nullptr, nullptr, nullptr, 25, 0},
    {L"au_Title", L"Tytuł aukcji", nullptr, nullptr, nullptr, 25, 0},
    {L"at_Name", L"Typ aukcji", L"Typ", nullptr, nullptr, 10, 0},
    {L"au_StartDate", L"Data wystawienia", nullptr, nullptr, nullptr, 20, 0},
    {},
    {},
};

// Packs a list notification code with WM_NOTIFY in the high word, the form OnCmdMsg compares
// against.
int NotifyCode(UINT code) { return static_cast<int>(MAKELONG(code, WM_NOTIFY)); }

const wchar_t kNoRowText[] = L"Należy wybrać pozycję z listy.";

}  // namespace

CSzablonAukcjiWyborDlg::CSzablonAukcjiWyborDlg(CWnd* parent) : CFlgDialog(kIddSzablonAukcjiWybor, parent) {
  // The skin is applied only when the instance provides one.
  if (IFlgSkinPtr skin = CHxInstance::GetSkin()) SetSkin(skin);
  SetWindowColorControl(IDC_BAND);
  SetFrameworkName(L"CSzablonAukcjiWyborDlg");
  FlgListInfo info;
  info.name = L"SzablonAukcjiWyborDlg";
  info.title = L"Szablony aukcji";
  info.table = L"vw_AuctionTemplate";
  info.alias = L"AU";
  info.key = L"au_Id";
  info.joins = {{L"st_Duration", L"DUR", L"sd_Id", L"au_DurationId"},
                {L"st_AuctionType", L"AT", L"at_Id", L"au_TypeId"},
                {L"sl_ServiceProvider", L"SP", L"ss_Id", L"au_SvcProvId"},
                {L"st__Site", L"ST", L"st_Id", L"au_SiteId"}};
  // When the data factory cannot be had, the error is dropped and the list is configured with a
  // null factory.
  IFlgDataFactoryPtr factory;
  try {
    factory = CHxInstance::GetDataFactory();
  } catch (const _com_error&) {
  }
  m_list.SetConfig(info, kTemplateColumns, static_cast<int>(std::size(kTemplateColumns)), factory);
  m_list.SetTitle(L"Lista szablonów aukcji");
  SetHelpTopic(L"Okno_Wybor_szablonu_aukcji");
}

CSzablonAukcjiWyborDlg::~CSzablonAukcjiWyborDlg() = default;

// With site 10 and account 12 the filter becomes au_SiteId=10 AND (au_RegId=12 OR au_RegId IS
// NULL). An account of 0 or below filters by site alone. Any _com_error leaves the list
// unattached, and so empty.
void CSzablonAukcjiWyborDlg::SubclassControls() {
  try {
    CString filter;
    filter.Format(L"au_SiteId=%ld", m_siteId);
    if (m_regId > 0) {
      filter += L" AND (au_RegId=%1!ld! OR au_RegId IS NULL)";
      m_list.SetUserFilter(filter, m_regId);
    } else {
      m_list.SetUserFilter(filter);
    }
    m_list.AttachToControl(this, IDC_LIST);
  } catch (const _com_error&) {
  }
}

void CSzablonAukcjiWyborDlg::AddFlexConstraints() {
  AddFlexConstraint(IDC_LIST, kFlexGrowRight | kFlexGrowDown);
  AddFlexConstraint(IDC_SHOW, kFlexMoveDown);
  for (UINT id : {static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL), static_cast<UINT>(IDC_HELP_BUTTON)})
    AddFlexConstraint(id, kFlexMoveRight | kFlexMoveDown);
}

// Only integer variants count. The id is widened to 64 bits so large unsigned values cannot wrap:
// VT_UI4 4000000000 gives 0, as do VT_EMPTY, non-positive ids and anything above 0x7FFFFFFF. The
// raw variant stays in `id` for the plug-in's Load.
LONG CSzablonAukcjiWyborDlg::CurrentId(_variant_t& id) const {
  id = m_list.GetID();
  switch (id.vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT: break;
    default: return 0;
  }
  _variant_t wide;
  if (FAILED(VariantChangeType(&wide, &id, 0, VT_I8))) return 0;
  return wide.llVal > 0 && wide.llVal <= 0x7FFFFFFF ? static_cast<LONG>(wide.llVal) : 0;
}

// Without a positive id, shows a tip anchored to the list control, or to the dialog when the list
// is missing.
LONG CSzablonAukcjiWyborDlg::ChosenId(const wchar_t* caption, _variant_t& id) const {
  const LONG chosen = CurrentId(id);
  if (chosen <= 0) {
    HWND list = ::GetDlgItem(m_hWnd, IDC_LIST);
    TipMsgBox(list ? list : m_hWnd, caption, kNoRowText, KD_TIP_ICONERROR);
  }
  return chosen;
}

// A failing SaveData is ignored. Without a row the dialog stays open and shows a tip.
void CSzablonAukcjiWyborDlg::OnOK() {
  try {
    SaveData();
  } catch (const _com_error&) {
  }
  _variant_t id;
  const LONG chosen = ChosenId(L"Wybór szablonu aukcji", id);
  if (chosen <= 0) return;
  m_templateId = chosen;
  _variant_t value;
  // The note and title are copied only when they come back as strings, so a NULL value leaves the
  // member as it was.
  if (SUCCEEDED(m_list.GetCurrentValue(L"au_Note", value)) && value.vt == VT_BSTR) m_note = value.bstrVal;
  value.Clear();
  if (SUCCEEDED(m_list.GetCurrentValue(L"au_Title", value)) && value.vt == VT_BSTR) m_title = value.bstrVal;
  EndDialog(IDOK);
}

// The plug-in object is created from the template's class id, run, then queried for IFlgItem to
// load the raw id and for IFlgItemView to show it read-only. The dialog's window face is passed as
// the owner.
void CSzablonAukcjiWyborDlg::OnPokaz() {
  CWaitCursor wait;
  _variant_t id;
  const LONG chosen = ChosenId(L"Pokaż szablon", id);
  if (chosen <= 0) return;
  try {
    const GUID clsid = CHxSaTools::GetAuTemplClsidEx(chosen);
    IUnknown* raw = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, 0x17, __uuidof(IUnknown), reinterpret_cast<void**>(&raw));
    if (FAILED(hr)) _com_issue_error(hr);
    IUnknownPtr object(raw, false);
    hr = OleRun(object);
    if (FAILED(hr)) _com_issue_error(hr);
    IFlgItemPtr item(object);
    if (!item) _com_issue_error(E_POINTER);
    hr = item->Load(CHxInstance::GetDataFactory(), id);
    platform::com::Check(hr);
    IFlgItemViewPtr view(object);
    if (!view) _com_issue_error(E_NOINTERFACE);
    hr = view->ShowReadOnly(static_cast<IUnknown*>(&m_xOleWindow), CHxInstance::GetInstance());
    platform::com::Check(hr);
  } catch (const _com_error&) {
    // A template that cannot be opened is not shown.
  }
}

// The Show button's command and the list's show notification both open the current template.
// Returning TRUE stops further routing.
BOOL CSzablonAukcjiWyborDlg::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if ((id == IDC_SHOW && code == CN_COMMAND && !extra) || (id == IDC_LIST && code == NotifyCode(kFlgListShowNotify))) {
    OnPokaz();
    return TRUE;
  }
  return CFlgDialog::OnCmdMsg(id, code, extra, handlerInfo);
}

// --- the window face

STDMETHODIMP CSzablonAukcjiWyborDlg::XOleWindow::QueryInterface(REFIID iid, void** out) {
  // Switches to this module's MFC state, since the call arrives from outside through COM.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!out) return E_POINTER;
  *out = nullptr;
  // Only IUnknown and IFlgWnd are answered. `*out` is cleared first so a refusal leaves it null.
  if (iid != __uuidof(IUnknown) && iid != __uuidof(IFlgWnd)) return E_NOINTERFACE;
  *out = static_cast<IFlgWnd*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CSzablonAukcjiWyborDlg::XOleWindow::AddRef() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // Only counts references; reaching any value has no effect on the dialog's life.
  return ++m_owner->m_externalRefs;
}

STDMETHODIMP_(ULONG) CSzablonAukcjiWyborDlg::XOleWindow::Release() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // The dialog belongs to whoever made it: the last reference does not delete it.
  ULONG refs = m_owner->m_externalRefs.load();
  // The count is lowered only while above zero, so an extra Release returns 0 instead of wrapping.
  while (refs > 0 && !m_owner->m_externalRefs.compare_exchange_weak(refs, refs - 1)) {
  }
  return refs > 0 ? refs - 1 : 0;
}

STDMETHODIMP CSzablonAukcjiWyborDlg::XOleWindow::GetWindow(LONG* hwnd) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // Delegates to the dialog's window object; the tests expect E_FAIL once the dialog's window is
  // gone.
  return m_owner->m_oleWindow.GetWindow(hwnd);
}

STDMETHODIMP CSzablonAukcjiWyborDlg::XOleWindow::ContextSensitiveHelp(BOOL enter) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return m_owner->m_oleWindow.ContextSensitiveHelp(enter);
}
