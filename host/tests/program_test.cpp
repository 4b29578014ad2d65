// The `vantor` program as a person runs it: the database it opens or creates, the table report,
// what it refuses, and its help.
#include "host/tests/program_fixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "host/schema.h"
#include "platform/base/utf8.h"

namespace program_test {
namespace {

TEST_F(Program, CreatesTheDatabaseAndReportsItsTables) {
  Result first = RunProgram("--db " + db);
  EXPECT_EQ(first.status, 0) << first.out;
  EXPECT_NE(first.out.find("kd_JobLog: 0"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("kd_User: 1"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("Wersja schematu: "), std::string::npos);
  Result again = RunProgram("--db " + db);
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("kd_User: 1"), std::string::npos);
}

TEST_F(Program, ADamagedFileGetsAClearErrorAndIsLeftAsItWas) {
  const std::string garbage = "to nie jest baza danych\n";
  FILE* file = std::fopen(db.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(garbage.data(), 1, garbage.size(), file);
  std::fclose(file);
  Result damaged = RunProgram("--db " + db);
  EXPECT_EQ(damaged.status, 1);
  // The program's words first, the database's own on a line of their own.
  EXPECT_EQ(damaged.out.rfind("vantor: nie można otworzyć bazy danych " + db + " (błąd 0x", 0), 0u) << damaged.out;
  EXPECT_NE(damaged.out.find(")\nSzczegóły: file is not a database\n"), std::string::npos) << damaged.out;
  file = std::fopen(db.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::string kept(64, '\0');
  kept.resize(std::fread(kept.data(), 1, kept.size(), file));
  std::fclose(file);
  EXPECT_EQ(kept, garbage);
}

TEST_F(Program, ANewDatabaseIsCreatedOnlyInAnExistingFolder) {
  const std::string nowhere = db + "-nowhere";
  Result typo = RunProgram("--db " + nowhere + "/sub/x.db");
  EXPECT_EQ(typo.status, 1);
  EXPECT_NE(typo.out.find("vantor: nie ma folderu " + nowhere + "/sub"), std::string::npos) << typo.out;
  EXPECT_FALSE(Exists(nowhere));
  // An empty file is not a database: left as it is.
  FILE* file = std::fopen(db.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  Result empty = RunProgram("--db " + db);
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.out.find("jest pusty"), std::string::npos) << empty.out;
  struct stat st {};
  ASSERT_EQ(stat(db.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(RunProgram("--db /tmp").status, 1);  // a folder
  // A FIFO is no database: refused at once, never opened.
  const std::string fifo = folder + "/fifo.db";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Result piped = RunAs("timeout 60 ", RegistryFile(), "--db " + fifo + " log");
  EXPECT_EQ(piped.status, 1) << piped.out;
  EXPECT_NE(piped.out.find(fifo + " nie jest zwykłym plikiem"), std::string::npos) << piped.out;
}

// A database's address that carries a password, however spelled, is refused without the address
// (or the password) being shown; so is one libpq cannot read. Nothing connects.
TEST_F(Program, AnAddressWithAPasswordIsRefusedWithoutShowingIt) {
  const struct {
    const char* address;
    const char* told;
  } cases[] = {
      {"postgresql://jan:Sekret1@127.0.0.1:1/vantor", "nie może zawierać hasła"},
      {"postgresql://jan@127.0.0.1:1/vantor?password=Sekret1", "nie może zawierać hasła"},
      {"postgresql://jan@127.0.0.1:1/vantor?pass%77ord=Sekret1", "nie może zawierać hasła"},
      {"postgres://127.0.0.1:1/vantor?sslmode=disable&%70assword=Sekret1", "nie może zawierać hasła"},
      {"postgresql://jan@127.0.0.1:1/vantor?sslpassword=Sekret1", "nie może zawierać hasła"},
      {"postgresql://jan@127.0.0.1:1/vantor?PASSWORD=Sekret1", "nie jest poprawnym adresem PostgreSQL"},
      {"postgresql://jan:Sekret1%zz@127.0.0.1:1/vantor", "nie jest poprawnym adresem PostgreSQL"},
  };
  for (const auto& c : cases) {
    Result refused = RunProgram(std::string("--db '") + c.address + "' accounts");
    EXPECT_EQ(refused.status, 1) << c.address << "\n" << refused.out;
    EXPECT_NE(refused.out.find(c.told), std::string::npos) << c.address << "\n" << refused.out;
    EXPECT_EQ(refused.out.find("Sekret1"), std::string::npos) << c.address << "\n" << refused.out;
  }
}

// Without --db and --registry, the database lies in the user's data folder and the registry in
// the configuration folder, by the XDG rules: $XDG_DATA_HOME and $XDG_CONFIG_HOME when they are
// absolute paths, else .local/share and .config in the home folder that HOME names; the folders
// missing are made, and only those. A folder that cannot be made is named.
TEST_F(Program, TheDefaultFilesFollowHomeAndTheXdgFolders) {
  const std::string home = folder + "/home", data = folder + "/dane", config = folder + "/ustawienia";
  const struct {
    std::string variables;
    std::string database, registry;
  } cases[] = {
      {"HOME=" + home, home + "/.local/share/vantor/vantor.db", home + "/.config/vantor/registry"},
      {"HOME=" + home + " XDG_DATA_HOME=" + data + " XDG_CONFIG_HOME=" + config, data + "/vantor/vantor.db",
       config + "/vantor/registry"},
      {"HOME=" + home + " XDG_DATA_HOME=wzgledny XDG_CONFIG_HOME=", home + "/.local/share/vantor/vantor.db",
       home + "/.config/vantor/registry"},
      // Without HOME the variables still hold: the account's own home is never reached.
      {"-u HOME XDG_DATA_HOME=" + data + " XDG_CONFIG_HOME=" + config, data + "/vantor/vantor.db",
       config + "/vantor/registry"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(home);
    std::filesystem::remove_all(data);
    std::filesystem::remove_all(config);
    Result report = RunCommand("env -u XDG_DATA_HOME -u XDG_CONFIG_HOME " + c.variables + " " VANTOR_PROGRAM);
    EXPECT_EQ(report.status, 0) << c.variables << "\n" << report.out;
    EXPECT_NE(report.out.find("Baza danych: " + c.database + "\n"), std::string::npos) << c.variables << "\n" << report.out;
    EXPECT_TRUE(Exists(c.database)) << c.variables;
    EXPECT_NE(ReadFile(c.registry).find("Vantor.AuctServMgr"), std::string::npos) << c.variables;
  }
  // A folder that cannot be made (a file stands where it would be) is named, and nothing is made.
  const std::string file = folder + "/plik";
  WriteFile(file, "x");
  Result noData = RunCommand("env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME=" + home + " XDG_DATA_HOME=" + file + " " +
                             VANTOR_PROGRAM);
  EXPECT_EQ(noData.status, 1) << noData.out;
  EXPECT_NE(noData.out.find("vantor: nie można utworzyć folderu danych programu " + file + "/vantor ("),
            std::string::npos)
      << noData.out;
  Result noRegistry = RunCommand("env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME=" + home + " XDG_CONFIG_HOME=" + file +
                                 " " + VANTOR_PROGRAM + " --db " + db);
  EXPECT_EQ(noRegistry.status, 1) << noRegistry.out;
  EXPECT_NE(noRegistry.out.find("vantor: nie można utworzyć folderu rejestru " + file + "/vantor ("), std::string::npos)
      << noRegistry.out;
  EXPECT_FALSE(Exists(db));
}

// What the program makes holds access keys, passwords and buyers' data: under the usual umask
// (022) its folders are the user's alone (0700) and so are its files (0600): the database with its
// journal files, the registry, the printed jobs. A file that exists keeps its mode.
TEST_F(ProgramFiles, WhatTheProgramMakesIsTheUsersAlone) {
  const std::string home = folder + "/home", data = home + "/.local/share/vantor";
  const std::string page = Write("strona.html", "<html><body>Adres kupującego</body></html>");
  Result printed = RunCommand("umask 022; env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME=" + home + " " VANTOR_PROGRAM +
                              " print " + page);
  ASSERT_EQ(printed.status, 0) << printed.out;
  const auto mode = [](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  };
  const size_t at = printed.out.find(data + "/spool/job-");
  ASSERT_NE(at, std::string::npos) << printed.out;
  const std::string job = printed.out.substr(at, printed.out.find('\n', at) - at);
  // The journal files take the database's mode: a connection that writes keeps them while it is open.
  CoInitialize(nullptr);
  {
    host::Host h(platform::utf8::ToWide(data + "/vantor.db"));
    h.Connection()->Execute(_bstr_t(L"UPDATE kd_User SET us_Name = us_Name"), nullptr, kCmdTextNoRecords);
    for (const std::string& file : {data + "/vantor.db", data + "/vantor.db-wal", data + "/vantor.db-shm", job,
                                    home + "/.config/vantor/registry"})
      EXPECT_EQ(mode(file), 0600) << file;
  }
  CoUninitialize();
  for (const std::string& made : {home + "/.local", home + "/.local/share", data, data + "/spool", home + "/.config",
                                  home + "/.config/vantor"})
    EXPECT_EQ(mode(made), 0700) << made;
  // A database and a spool folder that exist keep their modes.
  ASSERT_EQ(RunCommand("umask 022; " VANTOR_PROGRAM " --registry " + RegistryFile() + " --db " + db).status, 0);
  ASSERT_EQ(chmod(db.c_str(), 0640), 0);
  ASSERT_EQ(mkdir(spool.c_str(), 0750), 0);
  Result again = RunCommand("umask 022; " VANTOR_PROGRAM " --registry " + RegistryFile() + " --db " + db + " print " + page);
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(mode(db), 0640);
  EXPECT_EQ(mode(spool), 0750);
}

// A --registry file that is no registry of the program is refused (exit 2, named) before anything
// reads past its first line, renames it or writes beside it; a registry file that begins with its
// header and then cannot be read is damaged, and only it is set aside as FILE.bad.
TEST_F(Program, ARegistryFileThatIsNoRegistryIsRefusedAndLeftAsItIs) {
  ASSERT_EQ(RunProgram("--db " + db).status, 0);
  const std::string notes = folder + "/notes.txt", build = folder + "/build", fifo = folder + "/fifo",
                    large = folder + "/duzy.bin";
  WriteFile(notes, "notatki\n");
  WriteFile(build + "/Makefile", "all:\n");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    std::ofstream big(large, std::ios::binary);
    big << "dane";
    big.seekp(300 << 20);
    big << '.';
  }
  struct Case {
    std::string path, told;
  };
  // Devices through links of the test's own: a program that renamed what it was given would take
  // the link away, never the system's device.
  const std::string null = folder + "/null", input = folder + "/stdin";
  ASSERT_EQ(symlink("/dev/null", null.c_str()), 0);
  ASSERT_EQ(symlink("/dev/stdin", input.c_str()), 0);
  std::vector<Case> cases = {
      {notes, "plik " + notes + " nie jest plikiem rejestru programu"},
      {build, build + " nie jest zwykłym plikiem"},
      {fifo, fifo + " nie jest zwykłym plikiem"},
      {large, "plik " + large + " nie jest plikiem rejestru programu"},
      {null, null + " nie jest zwykłym plikiem"},
      {input, input + " nie jest zwykłym plikiem"},
      {folder + "/brak/registry", "nie ma folderu " + folder + "/brak, więc pliku rejestru " + folder + "/brak/registry"},
  };
  if (!testdb::OnPostgres()) cases.push_back({db, "plik " + db + " nie jest plikiem rejestru programu"});  // the database itself
  for (const Case& c : cases) {
    namespace fs = std::filesystem;
    const bool regular = fs::is_regular_file(c.path);
    const auto size = regular ? fs::file_size(c.path) : 0;
    const auto written = regular ? fs::last_write_time(c.path) : fs::file_time_type();
    // The standard input is /dev/null: the link to /dev/stdin leads to a device.
    Result refused = RunAs("timeout 60 ", c.path, "--db " + db + " log < /dev/null");
    EXPECT_EQ(refused.status, 2) << c.path << "\n" << refused.out;
    EXPECT_EQ(refused.out.rfind("vantor: " + c.told, 0), 0u) << c.path << "\n" << refused.out;
    if (regular) {
      EXPECT_EQ(fs::file_size(c.path), size) << c.path;
      EXPECT_EQ(fs::last_write_time(c.path), written) << c.path;
    }
    for (const char* beside : {".bad", ".lock"}) EXPECT_FALSE(Exists(c.path + beside)) << c.path << beside;
  }
  EXPECT_EQ(ReadFile(notes), "notatki\n");
  EXPECT_TRUE(Exists(build + "/Makefile"));
  for (const std::string& link : {null, input}) EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
  EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
  EXPECT_FALSE(Exists(folder + "/brak"));
  // Damaged: the registry's header, then what is no registry. Kept aside; a new registry follows.
  const std::string damaged = folder + "/uszkodzony";
  WriteFile(damaged, "vantor-registry 1\nto nie jest wpis\n");
  Result kept = RunAs("", damaged, "--db " + db + " log");
  EXPECT_EQ(kept.status, 0) << kept.out;
  EXPECT_NE(kept.out.find("rejestr: plik " + damaged + " jest uszkodzony; zachowano go jako " + damaged + ".bad"),
            std::string::npos)
      << kept.out;
  EXPECT_EQ(ReadFile(damaged + ".bad"), "vantor-registry 1\nto nie jest wpis\n");
  EXPECT_NE(ReadFile(damaged).find("Vantor.AuctServMgr"), std::string::npos);
}

// A reading command opens the database read-only: it works on a file that cannot be written, in
// a folder that cannot be written, and never changes the database (not even its schema).
TEST_F(Program, ReadingCommandsWorkOnAReadOnlyDatabase) {
  // The other user reaches the database through the test's folder and keeps its registry in a
  // folder it may write.
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  const std::string other = folder + "/other";
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  ASSERT_EQ(chmod(other.c_str(), 0777), 0);
  const std::string ro = db + "-ro";
  ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
  const std::string file = ro + "/vantor.db";
  ASSERT_EQ(RunProgram("--db " + file).status, 0);
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
  // root writes anyway: the program then runs without root's capabilities, to which the file is
  // read-only while the build tree (perhaps the owner's alone) stays readable.
  const std::string as = getuid() == 0 ? "setpriv --bounding-set=-all --inh-caps=-all " : "";
  const std::string registry = other + "/registry";
  Result log = RunAs(as, registry, "--db " + file + " log");
  EXPECT_EQ(log.status, 0) << log.out;
  EXPECT_NE(log.out.find("Brak zapisanych zadań."), std::string::npos) << log.out;
  Result report = RunAs(as, registry, "--db " + file);
  EXPECT_EQ(report.status, 1) << report.out;
  EXPECT_NE(report.out.find("vantor: nie można otworzyć bazy danych " + file +
                            ": brak uprawnień do zmiany bazy danych (błąd 0x80040E09)\nSzczegóły: "),
            std::string::npos)
      << report.out;
  chmod(ro.c_str(), 0755);  // for the removal of the test's folder by a user other than root
}

// An older database: a reading command leaves it as it is; the program upgrades it and tells, once,
// the rows it kept although they break a key it added.
TEST_F(Program, ReadingCommandsLeaveAnOlderSchemaAsItIsAndTheUpgradeTellsTheRowsItKept) {
  CoInitialize(nullptr);
  {
    _ConnectionPtr cn(__uuidof(Connection));
    cn->Open(_bstr_t(("Data Source=" + db).c_str()), _bstr_t(L""), _bstr_t(L""), adConnectUnspecified);
    host::UpgradeSchemaTo(cn, 15);
    cn->Execute(_bstr_t(L"INSERT INTO au__Auction (au_Id, au_RegId) VALUES (7, 3)"), nullptr, kCmdTextNoRecords);
  }
  CoUninitialize();
  Result log = RunProgram("--db " + db + " log");
  EXPECT_EQ(log.status, 1) << log.out;
  EXPECT_NE(log.out.find("Szczegóły: Baza danych ma schemat w wersji 15, starszej"), std::string::npos) << log.out;
  Result report = RunProgram("--db " + db);
  EXPECT_EQ(report.status, 0) << report.out;
  EXPECT_NE(report.out.find("Wersja schematu: " + std::to_string(host::CurrentSchemaVersion())), std::string::npos);
  EXPECT_NE(report.out.find("vantor: Uaktualnienie schematu bazy danych do wersji 16: aukcje (au__Auction), które "
                            "wskazują konto nieobecne w bazie danych, zostają bez zmian (1): au_Id 7 (au_RegId 3).\n"),
            std::string::npos)
      << report.out;
  EXPECT_NE(report.out.find("au__Auction: 1"), std::string::npos) << report.out;
  EXPECT_EQ(RunProgram("--db " + db).out.find("Uaktualnienie"), std::string::npos);
}

TEST_F(Program, AddsTheReferenceProviderWhereProviderOneIsMissing) {
  ASSERT_EQ(RunProgram("--db " + db).status, 0);
  Result report = RunProgram("--db " + db);
  EXPECT_NE(report.out.find("sl_ServiceProvider: 1"), std::string::npos) << report.out;
  CoInitialize(nullptr);
  {
    host::Host h(std::wstring(CString(db.c_str()).GetString()));
    _RecordsetPtr rs = h.Connection()->Execute(_bstr_t(L"SELECT ss_Name, ss_ProgId FROM sl_ServiceProvider WHERE ss_Id = 1"),
                                               nullptr, adCmdText);
    ASSERT_FALSE(rs->GetadoEOF());
    const std::wstring name = static_cast<const wchar_t*>(_bstr_t(rs->GetFields()->GetItem(L"ss_Name")->GetValue()));
    EXPECT_EQ(name, L"Serwis wzorcowy");
    EXPECT_EQ(name.find(L"test"), std::wstring::npos);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(_bstr_t(rs->GetFields()->GetItem(L"ss_ProgId")->GetValue()))),
              L"Reference.SiteConnector");
  }
  CoUninitialize();
  // A provider 1 of its own is left as it is.
  RunSql(db, {L"UPDATE sl_ServiceProvider SET ss_Name = N'Własny', ss_ProgId = 'Own.Connector' WHERE ss_Id = 1"});
  ASSERT_EQ(RunProgram("--db " + db).status, 0);
  RunSql(db, {L"DELETE FROM sl_ServiceProvider WHERE ss_Id = 1 AND ss_Name = N'Własny' AND ss_ProgId = 'Own.Connector'"});
  EXPECT_NE(RunProgram("--db " + db).out.find("sl_ServiceProvider: 1"), std::string::npos);
}

TEST_F(Program, HelpAndBadArguments) {
  Result help = RunProgram("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--db PLIK"), std::string::npos);
  EXPECT_NE(help.out.find("--registry PLIK"), std::string::npos);
  EXPECT_NE(help.out.find("locks"), std::string::npos);
  EXPECT_NE(help.out.find("unlock"), std::string::npos);
  for (const char* command : {"  receive ", "  send ", "  params [--check [--force]]", "--account N",
                              "Kod wyjścia: 0", "zakończyło się błędem (dziennik zadań: vantor log)",
                              "kodem 3, gdy synchronizacji odmówiła"})
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  EXPECT_EQ(RunProgram("--db").status, 2);
  EXPECT_EQ(RunProgram("--db " + db + " --bogus").status, 2);
  EXPECT_EQ(RunProgram("--db " + db + " extra words").status, 2);
  EXPECT_EQ(RunProgram("--db " + db + " frobnicate").status, 2);
  // The version; a command's part of the help alone, wherever --help stands.
  Result version = RunProgram("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vantor 1.0 (schemat bazy danych w wersji ", 0), 0u) << version.out;
  for (const char* words : {"send --help", "--help send", "send --auction 3 --help"}) {
    Result part = RunProgram(words);
    EXPECT_EQ(part.status, 0) << words;
    EXPECT_NE(part.out.find("  send [--auction N]... [--comment N]... [--again]\n"), std::string::npos) << words << "\n" << part.out;
    EXPECT_EQ(part.out.find("receive"), std::string::npos) << words << "\n" << part.out;
    EXPECT_NE(part.out.find("vantor --help"), std::string::npos) << words << "\n" << part.out;
  }
  EXPECT_NE(RunProgram("zone sync --help").out.find("zone sync [--host"), std::string::npos);
}

// Every number on the command line is read by one parser: plain decimal digits, nothing else,
// up to 2^31 - 1; a negative one is told that a positive number is needed, not taken for an
// option; the value refused is named.
TEST_F(Program, EveryIdOnTheCommandLineIsReadTheSameWay) {
  ASSERT_EQ(RunProgram("--db " + db).status, 0);
  const struct {
    std::string words, told;
  } cases[] = {
      {"log '\t1'", "numer zadania musi być liczbą dodatnią"},
      {"log +1", "numer zadania musi być liczbą dodatnią"},
      {"log 001", "numer zadania musi być liczbą dodatnią"},
      {"log ' 1'", "numer zadania musi być liczbą dodatnią"},
      {"log -1", "numer zadania musi być liczbą dodatnią"},
      {"log 2147483648", "numer zadania musi być liczbą dodatnią"},
      {"account -3", "wymaga numeru konta (liczby dodatniej)"},
      {"account deactivate -1 --yes", "wymaga numeru konta (liczby dodatniej)"},
      {"--account -1 accounts", "--account wymaga numeru konta (liczby od 1)"},
      {"--account 01 accounts", "--account wymaga numeru konta (liczby od 1)"},
      {"preview 1 ' 1'", "(numery: liczby dodatnie)"},
      {"preview -1 1", "(numery: liczby dodatnie)"},
      {"site 1 2147483648", "polecenie site wymaga numeru serwisu"},
      {"site 1 +0", "polecenie site wymaga numeru serwisu"},
      {"unlock 726 -11", "unlock"},
      {"send --auction X", "--auction wymaga numeru aukcji (liczby od 1): X\n"},
      {"send --auction 0x10", "--auction wymaga numeru aukcji (liczby od 1): 0x10\n"},
      {"send --auction -4", "--auction wymaga numeru aukcji (liczby od 1): -4\n"},
  };
  for (const auto& c : cases) {
    Result refused = RunProgram("--db " + db + " " + c.words);
    EXPECT_EQ(refused.status, 2) << c.words << "\n" << refused.out;
    EXPECT_NE(refused.out.find(c.told), std::string::npos) << c.words << "\n" << refused.out;
    EXPECT_EQ(refused.out.find("nieznana opcja"), std::string::npos) << c.words << "\n" << refused.out;
  }
  EXPECT_EQ(RunProgram("--db " + db + " log 2147483647").status, 1);  // the highest number: no such job
}

}  // namespace
}  // namespace program_test
