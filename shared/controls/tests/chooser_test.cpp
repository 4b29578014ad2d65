// The auction-template chooser on the host's product database with a template plug-in double.
#include <gtest/gtest.h>

#include "framework/messages.h"
#include "host/schema.h"
#include "platform/gui/headless.h"
#include "platform/registry/registry.h"
#include "shared/controls/szablonwybordlg.h"
#include "shared/tests/fixture.h"
#include "testing/host_doubles/template_doubles.h"

namespace {

using platform::gui::ModalScript;

// Provider 2 uses the double's ProgID and provider 3 a ProgID no class registers. Site 10 belongs
// to provider 2 and site 20 to provider 3. Templates 101 to 104 cover own-account, no-account,
// other-account and other-site cases. Row 105 has au_Template 0 and is never expected in a list.
class ChooserTest : public testutil::HostTest {
 protected:
  void SetUp() override {
    platform::gui::SetEcho(false);
    platform::registry::UseMemoryStore();
    HostTest::SetUp();
    // The schema upgrade creates the tables and the view the chooser reads.
    host::UpgradeSchema(cn);
    for (const wchar_t* sql : {
             L"INSERT INTO sl_ServiceProvider (ss_Id, ss_Name, ss_TemplateProgId) VALUES "
             L"(2, N'Aukcje A', 'Test.Template'), (3, N'Aukcje B', 'Nikt.Nie.Zarejestrowal')",
             L"INSERT INTO st__Site (st_Id, st_SiteId, st_SvcProvId, st_Name) VALUES (10, 1, 2, N'Serwis A'), "
             L"(20, 1, 3, N'Serwis B')",
             L"INSERT INTO st_AuctionType (at_Id, at_Name, at_SvcProvId, at_SiteId) VALUES (1, N'Licytacja', 2, 1), "
             L"(2, N'Kup teraz', 2, 1)",
             L"INSERT INTO st_Duration (sd_Id, sd_Name, sd_SvcProvId, sd_SiteId) VALUES (1, N'7 dni', 2, 1)",
             L"INSERT INTO reg__Registration (reg_Id, reg_SvcProvId, reg_Username) VALUES (12, 2, 'jan'), (13, 2, 'ewa')",
             L"INSERT INTO au__Auction (au_Id, au_SiteId, au_RegId, au_SvcProvId, au_Note, au_Title, au_TypeId, "
             L"au_DurationId, au_Template) VALUES "
             L"(101, 10, 12, 2, N'Lampy', N'Lampa stołowa mosiężna', 1, 1, 1), "
             L"(102, 10, NULL, 2, N'Ogólny', N'Przedmiot z kolekcji', 2, NULL, 1), "
             L"(103, 10, 13, 2, N'Cudzy', N'Kubek', NULL, NULL, 1), "
             L"(104, 20, 12, 3, N'Bez wtyczki', N'Talerz', 1, 1, 1), "
             L"(105, 10, 12, 2, N'Aukcja', N'Nie szablon', 1, 1, 0)"})
      testutil::Exec(cn, sql);
    // The template double records each call with its arguments into host->recorder, which Calls
    // reads back.
    plugin = std::make_unique<doubles::TemplatePlugin>(host->recorder, L"Test.Template");
    // Tips are cleared so each test sees only its own.
    zephra::ClearTips();
  }
  void TearDown() override {
    // The plug-in double is released before the host fixture tears down.
    plugin.reset();
    HostTest::TearDown();
    platform::gui::ResetHeadless();
    zephra::ClearTips();
  }
  // The template ids the chooser lists for a site and account, in list order.
  std::vector<LONG> Listed(LONG site, LONG account) {
    // A modeless window is enough: creating it runs SubclassControls, which applies the filter and
    // fills the grid.
    CSzablonAukcjiWyborDlg dialog;
    dialog.m_siteId = site;
    dialog.m_regId = account;
    EXPECT_TRUE(dialog.Create(MAKEINTRESOURCEW(kIddSzablonAukcjiWybor)));
    std::vector<LONG> ids;
    CBaseGrid& grid = dialog.m_list.Grid();
    for (int row = 0; row < grid.GetRowCount(); ++row) ids.push_back(static_cast<LONG>(grid.GetRowID(row)));
    filter = dialog.m_list.GetUserFilter();
    dialog.DestroyWindow();
    return ids;
  }
  std::vector<std::wstring> Calls(const wchar_t* method) { return host->recorder->ArgsOf(method); }

  std::unique_ptr<doubles::TemplatePlugin> plugin;
  CString filter;
};

TEST_F(ChooserTest, SiteAloneListsItsTemplates) {
  // Site 10 with no account lists all three of its templates, and 105 is not among them.
  EXPECT_EQ(Listed(10, 0), (std::vector<LONG>{101, 102, 103}));
  EXPECT_EQ(filter, CString(L"au_SiteId=10"));
  // A negative account is treated as none.
  EXPECT_EQ(Listed(20, -5), (std::vector<LONG>{104}));
}

TEST_F(ChooserTest, AccountAlsoAdmitsTemplatesOfNoAccount) {
  // Account 12 sees its own template 101 and the account-free 102, but not 103 of account 13.
  EXPECT_EQ(Listed(10, 12), (std::vector<LONG>{101, 102}));
  EXPECT_EQ(filter, CString(L"au_SiteId=10 AND (au_RegId=12 OR au_RegId IS NULL)"));
  EXPECT_EQ(Listed(10, 13), (std::vector<LONG>{102, 103}));
}

TEST_F(ChooserTest, WithoutSiteTheListIsEmpty) {
  // kNoValue as the site formats as the minimum LONG, which matches no site.
  EXPECT_TRUE(Listed(CSzablonAukcjiWyborDlg::kNoValue, 12).empty());
  EXPECT_EQ(filter, CString(L"au_SiteId=-2147483648 AND (au_RegId=12 OR au_RegId IS NULL)"));
}

TEST_F(ChooserTest, ListShowsTheJoinedNamesUnderTheirCaptions) {
  CSzablonAukcjiWyborDlg dialog;
  dialog.m_siteId = 10;
  ASSERT_TRUE(dialog.Create(MAKEINTRESOURCEW(kIddSzablonAukcjiWybor)));
  CBaseGrid& grid = dialog.m_list.Grid();
  // Three of the ten columns are hidden and two entries are empty, which leaves five grid columns.
  ASSERT_EQ(grid.GetColCount(), 5u);
  const wchar_t* captions[] = {L"Serwis", L"Nazwa szablonu", L"Tytuł aukcji", L"Typ aukcji", L"Data wystawienia"};
  for (ROWCOL col = 1; col <= 5; ++col) EXPECT_EQ(grid.GetValueRowCol(0, col), CString(captions[col - 1]));
  EXPECT_EQ(grid.GetValueRowCol(1, 1), CString(L"Aukcje A"));
  EXPECT_EQ(grid.GetValueRowCol(1, 2), CString(L"Lampy"));
  EXPECT_EQ(grid.GetValueRowCol(1, 4), CString(L"Licytacja"));
  // Template 103 has no auction type, so its joined type name is empty.
  EXPECT_EQ(grid.GetValueRowCol(3, 4), CString());
  // Every column is wide enough for its caption (or its short one) and its values, within the
  // cells' margins of 3 pixels a side, though the relative widths would make "Serwis" narrow.
  CClientDC dc(&grid);
  dc.SelectObject(static_cast<HGDIOBJ>(*grid.GetFont()));
  for (ROWCOL col = 1; col <= 5; ++col) {
    const int index = grid.GetCfgIndexForColumn(col);
    // Six pixels less for the 3-pixel margin on each side.
    const int room = grid.ColumnRect(index).Width() - 6;
    const CString shortCaption = FlgColumnText(grid.GetColumn(index).shortCaption);
    EXPECT_LE(dc.GetTextExtent(shortCaption.IsEmpty() ? grid.GetValueRowCol(0, col) : shortCaption).cx, room) << col;
    for (ROWCOL row = 1; row <= 3; ++row)
      EXPECT_LE(dc.GetTextExtent(grid.GetValueRowCol(row, col)).cx, room) << row << "," << col;
  }
  // Together they fill the grid's width.
  CRect client;
  grid.GetClientRect(client);
  // The first column starts at the left edge and the last ends at the client's right edge.
  EXPECT_EQ(grid.ColumnRect(grid.GetCfgIndexForColumn(1)).left, 0);
  EXPECT_EQ(grid.ColumnRect(grid.GetCfgIndexForColumn(5)).right, client.right);
  EXPECT_EQ(dialog.m_list.GetTitle(), CString(L"Lista szablonów aukcji"));
  EXPECT_EQ(dialog.m_list.GetListInfo().name, CString(L"SzablonAukcjiWyborDlg"));
  EXPECT_EQ(dialog.GetHelpTopic(), CString(L"Okno_Wybor_szablonu_aukcji"));
  dialog.DestroyWindow();
}

TEST_F(ChooserTest, OkTakesTheCurrentTemplate) {
  CSzablonAukcjiWyborDlg dialog;
  dialog.m_siteId = 10;
  dialog.m_regId = 12;
  // The script moves to template 102 and clicks OK, so the note and title come from that row and
  // no tip is shown.
  platform::gui::QueueModal(
      ModalScript(L"#13030").Do([&](HWND) { dialog.m_list.MoveToId(_variant_t(LONG{102})); }).Click(IDOK));
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_templateId, 102);
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(dialog.m_note)), L"Ogólny");
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(dialog.m_title)), L"Przedmiot z kolekcji");
  EXPECT_TRUE(zephra::RecordedTips().empty());
}

TEST_F(ChooserTest, OkWithoutARowKeepsTheDialogOpen) {
  CSzablonAukcjiWyborDlg dialog;
  bool openAfterOk = false;
  // No site is set, so the list is empty. OK shows a tip and leaves the dialog visible, and Cancel
  // then ends it with nothing taken.
  platform::gui::QueueModal(ModalScript(L"#13030")
                                .Click(IDOK)
                                .Do([&](HWND h) { openAfterOk = ::IsWindow(h) && ::IsWindowVisible(h); })
                                .Click(IDCANCEL));
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(openAfterOk);
  EXPECT_EQ(dialog.m_templateId, CSzablonAukcjiWyborDlg::kNoValue);
  EXPECT_EQ(dialog.m_note.length(), 0u);
  const auto tips = zephra::RecordedTips();
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0].caption, L"Wybór szablonu aukcji");
  EXPECT_EQ(tips[0].text, L"Należy wybrać pozycję z listy.");
}

TEST_F(ChooserTest, ShowLoadsTheTemplateAndShowsItOwnedByTheDialog) {
  CSzablonAukcjiWyborDlg dialog;
  dialog.m_siteId = 10;
  LONG hwnd = 0;
  // Both routes, the Show button on 101 and the grid's show notification on 103, must load and
  // show the template once each.
  platform::gui::QueueModal(ModalScript(L"#13030")
                                .Do([&](HWND h) {
                                  hwnd = static_cast<LONG>(reinterpret_cast<INT_PTR>(h));
                                  dialog.m_list.MoveToId(_variant_t(LONG{101}));
                                })
                                .Click(CSzablonAukcjiWyborDlg::IDC_SHOW)
                                .Do([&](HWND) {
                                  dialog.m_list.MoveToId(_variant_t(LONG{103}));
                                  dialog.m_list.Grid().NotifyShow();
                                })
                                .Click(IDCANCEL));
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(Calls(L"Template::Load"), (std::vector<std::wstring>{L"factory,I4:101", L"factory,I4:103"}));
  const std::wstring shown = std::to_wstring(hwnd) + L",instance";
  // ShowReadOnly receives the dialog's window handle as owner, taken from the face passed to the
  // plug-in.
  EXPECT_EQ(Calls(L"Template::ShowReadOnly"), (std::vector<std::wstring>{shown, shown}));
  // The plug-in kept no reference to the window face; the ended dialog's face has no window.
  EXPECT_EQ(dialog.ExternalReferences(), 0u);
  LONG after = 1;
  EXPECT_EQ(dialog.GetOleWindow()->GetWindow(&after), E_FAIL);
}

TEST_F(ChooserTest, ShowWithoutARowTellsSo) {
  CSzablonAukcjiWyborDlg dialog;
  dialog.m_siteId = 10;
  // The first step removes the current row and the loop removes the rest, so Show finds no id.
  platform::gui::QueueModal(ModalScript(L"#13030")
                                .Do([&](HWND) { dialog.m_list.RemoveRow(dialog.m_list.GetID()); })
                                .Do([&](HWND) {
                                  while (dialog.m_list.Grid().GetRowCount() > 0) dialog.m_list.RemoveRow(dialog.m_list.GetID());
                                })
                                .Click(CSzablonAukcjiWyborDlg::IDC_SHOW)
                                .Click(IDCANCEL));
  dialog.DoModal();
  const auto tips = zephra::RecordedTips();
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0].caption, L"Pokaż szablon");
  EXPECT_TRUE(Calls(L"Template::Load").empty());
}

TEST_F(ChooserTest, UnregisteredOrFailingPluginsAreDropped) {
  CSzablonAukcjiWyborDlg dialog;
  dialog.m_siteId = 20;
  ASSERT_TRUE(dialog.Create(MAKEINTRESOURCEW(kIddSzablonAukcjiWybor)));
  // Creation fails, so nothing is loaded and no tip is shown.
  dialog.OnPokaz();   // template 104: its provider's ProgID names no class
  EXPECT_TRUE(Calls(L"Template::Load").empty());
  dialog.DestroyWindow();

  CSzablonAukcjiWyborDlg other;
  other.m_siteId = 10;
  ASSERT_TRUE(other.Create(MAKEINTRESOURCEW(kIddSzablonAukcjiWybor)));
  // Load fails once: it is recorded but nothing is shown.
  host->recorder->FailOn(L"Template::Load", E_FAIL, 1);
  other.OnPokaz();
  EXPECT_EQ(Calls(L"Template::Load").size(), 1u);
  EXPECT_TRUE(Calls(L"Template::ShowReadOnly").empty());
  // Without the item interface, Load is never reached.
  plugin->options->withoutItem = true;
  other.OnPokaz();
  EXPECT_EQ(Calls(L"Template::Load").size(), 1u);
  plugin->options->withoutItem = false;
  // Without the view interface, Load runs but ShowReadOnly does not, and no case raises a tip.
  plugin->options->withoutView = true;
  other.OnPokaz();
  EXPECT_EQ(Calls(L"Template::Load").size(), 2u);
  EXPECT_TRUE(Calls(L"Template::ShowReadOnly").empty());
  EXPECT_TRUE(zephra::RecordedTips().empty());
  other.DestroyWindow();
}

TEST_F(ChooserTest, WindowFaceCountsReferencesWithoutOwningTheDialog) {
  CSzablonAukcjiWyborDlg dialog;
  ASSERT_TRUE(dialog.Create(MAKEINTRESOURCEW(kIddSzablonAukcjiWybor)));
  IFlgWnd* face = dialog.GetOleWindow();
  IUnknown* unknown = nullptr;
  // QueryInterface adds one reference, so the count starts at 1. It goes to 2 after AddRef and
  // back to 0, and an extra Release stays at 0.
  ASSERT_EQ(face->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(dialog.ExternalReferences(), 1u);
  EXPECT_EQ(face->AddRef(), 2u);
  EXPECT_EQ(unknown->Release(), 1u);
  EXPECT_EQ(face->Release(), 0u);
  EXPECT_EQ(face->Release(), 0u);
  void* none = nullptr;
  EXPECT_EQ(face->QueryInterface(__uuidof(IFlgItem), &none), E_NOINTERFACE);
  LONG hwnd = 0;
  EXPECT_EQ(face->GetWindow(&hwnd), S_OK);
  EXPECT_EQ(hwnd, static_cast<LONG>(reinterpret_cast<INT_PTR>(dialog.m_hWnd)));
  dialog.DestroyWindow();
  EXPECT_EQ(face->GetWindow(&hwnd), E_FAIL);
}

TEST_F(ChooserTest, MissingViewLeavesTheListEmpty) {
  // With the view gone, the errors are swallowed and the list shows no rows.
  testutil::Exec(cn, L"DROP VIEW vw_AuctionTemplate");
  EXPECT_TRUE(Listed(10, 12).empty());
}

}  // namespace
