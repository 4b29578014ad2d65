// The program's accounts and the sites' data: account, site dictionaries and templates.
#include "host/tests/program_fixture.h"

namespace program_test {
namespace {

// A run with no command comes first so that the database exists with its tables before RunSql
// writes into it.
TEST_F(Program, ShowsAnAccountAndASiteDictionary) {
  ASSERT_EQ(RunProgram("--db " + db).status, 0);
  // Site rows 10 and 11 have site numbers 1 and 2. Countries 1 and 2 belong to site number 1 and
  // country 3 to site number 2, so only two countries should show for row 10. The user number
  // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so the expected line checks
  // that it passes through digit for digit.
  RunSql(db, {
      L"INSERT INTO st__Site (st_Id, st_SiteId, st_SvcProvId) VALUES (10, 1, 1), (11, 2, 1)",
      L"INSERT INTO st_Country (sc_Id, sc_Name, sc_Code, sc_Ident, sc_SiteId, sc_SvcProvId) VALUES "
      L"(1, N'Polska', 'PL', 1, 1, 1), (2, N'Czechy', 'CZ', 2, 1, 1), (3, N'Inna', 'XX', 3, 2, 1)",
      L"INSERT INTO reg__Registration (reg_Id, reg_SvcProvId, reg_SvcUserId, reg_Username, reg_Accesskey, reg_Name) "
      L"VALUES (5, 1, 9007199254740993, 'jan', 'ak1:2E3B33', N'Sklep Jana')",
      L"INSERT INTO reg_Data (rd_Id, rd_RegId, rd_Name, rd_vvarchar, rd_vint) VALUES (1, 5, 'kolor', N'zielony', NULL), "
      L"(2, 5, 'limit', NULL, 10)",
      L"INSERT INTO reg_Site (rs_Id, rs_RegId, rs_SiteId, rs_Name) VALUES (1, 5, 10, N'pierwszy')",
  });
  Result account = RunProgram("--db " + db + " account 5");
  EXPECT_EQ(account.status, 0) << account.out;
  // Each line is searched for anywhere in the output, so this checks content, not order. The own
  // values are shown with text quoted and an integer bare, and the NULL column of each row is left
  // out.
  for (const char* line : {"Konto 5\n", "  login: jan\n", "  serwis: Serwis wzorcowy (dostawca 1)\n",
                           "  numer użytkownika w serwisie: 9007199254740993\n", "  nazwa: Sklep Jana\n",
                           "  aktywne: tak\n", "Wartości własne (2):\n", "  kolor = 'zielony'\n", "  limit = 10\n",
                           "Serwisy (1):\n", "  1\tpierwszy\n"})
    EXPECT_NE(account.out.find(line), std::string::npos) << line << account.out;
  // The password is never shown, in either form.
  EXPECT_EQ(account.out.find("ak1:"), std::string::npos);
  EXPECT_EQ(account.out.find("tai"), std::string::npos);
  // A number with no account is a failure (1) naming the number. A word, a missing number or an
  // extra number below are usage errors (2).
  Result missing = RunProgram("--db " + db + " account 6");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("vantor: nie ma konta o numerze 6"), std::string::npos) << missing.out;
  EXPECT_EQ(RunProgram("--db " + db + " account x").status, 2);
  EXPECT_EQ(RunProgram("--db " + db + " account").status, 2);
  EXPECT_EQ(RunProgram("--db " + db + " account 5 6").status, 2);

  // The arguments are the site row (10) and the dictionary kind (0); the header gives the site
  // number 1 and a count of 2, which leaves out the country of site number 2.
  Result countries = RunProgram("--db " + db + " site 10 0");
  EXPECT_EQ(countries.status, 0) << countries.out;
  EXPECT_NE(countries.out.find("Serwis 10 (numer w serwisie 1, dostawca 1), słownik 0 (kraje): 2\n"), std::string::npos)
      << countries.out;
  // Czechy comes before Polska, although Polska was inserted first with id 1, so the list is not
  // in id order.
  const size_t czech = countries.out.find("\tCzechy\tCZ"), poland = countries.out.find("\tPolska\tPL");
  EXPECT_NE(czech, std::string::npos) << countries.out;
  EXPECT_LT(czech, poland);
  EXPECT_EQ(countries.out.find("Inna"), std::string::npos);
  // Kind 9 lists the site's accounts: account 5 is tied to row 10 through reg_Site.
  Result accounts = RunProgram("--db " + db + " site 10 9");
  EXPECT_NE(accounts.out.find("  5\tjan\t"), std::string::npos) << accounts.out;
  // Position 0 is the top level of the categories, the site's and an account's own.
  RunSql(db, {L"INSERT INTO st_Category (cat_Id, cat_CatId, cat_Name, cat_ParentId, cat_SiteId, cat_RegId) VALUES "
              L"(1, 100, N'Antyki', 0, 10, NULL), (2, 101, N'Meble', 100, 10, NULL), (3, 200, N'Moje', 0, 10, 5)"});
  // The third argument, 0, is the top level; the count of 1 leaves out both Meble, whose parent is
  // 100, and the category owned by account 5. The last column is 1 for Antyki, which has Meble
  // under it, and 0 for Moje, which has none.
  Result top = RunProgram("--db " + db + " site 10 6 0");
  EXPECT_EQ(top.status, 0) << top.out;
  EXPECT_NE(top.out.find(": 1\n"), std::string::npos) << top.out;
  EXPECT_NE(top.out.find("  100\tAntyki\t1\n"), std::string::npos) << top.out;
  // Kind 12 takes an account number after the position and lists that account's own top level;
  // account 0 below is a usage error, and so is a negative position.
  Result shop = RunProgram("--db " + db + " site 10 12 0 5");
  EXPECT_EQ(shop.status, 0) << shop.out;
  EXPECT_NE(shop.out.find("  200\tMoje\t0\n"), std::string::npos) << shop.out;
  EXPECT_EQ(RunProgram("--db " + db + " site 10 12 0 0").status, 2);
  EXPECT_EQ(RunProgram("--db " + db + " site 10 6 -1").status, 2);
  // A kind the site has no dictionary for is a failure, not a usage error; so are kind 7 and a
  // site row (12) that does not exist. A word for the kind, or no kind at all, is a usage error.
  Result kind = RunProgram("--db " + db + " site 10 99");
  EXPECT_EQ(kind.status, 1);
  EXPECT_NE(kind.out.find("vantor: serwis nie ma słownika rodzaju 99"), std::string::npos) << kind.out;
  EXPECT_EQ(RunProgram("--db " + db + " site 10 7").status, 1);
  EXPECT_EQ(RunProgram("--db " + db + " site 12 0").status, 1);
  EXPECT_EQ(RunProgram("--db " + db + " site 10 kraje").status, 2);
  EXPECT_EQ(RunProgram("--db " + db + " site 10").status, 2);
}

// The account commands: the list, adding through the reference connector, the questions and
// their switches, and the account's seller-zone settings through the settings dialog.
TEST_F(Program, AccountsAreListedAddedDeactivatedAndDeleted) {
  // The --site value is a site number and a name joined by a colon. The first account in the empty
  // database gets number 1.
  Result added = RunProgram("--db " + db + " account add 1 --login jan --password tajne --site 1:Pierwsza");
  ASSERT_EQ(added.status, 0) << added.out;
  EXPECT_NE(added.out.find("Dodano konto 1.\n"), std::string::npos) << added.out;
  Result list = RunProgram("--db " + db + " accounts");
  ASSERT_EQ(list.status, 0) << list.out;
  EXPECT_NE(list.out.find("  1\tjan\tSerwis wzorcowy\ttak\ttak\t"), std::string::npos) << list.out;
  // --cancel answers the connector's dialog with a cancel: status 1 and nothing stored, as the
  // later "Konta (1):" shows.
  Result cancelled = RunProgram("--db " + db + " account add 1 --cancel");
  EXPECT_EQ(cancelled.status, 1);
  EXPECT_NE(cancelled.out.find("Nie dodano konta."), std::string::npos) << cancelled.out;
  // --yes confirms the question; afterwards the list's first yes/no column reads "nie".
  Result deactivated = RunProgram("--db " + db + " account deactivate 1 --yes");
  ASSERT_EQ(deactivated.status, 0) << deactivated.out;
  EXPECT_NE(RunProgram("--db " + db + " accounts").out.find("  1\tjan\tSerwis wzorcowy\tnie\t"), std::string::npos);
  // --no declines: that is still status 0, and the account stays.
  Result kept = RunProgram("--db " + db + " account delete 1 --no");
  EXPECT_EQ(kept.status, 0);
  EXPECT_NE(kept.out.find("Bez zmian."), std::string::npos) << kept.out;
  EXPECT_NE(RunProgram("--db " + db + " accounts").out.find("Konta (1):"), std::string::npos);
  // An account that an auction names is kept, with everything it has.
  RunSql(db, {L"INSERT INTO au__Auction (au_Id, au_RegId, au_Title) VALUES (1, 1, N'Kubek')"});
  // The database refuses the delete: the error line carries the code and the database's own
  // detail, and is followed by the account's counts of auctions and transactions.
  Result named = RunProgram("--db " + db + " account delete 1 --yes");
  EXPECT_EQ(named.status, 1) << named.out;
  EXPECT_NE(named.out.find("vantor: nie usunięto konta 1 (błąd 0x80040F1C)\nSzczegóły: Naruszenie integralności "
                           "danych: obiekt jest używany przez inne dane"),
            std::string::npos)
      << named.out;
  EXPECT_NE(named.out.find("Konto 1 ma w bazie danych aukcje (także szablony): 1, transakcje: 0"), std::string::npos)
      << named.out;
  // Nothing of the account went: its site link and the three rights rows in that range are all
  // still there.
  EXPECT_EQ(QueryLong(db, L"SELECT COUNT(*) FROM reg_Site WHERE rs_RegId = 1"), 1);
  EXPECT_EQ(QueryLong(db, L"SELECT COUNT(*) FROM kd_UserRight WHERE ur_Right >= 65536 AND ur_Right < 131072"), 3);
  RunSql(db, {L"DELETE FROM au__Auction"});
  // Without records it goes, with its rights.
  ASSERT_EQ(RunProgram("--db " + db + " account delete 1 --yes").status, 0);
  EXPECT_NE(RunProgram("--db " + db + " accounts").out.find("Konta (0):"), std::string::npos);
  EXPECT_EQ(QueryLong(db, L"SELECT COUNT(*) FROM kd_UserRight WHERE ur_Right >= 65536 AND ur_Right < 131072"), 0);
  // A login longer than its column is refused by the connector's dialog: nothing is stored.
  Result tooLong = RunProgram("--db " + db + " account add 1 --login " + std::string(150, 'x') +
                              " --password tajne --site 1:Pierwsza");
  EXPECT_EQ(tooLong.status, 1) << tooLong.out;
  EXPECT_NE(tooLong.out.find("Konto nie zostało zapisane: Login ma 150 znaków, a pole reg_Username mieści 100.\n"),
            std::string::npos)
      << tooLong.out;
  EXPECT_NE(tooLong.out.find("Nie dodano konta."), std::string::npos) << tooLong.out;
  EXPECT_NE(RunProgram("--db " + db + " accounts").out.find("Konta (0):"), std::string::npos);
  // Bad words.
  EXPECT_EQ(RunProgram("--db " + db + " account delete 99 --yes").status, 1);
  EXPECT_EQ(RunProgram("--db " + db + " account add x").status, 2);
  EXPECT_EQ(RunProgram("--db " + db + " account activate 1 --yes --no").status, 2);
  EXPECT_EQ(RunProgram("--db " + db + " account add 1 --site Pierwsza").status, 2);
  EXPECT_EQ(RunProgram("--db " + db + " accounts 1").status, 2);
  Result unknownProvider = RunProgram("--db " + db + " account add 9");
  EXPECT_EQ(unknownProvider.status, 1);
  EXPECT_NE(unknownProvider.out.find("dostawca 9"), std::string::npos) << unknownProvider.out;
}

// The password never has to be on the command line: the first line of a file, or of the standard
// input, gives the same stored access key as --password does; a file that cannot give one is
// refused and nothing is stored.
TEST_F(ProgramFiles, ThePasswordComesFromAFileOrTheStandardInput) {
  // Each file's first line is the same password as the --password case; the "\r\n" file checks
  // that the carriage return is not kept as part of it.
  const std::string file = Write("haslo", "tajne hasło\ndrugi wiersz\n"), crlf = Write("haslo-crlf", "tajne hasło\r\n");
  const std::string empty = Write("puste", "");
  const struct {
    std::string words;
    int status;
  } cases[] = {
      {"--password 'tajne hasło'", 0},
      {"--password-file " + file, 0},
      {"--password-file " + crlf, 0},
      {"--password-file - < " + file, 0},
      {"--password-file - < " + crlf, 0},
      {"--password-file " + empty, 2},
      {"--password-file " + folder + "/nie-ma", 2},
      {"--password-file " + file + " --password 'tajne hasło'", 2},
  };
  // added counts the successes and also numbers the logins. A refused case stores nothing, so
  // reusing the next number is harmless: after the five successes, all three refused cases try
  // jan6.
  int added = 0;
  for (const auto& c : cases) {
    Result result = RunProgram("--db " + db + " account add 1 --login jan" + std::to_string(added + 1) +
                               " --site 1:Pierwsza " + c.words);
    EXPECT_EQ(result.status, c.status) << c.words << "\n" << result.out;
    if (c.status == 0) ++added;
  }
  // Five of the eight cases succeed, and all five store the same access key.
  EXPECT_EQ(QueryLong(db, L"SELECT COUNT(*) FROM reg__Registration"), added);
  EXPECT_EQ(QueryLong(db, L"SELECT COUNT(DISTINCT reg_Accesskey) FROM reg__Registration"), 1);
  // Without a terminal on the standard input nothing is asked: no password is given.
  Result none = RunProgram("--db " + db + " account add 1 --login bez --site 1:Pierwsza < /dev/null");
  EXPECT_EQ(none.out.find("Hasło:"), std::string::npos) << none.out;
}

TEST_F(ProgramFiles, TemplatesAreListedAndTheChoosersListPrints) {
  Result list = RunProgram("--db " + db + " templates");
  ASSERT_EQ(list.status, 0) << list.out;
  // The list shows the title's characters as they are; the printed job below has them as HTML
  // entities.
  EXPECT_NE(list.out.find("Porcelana: Kubek porcelanowy <limitowany> & spodek"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("[dowolne konto]"), std::string::npos) << list.out;
  // The demonstration's templates are given once.
  EXPECT_EQ(RunProgram("--db " + db + " templates").out, list.out);

  // The argument is a site number: site 1 has three templates, and each count below takes the
  // noun's plural form.
  Result printed = RunProgram("--db " + db + " templates print 1");
  ASSERT_EQ(printed.status, 0) << printed.out;
  // The count takes the noun's Polish form: 1 szablon, 2 to 4 szablony, 0 and 5 on szablonów.
  EXPECT_NE(printed.out.find("(3 szablony)"), std::string::npos) << printed.out;
  // "1 2" and "2" are expected to give one and two templates; 77 is a site with none, which prints
  // "(0 szablonów)".
  const std::pair<const char*, const char*> counts[] = {{"1 2", "(1 szablon)"}, {"2", "(2 szablony)"}, {"77", "(0 szablonów)"}};
  for (const auto& [words, shown] : counts) {
    Result counted = RunProgram("--db " + db + " templates print " + words);
    EXPECT_NE(counted.out.find(shown), std::string::npos) << words << ": " << counted.out;
  }
  // The job's path is the output line from the spool's "job-" prefix up to its newline.
  const size_t at = printed.out.find(spool + "/job-");
  ASSERT_NE(at, std::string::npos) << printed.out;
  const std::string job = ReadFile(printed.out.substr(at, printed.out.find('\n', at) - at));
  // rfind at position 0 checks that the job starts with the header and footer lines and a blank
  // line.
  EXPECT_EQ(job.rfind("header: &b&D\nfooter: Vantor, Kordel&bStrona &p z &P\n\n", 0), 0u) << job;
  EXPECT_NE(job.find("Lista szablonów aukcji"), std::string::npos);
  EXPECT_NE(job.find("Kubek porcelanowy &lt;limitowany&gt; &amp; spodek"), std::string::npos);
  // A site without templates prints the header alone.
  Result empty = RunProgram("--db " + db + " templates print 77");
  EXPECT_EQ(empty.status, 0) << empty.out;
  EXPECT_NE(empty.out.find("(0 szablonów)"), std::string::npos) << empty.out;
  // A missing site, a word for the site and an unknown subcommand are all usage errors.
  EXPECT_EQ(RunProgram("--db " + db + " templates print").status, 2);
  EXPECT_EQ(RunProgram("--db " + db + " templates print abc").status, 2);
  EXPECT_EQ(RunProgram("--db " + db + " templates drukuj").status, 2);
}

}  // namespace
}  // namespace program_test
