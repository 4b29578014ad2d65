// The dialogs of a receive or send run's options.
#include "auctions/sync/syncparamsdlg.h"

#include "auctions/resourceids.h"
#include <memory>

#include "framework/interfaces.h"
#include "platform/gui/afxwin.h"
#include "shared/dialoglines.h"
#include "shared/hxinstance.h"

namespace lotrix {

namespace {

// Control id that both dialogs' constructors pass to SetWindowColorControl.
constexpr UINT kBand = 1023;

// The receive dialog's controls.
constexpr UINT kTransactions = 1037;
constexpr UINT kUseJournal = 5088;
constexpr UINT kComments = 1040;
constexpr UINT kCommentsLast = 1044;
// Combo box of comment counts, filled in SubclassControls; each item's data holds its number, so
// saving reads the number back without parsing the text.
constexpr UINT kCommentsMaxList = 1039;
constexpr UINT kCurrentAccount = 1045;
constexpr UINT kRunning = 1038;
constexpr UINT kSold = 1041;
constexpr UINT kUnsold = 1042;
constexpr UINT kFullData = 1043;
// Enabled only while some auction kind and full data are both checked, as UpdateEnabling works it
// out.
constexpr UINT kIncompleteOnly = 5091;

// The send dialog's control.
constexpr UINT kSendCurrentAccount = 1040;

// Only BST_CHECKED counts, so an indeterminate box reads as unchecked.
bool Checked(HWND dialog, UINT id) { return IsDlgButtonChecked(dialog, static_cast<int>(id)) == BST_CHECKED; }

void Enable(HWND dialog, UINT id, bool enable) { ::EnableWindow(::GetDlgItem(dialog, static_cast<int>(id)), enable); }

// Without a selected account the "current account only" box is cleared and disabled.
void RefuseCurrentAccount(HWND dialog, UINT id) {
  // A nonzero id means some account is selected and the box is left as loaded. SelectedAccount
  // gives 0 both when nothing is selected and when the lookup fails.
  if (SelectedAccount() != 0) return;
  // The box is cleared as well as disabled, so saving on OK writes false into the current-account
  // option instead of keeping a loaded true that the user could not change.
  CheckDlgButton(dialog, static_cast<int>(id), BST_UNCHECKED);
  Enable(dialog, id, false);
}

// The receive dialog's check boxes and the options they carry, either way.
void ExchangeChecks(CFlgDataExchange& dx, AuctSyncOptions& options) {
  // OnLoadData and OnSaveData both call this, and the direction comes from dx. commentsMax is
  // absent because its "last only" box is derived from the count instead of stored.
  DSX_Check(dx, kTransactions, options.transactions);
  DSX_Check(dx, kUseJournal, options.useJournal);
  DSX_Check(dx, kComments, options.comments);
  DSX_Check(dx, kCurrentAccount, options.receiveCurrentAccount);
  DSX_Check(dx, kRunning, options.runningAuctions);
  DSX_Check(dx, kSold, options.soldAuctions);
  DSX_Check(dx, kUnsold, options.unsoldAuctions);
  DSX_Check(dx, kFullData, options.fullAuctionData);
  DSX_Check(dx, kIncompleteOnly, options.fullDataIncompleteOnly);
}

// Loads from the current resource handle, so the module state must be this library's when a dialog
// is built. A null icon is passed on and SetIcons skips it.
HICON DialogIcon() { return LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kIconLotrix)); }

void SetIcons(CWnd& dialog, HICON icon) {
  // No icon loaded: the dialog keeps whatever icon it already has.
  if (!icon) return;
  // The same handle serves as both the large (TRUE) and the small (FALSE) icon.
  dialog.SetIcon(icon, TRUE);
  dialog.SetIcon(icon, FALSE);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CAuctServReceiveParamsDlg

CAuctServReceiveParamsDlg::CAuctServReceiveParamsDlg(CWnd* parent)
    : CFlgObjectDlg(nullptr, kIddAuctServReceiveParams, parent), m_icon(DialogIcon()) {
  SetWindowColorControl(kBand, true);
  // The topic the dialog's help command shows.
  SetHelpTopic(L"Okno_Odbieranie_danych_z_serwisu");
}

CAuctServReceiveParamsDlg::~CAuctServReceiveParamsDlg() = default;

// Copies only the receive fields, so the caller's send options stay untouched. It is meant for
// after DoModal returned IDOK, because m_options changes only when data is saved.
void CAuctServReceiveParamsDlg::GetOptions(AuctSyncOptions& options) const {
  options.transactions = m_options.transactions;
  options.useJournal = m_options.useJournal;
  options.comments = m_options.comments;
  options.commentsMax = m_options.commentsMax;
  options.receiveCurrentAccount = m_options.receiveCurrentAccount;
  options.runningAuctions = m_options.runningAuctions;
  options.soldAuctions = m_options.soldAuctions;
  options.unsoldAuctions = m_options.unsoldAuctions;
  options.fullAuctionData = m_options.fullAuctionData;
  options.fullDataIncompleteOnly = m_options.fullDataIncompleteOnly;
}

BOOL CAuctServReceiveParamsDlg::OnInitDialog() {
  // The base initialisation runs first, so the clearing and enabling below act on the controls as
  // it left them.
  const BOOL result = CFlgObjectDlg::OnInitDialog();
  SetIcons(*this, m_icon);
  RefuseCurrentAccount(m_hWnd, kCurrentAccount);
  // Brings the dependent controls in line with the loaded checks before the user clicks anything.
  UpdateEnabling();
  return result;
}

void CAuctServReceiveParamsDlg::SubclassControls() {
  hxSubclassStaticsWithBorders(this);
  // The list is emptied first, so a second call does not add every number twice.
  SendDlgItemMessage(kCommentsMaxList, CB_RESETCONTENT);
  for (LONG n : kCommentsMaxChoices) {
    CString text;
    text.Format(L"%ld", n);
    const LRESULT index =
        SendDlgItemMessage(kCommentsMaxList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
    // CB_ADDSTRING returns a negative value on failure; that item then gets no data.
    if (index >= 0) SendDlgItemMessage(kCommentsMaxList, CB_SETITEMDATA, static_cast<WPARAM>(index), n);
  }
}

void CAuctServReceiveParamsDlg::OnLoadData(CFlgDataExchange& dx) {
  ExchangeChecks(dx, m_options);
  // The number shown: the item whose text is the number, none when it is not offered.
  bool last = m_options.commentsMax > 0;
  DSX_Check(dx, kCommentsLast, last);
  if (last) {
    CString text;
    text.Format(L"%ld", m_options.commentsMax);
    // An exact search from -1 covers the whole list. For 200 it finds the "200" item; for 30,
    // which is not offered, it returns CB_ERR (-1).
    const LRESULT found =
        SendDlgItemMessage(kCommentsMaxList, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(text.GetString()));
    // Passing -1 clears the selection, so 30 shows an empty list while the box stays checked.
    SendDlgItemMessage(kCommentsMaxList, CB_SETCURSEL, static_cast<WPARAM>(found));
  } else {
    // With no limit the first number is preselected, so checking the box later has a value ready.
    SendDlgItemMessage(kCommentsMaxList, CB_SETCURSEL, 0);
  }
  UpdateEnabling();
}

void CAuctServReceiveParamsDlg::OnSaveData(CFlgDataExchange& dx) {
  ExchangeChecks(dx, m_options);
  // Starts false; DSX_Check overwrites it with the control's state.
  bool last = false;
  DSX_Check(dx, kCommentsLast, last);
  if (!last) {
    // 0 stores "no limit", which OnLoadData reads back as an unchecked box.
    m_options.commentsMax = 0;
  } else {
    // A number the list does not offer stays as it was while nothing else is chosen.
    const LRESULT selected = SendDlgItemMessage(kCommentsMaxList, CB_GETCURSEL);
    // CB_GETCURSEL is -1 when nothing is selected. That happens when an unoffered count such as 30
    // was loaded, and commentsMax then keeps 30.
    if (selected >= 0)
      m_options.commentsMax =
          static_cast<LONG>(SendDlgItemMessage(kCommentsMaxList, CB_GETITEMDATA, static_cast<WPARAM>(selected)));
  }
  UpdateEnabling();
}

void CAuctServReceiveParamsDlg::UpdateEnabling() {
  // Data can be exchanged without a window; there is then nothing to enable.
  if (!m_hWnd) return;
  // The journal choice only applies to receiving transactions.
  Enable(m_hWnd, kUseJournal, Checked(m_hWnd, kTransactions));
  // Any one of running, sold or unsold auctions makes full data available.
  const bool auctions = Checked(m_hWnd, kRunning) || Checked(m_hWnd, kSold) || Checked(m_hWnd, kUnsold);
  Enable(m_hWnd, kFullData, auctions);
  // The window after the full-data box in z-order follows that box, and each lookup is
  // null-checked so a missing control is skipped.
  if (HWND full = ::GetDlgItem(m_hWnd, static_cast<int>(kFullData)))
    if (HWND after = ::GetWindow(full, GW_HWNDNEXT)) ::EnableWindow(after, auctions);
  // Incomplete-only needs both an auction kind and full data.
  Enable(m_hWnd, kIncompleteOnly, auctions && Checked(m_hWnd, kFullData));
  const bool comments = Checked(m_hWnd, kComments);
  Enable(m_hWnd, kCommentsLast, comments);
  // The count list needs comments and "last only" both checked.
  Enable(m_hWnd, kCommentsMaxList, comments && Checked(m_hWnd, kCommentsLast));
}

BOOL CAuctServReceiveParamsDlg::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  // The base handlers run first and their answer is kept for every other command.
  const BOOL handled = CFlgObjectDlg::OnCmdMsg(id, code, extra, handlerInfo);
  // Control notifications reach here with no extra data; command-UI updates carry some and are
  // left alone.
  if (code == BN_CLICKED && !extra) {
    switch (id) {
      case kTransactions:
      case kComments:
      case kCommentsLast:
      case kRunning:
      case kSold:
      case kUnsold:
      // Only boxes that other controls depend on are listed. The journal, incomplete-only and
      // current-account clicks change nothing else.
      case kFullData: UpdateEnabling(); return TRUE;
      default: break;
    }
  }
  return handled;
}

// ---------------------------------------------------------------------------------------------
// CAuctServSendParamsDlg

CAuctServSendParamsDlg::CAuctServSendParamsDlg(CWnd* parent)
    : CFlgObjectDlg(nullptr, kIddAuctServSendParams, parent), m_icon(DialogIcon()) {
  SetWindowColorControl(kBand, true);
  SetHelpTopic(L"Okno_Wysylanie_danych_do_serwisu");
}

CAuctServSendParamsDlg::~CAuctServSendParamsDlg() = default;

void CAuctServSendParamsDlg::GetOptions(AuctSyncOptions& options) const {
  // The send dialog carries this one option only.
  options.sendCurrentAccount = m_options.sendCurrentAccount;
}

BOOL CAuctServSendParamsDlg::OnInitDialog() {
  const BOOL result = CFlgObjectDlg::OnInitDialog();
  SetIcons(*this, m_icon);
  // No UpdateEnabling here: the single box depends on nothing except the account selection.
  RefuseCurrentAccount(m_hWnd, kSendCurrentAccount);
  return result;
}

void CAuctServSendParamsDlg::SubclassControls() { hxSubclassStaticsWithBorders(this); }

void CAuctServSendParamsDlg::OnLoadData(CFlgDataExchange& dx) {
  // The same call serves both directions, as in OnSaveData below.
  DSX_Check(dx, kSendCurrentAccount, m_options.sendCurrentAccount);
}

void CAuctServSendParamsDlg::OnSaveData(CFlgDataExchange& dx) {
  DSX_Check(dx, kSendCurrentAccount, m_options.sendCurrentAccount);
}

LONG SelectedAccount() {
  try {
    // Goes through the host instance's start-check interface. A missing host, a refused interface
    // or a failed call all end in 0.
    IHxStartCheckPtr check(CHxInstance::GetInstance());
    LONG selected = 0;
    // selected keeps 0 unless the call succeeds, and the caller reads 0 as "no selection".
    if (check && SUCCEEDED(check->GetSelectedAccount(&selected))) return selected;
  } catch (const _com_error&) {
  }
  return 0;
}

}  // namespace lotrix
