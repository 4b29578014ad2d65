// The account list dialog over a recording manager, and the seller-zone settings dialog of a
// stored account over the seller-zone doubles. Each dialog is also saved as a picture.
#include <set>

#include "accounts_fixture.h"
#include "auctions/regmanager.h"
#include "auctions/regmanagerdlg.h"
#include "auctions/regstatusesdlg.h"
#include "framework/controls.h"
#include "framework/messages.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/gallery.h"
#include "platform/gui/headless.h"
#include "platform/gui/input.h"
#include "platform/strings/oledatetime.h"
#include "shared/hxlog.h"
#include "testing/host_doubles/zone_doubles.h"

namespace accounts_test {
namespace {

// A manager that records its calls and answers what the test says; the list is the test's.
class RecordingManager : public platform::com::DispatchFace<IRegManager> {
 public:
  // Clears `*out` before the interface check, so a refused interface leaves the caller with null
  // rather than stale memory. It answers IUnknown, IDispatch and IRegManager with the same pointer
  // and counts a reference for each success.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != __uuidof(IUnknown) && iid != __uuidof(IDispatch) && iid != __uuidof(IRegManager)) return E_NOINTERFACE;
    *out = static_cast<IRegManager*>(this);
    AddRef();
    return S_OK;
  }
  // Counting only: the manager is a fixture member, so its lifetime is the fixture's. `Release`
  // never frees it, even when the count reaches zero.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }

  STDMETHODIMP Show(LONG) override { return E_NOTIMPL; }
  // Records the service and answers `addId`. With the default 0 no row is appended, which lets a
  // test model an add that produced no account. A positive id appends an active row named "nowe".
  STDMETHODIMP RegAdd(LONG, LONG service, LONG* out) override {
    calls.push_back(L"RegAdd " + std::to_wstring(service));
    *out = addId;
    if (addId > 0) rows.push_back({addId, L"nowe", true});
    return S_OK;
  }
  STDMETHODIMP RegEdit(LONG, LONG id) override {
    calls.push_back(L"RegEdit " + std::to_wstring(id));
    return S_OK;
  }
  // A failing `deleteResult` is returned before the erase, so the row stays in the list the dialog
  // reloads.
  STDMETHODIMP RegDelete(LONG, LONG id) override {
    calls.push_back(L"RegDelete " + std::to_wstring(id));
    if (FAILED(deleteResult)) return deleteResult;
    std::erase_if(rows, [id](const Row& r) { return r.id == id; });
    return S_OK;
  }
  // Builds a fresh recordset from `rows` on every call; `lists` counts these calls so a test can
  // tell whether the dialog reloaded. reg_SvcUserId needs a 64-bit field: for id 5 it holds
  // 9000000005, beyond LONG. reg_HasShop is true for even ids only, so of the fixture rows only 6
  // has a shop.
  STDMETHODIMP GetRegList(_Recordset** out) override {
    ++lists;
    _RecordsetPtr rs;
    rs.CreateInstance(__uuidof(Recordset));
    rs->GetFields()->Append(L"reg_Id", adInteger, 4, adFldUpdatable);
    rs->GetFields()->Append(L"reg_Username", adVarChar, 100, adFldUpdatable);
    rs->GetFields()->Append(L"ss_Name", adVarWChar, 100, adFldUpdatable);
    rs->GetFields()->Append(L"reg_Active", adBoolean, 1, adFldUpdatable);
    rs->GetFields()->Append(L"reg_HasShop", adBoolean, 1, adFldUpdatable);
    rs->GetFields()->Append(L"reg_SvcUserId", adBigInt, 8, adFldUpdatable);
    rs->GetFields()->Append(L"reg_SvcProvId", adInteger, 4, adFldUpdatable);
    // Opened with no connection, so the fields appended above become the recordset's own columns
    // and AddNew/Update only fill memory.
    rs->Open(vtMissing, vtMissing, adOpenUnspecified, adLockUnspecified, 0);
    for (const Row& r : rows) {
      rs->AddNew();
      rs->GetFields()->GetItem(_variant_t(L"reg_Id"))->PutValue(_variant_t(r.id));
      rs->GetFields()->GetItem(_variant_t(L"reg_Username"))->PutValue(_variant_t(r.login.c_str()));
      rs->GetFields()->GetItem(_variant_t(L"ss_Name"))->PutValue(_variant_t(L"Serwis wzorcowy"));
      rs->GetFields()->GetItem(_variant_t(L"reg_Active"))->PutValue(_variant_t(r.active));
      rs->GetFields()->GetItem(_variant_t(L"reg_HasShop"))->PutValue(_variant_t(r.id % 2 == 0));
      rs->GetFields()->GetItem(_variant_t(L"reg_SvcUserId"))->PutValue(_variant_t(LONGLONG{9000000000} + r.id));
      rs->GetFields()->GetItem(_variant_t(L"reg_SvcProvId"))->PutValue(_variant_t(LONG{1}));
      rs->Update();
    }
    *out = rs.Detach();
    return S_OK;
  }
  // Records the id and the requested state as "1" or "0". On failure with a description it first
  // posts COM error info, so the dialog's error text can carry that description. Without one the
  // caller must fall back to the system text for the HRESULT.
  STDMETHODIMP RegActivate(LONG id, VARIANT_BOOL active) override {
    calls.push_back(L"RegActivate " + std::to_wstring(id) + (active ? L" 1" : L" 0"));
    if (FAILED(activateResult)) {
      if (!activateDescription.empty()) {
        ICreateErrorInfo* create = nullptr;
        CreateErrorInfo(&create);
        create->SetDescription(const_cast<LPOLESTR>(activateDescription.c_str()));
        IErrorInfo* info = nullptr;
        create->QueryInterface(__uuidof(IErrorInfo), reinterpret_cast<void**>(&info));
        // SetErrorInfo keeps its own reference, which is why both local interfaces are released
        // right after.
        SetErrorInfo(0, info);
        info->Release();
        create->Release();
      }
      return activateResult;
    }
    // Only a successful call changes the row, so the next `GetRegList` shows the new state.
    for (Row& r : rows)
      if (r.id == id) r.active = active != VARIANT_FALSE;
    return S_OK;
  }
  // Records the call and fails; the settings dialog tests below go through the real manager
  // instead.
  STDMETHODIMP RegEditStatuses(LONG, LONG id) override {
    calls.push_back(L"RegEditStatuses " + std::to_wstring(id));
    return E_FAIL;
  }

  struct Row {
    LONG id;
    std::wstring login;
    bool active;
  };
  // The rows `GetRegList` reports; tests seed and inspect them directly.
  std::vector<Row> rows;
  // Each manager call in order, as "Name arg" strings, compared whole by the tests.
  std::vector<std::wstring> calls;
  LONG addId = 0;
  HRESULT deleteResult = S_OK;
  HRESULT activateResult = S_OK;
  std::wstring activateDescription;
  int lists = 0;
  // Starts at 1 for the fixture's own hold on the object.
  ULONG refs = 1;
};

class AccountDialogs : public AccountsTest {
 protected:
  // Clears the GUI scripts, records, tips and host events so each test counts only its own boxes,
  // tips and messages. It then seeds three accounts: jan (5) and adam (7) active, ewa (6)
  // inactive. Jan's row is the one current when the dialog opens.
  void SetUp() override {
    AccountsTest::SetUp();
    platform::gui::ClearScripts();
    platform::gui::ClearRecords();
    zephra::ClearTips();
    zephra::SetTipsPrinted(false);
    host->Object().ClearEvents();
    manager.rows = {{5, L"jan", true}, {6, L"ewa", false}, {7, L"adam", true}};
  }
  // Scripts are cleared again so a script left unconsumed by a test cannot run in the next one.
  void TearDown() override {
    platform::gui::ClearScripts();
    platform::gui::ResetHeadless();
    AccountsTest::TearDown();
  }
  // Runs the account list dialog with `steps` done on it.
  void RunList(const std::function<void(CRegManagerDlg&, HWND)>& steps) {
    // Switches MFC to the module's state so the dialog finds its template and resources in that
    // module.
    AFX_MANAGE_STATE(LotrixModule().State());
    CRegManagerDlg dialog(&manager);
    // The queued script runs `steps` once the "#101" dialog is up inside `DoModal`, so both the
    // dialog object and its window are live while the steps run.
    platform::gui::QueueModal(platform::gui::ModalScript(L"#101").Do([&](HWND h) { steps(dialog, h); }));
    dialog.DoModal();
  }
  static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
  // Clicks two pixels in from the control's corner, inside even a small link.
  static void ClickLink(HWND dialog, int id) { platform::gui::Click(GetDlgItem(dialog, id), 2, 2); }
  // Keeps only the host's "message" events, dropping refreshes and other kinds.
  std::vector<std::wstring> Messages() {
    std::vector<std::wstring> out;
    for (const host::HostEvent& e : host->Object().Events())
      if (e.kind == L"message") out.push_back(e.text);
    return out;
  }

  RecordingManager manager;
};

TEST_F(AccountDialogs, TheMenuLeavesOutTestProvidersAndThoseBeyondFifteen) {
  // Provider 2 is named with a lowercase "test" and is left out, while 3 with a capital "Test"
  // stays. Provider 16 lies beyond fifteen and provider 4 has no name; neither is listed. The
  // command ids follow the provider id: 3 gets 0x3403 and 15 gets 0x340F.
  Run(L"INSERT INTO sl_ServiceProvider (ss_Id, ss_Name) VALUES (2, N'Serwis test'), (3, N'Serwis Test'), "
      L"(15, N'Piętnasty'), (16, N'Szesnasty'), (4, NULL)");
  RunList([](CRegManagerDlg& dialog, HWND) {
    CMenu& menu = dialog.ServicesMenu();
    std::vector<std::pair<std::wstring, UINT>> items;
    for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) {
      CString text;
      menu.GetMenuString(i, text, MF_BYPOSITION);
      items.emplace_back(text.GetString(), menu.GetMenuItemID(static_cast<int>(i)));
    }
    EXPECT_EQ(items, (std::vector<std::pair<std::wstring, UINT>>{
                         {L"Serwis wzorcowy", 0x3401}, {L"Serwis Test", 0x3403}, {L"Piętnasty", 0x340F}}));
  });
}

TEST_F(AccountDialogs, TheAddLinksMenuAddsWithShiftRemappingTheFirstTwoProviders) {
  RunList([&](CRegManagerDlg&, HWND h) {
    // Each add runs through the popup: the queued command is chosen when the link opens its menu.
    platform::gui::QueuePopupCommand(0x3401);
    ClickLink(h, 132);
    // With Shift held, the same command 0x3401 adds service 4 and 0x3402 adds service 3, as the
    // expected calls show. Without Shift, 0x3401 adds service 1.
    platform::gui::SetKeyDown(VK_SHIFT, true);
    platform::gui::QueuePopupCommand(0x3401);
    ClickLink(h, 132);
    platform::gui::QueuePopupCommand(0x3402);
    ClickLink(h, 132);
    platform::gui::SetKeyDown(VK_SHIFT, false);
    // The edit command sits right after the providers' commands.
    SendMessageW(h, WM_COMMAND, 13328, 0);
  });
  // "RegEdit 5": the command 13328 (0x3410, one past 0x340F) edited the current row, which is
  // still jan.
  EXPECT_EQ(manager.calls, (std::vector<std::wstring>{L"RegAdd 1", L"RegAdd 4", L"RegAdd 3", L"RegEdit 5"}));
}

TEST_F(AccountDialogs, AnAddWithoutAnIdLeavesTheGridAndAnAddedOneIsCurrent) {
  RunList([&](CRegManagerDlg& dialog, HWND h) {
    // With `addId` still 0, the add must neither reload the list nor move off row 6 nor notify the
    // host.
    const int lists = manager.lists;
    dialog.List().MoveToId(_variant_t(LONG{6}));
    dialog.AddAccount(0x3401);
    EXPECT_EQ(manager.lists, lists);
    EXPECT_EQ(static_cast<LONG>(dialog.List().GetID()), 6);
    EXPECT_TRUE(host->Object().Events().empty());
    // A real id appends a row on the manager's side. The grid then shows four rows with the new
    // account current, and the host's last event is a refresh.
    manager.addId = 9;
    dialog.AddAccount(0x3401);
    EXPECT_EQ(dialog.List().Grid().GetRowCount(), 4);
    EXPECT_EQ(static_cast<LONG>(dialog.List().GetID()), 9);
    ASSERT_FALSE(host->Object().Events().empty());
    EXPECT_EQ(host->Object().Events().back().kind, L"refresh");
  });
}

TEST_F(AccountDialogs, EnablingFollowsTheCurrentAccountAndSeveralRowsDisableTheAccountLinks) {
  RunList([&](CRegManagerDlg& dialog, HWND h) {
    // 138 is enabled only for an inactive account and 139 only for an active one. 140 depends only
    // on how many rows are selected.
    EXPECT_FALSE(Enabled(h, 138));   // jan is active
    EXPECT_TRUE(Enabled(h, 139));
    EXPECT_TRUE(Enabled(h, 140));
    dialog.List().MoveToId(_variant_t(LONG{6}));
    EXPECT_TRUE(Enabled(h, 138));
    EXPECT_FALSE(Enabled(h, 139));
    // Selecting row 0 besides the current row 6 makes two selected, which disables all three
    // account links. Dropping row 0 enables them again.
    dialog.List().Grid().SelectRow(0, true);
    EXPECT_EQ(dialog.List().GetSelectedCount(), 2);
    EXPECT_FALSE(Enabled(h, 138));
    EXPECT_FALSE(Enabled(h, 139));
    EXPECT_FALSE(Enabled(h, 140));
    dialog.List().Grid().SelectRow(0, false);
    EXPECT_TRUE(Enabled(h, 140));
    EXPECT_TRUE(Enabled(h, 138));
  });
}

TEST_F(AccountDialogs, DeletingAsksAndReportsAFailure) {
  RunList([&](CRegManagerDlg& dialog, HWND h) {
    // Each delete asks first. A No answer must leave the manager untouched.
    platform::gui::QueueMessageBoxAnswer(IDNO);
    ClickLink(h, 134);
    EXPECT_TRUE(manager.calls.empty());
    platform::gui::QueueMessageBoxAnswer(IDYES);
    // The grid's Delete key takes the same confirmed path as the link and removes the current row,
    // 5, leaving two.
    SendMessageW(dialog.List().Grid().m_hWnd, WM_KEYDOWN, VK_DELETE, 0);   // the grid's delete
    EXPECT_EQ(manager.calls, (std::vector<std::wstring>{L"RegDelete 5"}));
    EXPECT_EQ(dialog.List().Grid().GetRowCount(), 2);
    // A failure is confirmed like any delete but ends in a tip, not a message box.
    manager.deleteResult = E_ACCESSDENIED;
    platform::gui::QueueMessageBoxAnswer(IDYES);
    ClickLink(h, 134);
  });
  const auto boxes = platform::gui::MessageBoxes();
  // Three boxes, one question per delete attempt. 0x134 is MB_YESNO with the exclamation icon and
  // No as the default button.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, L"Czy na pewno usunąć informacje rejestracyjne użytkownika serwisu aukcyjnego?");
  EXPECT_EQ(boxes[0].type, 0x134u);
  const auto tips = zephra::RecordedTips();
  // Only the failed delete produces a tip, with its caption and text checked here.
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(std::wstring(tips[0].caption), L"Usuwanie konta");
  EXPECT_EQ(std::wstring(tips[0].text), L"Nie można usunąć wskazanego konta.");
  EXPECT_EQ(tips[0].flags, 0x10u);
}

TEST_F(AccountDialogs, ActivatingAsksAndShowsTheErrorWithTheSystemsTextWhenItHasNoDescription) {
  RunList([&](CRegManagerDlg& dialog, HWND h) {
    // Ewa (6) is inactive, so 138 activates her after a Yes.
    dialog.List().MoveToId(_variant_t(LONG{6}));
    platform::gui::QueueMessageBoxAnswer(IDYES);
    ClickLink(h, 138);
    EXPECT_EQ(manager.calls.back(), L"RegActivate 6 1");
    EXPECT_FALSE(Enabled(h, 138));   // reloaded: ewa is active now
    EXPECT_TRUE(Enabled(h, 139));
    manager.activateResult = E_ACCESSDENIED;
    // The description posted by the manager's error info must reach the message.
    manager.activateDescription = L"Konto zablokowane przez KASA2";
    platform::gui::QueueMessageBoxAnswer(IDYES);
    ClickLink(h, 139);
    // With no description, the message falls back to the system text for the HRESULT.
    manager.activateDescription.clear();
    platform::gui::QueueMessageBoxAnswer(IDYES);
    ClickLink(h, 139);
  });
  const auto boxes = platform::gui::MessageBoxes();
  // Three confirmations, one per click. The mask 0xF0F drops the icon bits and keeps the buttons
  // and default, MB_YESNO with the second button default.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text.rfind(L"Czy na pewno aktywować wybrane konto?", 0), 0u);
  EXPECT_EQ(boxes[0].type & 0xF0F, 0x104u);
  EXPECT_EQ(boxes[1].text.rfind(L"Dezaktywowanie konta spowoduje", 0), 0u);
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], L"Błąd: Wystąpił błąd:\nKonto zablokowane przez KASA2");
  EXPECT_EQ(messages[1], L"Błąd: Wystąpił błąd:\n" + std::wstring(hxSystemMessage(E_ACCESSDENIED).GetString()));
}

TEST_F(AccountDialogs, TheListDialogIsSavedAsAPicture) {
  RunList([&](CRegManagerDlg&, HWND h) {
    ShowWindow(h, SW_SHOW);
    // The process id in the name keeps parallel runs from writing the same file. The file is
    // checked readable and then removed.
    const std::wstring file = L"/tmp/vantor-regmanager-" + std::to_wstring(::getpid()) + L".png";
    EXPECT_TRUE(platform::gui::SaveWindowPng(h, file));
    EXPECT_EQ(::access(platform::utf8::FromWide(file).c_str(), R_OK), 0);
    std::remove(platform::utf8::FromWide(file).c_str());
  });
}

// --- the seller-zone settings

class ZoneDialog : public AccountDialogs {
 protected:
  void SetUp() override {
    AccountDialogs::SetUp();
    // Account 5 starts with the service on, both address forms shown, a description and an
    // address, so each test can see what changes.
    Run(L"INSERT INTO reg__Registration (reg_Id, reg_SvcProvId, reg_Username, reg_Accesskey, reg_ST_StatusesServiceActive, "
        L"reg_ST_ShowDeliveryAddressForm, reg_ST_ShowDocumentAddressForm, reg_ST_Description, reg_ST_WWW) "
        L"VALUES (5, 1, 'jan', 'x', 1, 1, 1, 'Sklep Jana', 'http://jan.example')");
  }
  // Opens the account's settings through the manager with `steps` done on the dialog.
  HRESULT RunZone(const std::function<void(HWND)>& steps) {
    // Uses the real manager created by name, not the recording one, so the dialog reads and writes
    // the database.
    IRegManagerPtr real = CreateNamed(L"Vantor.RegManager");
    // Only the "#106" dialog runs the steps. RunZone returns whatever `RegEditStatuses` returns
    // for account 5.
    platform::gui::QueueModal(platform::gui::ModalScript(L"#106").Do(steps));
    return real->RegEditStatuses(0, 5);
  }
  // A NULL or non-boolean value counts as false.
  bool Stored(const wchar_t* column) {
    const _variant_t v = Value(std::wstring(L"SELECT ") + column + L" FROM reg__Registration WHERE reg_Id=5");
    return v.vt == VT_BOOL && v.boolVal != VARIANT_FALSE;
  }
  static std::wstring ItemText(HWND dialog, int id) {
    // 600 characters is room for the 500 the description field accepts.
    wchar_t text[600] = {};
    GetDlgItemTextW(dialog, id, text, 600);
    return text;
  }
  static void Ok(HWND dialog) { SendMessageW(dialog, WM_COMMAND, IDOK, 0); }
  static int WindowHeight(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r.bottom - r.top;
  }
  // Screen coordinates; tests use only differences between two readings.
  static int Top(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    return r.top;
  }
};

TEST_F(ZoneDialog, OkSendsThenStoresAndWithoutErpTheDocumentAddressIsCleared) {
  // ZoneDoubles stands in for the seller-zone service for this test's lifetime and records its
  // calls.
  doubles::ZoneDoubles zone;
  EXPECT_EQ(RunZone([](HWND h) {
              // The document address form is unchecked and disabled even though account 5 stores
              // it as shown. On OK it is sent and stored as 0.
              EXPECT_EQ(IsDlgButtonChecked(h, 1029), static_cast<UINT>(BST_UNCHECKED));
              EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, 1029)));
              EXPECT_TRUE(IsWindowEnabled(GetDlgItem(h, 1028)));
              EXPECT_EQ(ItemText(h, 1030), L"Sklep Jana");
              EXPECT_EQ(SendDlgItemMessageW(h, 1030, EM_GETLIMITTEXT, 0, 0), 500);
              EXPECT_EQ(SendDlgItemMessageW(h, 1025, EM_GETLIMITTEXT, 0, 0), 255);
              // Unchecking the service disables the settings but keeps them.
              SendDlgItemMessageW(h, 1027, BM_CLICK, 0, 0);
              EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, 1028)));
              EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, 1030)));
              EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, 1034)));
              Ok(h);
            }),
            S_OK);
  ASSERT_EQ(zone.State().calls.size(), 1u);
  // The settings are sent once, and the database then holds the same values.
  EXPECT_EQ(zone.State().calls[0],
            L"SetPageConfig 5 active=0 document=0 delivery=1 description=Sklep Jana www=http://jan.example");
  EXPECT_FALSE(Stored(L"reg_ST_StatusesServiceActive"));
  EXPECT_TRUE(Stored(L"reg_ST_ShowDeliveryAddressForm"));
  EXPECT_FALSE(Stored(L"reg_ST_ShowDocumentAddressForm"));
  EXPECT_EQ(platform::gui::ModalRuns().back().result, IDOK);
}

TEST_F(ZoneDialog, AnAddressNeedsASchemeSomewhereOrNothing) {
  doubles::ZoneDoubles zone;
  // Tracks the last accepted address; a rejected one must leave the stored value as it was.
  std::wstring stored = L"http://jan.example";
  for (const auto& [address, accepted] : std::vector<std::pair<std::wstring, bool>>{
           {L"www.sklep.pl", false}, {L"sklep: https://sklep.pl", true}, {L"", true}, {L"ftp://x", false}}) {
    zone.State().calls.clear();
    platform::gui::ClearRecords();
    RunZone([&](HWND h) {
      SetDlgItemTextW(h, 1025, address.c_str());
      Ok(h);
    });
    // A rejected address keeps the dialog open, so the run ends with IDCANCEL and nothing is sent.
    EXPECT_EQ(platform::gui::ModalRuns().back().result, accepted ? IDOK : IDCANCEL) << address;
    EXPECT_EQ(zone.State().calls.size(), accepted ? 1u : 0u) << address;
    if (!accepted) {
      bool told = false;
      for (const auto& box : platform::gui::MessageBoxes())
        told = told || box.text.find(L"Podany adres nie jest poprawny.") != std::wstring::npos;
      EXPECT_TRUE(told) << address;
    } else {
      stored = address;
    }
    EXPECT_EQ(String(L"SELECT reg_ST_WWW FROM reg__Registration WHERE reg_Id=5"), stored) << address;
  }
}

TEST_F(ZoneDialog, AServiceFaultKeepsTheDialogOpenAndTheAccountUntouched) {
  doubles::ZoneDoubles zone;
  // SetPageConfig fails with this HRESULT and text; the dialog must stay open and store nothing.
  zone.State().failures[L"SetPageConfig"] = {static_cast<HRESULT>(0x80044503), L"Strona nie istnieje"};
  bool open = false;
  RunZone([&](HWND h) {
    SetDlgItemTextW(h, 1030, L"Nowa wizytówka");
    Ok(h);
    // Checked right after OK, while the script still runs, to see the window survived the failed
    // save.
    open = IsWindow(h) && GetDlgItem(h, 1030) != nullptr;
  });
  EXPECT_TRUE(open);
  EXPECT_EQ(platform::gui::ModalRuns().back().result, IDCANCEL);
  EXPECT_EQ(String(L"SELECT reg_ST_Description FROM reg__Registration WHERE reg_Id=5"), L"Sklep Jana");
  const auto messages = Messages();
  ASSERT_FALSE(messages.empty());
  // The service's description is shown after "Błąd: ".
  EXPECT_EQ(messages[0], L"Błąd: Strona nie istnieje");
}

TEST_F(ZoneDialog, WithoutTheConnectorReadingAndSavingFailWithEPointer) {
  // ZoneDoubles(false): both reading (1032) and OK fail with E_POINTER, and no service call is
  // recorded.
  doubles::ZoneDoubles zone(false);
  RunZone([&](HWND h) {
    ClickLink(h, 1032);
    Ok(h);
  });
  EXPECT_EQ(platform::gui::ModalRuns().back().result, IDCANCEL);
  const auto messages = Messages();
  // At least two messages, one from the read and one from the save; the first carries the system
  // text for E_POINTER.
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0], L"Błąd: " + std::wstring(hxSystemMessage(E_POINTER).GetString()));
  EXPECT_TRUE(zone.State().calls.empty());
}

TEST_F(ZoneDialog, ReadingFromTheServerFillsTheControlsOnly) {
  doubles::ZoneDoubles zone;
  // The server's page for account 5 replaces the controls' contents only.
  zone.State().pages[5] = {true, false, false, L"Z serwera", L"https://serwer.example"};
  RunZone([&](HWND h) {
    ClickLink(h, 1032);
    EXPECT_EQ(ItemText(h, 1030), L"Z serwera");
    EXPECT_EQ(ItemText(h, 1025), L"https://serwer.example");
    // The server page leaves 1028 unchecked.
    EXPECT_EQ(IsDlgButtonChecked(h, 1028), static_cast<UINT>(BST_UNCHECKED));
    // The local settings again.
    ClickLink(h, 1033);
    EXPECT_EQ(ItemText(h, 1030), L"Sklep Jana");
  });
  EXPECT_EQ(String(L"SELECT reg_ST_Description FROM reg__Registration WHERE reg_Id=5"), L"Sklep Jana");
}

TEST_F(ZoneDialog, TheAdvancedSectionResizesMovesTheButtonsAndShowsTheMarkers) {
  doubles::ZoneDoubles zone;
  // ForceSendAll fails, yet OK must still close the dialog with IDOK.
  zone.State().failures[L"ForceSendAll"] = {E_FAIL, L"nie"};
  RunZone([&](HWND h) {
    // Opening the advanced section grows the window by the difference of the two heights and moves
    // OK down by exactly that.
    EXPECT_EQ(WindowHeight(h), CRegStatusesDlg::kHeightPlain);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(h, 1035)));
    const int okTop = Top(h, IDOK);
    ClickLink(h, 1034);
    EXPECT_EQ(WindowHeight(h), CRegStatusesDlg::kHeightAdvanced);
    EXPECT_EQ(Top(h, IDOK) - okTop, CRegStatusesDlg::kHeightAdvanced - CRegStatusesDlg::kHeightPlain);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(h, 1035)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(h, 1036)));
    EXPECT_EQ(ItemText(h, 1043), L"");
    // 1035 and 1036 each show "(ustawione)" in their marker once requested.
    ClickLink(h, 1035);
    ClickLink(h, 1036);
    EXPECT_EQ(ItemText(h, 1043), L"(ustawione)");
    EXPECT_EQ(ItemText(h, 1044), L"(ustawione)");
    const std::wstring file = L"/tmp/vantor-regstatuses-" + std::to_wstring(::getpid()) + L".png";
    ShowWindow(h, SW_SHOW);
    EXPECT_TRUE(platform::gui::SaveWindowPng(h, file));
    std::remove(platform::utf8::FromWide(file).c_str());
    Ok(h);
  });
  EXPECT_EQ(platform::gui::ModalRuns().back().result, IDOK);
  const auto tips = zephra::RecordedTips();
  // Two tips, one for the receive and one for the send, in that order.
  ASSERT_EQ(tips.size(), 2u);
  EXPECT_EQ(std::wstring(tips[0].caption), L"Pobranie danych");
  EXPECT_EQ(std::wstring(tips[1].caption), L"Wysyłanie danych");
  EXPECT_EQ(tips[0].flags, 0x40u);
  // The emergency receive moved the cut-off back; the emergency send was asked and its error dropped.
  const _variant_t cutoff = Value(L"SELECT reg_ST_LastSynch FROM reg__Registration WHERE reg_Id=5");
  ASSERT_EQ(cutoff.vt, VT_DATE);
  EXPECT_EQ(cutoff.date, static_cast<DATE>(COleDateTime(2007, 1, 1, 0, 0, 0)));
  // Two service calls, the last one the forced send for account 5, whose failure was dropped.
  ASSERT_EQ(zone.State().calls.size(), 2u);
  EXPECT_EQ(zone.State().calls[1], L"ForceSendAll 5");
}

TEST_F(ZoneDialog, CancellingDropsTheEmergencyRequests) {
  doubles::ZoneDoubles zone;
  RunZone([&](HWND h) {
    ClickLink(h, 1034);
    ClickLink(h, 1035);
    // A second click on 1035 withdraws its request and clears the marker.
    ClickLink(h, 1035);   // off again
    EXPECT_EQ(ItemText(h, 1043), L"");
    ClickLink(h, 1036);
    SendMessageW(h, WM_COMMAND, IDCANCEL, 0);
  });
  // Cancel drops both requests: no service call, and the cut-off stays NULL.
  EXPECT_TRUE(zone.State().calls.empty());
  EXPECT_EQ(Value(L"SELECT reg_ST_LastSynch FROM reg__Registration WHERE reg_Id=5").vt, VT_NULL);
}

// The program's dialogs show the database: the account list its accounts in the grid, the
// settings dialog the selected account (else the first), the run dialogs the stored options.
TEST_F(ZoneDialog, TheProgramsDialogsShowTheDatabasesAccountsAndOptions) {
  // Adds a second account with the service off and its own description. Then it sets two program
  // options for the receive dialog to show.
  Run(L"INSERT INTO reg__Registration (reg_Id, reg_SvcProvId, reg_Username, reg_Accesskey, reg_ST_StatusesServiceActive, "
      L"reg_ST_Description) VALUES (6, 1, 'ewa_sprzedaje', 'x', 0, 'Kramik Ewy')");
  Run(L"UPDATE kd_ProgramParams SET pa_AuctSyncTransaction = 0, pa_AuctSyncFeedbackMax = 100");
  doubles::ZoneDoubles zone;
  // Builds a dialog from its registered sample, or returns null when none is registered under that
  // name.
  auto sample = [](const wchar_t* name) {
    const platform::gui::DialogSample* found = platform::gui::FindDialogSample(name);
    return found ? found->create() : nullptr;
  };

  std::unique_ptr<CWnd> list = sample(L"#101");
  auto* accounts = dynamic_cast<CRegManagerDlg*>(list.get());
  ASSERT_NE(accounts, nullptr);
  CBaseGrid& grid = accounts->List().Grid();
  std::wstring shown;
  // Row 0 holds the column titles, so the scan runs through GetRowCount inclusive; columns start
  // at 1.
  for (ROWCOL row = 0; row <= static_cast<ROWCOL>(grid.GetRowCount()); ++row)
    for (ROWCOL col = 1; col <= grid.GetColCount(); ++col) shown += std::wstring(grid.GetValueRowCol(row, col)) + L"|";
  for (const wchar_t* text : {L"Nazwa konta|", L"jan|", L"ewa_sprzedaje|", L"Serwis wzorcowy|"})
    EXPECT_NE(shown.find(text), std::wstring::npos) << text << L" in " << shown;
  list.reset();

  // With no selection, the settings sample shows the first account, 5.
  std::unique_ptr<CWnd> first = sample(L"#106");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ItemText(first->m_hWnd, 1030), L"Sklep Jana");
  EXPECT_EQ(IsDlgButtonChecked(first->m_hWnd, 1027), BST_CHECKED);
  first.reset();
  // Selecting 6 makes the sample show ewa's account with its service unchecked, as stored.
  host->Object().SetSelection(6, 0, 0);
  std::unique_ptr<CWnd> selected = sample(L"#106");
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(ItemText(selected->m_hWnd, 1030), L"Kramik Ewy");
  EXPECT_EQ(IsDlgButtonChecked(selected->m_hWnd, 1027), BST_UNCHECKED);
  selected.reset();
  // The account was only shown: nothing of it changed, no edit lock is left.
  EXPECT_EQ(static_cast<LONG>(Value(L"SELECT COUNT(*) FROM kd_blokada")), 0);

  // The receive dialog reflects the two options set above: 1037 unchecked for the 0, and 1039
  // showing 100.
  std::unique_ptr<CWnd> receive = sample(L"#108");
  ASSERT_NE(receive, nullptr);
  EXPECT_EQ(IsDlgButtonChecked(receive->m_hWnd, 1037), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(receive->m_hWnd, 1044), BST_CHECKED);
  EXPECT_EQ(ItemText(receive->m_hWnd, 1039), L"100");
}

// The fields' area of the account list and the run dialogs is the
// window colour from the window's left edge to its right, down to the buttons' bar (the band
// control marks how far down it goes); the bar keeps the dialog face.
TEST_F(ZoneDialog, TheFieldsAreaRunsAcrossTheWindowAboveTheButtons) {
  for (const wchar_t* name : {L"#101", L"#108", L"#109"}) {
    SCOPED_TRACE(name);
    const platform::gui::DialogSample* found = platform::gui::FindDialogSample(name);
    ASSERT_NE(found, nullptr);
    std::unique_ptr<CWnd> dialog = found->create();
    ASSERT_NE(dialog, nullptr);
    dialog->ShowWindow(SW_SHOW);
    RECT band{}, client{}, ok{};
    // The band's and OK's rectangles are mapped from screen to client coordinates to match the
    // captured image.
    GetWindowRect(GetDlgItem(dialog->m_hWnd, 1023), &band);
    MapWindowPoints(nullptr, dialog->m_hWnd, reinterpret_cast<POINT*>(&band), 2);
    GetClientRect(dialog->m_hWnd, &client);
    GetWindowRect(GetDlgItem(dialog->m_hWnd, IDOK), &ok);
    MapWindowPoints(nullptr, dialog->m_hWnd, reinterpret_cast<POINT*>(&ok), 2);
    const platform::gui::Image shown = platform::gui::CaptureClient(dialog->m_hWnd);
    // Two pixels above the band's bottom, the row must be the window colour at both window edges
    // and just right of the band.
    const int y = band.bottom - 2;
    for (int x : {0, 1, static_cast<int>(band.right) + 2, static_cast<int>(client.right) - 2})
      EXPECT_EQ(shown.Pixel(x, y), GetSysColor(COLOR_WINDOW)) << x << "," << y;
    // On OK's top row, both edges must show the dialog face.
    EXPECT_EQ(shown.Pixel(1, ok.top), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(shown.Pixel(client.right - 2, ok.top), GetSysColor(COLOR_BTNFACE));
  }
}

// --- every dialog template of the libraries and the host

// The part of a control that its text may take and how it is laid out there; false for controls
// without a text of their own (frames, pictures, edits, lists).
bool TextArea(HWND control, RECT& area, UINT& format) {
  wchar_t name[64] = {};
  GetClassNameW(control, name, 64);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  // The client rect is the starting area; buttons then lose the width of their box.
  GetClientRect(control, &area);
  if (lstrcmpiW(name, L"Static") == 0) {
    const DWORD type = style & SS_TYPEMASK;
    // Statics cut with an ellipsis are skipped, since they may legitimately not fit.
    if (style & SS_ENDELLIPSIS) return false;   // cut with "..." by design
    // Plain left, centre and right statics wrap words; the no-wrap and simple ones keep one line.
    // Other static types carry no text of their own.
    if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) format = DT_WORDBREAK;
    else if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) format = DT_SINGLELINE;
    else return false;
    return true;
  }
  if (lstrcmpiW(name, L"Button") == 0) {
    // Only check boxes and radio buttons are measured; push buttons and the rest return false.
    const DWORD type = style & BS_TYPEMASK;
    if (type != BS_CHECKBOX && type != BS_AUTOCHECKBOX && type != BS_3STATE && type != BS_AUTO3STATE &&
        type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON)
      return false;
    // 13 pixels for the box and 4 for the gap are taken from the left, so the text must fit in
    // what remains.
    area.left += 13 + 4;   // the box and the gap before the text
    format = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    return true;
  }
  if (lstrcmpiW(name, L"kd_hyperlink") == 0) {
    format = DT_SINGLELINE;
    return true;
  }
  return false;
}

// Every dialog speaks Polish: its cancel button says "Anuluj" (or "Zamknij" where it only closes).
TEST(DialogTemplates, EveryCancelButtonSaysAnulujOrZamknij) {
  size_t buttons = 0;
  for (const platform::gui::DialogTemplateEntry& t : platform::gui::DialogTemplates()) {
    ASSERT_NE(t.dialog, nullptr) << t.name;
    for (const platform::gui::DialogItem& item : t.dialog->items)
      if (item.id == IDCANCEL) {
        ++buttons;
        EXPECT_TRUE(item.text == L"Anuluj" || item.text == L"Zamknij") << t.moduleName << L" " << t.name << L": " << item.text;
      }
  }
  // More than five cancel buttons must be found, so an empty template list cannot pass.
  EXPECT_GT(buttons, 5u);
}

// Every static text, check box and link of every dialog template that the libraries and the host
// keep shows its whole text in the dialog's font: on its line, or a word-wrapping static within
// its height once wrapped.
TEST(DialogTemplates, EveryLabelFitsItsControlInTheDialogFont) {
  std::set<std::wstring> modules;
  size_t labels = 0;
  for (const platform::gui::DialogTemplateEntry& t : platform::gui::DialogTemplates()) {
    ASSERT_NE(t.dialog, nullptr) << t.name;
    modules.insert(t.moduleName);
    // Each template is created for real so its controls carry the dialog's font and final sizes.
    HWND dialog = platform::gui::CreateDialogFromTemplate(t.module, *t.dialog, nullptr, nullptr, 0, t.name);
    ASSERT_NE(dialog, nullptr) << t.name;
    HDC dc = GetDC(dialog);
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      wchar_t text[512] = {};
      GetWindowTextW(c, text, 512);
      RECT area{};
      UINT format = 0;
      // Controls without text or outside TextArea's kinds are skipped and not counted.
      if (!text[0] || !TextArea(c, area, format)) continue;
      ++labels;
      // Measures in the control's own font; the old font is put back before the DC is released.
      const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)));
      // The width limit lets DT_WORDBREAK wrap within the control. A single-line text instead
      // grows `needed.right` past that width when it does not fit.
      RECT needed{0, 0, area.right - area.left, 0};
      DrawTextW(dc, text, -1, &needed, format | DT_CALCRECT);
      SelectObject(dc, old);
      EXPECT_LE(needed.right, area.right - area.left) << t.moduleName << L" " << t.name << L": " << text;
      EXPECT_LE(needed.bottom, area.bottom - area.top) << t.moduleName << L" " << t.name << L": " << text;
    }
    ReleaseDC(dialog, dc);
    DestroyWindow(dialog);
  }
  // All three modules' templates must have been visited, and more than 50 labels measured.
  EXPECT_EQ(modules, (std::set<std::wstring>{L"Lotrix", L"Vantor", L"VantorHost"}));
  EXPECT_GT(labels, 50u);
}

}  // namespace
}  // namespace accounts_test
