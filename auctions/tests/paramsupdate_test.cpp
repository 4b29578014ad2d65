// The parameter job of the synchronisation manager on a product database against the reference
// site connector: version checks (checked today, force, missing and null versions, sites that
// already wait, shared sites, sessions per account, the demonstration account), updates (what each version brings, a failing dictionary kind and the form version,
// sites updated again by the same manager, the refused lock, a site that cannot be saved,
// cancelling) and the accounts' own data (shop categories, an account whose shop is gone,
// inactive accounts, the step text of a failed account).
#include <string>
#include <vector>

#include "testing/support/test_database.h"
#include "auctions/tests/accounts_fixture.h"
#include "platform/strings/oledatetime.h"
#include "platform/threads/clock.h"
#include "testing/plans/plans.h"

namespace {

using accounts_test::AccountsTest;

// Job-log subtype that Lines and JobCount use to find the parameter job's rows; both take
// MAX(jl_Id) of this subtype, so they always read the most recent parameter run.
constexpr LONG kParamsSubtype = 7;

// The reference site's parameters: site number 1 with two categories, a dictionary per kind and
// one form field with two values; the shop account "sklep" with a shop category of its own.
const char kSiteData[] = R"({
  "sites": [{"number": 1, "name": "Wzorcowo", "currency": "PLN"}],
  "versions": {"categories": "k1", "attributes": "a1", "form": "f1"},
  "categories": [
    {"id": 1, "name": "Dom", "parent_id": 0, "position": 1},
    {"id": 2, "name": "Ogród", "parent_id": 1, "position": 1}
  ],
  "dictionaries": {
    "0": [{"ident": 3, "name": "3 dni", "code": "3"}, {"ident": 7, "name": "7 dni", "code": "7"}],
    "1": [{"ident": 1, "name": "Pogrubienie", "code": "B"}],
    "2": [{"ident": 1, "name": "Przelew", "code": "P"}],
    "3": [{"ident": 12, "name": "Mazowieckie", "code": "MZ"}],
    "4": [{"ident": 1, "name": "Kurier", "code": "K"}],
    "5": [{"ident": 1, "name": "Polska", "code": "PL"}]
  },
  "category_fields": [
    {"id": 500, "cat_id": 2, "title": "Stan", "input_type": 1, "data_type": 1, "required": true,
     "position": 1, "values": [{"ident": 1, "code": "N", "name": "Nowy", "position": 1},
                               {"ident": 2, "code": "U", "name": "Używany", "position": 2}]}
  ],
  "accounts": [
    {"login": "sklep", "shop_version": "s1",
     "shop_categories": [{"id": 9001, "name": "Moje", "parent_id": 0, "position": 1}]},
    {"login": "zamkniety", "shop": false}
  ]
})";

// The data set with one text replaced.
std::string Replaced(std::string data, const std::string& from, const std::string& to) {
  // Only the first occurrence is replaced. A missing text fails the check but returns the data
  // unchanged, so the caller goes on. For example, from `"categories": "k1"` matches only the
  // versions entry, not the `"categories": [` list.
  const std::size_t at = data.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) data.replace(at, from.size(), to);
  return data;
}

// Gives every case one active shop account "sklep" (reg 1) linked to site row 10, with the
// connector loaded with kSiteData and a fresh manager. Cases then drive ReceiveParams through
// Check or Update and read the results from the job log, the connector's call record and st__Site.
class ParamsUpdateTest : public AccountsTest {
 protected:
  // The clock is fixed before the manager is created so that "checked today" and st_Checked are
  // measured against a known instant. The data set is loaded before Create.
  void SetUp() override {
    AccountsTest::SetUp();
    platform::clock::SetTime(1733740800);  // 2024-12-09 10:40 UTC
    // Site row 10 is the reference site number 1; the shop account works on it.
    Run(L"INSERT INTO st__Site (st_Id, st_SiteId, st_SvcProvId, st_Name) VALUES (10, 1, 1, 'Aukcje wzorcowe')");
    // The login must match the "sklep" entry of kSiteData's accounts, which is what brings shop
    // version s1 and shop category 9001 to this account.
    AddAccount(1, L"sklep", true, true);
    AddSite(1, 1, 10);
    SetData(kSiteData);
    manager = Create(CLSID_CoAuctServMgr);
    ASSERT_TRUE(manager);
  }
  // The manager is released before the clock returns to real time and before the base fixture's
  // own teardown runs.
  void TearDown() override {
    manager = nullptr;
    platform::clock::UseRealTime();
    AccountsTest::TearDown();
  }

  // Provider 1 with a fixed access key; `active` and `shop` become the 1/0 values of reg_Active
  // and reg_HasShop.
  void AddAccount(LONG id, const wchar_t* login, bool active, bool shop) {
    Run(L"INSERT INTO reg__Registration (reg_Id, reg_SvcProvId, reg_Username, reg_Accesskey, reg_Active, reg_HasShop) "
        L"VALUES (" + std::to_wstring(id) + L", 1, '" + login + L"', 'x', " + (active ? L"1" : L"0") + L", " +
        (shop ? L"1" : L"0") + L")");
  }
  // rs_SiteId takes the st__Site row id (10, 11, 12 here), not the site's number on the service.
  void AddSite(LONG rsId, LONG account, LONG site) {
    Run(L"INSERT INTO reg_Site (rs_Id, rs_RegId, rs_SiteId) VALUES (" + std::to_wstring(rsId) + L", " +
        std::to_wstring(account) + L", " + std::to_wstring(site) + L")");
  }
  // An ASSERT inside a void helper ends only this helper on failure. The failure is still recorded
  // for the case.
  void SetData(const std::string& json) { ASSERT_EQ(connector->SetSiteData(_bstr_t(json.c_str())), S_OK); }
  // The calls of the connector and its sessions whose slot and member are `call` ("18 GetParamVersions").
  int CallsOf(const std::wstring& call) {
    int n = 0;
    for (const std::wstring& c : ConnectorCalls()) {
      const std::wstring bare = c.rfind(L"session ", 0) == 0 ? c.substr(c.find(L' ', 8) + 1) : c;
      if (bare.rfind(call, 0) == 0) ++n;
    }
    return n;
  }
  // Also clears st_UpdateNeeded, so the site starts out not waiting whatever an earlier step left.
  // A null pointer writes SQL NULL through Quoted.
  void SetVersions(const wchar_t* categories, const wchar_t* attributes, const wchar_t* form) {
    Run(std::wstring(L"UPDATE st__Site SET st_CategoriesVersion = ") + Quoted(categories) +
        L", st_AttributesVersion = " + Quoted(attributes) + L", st_FormVersion = " + Quoted(form) +
        L", st_UpdateNeeded = 0 WHERE st_Id = 10");
  }
  // The text is wrapped in single quotes as it stands, with no escaping.
  static std::wstring Quoted(const wchar_t* text) { return text ? L"'" + std::wstring(text) + L"'" : L"NULL"; }

  // Check and Update differ only in ReceiveParams' first argument. The force flag matters only for
  // a check.
  HRESULT Check(bool force = false) { return IAuctServMgrPtr(manager)->ReceiveParams(TRUE, force ? TRUE : FALSE); }
  HRESULT Update() { return IAuctServMgrPtr(manager)->ReceiveParams(FALSE, FALSE); }

  // The lines of the last parameter job, "status:text".
  std::vector<std::wstring> Lines() {
    std::vector<std::wstring> out;
    const LONG job = Long(L"SELECT MAX(jl_Id) FROM kd_JobLog WHERE jl_Subtype = " + std::to_wstring(kParamsSubtype));
    _RecordsetPtr rs = cn->Execute(
        _bstr_t((L"SELECT jll_Status, jll_Text FROM kd_JobLogLine WHERE jll_JobId = " + std::to_wstring(job) +
                 L" ORDER BY jll_Id").c_str()),
        nullptr, adCmdText);
    // Ordered by jll_Id, so lines come back in the order they were written. AnEmptyViewEndsAtOnce
    // depends on that order when it compares the whole vector.
    for (; !rs->GetadoEOF(); rs->MoveNext()) {
      const _variant_t text = rs->Fields->Item[1L]->Value;
      out.push_back(std::to_wstring(static_cast<LONG>(rs->Fields->Item[0L]->Value)) + L":" +
                    (text.vt == VT_BSTR ? std::wstring(text.bstrVal) : std::wstring()));
    }
    return out;
  }
  // jl_Count of the newest parameter job. The cases read it as the number of site rows the job
  // counted as waiting or updated.
  LONG JobCount() {
    return Long(L"SELECT jl_Count FROM kd_JobLog WHERE jl_Id = (SELECT MAX(jl_Id) FROM kd_JobLog WHERE jl_Subtype = " +
                std::to_wstring(kParamsSubtype) + L")");
  }
  // Each call reruns the query in Lines. HasLine needs an exact match, while HasLineStarting needs
  // only a prefix.
  bool HasLine(const std::wstring& line) {
    for (const std::wstring& l : Lines())
      if (l == line) return true;
    return false;
  }
  bool HasLineStarting(const std::wstring& start) {
    for (const std::wstring& l : Lines())
      if (l.rfind(start, 0) == 0) return true;
    return false;
  }
  // The CASE maps NULL and every value other than 1 to 0, so the result is always 0 or 1.
  LONG UpdateNeeded() { return Long(L"SELECT CASE WHEN st_UpdateNeeded = 1 THEN 1 ELSE 0 END FROM st__Site WHERE st_Id = 10"); }
  LONG HasShop(LONG account) {
    return Long(L"SELECT CASE WHEN reg_HasShop = 1 THEN 1 ELSE 0 END FROM reg__Registration WHERE reg_Id = " +
                std::to_wstring(account));
  }
  // The column name is spliced into the SQL text, so only fixed column names are passed.
  std::wstring SiteText(const wchar_t* column) {
    return String(std::wstring(L"SELECT ") + column + L" FROM st__Site WHERE st_Id = 10");
  }

  // Assigning a new Create result drops any memory the previous manager kept of sites it already
  // updated, as the cases that recreate it need.
  IUnknownPtr manager;
};

// ---------------------------------------------------------------------------------------------
// Version checks

TEST_F(ParamsUpdateTest, MissingStoredVersionMarksTheSiteWithoutAskingTheConnector) {
  // The stored attributes version is left blank while the others match. The check then marks the
  // site without calling slot 18 and counts one row.
  SetVersions(L"k1", L"", L"f1");
  ASSERT_EQ(Check(), S_OK);
  EXPECT_EQ(UpdateNeeded(), 1);
  EXPECT_EQ(CallsOf(L"18 "), 0);
  EXPECT_EQ(JobCount(), 1);
  const std::vector<std::wstring> lines = Lines();
  // At least the opening line, the per-site line and the closing line must be present.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(HasLine(L"0:Rozpoczęto sprawdzanie wersji parametrów w serwisach."));
  EXPECT_TRUE(HasLine(L"0:Sprawdzenie wersji parametrów na serwisie Aukcje wzorcowe"));
  EXPECT_TRUE(HasLine(L"0:Zakończono sprawdzanie wersji parametrów."));
  // Checked now, by the platform's clock.
  EXPECT_NEAR(static_cast<double>(static_cast<_variant_t>(Value(L"SELECT st_Checked FROM st__Site WHERE st_Id = 10"))
                                      .date),
              COleDateTime::GetCurrentTime().m_dt, 1.0 / 86400);
}

TEST_F(ParamsUpdateTest, VersionsAreComparedAsTheyComeAndAMissingOneIsNotCompared) {
  // All three stored versions equal the connector's, so the site is not marked, the connector is
  // asked once, and nothing is counted.
  SetVersions(L"k1", L"a1", L"f1");
  ASSERT_EQ(Check(), S_OK);
  EXPECT_EQ(UpdateNeeded(), 0);
  EXPECT_EQ(CallsOf(L"18 "), 1);
  EXPECT_EQ(JobCount(), 0);

  // Versions compare case-sensitively.
  SetVersions(L"k1", L"A1", L"f1");
  // Forced, because the site was already checked earlier on the same clock day and would otherwise
  // be skipped.
  ASSERT_EQ(Check(true), S_OK);
  EXPECT_EQ(UpdateNeeded(), 1);
  EXPECT_EQ(JobCount(), 1);

  // A version the connector does not name never makes the site wait.
  std::string data = kSiteData;
  // With attributes null in the connector's versions, even a stored "zzz" leaves the site current.
  data = Replaced(data, R"("attributes": "a1")", R"("attributes": null)");
  SetData(data);
  SetVersions(L"k1", L"zzz", L"f1");
  ASSERT_EQ(Check(true), S_OK);
  EXPECT_EQ(UpdateNeeded(), 0);
}

TEST_F(ParamsUpdateTest, ASiteCheckedTodayIsSkippedUnlessForced) {
  SetVersions(L"k1", L"a1", L"f1");
  ASSERT_EQ(Check(), S_OK);
  EXPECT_EQ(CallsOf(L"18 "), 1);
  // One hour later it is still the same day, so no slot-18 call is made and no per-site line is
  // written.
  platform::clock::SetTime(1733740800 + 3600);
  ASSERT_EQ(Check(), S_OK);
  EXPECT_EQ(CallsOf(L"18 "), 1);
  EXPECT_FALSE(HasLineStarting(L"0:Sprawdzenie wersji"));
  // Force overrides the same-day skip and asks the connector again.
  ASSERT_EQ(Check(true), S_OK);
  EXPECT_EQ(CallsOf(L"18 "), 2);
  // The next day it is checked again.
  platform::clock::SetTime(1733740800 + 86400);
  ASSERT_EQ(Check(), S_OK);
  EXPECT_EQ(CallsOf(L"18 "), 3);
}

TEST_F(ParamsUpdateTest, AWaitingSiteIsCountedPerRowAndACheckedOneOncePerCall) {
  // A second account on the same site row 10 gives the site two account-site rows.
  AddAccount(2, L"drugi", true, false);
  AddSite(2, 2, 10);
  // Waiting: counted for each of its rows, the connector never asked.
  Run(L"UPDATE st__Site SET st_UpdateNeeded = 1 WHERE st_Id = 10");
  ASSERT_EQ(Check(), S_OK);
  EXPECT_EQ(JobCount(), 2);
  EXPECT_EQ(CallsOf(L"18 "), 0);
  // Checked: once in the call, whatever the number of its rows; and again in the next call.
  SetVersions(L"k1", L"a1", L"f0");
  ASSERT_EQ(Check(), S_OK);
  EXPECT_EQ(CallsOf(L"18 "), 1);
  EXPECT_EQ(JobCount(), 1);
}

TEST_F(ParamsUpdateTest, TheDemonstrationAccountIsSkippedWithAMessage) {
  Run(L"UPDATE reg__Registration SET reg_Username = 'KD_Demo' WHERE reg_Id = 1");
  SetVersions(L"k1", L"a1", L"f1");
  ASSERT_EQ(Check(), S_OK);
  EXPECT_TRUE(HasLine(L"0:Konto kd_demo jest pomijane przy synchronizacji parametrów."));
  // No session is opened, and st_Checked stays NULL because the site is never checked.
  EXPECT_EQ(CallsOf(L"13 "), 0);
  EXPECT_EQ(Value(L"SELECT st_Checked FROM st__Site WHERE st_Id = 10").vt, VT_NULL);
}

TEST_F(ParamsUpdateTest, AnAccountWithoutSitesGivesNoRow) {
  // The account has no reg_Site rows, so the walk gives it no row and opens no session for it.
  AddAccount(2, L"bezstron", true, false);
  SetVersions(L"k1", L"a1", L"f1");
  ASSERT_EQ(Check(), S_OK);
  EXPECT_EQ(CallsOf(L"13 "), 1);  // the shop account's session only
  EXPECT_FALSE(HasLineStarting(L"2:"));
}

TEST_F(ParamsUpdateTest, RowsOfOneAccountShareItsSessionAndAnotherAccountOpensItsOwn) {
  Run(L"INSERT INTO st__Site (st_Id, st_SiteId, st_SvcProvId, st_Name) VALUES (11, 2, 1, 'Aukcje drugie')");
  AddSite(2, 1, 11);
  Run(L"INSERT INTO st__Site (st_Id, st_SiteId, st_SvcProvId, st_Name) VALUES (12, 3, 1, 'Aukcje trzecie')");
  AddAccount(2, L"drugi", true, false);
  AddSite(3, 2, 11);
  AddSite(4, 2, 12);
  // No WHERE clause, so sites 10, 11 and 12 all start with the connector's versions.
  Run(L"UPDATE st__Site SET st_CategoriesVersion = 'k1', st_AttributesVersion = 'a1', st_FormVersion = 'f1'");
  ASSERT_EQ(Check(true), S_OK);
  // Account 1 on sites 10 and 11 (one session, a site each); account 2 on site 11, already
  // checked in this call, and on site 12 (a session of its own).
  EXPECT_EQ(CallsOf(L"13 OpenSession"), 2);
  EXPECT_EQ(CallsOf(L"39 SetSync"), 2);
  EXPECT_EQ(CallsOf(L"12 SetRegSite"), 3);
  EXPECT_EQ(CallsOf(L"18 GetParamVersions"), 3);
  // Sites 2 and 3 answer the document's versions, as stored.
  EXPECT_EQ(Long(L"SELECT CASE WHEN st_UpdateNeeded = 1 THEN 1 ELSE 0 END FROM st__Site WHERE st_Id = 11"), 0);
}

// ---------------------------------------------------------------------------------------------
// Updates

TEST_F(ParamsUpdateTest, AnEmptyViewEndsAtOnce) {
  // With every account inactive, the view gives no rows and the job writes exactly these five
  // lines.
  Run(L"UPDATE reg__Registration SET reg_Active = 0");
  ASSERT_EQ(Update(), S_OK);
  EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"0:Rozpoczęto odbieranie parametrów",
                                                L"0:Rozpoczęto aktualizację wersji parametrów.",
                                                L"0:Parametry wszystkich serwisów są aktualne.",
                                                L"0:Zakończono aktualizację parametrów.",
                                                L"0:Zakończono: odbieranie parametrów"}));
  EXPECT_EQ(JobCount(), 0);
}

TEST_F(ParamsUpdateTest, TheFirstUpdateStoresEverythingAndTheNextOnlyTheShopCategories) {
  // Versions start NULL, so the first update downloads every kind.
  ASSERT_EQ(Update(), S_OK);
  EXPECT_EQ(JobCount(), 1);
  EXPECT_TRUE(HasLine(L"0:Aktualizacja parametrów z serwisu Aukcje wzorcowe"));
  EXPECT_TRUE(HasLine(L"0:Aukcje wzorcowe - zakończono pobieranie i aktualizowanie kategorii"));
  EXPECT_TRUE(HasLine(L"0:Aukcje wzorcowe - zakończono pobieranie i aktualizowanie słowników formularza"));
  EXPECT_TRUE(HasLine(L"0:Aukcje wzorcowe - zakończono pobieranie i aktualizowanie atrybutów"));
  for (const std::wstring& line : Lines()) EXPECT_NE(line.substr(0, 2), L"2:") << line;
  EXPECT_EQ(SiteText(L"st_CategoriesVersion"), L"k1");
  EXPECT_EQ(SiteText(L"st_FormVersion"), L"f1");
  EXPECT_EQ(SiteText(L"st_AttributesVersion"), L"a1");
  EXPECT_EQ(SiteText(L"st_Currency"), L"PLN");
  EXPECT_EQ(UpdateNeeded(), 0);
  // Two general categories from the data set. The shop category 9001 is stored for account 1
  // alone.
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_Category WHERE cat_RegId IS NULL"), 2);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_Category WHERE cat_RegId = 1 AND cat_CatId = 9001"), 1);
  // The two durations, the one country and the category field with its two values all come from
  // kSiteData.
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_Duration"), 2);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_Country"), 1);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_CategorySpecific"), 1);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_CategorySpecificDict"), 2);
  EXPECT_EQ(CallsOf(L"12 FixAccount"), 1);  // the account fixed
  // The same manager again: the site's parameters are current, only the shop is refreshed.
  const int categoriesBefore = CallsOf(L"24 "), shopBefore = CallsOf(L"25 ");
  ASSERT_EQ(Update(), S_OK);
  EXPECT_FALSE(HasLineStarting(L"0:Aktualizacja parametrów z serwisu"));
  EXPECT_TRUE(HasLine(L"0:Zakończono aktualizację parametrów."));
  EXPECT_EQ(CallsOf(L"24 "), categoriesBefore);
  EXPECT_EQ(CallsOf(L"25 "), shopBefore + 1);
  EXPECT_EQ(CallsOf(L"12 FixAccount"), 1);  // no fix with the shops only
  // Still three categories after the second update: the shop category is refreshed in place, not
  // added again.
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_Category"), 3);
  EXPECT_EQ(JobCount(), 0);
}

TEST_F(ParamsUpdateTest, TheRepositorysReferenceSiteIsStoredOnceAndThenOnlyItsShopsAreRefreshed) {
  // Numbers below come from the repository's reference data, not kSiteData.
  ASSERT_EQ(connector->LoadSiteData(_bstr_t(VANTOR_REFERENCE_SITE_DATA)), S_OK);
  Run(L"UPDATE reg__Registration SET reg_Username = 'sklep_wzorcowy' WHERE reg_Id = 1");
  // An account flagged with a shop that the reference data does not give one; it must lose the
  // flag.
  AddAccount(2, L"bez_sklepu", true, true);
  AddSite(2, 2, 10);
  ASSERT_EQ(Update(), S_OK);
  for (const std::wstring& line : Lines()) EXPECT_NE(line.substr(0, 2), L"2:") << line;
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_Category WHERE cat_RegId IS NULL"), 7);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_Category WHERE cat_RegId = 1"), 3);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_Category WHERE cat_Leaf = 1 AND cat_RegId IS NULL"), 4);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_CategorySpecific"), 2);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_Shipping"), 2);
  EXPECT_EQ(SiteText(L"st_CategoriesVersion"), L"kategorie-2026.12");
  EXPECT_EQ(HasShop(2), 0);
  EXPECT_EQ(HasShop(1), 1);
  const LONG categories = Long(L"SELECT COUNT(*) FROM st_Category");
  ASSERT_EQ(Update(), S_OK);
  EXPECT_FALSE(HasLineStarting(L"0:Aktualizacja parametrów z serwisu"));
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_Category"), categories);
}

TEST_F(ParamsUpdateTest, EveryLookupOfAnUpdateSearchesAnIndexInsteadOfReadingTheHistory) {
  // StatementLog records every statement run on `cn`, and FullReads lists those that read a table
  // without an index.
  ASSERT_EQ(connector->LoadSiteData(_bstr_t(VANTOR_REFERENCE_SITE_DATA)), S_OK);
  testplans::StatementLog log(cn);
  ASSERT_EQ(Update(), S_OK);
  // Marks every site waiting so the second update also runs its lookups against rows that already
  // exist.
  Run(L"UPDATE st__Site SET st_UpdateNeeded = 1");
  ASSERT_EQ(Update(), S_OK);
  // More than ten statements shows the log really captured the updates.
  EXPECT_GT(log.Statements().size(), 10u);
  EXPECT_EQ(log.FullReads(), std::vector<std::string>{});
}

TEST_F(ParamsUpdateTest, OnlyTheKindsWhoseVersionsChangedAreDownloaded) {
  // The first update stores everything, so only the later changes decide what is downloaded next.
  ASSERT_EQ(Update(), S_OK);
  std::string data = kSiteData;
  // The site's own versions stand for the document's.
  data = Replaced(data, R"("currency": "PLN"})",
                  R"("currency": "PLN", "versions": {"categories": "k1", "attributes": "a1", "form": "f2"}})");
  SetData(data);
  Run(L"UPDATE st__Site SET st_UpdateNeeded = 1 WHERE st_Id = 10");
  // A new manager, so the site is not passed over as already updated by this one.
  manager = Create(CLSID_CoAuctServMgr);
  const int categories = CallsOf(L"24 "), kinds = CallsOf(L"20 "), attributes = CallsOf(L"19 ");
  ASSERT_EQ(Update(), S_OK);
  EXPECT_EQ(CallsOf(L"24 "), categories);
  EXPECT_EQ(CallsOf(L"19 "), attributes);
  // Only the form dictionaries are fetched: six slot-20 calls, one per dictionary kind "0" to "5"
  // of the data set.
  EXPECT_EQ(CallsOf(L"20 "), kinds + 6);
  EXPECT_EQ(SiteText(L"st_FormVersion"), L"f2");
  EXPECT_EQ(UpdateNeeded(), 0);
}

TEST_F(ParamsUpdateTest, ANullVersionFromTheConnectorNeverDownloadsItsKind) {
  std::string data = kSiteData;
  // A null categories version: no slot-24 call and no general category, while the form is still
  // stored as f1.
  data = Replaced(data, R"("categories": "k1")", R"("categories": null)");
  SetData(data);
  ASSERT_EQ(Update(), S_OK);
  EXPECT_EQ(CallsOf(L"24 "), 0);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_Category WHERE cat_RegId IS NULL"), 0);
  EXPECT_EQ(SiteText(L"st_FormVersion"), L"f1");
}

TEST_F(ParamsUpdateTest, AFailingKindLeavesTheOthersStoredAndTheFormVersionUnwritten) {
  std::string data = kSiteData;
  // Renames one field of the single region entry, so the connector rejects that dictionary with
  // the logged message.
  data = Replaced(data, R"({"ident": 12, "name": "Mazowieckie")", R"({"ident": 12, "nazwa": "Mazowieckie")");
  SetData(data);
  ASSERT_EQ(Update(), S_OK);
  EXPECT_TRUE(HasLine(L"2:W trakcie ostatniej operacji wystąpił błąd\r\nŁącznik wzorcowy: nieznane pole nazwa"));
  // Only the failing kind is empty. The country and duration dictionaries are stored anyway.
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_Region"), 0);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_Country"), 1);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_Duration"), 2);
  // The form waits for the next update: its version is not taken as stored.
  EXPECT_EQ(Value(L"SELECT st_FormVersion FROM st__Site WHERE st_Id = 10").vt, VT_NULL);
  EXPECT_EQ(SiteText(L"st_CategoriesVersion"), L"k1");
  EXPECT_EQ(UpdateNeeded(), 1);
  EXPECT_EQ(JobCount(), 1);
  // Mended in the data, the next update takes the form again and marks the site current.
  SetData(kSiteData);
  // A new manager, because the site was updated by the previous one.
  manager = Create(CLSID_CoAuctServMgr);
  ASSERT_EQ(Update(), S_OK);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_Region"), 1);
  EXPECT_EQ(SiteText(L"st_FormVersion"), L"f1");
  EXPECT_EQ(UpdateNeeded(), 0);
}

TEST_F(ParamsUpdateTest, BadDeliveriesAreLoggedAndLeaveTheSiteWaiting) {
  std::string data = kSiteData;
  // A category delivered twice, and a field title longer than its container field.
  data = Replaced(data, R"({"id": 2, "name": "Ogród")", R"({"id": 1, "name": "Ogród")");
  data = Replaced(data, R"("title": "Stan")", "\"title\": \"" + std::string(60, 'x') + "\"");
  SetData(data);
  ASSERT_EQ(Update(), S_OK);
  EXPECT_TRUE(HasLine(L"2:Ostatnia operacja nie powiodła się.\r\nDane serwisu zawierają kategorię 1 więcej niż raz."));
  int failures = 0;
  for (const std::wstring& line : Lines())
    if (line.rfind(L"2:", 0) == 0) ++failures;
  // One failure line only: the over-long title is cut, not refused.
  EXPECT_EQ(failures, 1);  // the categories only
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_Category WHERE cat_RegId IS NULL"), 0);
  EXPECT_EQ(Value(L"SELECT st_CategoriesVersion FROM st__Site WHERE st_Id = 10").vt, VT_NULL);
  // The title comes cut to its container field.
  EXPECT_EQ(String(L"SELECT cs_Title FROM st_CategorySpecific"), std::wstring(50, L'x'));
  EXPECT_EQ(SiteText(L"st_AttributesVersion"), L"a1");
  // The dictionaries came through, and the site waits for the rest.
  EXPECT_EQ(SiteText(L"st_FormVersion"), L"f1");
  EXPECT_EQ(UpdateNeeded(), 1);
}

TEST_F(ParamsUpdateTest, ARefusedLockEndsTheLogsWithNoCount) {
  // The first check counts the waiting site once.
  Run(L"UPDATE st__Site SET st_UpdateNeeded = 1 WHERE st_Id = 10");
  ASSERT_EQ(Check(), S_OK);
  EXPECT_EQ(JobCount(), 1);
  // A lock row on site row 10 taken by another workstation.
  Run(L"INSERT INTO kd_blokada (obid, obextra, obtype, workstation, username) VALUES (10, 0, 726, 'INNA', 'Ktoś')");
  ASSERT_EQ(Check(), static_cast<HRESULT>(0x80040F19u));  // the request answers the refusal
  EXPECT_EQ(JobCount(), 0);
  // A status-1 line reports the refusal, and the job never reaches its opening line.
  EXPECT_TRUE(HasLineStarting(L"1:Aktualnie trwa synchronizacja z serwisem aukcyjnym na innej stacji roboczej."));
  EXPECT_FALSE(HasLine(L"0:Rozpoczęto sprawdzanie wersji parametrów w serwisach."));
}

TEST_F(ParamsUpdateTest, ASiteThatCannotBeSavedIsReportedAndNotCounted) {
  // RefusingTrigger gives the statement or statements that install this trigger in the test
  // database. Every update of st__Site is then aborted.
  for (const std::wstring& sql : testdb::RefusingTrigger(
           L"CREATE TRIGGER no_site_update BEFORE UPDATE ON st__Site BEGIN SELECT RAISE(ABORT, 'zablokowane'); END"))
    Run(sql);
  ASSERT_EQ(Update(), S_OK);
  EXPECT_TRUE(HasLineStarting(L"2:Ostatnia operacja nie powiodła się.\r\n"));
  EXPECT_EQ(JobCount(), 0);
  // The refused save leaves the stored version NULL and the site out of the job's count.
  EXPECT_EQ(Value(L"SELECT st_CategoriesVersion FROM st__Site WHERE st_Id = 10").vt, VT_NULL);
}

TEST_F(ParamsUpdateTest, CancellingEndsTheJobWithoutItsClosingLine) {
  // Cancellation is requested before the run and cleared after it, so the host object is left as
  // it was.
  host->Object().RequestCancel();
  ASSERT_EQ(Update(), S_OK);
  host->Object().ClearCancel();
  EXPECT_FALSE(HasLine(L"0:Zakończono aktualizację parametrów."));
  EXPECT_EQ(CallsOf(L"18 "), 0);
}

// ---------------------------------------------------------------------------------------------
// The accounts' own data

TEST_F(ParamsUpdateTest, AnAccountWhoseShopIsGoneLosesItsShopFlag) {
  // "zamkniety" has "shop": false in kSiteData's accounts.
  AddAccount(2, L"zamkniety", true, true);
  AddSite(2, 2, 10);
  ASSERT_EQ(Update(), S_OK);
  EXPECT_EQ(HasShop(2), 0);
  EXPECT_EQ(HasShop(1), 1);
  // Exactly one slot-29 call is made.
  EXPECT_EQ(CallsOf(L"29 "), 1);
}

TEST_F(ParamsUpdateTest, AFailureTheConnectorConfirmsLeavesTheShopFlag) {
  // Slot 25, the shop categories, fails for every session with E_FAIL.
  ASSERT_EQ(connector->FailSessionSlot(25, E_FAIL, nullptr), S_OK);
  ASSERT_EQ(Update(), S_OK);
  EXPECT_EQ(HasShop(1), 1);
  EXPECT_TRUE(HasLineStarting(L"2:Ostatnia operacja nie powiodła się.\r\n"));
  // The site itself is updated.
  EXPECT_EQ(JobCount(), 1);
  EXPECT_EQ(UpdateNeeded(), 0);
}

TEST_F(ParamsUpdateTest, InactiveAndDemonstrationAccountsAreLeftAlone) {
  // Account 2 is inactive and account 3 is the demonstration login, both on site row 10.
  AddAccount(2, L"uspione", false, true);
  AddSite(2, 2, 10);
  AddAccount(3, L"KD_DEMO", true, true);
  AddSite(3, 3, 10);
  ASSERT_EQ(Update(), S_OK);
  // Only the shop account is fixed and given its shop categories; kd_demo silently here.
  EXPECT_EQ(CallsOf(L"12 FixAccount"), 1);
  EXPECT_EQ(CallsOf(L"25 "), 1);
  // Neither account 2 nor account 3 gets any shop category row.
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM st_Category WHERE cat_RegId IN (2, 3)"), 0);
}

TEST_F(ParamsUpdateTest, AFailedAccountStepIsLoggedWithItsTextAndTheWalkGoesOn) {
  AddAccount(2, L"drugi", true, false);
  AddSite(2, 2, 10);
  // FixAccount, slot 12, fails for every account, so both accounts log the failure.
  ASSERT_EQ(connector->FailSlot(12, E_FAIL), S_OK);
  ASSERT_EQ(Update(), S_OK);
  int failed = 0;
  for (const std::wstring& line : Lines())
    if (line.rfind(L"2:W trakcie aktualizacji parametrów specyficznych dla konta w serwisie wystąpił błąd. "
                   L"\nNie udało się poprawić konta ",
                   0) == 0)
      ++failed;
  EXPECT_EQ(failed, 2);
  // The account's login runs straight into the connector's message, with no separator between
  // them.
  EXPECT_TRUE(HasLineStarting(L"2:W trakcie aktualizacji parametrów specyficznych dla konta w serwisie wystąpił błąd. "
                              L"\nNie udało się poprawić konta sklepŁącznik wzorcowy: wywołanie 12 (FixAccount) zawiodło."));
  // The site is still updated in full.
  EXPECT_EQ(JobCount(), 1);
}

}  // namespace
