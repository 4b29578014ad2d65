// The account manager: the list of accounts, adding one through its service's connector and
// granting it to the administrator, editing, deleting, activating with the account's e-mail
// address, and the seller-zone settings.
#include "auctions/regmanager.h"

#include <array>
#include <iterator>
#include <optional>

#include "auctions/modulestate.h"
#include "auctions/regmanagerdlg.h"
#include "framework/messages.h"
#include "platform/com/boundary.h"
#include "platform/gui/afxwin.h"
#include "shared/hxcheck.h"
#include "shared/hxlog.h"
#include "shared/objtools.h"
#include "shared/resstrings.h"

namespace {

// Texts of the manager (Lotrix's string table).
constexpr UINT kDeactivateAddressQuestion = 116;
constexpr UINT kActivateAddressQuestion = 117;
constexpr UINT kAddCaption = 209;
constexpr UINT kConnectFailed = 210;
constexpr UINT kGrantingNotice = 211;
constexpr UINT kGrantFailed = 212;

// The sizes of the account list's text fields: the columns' own widths.
constexpr LONG kUsernameSize = 100;
constexpr LONG kServiceNameSize = 100;

// A column of the account list: its name as the BSTR that appends the field and as the VARIANT
// that finds it, its type and size.
struct ListColumn {
  _bstr_t name;
  DataTypeEnum type;
  LONG size;
};
constexpr std::size_t kListColumns = 7;

// The list's columns, their names made once for every list (never destroyed: a list may be made
// while the process ends).
const std::array<ListColumn, kListColumns>& ListColumns() {
  // Built on the first call only, since a function-local static's initialiser runs a single time
  // even with several threads.
  static const auto* columns = [] {
    const struct {
      const wchar_t* name;
      DataTypeEnum type;
      LONG size;
    } spec[kListColumns] = {
        {L"reg_Id", adInteger, 4},          {L"reg_Username", adVarChar, kUsernameSize},
        {L"ss_Name", adVarWChar, kServiceNameSize}, {L"reg_Active", adBoolean, 1},
        {L"reg_HasShop", adBoolean, 1},     {L"reg_SvcUserId", adBigInt, 8},
        {L"reg_SvcProvId", adInteger, 4},
    };
    auto* made = new std::array<ListColumn, kListColumns>;
    // Each wide name becomes a _bstr_t once here, so GetRegList appends fields without making new
    // BSTRs.
    for (std::size_t k = 0; k < kListColumns; ++k)
      (*made)[k] = ListColumn{_bstr_t(spec[k].name), spec[k].type, spec[k].size};
    return made;
  }();
  return *columns;
}

// Raises E_POINTER when the host has no data factory; every Load, InitNew and Delete below goes
// through it.
IFlgDataFactoryPtr Factory() {
  IFlgDataFactoryPtr factory = CHxInstance::GetDataFactory();
  if (!factory) _com_issue_error(E_POINTER);
  return factory;
}

// A new account object, running.
IUnknownPtr NewAccount() { return FlgCreateRunning(CLSID_CoRegistration); }

template <class I>
_com_ptr_t<_com_IIID<I, nullptr>> Face(const IUnknownPtr& object) {
  _com_ptr_t<_com_IIID<I, nullptr>> face(object);
  if (!face) _com_issue_error(E_NOINTERFACE);
  return face;
}

// The account of that id, read.
IUnknownPtr LoadAccount(LONG id) {
  // A failed Load is raised as a _com_error through platform::com::Check, so callers see the
  // account's own load error.
  IUnknownPtr account = NewAccount();
  const HRESULT hr = Face<IFlgItem>(account)->Load(Factory(), _variant_t(id));
  platform::com::Check(hr);
  return account;
}

// The host's selection of an account: cleared when it names `id`.
void ClearSelectionOf(LONG id) {
  // A host without IHxStartCheck keeps no selection and is skipped; SetSelection(0, 0) sets both
  // the account and the site to 0.
  IHxStartCheckPtr check(CHxInstance::GetInstance());
  if (!check) return;
  LONG selected = 0;
  hx::Check(check->GetSelectedAccount(&selected));
  if (selected == id) hx::Check(check->SetSelection(0, 0));
}

bool IsNullValue(const _variant_t& v) { return v.vt == VT_NULL || v.vt == VT_EMPTY; }

// The host's progress notice while the new account's rights are granted; its errors are ignored.
class ProgressNotice {
 public:
  // COM errors while opening or setting up the notice are swallowed; a notice whose Open succeeded
  // is still held and is closed by Close.
  ProgressNotice() {
    try {
      m_notice = IHxProgressPtr(CHxInstance::GetInstance());
      if (!m_notice) return;
      m_notice->Open();
      const CHxResString text(kGrantingNotice);
      m_notice->SetText(_bstr_t(static_cast<const wchar_t*>(text)), 0);
      m_notice->SetMode(_variant_t(), 0, 4);
    } catch (const _com_error&) {
    }
  }
  ~ProgressNotice() { Close(); }
  ProgressNotice(const ProgressNotice&) = delete;
  ProgressNotice& operator=(const ProgressNotice&) = delete;
  // Close can run twice, from AddAccount and then from the destructor; the pointer is cleared
  // after the first run, so the second does nothing.
  void Close() {
    if (!m_notice) return;
    m_notice->Stop();
    m_notice->Hide();
    m_notice = nullptr;
  }

 private:
  IHxProgressPtr m_notice;
};

}  // namespace

// Each manager object holds one module lock for its life, released by the destructor.
CCoRegManager::CCoRegManager() { lotrix::LockModule(); }

CCoRegManager::~CCoRegManager() { lotrix::UnlockModule(); }

void* CCoRegManager::FlgGetInterface(REFIID iid) {
  // IUnknown, IDispatch and IRegManager all resolve to the one IRegManager face; any other
  // interface gets null, with no base fallback.
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IRegManager))
    return static_cast<IRegManager*>(this);
  if (iid == __uuidof(ISupportErrorInfo)) return static_cast<ISupportErrorInfo*>(this);
  return nullptr;
}

STDMETHODIMP CCoRegManager::InterfaceSupportsErrorInfo(REFIID iid) {
  // Only IRegManager reports rich error information.
  return iid == __uuidof(IRegManager) ? S_OK : S_FALSE;
}

STDMETHODIMP CCoRegManager::Show(LONG hwndParent) {
  AFX_MANAGE_STATE(m_pModuleState);
  return platform::com::Boundary([&]() -> HRESULT {
    IFlgInstancePtr instance = hx::Instance();
    // Without the account-manager right, the host shows its refusal, the check's failure is
    // returned and no dialog opens.
    const HRESULT right = instance->CheckRight(kRightAccountManager, 0);
    if (FAILED(right)) {
      instance->ShowRightRefused(kRightAccountManager, hwndParent);
      return right;
    }
    // Owned by the window the caller named, else the host's main window.
    HWND owner = HwndFromLong(hwndParent);
    // Example: hwndParent 0, or a handle whose window is gone, fails IsWindow, so the host main
    // window's handle is used; if that cannot be had either, the dialog gets no owner.
    if (!IsWindow(owner)) {
      owner = nullptr;
      IUnknown* raw = nullptr;
      if (SUCCEEDED(instance->GetMainWindow(&raw)) && raw) {
        IUnknownPtr object(raw, false);
        IFlgWndPtr main(object);
        LONG hwnd = 0;
        if (main && SUCCEEDED(main->GetWindow(&hwnd))) owner = HwndFromLong(hwnd);
      }
    }
    CRegManagerDlg dialog(this, CWnd::FromHandle(owner));
    // The dialog's result is not used; Show returns S_OK once the dialog closes.
    dialog.DoModal();
    return S_OK;
  });
}

STDMETHODIMP CCoRegManager::RegAdd(LONG hwndParent, LONG lServiceId, LONG* pOut) {
  AFX_MANAGE_STATE(m_pModuleState);
  return platform::com::Boundary([&]() -> HRESULT {
    // *pOut is zeroed before the work, so each early return of AddAccount leaves 0, meaning no
    // account was added.
    if (!pOut) return E_POINTER;
    *pOut = 0;
    return AddAccount(HwndFromLong(hwndParent), lServiceId, pOut);
  });
}

namespace {

// A new account of a service, initialised, with the interfaces the addition uses.
struct NewAccountOf {
  IUnknownPtr account;
  IFlgItemPtr item;
  IFlgItemViewPtr view;
  IRegistrationPtr registration;
};

// A new account of the service; nothing when it cannot be made or initialised (nothing stored).
std::optional<NewAccountOf> InitNewAccount(LONG service) {
  // Any COM error while making the object, getting its three faces or initialising it is caught
  // here and ends in nothing.
  try {
    NewAccountOf made;
    made.account = NewAccount();
    made.registration = Face<IRegistration>(made.account);
    made.item = Face<IFlgItem>(made.account);
    made.view = Face<IFlgItemView>(made.account);
    hx::Check(made.item->InitNew(Factory(), _variant_t()));
    hx::Check(made.registration->InitNew(service));
    return made;
  } catch (const _com_error&) {
    return std::nullopt;
  }
}

// The service's connector connects the new account; a connector that cannot be made or
// connected is told to the user the same way. Whether it connected.
bool ConnectNewAccount(HWND parent, const NewAccountOf& made) {
  // The connector is made directly from the class id, so a missing provider row, a bad ProgId, an
  // object without IAuctionSiteAccount and a failed ConnectAccount all end in the same message.
  HRESULT hr = S_OK;
  IAuctionSiteAccountPtr connector;
  try {
    GUID clsid = GUID_NULL;
    hr = made.registration->GetConnectorClsid(&clsid);
    if (SUCCEEDED(hr)) {
      connector = FlgCreateRunning(clsid);
      if (!connector) hr = E_NOINTERFACE;
    }
  } catch (const _com_error& e) {
    hr = e.Error();
  }
  if (SUCCEEDED(hr)) {
    LotrixRegistrationPtr face(made.account);
    hr = face ? connector->ConnectAccount(face) : E_NOINTERFACE;
  }
  if (SUCCEEDED(hr)) return true;
  // hxFormatError's text, when there is any, goes on a new line under the fixed message; the beep
  // follows the box.
  const CString reason = hxFormatError(hr);
  CString text = CHxResString(kConnectFailed).Text();
  if (!reason.IsEmpty()) text += L"\n" + reason;
  TipMsgBox(parent, CHxResString(kAddCaption), text, MB_ICONERROR);
  MessageBeep(MB_ICONERROR);
  return false;
}

// The administrator gets the new account's rights; a failure is told to the user and raised.
void GrantAdministrator(const IFlgInstancePtr& instance, HWND parent, LONG id) {
  // Loads the administrator user, opens it for editing, grants the account and saves, with the
  // first failure skipping the steps after it; once the host's message is shown, that HRESULT is
  // raised so AddAccount deletes the account.
  HRESULT granted = S_OK;
  try {
    IUnknownPtr user = FlgCreateRunning(__uuidof(HxFrameworkUser));
    IFlgItemPtr userItem = Face<IFlgItem>(user);
    IHxUserRightsPtr rights = Face<IHxUserRights>(user);
    hx::Check(userItem->Load(Factory(), CHxObjTools::GetUserAdminId()));
    hx::Check(userItem->BeginEdit());
    hx::Check(rights->GrantAccount(id, -1, -1, -1, -1));
    hx::Check(userItem->Save());
  } catch (const _com_error& e) {
    granted = e.Error();
  }
  if (SUCCEEDED(granted)) return;
  const CHxResString caption(kAddCaption);
  const CHxResString text(kGrantFailed);
  instance->ShowMessage(_bstr_t(static_cast<const wchar_t*>(caption)), _bstr_t(static_cast<const wchar_t*>(text)),
                        LongFromHwnd(parent));
  platform::com::Check(granted);
}

// The host takes notice of the new account's sites, then gets its selection back.
void SelectNewAccountSites(const IFlgInstancePtr& instance, const IUnknownPtr& account, LONG id) {
  // The host is told of each of the new account's sites by selecting them in turn, then the
  // selection saved first is put back; a host without IHxStartCheck skips all of this.
  IHxStartCheckPtr check(instance);
  if (!check) return;
  LONG selectedAccount = 0;
  LONG selectedSite = 0;
  hx::Check(check->GetSelectedAccount(&selectedAccount));
  hx::Check(check->GetSelectedSite(&selectedSite));
  IUnknown* raw = nullptr;
  hx::Check(Face<IFlgDataSet>(account)->GetDataSet(2, &raw));
  // The recordset smart pointer queries for a reference of its own, so the one GetDataSet returned
  // is released here.
  _RecordsetPtr sites(raw);
  if (raw) raw->Release();
  if (sites && !(sites->GetBOF() && sites->GetadoEOF())) {
    for (sites->MoveFirst(); !sites->GetadoEOF(); sites->MoveNext()) {
      const _variant_t site = sites->GetFields()->GetItem(_variant_t(L"rs_Id"))->GetValue();
      // A NULL rs_Id is selected as site 0.
      hx::Check(check->SetSelection(id, IsNullValue(site) ? 0 : static_cast<LONG>(site)));
    }
  }
  hx::Check(check->SetSelection(selectedAccount, selectedSite));
}

}  // namespace

// Every step before the account is stored ends with S_OK and *out left at 0: a failed start, a
// failed connection already told to the user, a dialog that is cancelled or fails, or an id that
// is not a positive long. Only a failure after the account exists returns E_FAIL.
HRESULT CCoRegManager::AddAccount(HWND parent, LONG service, LONG* out) {
  IFlgInstancePtr instance = hx::Instance();
  const std::optional<NewAccountOf> made = InitNewAccount(service);
  if (!made || !ConnectNewAccount(parent, *made)) return S_OK;

  // The connector's account dialog stores the account when the user accepts it.
  try {
    // Any result but S_OK from the dialog is taken as nothing added.
    if (made->view->Show(nullptr, instance) != S_OK) return S_OK;
  } catch (const _com_error&) {
    return S_OK;
  }
  _variant_t id;
  IFlgDataPtr data(made->account);
  // The stored account's id must be a VT_I4 above zero; anything else is taken as not stored.
  if (!data || FAILED(data->GetId(&id)) || id.vt != VT_I4 || id.lVal <= 0) return S_OK;
  *out = id.lVal;

  // The notice stays up while the rights are granted and the sites are selected, and it is closed
  // before any undo.
  ProgressNotice notice;
  try {
    GrantAdministrator(instance, parent, id.lVal);
    SelectNewAccountSites(instance, made->account, id.lVal);
  } catch (const _com_error&) {
    notice.Close();
    // The account goes again; when it cannot, it stays without the rights and keeps its id.
    if (SUCCEEDED(made->item->Delete(Factory(), id))) *out = 0;
    return E_FAIL;
  }
  notice.Close();
  return S_OK;
}

STDMETHODIMP CCoRegManager::RegEdit(LONG, LONG lRegId) {
  AFX_MANAGE_STATE(m_pModuleState);
  return platform::com::Boundary([&]() -> HRESULT {
    // The window argument is not used; the host's main window owns the view. An active account
    // opens for editing and an inactive one read-only, and any success code from the view becomes
    // S_OK.
    if (lRegId == 0) return E_INVALIDARG;
    IUnknownPtr account = LoadAccount(lRegId);
    IFlgInstancePtr instance = hx::Instance();
    IUnknown* raw = nullptr;
    hx::Check(instance->GetMainWindow(&raw));
    IUnknownPtr main(raw, false);
    BOOL active = FALSE;
    hx::Check(Face<LotrixRegistration>(account)->GetActive(&active));
    IFlgItemViewPtr view = Face<IFlgItemView>(account);
    const HRESULT hr = active ? view->Show(main, instance) : view->ShowReadOnly(main, instance);
    return FAILED(hr) ? hr : S_OK;
  });
}

STDMETHODIMP CCoRegManager::RegDelete(LONG, LONG lRegId) {
  AFX_MANAGE_STATE(m_pModuleState);
  return platform::com::Boundary([&]() -> HRESULT {
    // An id of zero or below is a silent success. The account is loaded and opened for editing
    // before Delete, and the host's selection is cleared afterwards if it named the account.
    if (lRegId <= 0) return S_OK;
    IUnknownPtr account = LoadAccount(lRegId);
    IFlgItemPtr item = Face<IFlgItem>(account);
    hx::Check(item->BeginEdit());
    hx::Check(item->Delete(Factory(), _variant_t(lRegId)));
    ClearSelectionOf(lRegId);
    return S_OK;
  });
}

STDMETHODIMP CCoRegManager::GetRegList(_Recordset** pVal) {
  AFX_MANAGE_STATE(m_pModuleState);
  return platform::com::Boundary([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // The view is read with a client-side cursor and then detached from the connection, so its
    // rows stay readable without it.
    _ConnectionPtr connection = CHxInstance::GetConnection();
    if (!connection) return E_POINTER;
    _RecordsetPtr view;
    hx::Check(view.CreateInstance(__uuidof(Recordset)));
    view->PutCursorLocation(adUseClient);
    view->Open(_variant_t(L"SELECT * FROM vw_RegManager"), _variant_t(static_cast<IDispatch*>(connection)),
               adOpenStatic, adLockReadOnly, adCmdText);
    view->PutRefActiveConnection(nullptr);

    _RecordsetPtr list;
    // The list has no source: its seven fields are appended while it is closed, and Open with
    // missing arguments creates it in memory, so the caller gets rows it can change without
    // touching the database.
    hx::Check(list.CreateInstance(__uuidof(Recordset)));
    const std::array<ListColumn, kListColumns>& columns = ListColumns();
    FieldsPtr listFields = list->GetFields();
    for (const ListColumn& c : columns) listFields->Append(c.name, c.type, c.size, adFldUpdatable);
    list->Open(vtMissing, vtMissing, adOpenUnspecified, adLockUnspecified, 0);
    // Every row of the view, its seven columns copied by name into a row of the list.
    platform::ado::AppendRows(view, list);
    if (!(list->GetBOF() && list->GetadoEOF())) list->MoveFirst();
    *pVal = list.Detach();
    return S_OK;
  });
}

STDMETHODIMP CCoRegManager::RegActivate(LONG lRegId, VARIANT_BOOL bActive) {
  AFX_MANAGE_STATE(m_pModuleState);
  return platform::com::Boundary([&]() -> HRESULT {
    return Activate(lRegId, bActive != VARIANT_FALSE);
  });
}

HRESULT CCoRegManager::Activate(LONG id, bool activate) {
  // The transaction below is begun on this data-factory connection; a missing factory or
  // connection returns E_POINTER before the id is checked, even for an id below 1.
  _ConnectionPtr connection;
  {
    IFlgDataFactoryPtr factory = CHxInstance::GetDataFactory();
    if (!factory) return E_POINTER;
    IDispatch* raw = nullptr;
    const HRESULT hr = factory->GetDbConnection(&raw);
    IDispatchPtr owned(raw, false);
    if (FAILED(hr)) return hr;
    connection = owned;
    if (!connection) return E_POINTER;
  }
  if (id < 1) return S_OK;
  bool begun = false;
  try {
    IUnknownPtr account = LoadAccount(id);
    IFlgItemPtr item = Face<IFlgItem>(account);
    LotrixRegistrationPtr registration = Face<LotrixRegistration>(account);
    hx::Check(item->BeginEdit());
    LONG address = 0;
    // A failed address lookup counts as no address.
    if (FAILED(registration->GetEmailId(&address))) address = 0;

    // Activating considers any address, while deactivating considers it only when no other account
    // uses it. Example: deactivating account 5 whose address 12 is also used by account 8 counts
    // 1, so the address is left alone.
    bool look = address > 0;
    if (look && !activate) {
      CString sql;
      sql.Format(L"SELECT COUNT(reg_EmailId) FROM vw_Registration WHERE reg_id!=%ld AND reg_EmailId=%ld", id, address);
      _RecordsetPtr rs;
      hx::Check(OpenRS(rs, connection, sql, adOpenStatic, adLockReadOnly, adCmdText));
      look = !rs->GetadoEOF() && static_cast<LONG>(rs->GetFields()->GetItem(_variant_t(LONG{0}))->GetValue()) == 0;
    }
    if (look) {
      IUnknownPtr mail = FlgCreateRunning(__uuidof(HxMailAddress));
      IFlgItemPtr mailItem = Face<IFlgItem>(mail);
      IHxMailAddressPtr mailAddress = Face<IHxMailAddress>(mail);
      hx::Check(mailItem->Load(Factory(), _variant_t(address)));
      VARIANT_BOOL locked = VARIANT_FALSE;
      hx::Check(mailAddress->GetLocked(&locked));
      // Only a mismatch prompts: activating an account with a locked address offers to unlock it,
      // and deactivating one with an unlocked address offers to lock it.
      if (activate == (locked != VARIANT_FALSE)) {
        BSTR rawAddress = nullptr;
        BSTR rawName = nullptr;
        hx::Check(mailAddress->GetAddress(&rawAddress));
        _bstr_t text(rawAddress, false);
        hx::Check(mailAddress->GetAddressName(&rawName));
        _bstr_t name(rawName, false);
        CString question;
        question.Format(CHxResString(activate ? kActivateAddressQuestion : kDeactivateAddressQuestion),
                        static_cast<const wchar_t*>(text) ? static_cast<const wchar_t*>(text) : L"",
                        static_cast<const wchar_t*>(name) ? static_cast<const wchar_t*>(name) : L"");
        // A yes starts one connection transaction and tells both objects not to open their own, so
        // the address's save and the account's save below commit or roll back together; a no saves
        // only the account, outside that transaction.
        if (AfxMessageBox(question, MB_YESNO) == IDYES) {
          hx::Check(mailItem->BeginEdit());
          hx::Check(mailItem->SetUseTransaction(0));
          connection->BeginTrans();
          begun = true;
          hx::Check(item->SetUseTransaction(0));
          hx::Check(mailAddress->PutLocked(activate ? VARIANT_FALSE : VARIANT_TRUE));
          hx::Check(mailItem->Check());
          hx::Check(mailItem->Save());
        }
      }
    }
    // The active flag is saved whether or not the address was touched, and a begun transaction
    // commits only after this save.
    hx::Check(registration->PutActive(activate ? TRUE : FALSE));
    hx::Check(item->Save());
    if (begun) {
      connection->CommitTrans();
      begun = false;
    }
    // A deactivated account is taken out of the host's selection.
    if (!activate) ClearSelectionOf(id);
  } catch (const _com_error& e) {
    if (begun) {
      // The rollback keeps the failure's error information.
      IErrorInfo* info = nullptr;
      // GetErrorInfo takes the failure's error object off the thread and SetErrorInfo puts it back
      // after the rollback, whose own failure is ignored.
      GetErrorInfo(0, &info);
      try {
        connection->RollbackTrans();
      } catch (const _com_error&) {
      }
      SetErrorInfo(0, info);
      if (info) info->Release();
    }
    return e.Error();
  }
  return S_OK;
}

STDMETHODIMP CCoRegManager::RegEditStatuses(LONG, LONG lRegId) {
  AFX_MANAGE_STATE(m_pModuleState);
  return platform::com::Boundary([&]() -> HRESULT {
    // Unlike RegEdit, no id check is made and the account's active state is not consulted.
    IUnknownPtr account = LoadAccount(lRegId);
    IRegistrationPtr registration = Face<IRegistration>(account);
    // No window goes on as none.
    return registration->StatusesOptionsEdit(nullptr, hx::Instance());
  });
}
