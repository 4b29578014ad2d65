// Grid caption language support and the account list dialog.
#include "auctions/regmanagerdlg.h"

#include "auctions/resourceids.h"
#include "framework/controls.h"
#include "framework/messages.h"
#include "platform/com/boundary.h"
#include "shared/hxcheck.h"
#include "shared/hxlog.h"
#include "shared/resstrings.h"

// ---------------------------------------------------------------------------------------------
// CHxGridLangSupp

CHxGridLangSupp::~CHxGridLangSupp() = default;

// Walks the first count entries and passes each of their four text slots to TranslateText. A null
// array does nothing, and a count of zero or less skips the loop.
void CHxGridLangSupp::TranslateColumns(FlgColumnInfo* columns, LONG count) {
  if (!columns) return;
  for (LONG i = 0; i < count; ++i) {
    TranslateText(&columns[i].caption);
    TranslateText(&columns[i].shortCaption);
    TranslateText(&columns[i].hint);
    TranslateText(&columns[i].cellStyle);
  }
}

// Only a slot whose value passes IS_INTRESOURCE (high bits zero) is treated as a string id. Null
// slots and real text pointers are left as they are. If the string cannot be loaded, the slot ends
// up pointing at empty text rather than keeping the id. The loaded text is appended to m_texts,
// and the slot is pointed at that stored copy's buffer.
void CHxGridLangSupp::TranslateText(LPCWSTR* text) {
  if (!text || !*text || !IS_INTRESOURCE(*text)) return;
  CString loaded;
  if (!loaded.LoadString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(*text)))) loaded.Empty();
  m_texts.push_back(loaded);
  *text = m_texts.back().GetString();
}

// ---------------------------------------------------------------------------------------------
// CRegManagerDlg

namespace {

constexpr UINT kGrid = 1024;
constexpr UINT kBand = 1023;
constexpr UINT kLinkAdd = 132;
constexpr UINT kLinkEdit = 133;
constexpr UINT kLinkDelete = 134;
constexpr UINT kLinkActivate = 138;
constexpr UINT kLinkDeactivate = 139;
constexpr UINT kLinkZone = 140;
constexpr UINT kHelpButton = 57670;
constexpr UINT kEditCommand = 13328;

constexpr UINT kDeleteQuestion = 106;
constexpr UINT kDeleteCaption = 107;
constexpr UINT kDeleteFailed = 108;
constexpr UINT kActivateQuestion = 114;
constexpr UINT kDeactivateQuestion = 115;
constexpr UINT kErrorText = 194;

constexpr wchar_t kCheckStyle[] = L"cx=15\ncy=15\nval=0\n1";

// The account list's columns; the captions are string ids of Lotrix.
const FlgColumnInfo kColumns[] = {
    {L"reg_Id", nullptr, nullptr, nullptr, nullptr, 0, kFlgColHidden},
    {L"reg_Username", MAKEINTRESOURCEW(253), nullptr, nullptr, nullptr, 50, 0},
    {L"ss_Name", MAKEINTRESOURCEW(254), nullptr, nullptr, nullptr, 50, 0, L"ss_Name, reg_Username",
     L"ss_Name DESC, reg_Username DESC"},
    {L"reg_Active", MAKEINTRESOURCEW(255), MAKEINTRESOURCEW(256), nullptr, kCheckStyle, 15, kFlgColCheck},
    {L"reg_HasShop", MAKEINTRESOURCEW(263), MAKEINTRESOURCEW(264), nullptr, kCheckStyle, 15, kFlgColCheck},
    {L"reg_SvcUserId", MAKEINTRESOURCEW(262), nullptr, nullptr, nullptr, 50, 0},
};

// Builds the code that OnCmdMsg receives for a WM_NOTIFY notification. The notification code goes
// in the low word and WM_NOTIFY in the high word, which is the form the comparisons in OnCmdMsg
// expect.
int NotifyCode(UINT code) { return static_cast<int>(MAKELONG(code, WM_NOTIFY)); }

// The manager's methods take the owner window as a LONG, so the dialog's handle is narrowed to
// that type.
LONG DialogLong(const CWnd* dialog) { return static_cast<LONG>(reinterpret_cast<INT_PTR>(dialog->m_hWnd)); }

// A failing HRESULT throws through hx::Check. The false argument makes the smart pointer take over
// the reference GetRegList returned, without adding another.
_RecordsetPtr RegList(IRegManager* manager) {
  _Recordset* raw = nullptr;
  hx::Check(manager->GetRegList(&raw));
  return _RecordsetPtr(raw, false);
}

}  // namespace

// Runs before the window exists. It only records the colour band control and the help topic, and
// loads the icon from the current resource module.
CRegManagerDlg::CRegManagerDlg(IRegManager* manager, CWnd* parent) : CFlgDialog(kIddRegManager, parent), m_manager(manager) {
  SetWindowColorControl(kBand, true);
  SetHelpTopic(L"okno_konta_serwisow_aukcyjnych");
  m_icon = LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kIconLotrix));
}

// The popup is destroyed only if it has a handle, because BuildServicesMenu can return before
// creating it.
CRegManagerDlg::~CRegManagerDlg() {
  if (m_services.GetSafeHmenu()) m_services.DestroyMenu();
  m_manager = nullptr;
}

// The base initialisation runs first so the window exists before the icons are set. SetIcon with
// TRUE sets the large icon and with FALSE the small one. UpdateEnabling then sets the links for
// the first current row.
BOOL CRegManagerDlg::OnInitDialog() {
  const BOOL result = CFlgDialog::OnInitDialog();
  if (m_icon) {
    SetIcon(m_icon, TRUE);
    SetIcon(m_icon, FALSE);
  }
  UpdateEnabling();
  return result;
}

void CRegManagerDlg::SubclassControls() {
  // Failures of the set-up leave the grid or the menu empty.
  try {
    FlgListInfo info;
    info.name = L"RegManagerList";
    info.title = L"Konta";
    info.table = L"vw_RegManager";
    info.alias = L"RM";
    info.key = L"reg_Id";
    info.printable = false;
    // The constant table is copied so it keeps its resource ids. TranslateColumns writes the text
    // pointers only into this local copy.
    FlgColumnInfo columns[std::size(kColumns)];
    std::copy(std::begin(kColumns), std::end(kColumns), columns);
    m_list.TranslateColumns(columns, static_cast<LONG>(std::size(columns)));
    m_list.SetConfig(info, columns, static_cast<int>(std::size(columns)));
    // Without a manager, the grid is configured but gets no rows.
    if (m_manager) m_list.SetRecordset(RegList(m_manager));
  } catch (const _com_error&) {
  }
  // These calls sit outside the try, so they also run when configuring or loading the grid threw.
  m_list.AttachToControl(this, kGrid);
  BuildServicesMenu();
}

void CRegManagerDlg::BuildServicesMenu() {
  // If the popup cannot be created, the add link is never given a menu.
  if (!m_services.CreatePopupMenu()) return;
  try {
    _RecordsetPtr rs;
    if (FAILED(OpenRS(rs, CHxInstance::GetConnection(), L"SELECT ss_Id, ss_Name FROM sl_ServiceProvider", adOpenStatic,
                      adLockReadOnly, adCmdText)))
      return;
    // An empty recordset reports BOF and EOF together. The loop is skipped then, so MoveFirst is
    // never called on an empty set.
    if (!(rs->GetBOF() && rs->GetadoEOF())) {
      for (rs->MoveFirst(); !rs->GetadoEOF(); rs->MoveNext()) {
        try {
          const _variant_t idValue = rs->GetFields()->GetItem(_variant_t(L"ss_Id"))->GetValue();
          const _variant_t nameValue = rs->GetFields()->GetItem(_variant_t(L"ss_Name"))->GetValue();
          // A row with no id, or with a name that is not a string, adds no entry.
          if (idValue.vt == VT_NULL || idValue.vt == VT_EMPTY || nameValue.vt != VT_BSTR) continue;
          const LONG provider = static_cast<LONG>(idValue);
          const CString name(nameValue.bstrVal ? nameValue.bstrVal : L"");
          // CString::Find is case-sensitive, so only names that contain the exact lowercase text
          // are skipped.
          if (name.Find(L"test") >= 0) continue;
          // Only providers 0 to 15 have a command of their own: higher ones would run others.
          if (provider < 0 || provider > static_cast<LONG>(kAddAccountLast - kAddAccountFirst)) continue;
          // The command id is the first add-account command plus the provider id, and AddAccount
          // subtracts it back out. For example, provider 3 becomes kAddAccountFirst + 3.
          m_services.AppendMenu(MF_STRING, kAddAccountFirst + static_cast<UINT>(provider), name);
        } catch (const _com_error&) {
          // A row that cannot be read is skipped.
        }
      }
    }
  } catch (const _com_error&) {
  }
  // The menu handle is sent even when the menu ended up empty or some rows failed to read.
  if (HWND link = ::GetDlgItem(m_hWnd, kLinkAdd))
    ::SendMessageW(link, kFlgLinkSetMenu, reinterpret_cast<WPARAM>(m_services.GetSafeHmenu()), 0);
}

// OK and help keep to the bottom-right corner, the grid grows in both directions, and every link
// follows the right edge.
void CRegManagerDlg::AddFlexConstraints() {
  AddFlexConstraint(IDOK, kFlexMoveRight | kFlexMoveDown);
  AddFlexConstraint(kHelpButton, kFlexMoveRight | kFlexMoveDown);
  AddFlexConstraint(kGrid, kFlexGrowRight | kFlexGrowDown);
  for (UINT link : {kLinkAdd, kLinkEdit, kLinkDelete, kLinkActivate, kLinkDeactivate, kLinkZone})
    AddFlexConstraint(link, kFlexMoveRight);
}

BOOL CRegManagerDlg::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  // Only a plain command counts here: CN_COMMAND with no extra data. Link clicks arrive as
  // WM_NOTIFY codes built by NotifyCode.
  const bool command = code == CN_COMMAND && !extra;
  const bool clicked = code == NotifyCode(kFlgLinkClicked);
  // The add-account range is tested first, so any command inside it goes to AddAccount with its
  // own id.
  if (command && id >= kAddAccountFirst && id <= kAddAccountLast) {
    AddAccount(id);
    return TRUE;
  }
  // Editing can be started four ways: a command or a click on the edit link, the separate edit
  // command id, or the grid's edit notification.
  if (((command || clicked) && id == kLinkEdit) || (command && id == kEditCommand) ||
      (id == kGrid && code == NotifyCode(kFlgListEditNotify))) {
    EditAccount();
    return TRUE;
  }
  if ((clicked && id == kLinkDelete) || (id == kGrid && code == NotifyCode(kFlgListDeleteNotify))) {
    DeleteAccount();
    return TRUE;
  }
  if (clicked && (id == kLinkActivate || id == kLinkDeactivate)) {
    ActivateAccount(id == kLinkActivate);
    return TRUE;
  }
  if (clicked && id == kLinkZone) {
    EditStatuses();
    return TRUE;
  }
  // The add link opens its menu itself.
  if (clicked && id == kLinkAdd) return TRUE;
  return CFlgDialog::OnCmdMsg(id, code, extra, handlerInfo);
}

// The grid sends row and selection changes with its own id in wParam. They refresh the link states
// and are reported as handled with a result of 0.
BOOL CRegManagerDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if ((message == kFlgListRowChanged || message == kFlgListSelChanged) && wParam == kGrid) {
    UpdateEnabling();
    if (result) *result = 0;
    return TRUE;
  }
  return CFlgDialog::OnWndMsg(message, wParam, lParam, result);
}

// Returns false and leaves id untouched in two cases: the grid has no current id, or the id cannot
// be converted to a LONG.
bool CRegManagerDlg::Selected(LONG& id) {
  const _variant_t current = m_list.GetID();
  if (current.vt == VT_EMPTY || current.vt == VT_NULL) return false;
  try {
    id = static_cast<LONG>(current);
  } catch (const _com_error&) {
    return false;
  }
  return true;
}

void CRegManagerDlg::Reload() {
  // Any failure while fetching the list throws _com_error to the caller, and each caller catches
  // it.
  if (m_manager) m_list.SetRecordset(RegList(m_manager));
}

void CRegManagerDlg::TellStatusWindow() {
  IHxStatusWindowPtr window(CHxInstance::GetInstance());
  // The instance is asked for the status window interface; if it is not there, nothing happens.
  if (window) window->Refresh(-1);
}

void CRegManagerDlg::AddAccount(UINT command) {
  CWaitCursor wait;
  try {
    // The provider is the command's offset from the first add command. With Shift held, offsets 1
    // and 2 become providers 4 and 3. For example, kAddAccountFirst + 1 gives provider 1 normally
    // and provider 4 with Shift.
    LONG provider = static_cast<LONG>(command - kAddAccountFirst);
    if (GetKeyState(VK_SHIFT) & 0x8000) {
      if (command == kAddAccountFirst + 1) provider = 4;
      else if (command == kAddAccountFirst + 2) provider = 3;
    }
    LONG id = 0;
    hx::Check(m_manager->RegAdd(DialogLong(this), provider, &id));
    // An id of zero or less means no account was added, so the list is left as it is.
    if (id > 0) {
      TellStatusWindow();
      Reload();
      m_list.MoveToId(_variant_t(id));
    }
  } catch (const _com_error&) {
  }
}

void CRegManagerDlg::EditAccount() {
  CWaitCursor wait;
  try {
    LONG id = 0;
    if (!Selected(id)) return;
    // Only S_OK counts as a finished edit. Any other result, including other success codes, leaves
    // the list unchanged and throws nothing.
    if (m_manager->RegEdit(DialogLong(this), id) == S_OK) {
      Reload();
      UpdateEnabling();
      TellStatusWindow();
    }
  } catch (const _com_error&) {
  }
}

void CRegManagerDlg::DeleteAccount() {
  CWaitCursor wait;
  try {
    LONG id = 0;
    if (!Selected(id)) return;
    // No is the default button, so pressing Enter does not delete.
    if (AfxMessageBox(CHxResString(kDeleteQuestion), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) return;
    if (id <= 0) return;
    // A failure here, or in Reload, lands in the catch, which shows the delete-failed message.
    hx::Check(m_manager->RegDelete(DialogLong(this), id));
    Reload();
    // Removes the deleted id's row from the grid after the list has been reloaded.
    m_list.RemoveRow(_variant_t(id));
  } catch (const _com_error&) {
    TipMsgBox(m_hWnd, CHxResString(kDeleteCaption), CHxResString(kDeleteFailed), MB_ICONERROR);
  }
}

void CRegManagerDlg::ActivateAccount(bool activate) {
  CWaitCursor wait;
  try {
    LONG id = 0;
    if (!Selected(id)) return;
    if (AfxMessageBox(CHxResString(activate ? kActivateQuestion : kDeactivateQuestion), MB_YESNO | MB_DEFBUTTON2) ==
        IDYES) {
      // The HRESULT is checked for failure first. Only S_OK then reloads the list, so other
      // success codes change nothing.
      const HRESULT hr = m_manager->RegActivate(id, activate ? VARIANT_TRUE : VARIANT_FALSE);
      platform::com::Check(hr);
      if (hr == S_OK) {
        Reload();
        UpdateEnabling();
      }
    }
  } catch (const _com_error& e) {
    // Prefers the stored error description. If there is none, it falls back to the system message
    // for the error code, and the result is placed into the error text resource's format.
    CString description;
    if (std::optional<CString> taken = hx::TakeErrorDescription()) description = *taken;
    if (description.IsEmpty()) description = hxSystemMessage(e.Error());
    CString text;
    text.Format(CHxResString(kErrorText), static_cast<const wchar_t*>(description));
    ShowMessage(CHxResString(kStrErrorCaption), text);
  }
  // Runs after success, after a declined question and after an error alike.
  UpdateEnabling();
}

void CRegManagerDlg::EditStatuses() {
  CWaitCursor wait;
  try {
    LONG id = 0;
    if (!Selected(id)) return;
    // The result of the status editor is not used, and the list is not reloaded.
    m_manager->RegEditStatuses(DialogLong(this), id);
  } catch (const _com_error&) {
  }
}

void CRegManagerDlg::UpdateEnabling() {
  if (!m_hWnd) return;
  try {
    _variant_t active;
    // Which of activate or deactivate is enabled follows the current row's reg_Active. Any value
    // that is not a boolean leaves both links as they were.
    if (SUCCEEDED(m_list.GetCurrentValue(L"reg_Active", active)) && active.vt == VT_BOOL) {
      ::EnableWindow(::GetDlgItem(m_hWnd, kLinkActivate), active.boolVal == VARIANT_FALSE);
      ::EnableWindow(::GetDlgItem(m_hWnd, kLinkDeactivate), active.boolVal != VARIANT_FALSE);
    }
    // With two or more rows selected, activate, deactivate and the zone link are all disabled.
    // With one row or none, only the zone link is re-enabled.
    if (m_list.GetSelectedCount() >= 2) {
      for (UINT link : {kLinkActivate, kLinkDeactivate, kLinkZone}) ::EnableWindow(::GetDlgItem(m_hWnd, link), FALSE);
    } else {
      ::EnableWindow(::GetDlgItem(m_hWnd, kLinkZone), TRUE);
    }
  } catch (const _com_error&) {
  }
}
