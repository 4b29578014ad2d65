// Several workstations on one database, each a process of its own (--workstation): receives,
// accounts open for editing, a workstation killed midway, and the demonstration round counted on
// the server as on a file.
#include "host/tests/program_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <regex>
#include <sstream>

#include "auctions/lotrix.h"
#include "platform/base/utf8.h"
#include "platform/registry/registry.h"
#include "platform/resources/resources.h"
#include "shared/hxinstance.h"
#include "shared/objtools.h"
#include "testing/processes/processes.h"

namespace program_test {

namespace {

class Workstations : public ProgramReceive {};

// Of two workstations receiving at once, one receives and the other is refused with texts 265
// and 266 and the lock's explanation (exit 3: nothing done); what the first stored is stored once.
// A second receive of the running one's own workstation is refused alike: a running job's lock is
// never taken for one left behind.
TEST_F(Workstations, OfTwoReceivesOneRunsTheOtherIsRefusedAndNothingIsStoredTwice) {
  // KASA1's receive is held after its third record.
  ReceivePause pause(folder, 3);
  auto first = std::async(std::launch::async, [&] { return RunProgram("--db " + db + " --workstation KASA1 receive"); });
  ASSERT_TRUE(pause.AwaitHeld()) << "the first receive was not held";
  EXPECT_EQ(QueryText(db, L"SELECT workstation FROM kd_blokada WHERE obtype = 726 AND obid = 11"), L"KASA1");

  for (const char* workstation : {"KASA2", "KASA1"}) {
    Result second = RunProgram("--db " + db + " --workstation " + workstation + " receive");
    EXPECT_EQ(second.status, 3) << workstation << "\n" << second.out;
    for (const char* line : {"== Aktualnie trwa synchronizacja z serwisem aukcyjnym na innej stacji roboczej.",
                             "Szczegóły:", "Zakończono: odbieranie aukcji"})
      EXPECT_NE(second.out.find(line), std::string::npos) << line << "\n" << second.out;
    EXPECT_EQ(second.out.find("Pobieranie danych z konta"), std::string::npos) << second.out;
    EXPECT_EQ(second.out.find(kLeftOverLockRemoved), std::string::npos) << second.out;
  }
  EXPECT_EQ(QueryText(db, L"SELECT workstation FROM kd_blokada WHERE obtype = 726 AND obid = 11"), L"KASA1");

  pause.Release();
  Result done = first.get();
  EXPECT_EQ(done.status, 0) << done.out;
  EXPECT_NE(done.out.find("== Odebrano transakcji: 4"), std::string::npos) << done.out;
  EXPECT_EQ(ReceivedRows(db), (std::vector<LONG>{6, 5, 3, 3, 4, 3}));
  EXPECT_EQ(QueryLong(db, L"SELECT COUNT(*) FROM kd_blokada"), 0);
}

// A scheduler's quiet round prints what went wrong (here a lock that a job of this workstation
// left behind, which the receive removes) and its summary, nothing else, and the summary counts
// the round's own jobs: not a job that another program logged while the round ran.
TEST_F(Workstations, AQuietRoundPrintsWhatWentWrongAndItsSummaryCountingOnlyItsOwnJobs) {
  const std::wstring leftOver = L"INSERT INTO kd_blokada (obid, obextra, obtype, workstation, username) VALUES (11, 0, "
                                L"726, '" + host::ThisWorkstation() + L"', 'Szef')";
  RunSql(db, {leftOver.c_str()});
  ReceivePause pause(folder, 3);
  auto round = std::async(std::launch::async, [&] { return RunProgram("--db " + db + " round --quiet"); });
  ASSERT_TRUE(pause.AwaitHeld()) << "the round's receive was not held";
  // Another program's receive of a thousand auctions, logged while the round runs.
  RunSql(db, {L"INSERT INTO kd_JobLog (jl_Id, jl_Type, jl_Subtype, jl_Start, jl_End, jl_Count, jl_Result, jl_UserId) "
              L"VALUES (900000, 1, 2, GETDATE(), GETDATE(), 1000, 0, 1)"});
  pause.Release();
  const Result done = round.get();
  EXPECT_EQ(done.status, 0) << done.out;
  EXPECT_EQ(done.out,
            "== " + std::string(kLeftOverLockRemoved) + " (użytkownik Szef).\n"
            "Podsumowanie:\n"
            "  odebrano 6 aukcji, 4 transakcje, 3 klientów, 3 komentarze\n"
            "  wysłano 0 aukcji, 0 komentarzy\n"
            "  Strefa Vantor: zamknięto 0 stron, otwarto 0 stron, uaktualniono 0 stron, wpisano dane kupujących do 0 "
            "transakcji\n"
            "  w bazie: 1 konto, 6 aukcji, 3 klientów, 4 transakcje\n"
            "Runda synchronizacji zakończona.\n");
}

// An account open for editing on one workstation cannot be changed from another: the object
// lock refuses it with 0x80040F19, naming the workstation and user that hold it.
TEST_F(Workstations, AnAccountEditedOnOneIsRefusedToAnother) {
  const std::string database = db, registry = RegistryFile();
  testproc::Holder editing([database, registry] {
    platform::registry::SetStoreFile(registry);
    platform::SetComputerName(L"KASA1");
    CoInitialize(nullptr);
    auto h = std::make_shared<host::Host>(platform::utf8::ToWide(database));
    CHxInstance::SetInstance(h->Instance());
    IFlgItemPtr account = CHxObjTools::Fetch(CLSID_CoRegistration, 1, CHxObjTools::omEdit);
    return std::function<void()>([h, account]() mutable {
      account = nullptr;
      CHxInstance::SetInstance(nullptr);
      h.reset();
      CoUninitialize();
    });
  });
  EXPECT_EQ(QueryText(db, L"SELECT workstation FROM kd_blokada WHERE obtype = 701 AND obid = 1"), L"KASA1");
  Result refused = RunProgram("--db " + db + " --workstation KASA2 account deactivate 1 --yes");
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(refused.out.find("vantor: nie dezaktywowano konta 1 (błąd 0x80040F19)\nSzczegóły: "), std::string::npos)
      << refused.out;
  EXPECT_NE(refused.out.find("Blokadę trzyma stanowisko KASA1, użytkownik Szef.\n"), std::string::npos) << refused.out;
  EXPECT_EQ(QueryLong(db, L"SELECT COUNT(*) FROM reg__Registration WHERE reg_Id = 1 AND reg_Active = 1"), 1);
  ASSERT_TRUE(editing.Release());
  // Let go, the account is the other workstation's to change.
  Result changed = RunProgram("--db " + db + " --workstation KASA2 account deactivate 1 --yes");
  EXPECT_EQ(changed.status, 0) << changed.out;
  EXPECT_EQ(QueryLong(db, L"SELECT COUNT(*) FROM reg__Registration WHERE reg_Id = 1 AND reg_Active = 0"), 1);
}

// A workstation killed midway through a receive: the database keeps what it committed (the open
// transaction rolled back), its lock row stays until that workstation's next job removes it (or its
// `vantor unlock`), and the others go on meanwhile, refused its receive.
TEST_F(Workstations, AWorkstationKilledMidwayLeavesItsLockAndTheOthersGoOn) {
  Result killed;
  {
    SiteSwitches kill(R"({"kill_after": 6})");
    killed = RunProgram("--db " + db + " --workstation KASA1 receive");
  }
  EXPECT_EQ(killed.status, 128 + SIGKILL) << killed.out;
  EXPECT_EQ(QueryLong(db, L"SELECT COUNT(*) FROM tr__Transaction"), 2);
  EXPECT_EQ(QueryLong(db, L"SELECT COUNT(*) FROM tr__Transaction WHERE NOT EXISTS (SELECT 1 FROM tr_Position WHERE "
                          L"tp_TransId = tr_Id)"),
            0);
  ExpectSoundDatabase(db);

  // KASA2 is refused the receive, its own unlock leaves KASA1's lock, and it sends meanwhile.
  Result refused = RunProgram("--db " + db + " --workstation KASA2 receive");
  EXPECT_EQ(refused.status, 3) << refused.out;
  EXPECT_NE(refused.out.find("na innej stacji roboczej"), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find("Blokadę trzyma stanowisko KASA1"), std::string::npos) << refused.out;
  Result listed = RunProgram("--db " + db + " --workstation KASA2 locks");
  EXPECT_NE(listed.out.find("KASA1"), std::string::npos) << listed.out;
  Result notHers = RunProgram("--db " + db + " --workstation KASA2 unlock");
  EXPECT_NE(notHers.out.find("Stanowisko KASA2 nie ma blokad synchronizacji."), std::string::npos) << notHers.out;
  EXPECT_EQ(QueryLong(db, L"SELECT COUNT(*) FROM kd_blokada WHERE workstation = 'KASA1'"), 1);
  Result sent = RunProgram("--db " + db + " --workstation KASA2 send");
  EXPECT_EQ(sent.status, 0) << sent.out;

  // KASA1's next receive removes the lock its killed one left, says so, and stores what was
  // missing, once.
  Result rerun = RunProgram("--db " + db + " --workstation KASA1 receive");
  EXPECT_EQ(rerun.status, 0) << rerun.out;
  EXPECT_NE(rerun.out.find(std::string("== ") + kLeftOverLockRemoved + " (użytkownik Szef).\n"), std::string::npos)
      << rerun.out;
  EXPECT_EQ(ReceivedRows(db), (std::vector<LONG>{6, 5, 3, 3, 4, 3}));
  EXPECT_EQ(QueryLong(db, L"SELECT COUNT(*) FROM kd_blokada"), 0);
}

// The database server ends the program's sessions midway through a receive (a server restart):
// the job stops at its next statement, says once that the connection was lost and exits 1; what
// it did not store, the next receive gets.
TEST_F(Workstations, AConnectionLostMidwayEndsTheJobWithOneMessage) {
  if (!testdb::OnPostgres()) GTEST_SKIP() << "a connection to a server";
  Result lost;
  {
    ReceivePause pause(folder, 3);
    auto receive =
        std::async(std::launch::async, [&] { return RunProgram("--db " + db + " --workstation KASA1 receive"); });
    ASSERT_TRUE(pause.AwaitHeld()) << "the receive was not held";
    EXPECT_GE(QueryLong(db, L"SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = "
                            L"current_database() AND pid <> pg_backend_pid()"),
              2);  // the product's connection and the job log's
    pause.Release();
    lost = receive.get();
  }
  EXPECT_EQ(lost.status, 1) << lost.out;
  const std::string message = "vantor: odbieranie danych z serwisów aukcyjnych przerwano: utracono połączenie z "
                              "serwerem bazy danych (błąd 0x80040EF3)\nSzczegóły: ";
  const std::size_t at = lost.out.find(message);
  EXPECT_NE(at, std::string::npos) << lost.out;
  // The one message: nothing else is told of what failed with the connection.
  EXPECT_EQ(lost.out.find("Szczegóły:"), at + message.size() - std::string("Szczegóły: ").size()) << lost.out;
  EXPECT_EQ(lost.out.find("połączeni", at + message.size()), std::string::npos) << lost.out;
  EXPECT_EQ(lost.out.find("połączeni"), lost.out.find("połączeni", at)) << lost.out;
  for (const char* never : {"Dziennik zadań", "blokad", "vantor log", "== Odebrano transakcji: 4"})
    EXPECT_EQ(lost.out.find(never), std::string::npos) << never << "\n" << lost.out;
  EXPECT_EQ(lost.out.find("błęd"), std::string::npos) << lost.out;
  EXPECT_LT(QueryLong(db, L"SELECT COUNT(*) FROM tr__Transaction"), 4);
  ExpectSoundDatabase(db);

  // The lock row left on the server is a left-over of this workstation's: the next run goes on.
  Result rerun = RunProgram("--db " + db + " --workstation KASA1 receive");
  EXPECT_EQ(rerun.status, 0) << rerun.out;
  EXPECT_EQ(ReceivedRows(db), (std::vector<LONG>{6, 5, 3, 3, 4, 3}));
  EXPECT_EQ(QueryLong(db, L"SELECT COUNT(*) FROM kd_blokada"), 0);
}

// The lines of a command's output that count something: the summaries ("== ...") and the lines
// ending with a number or "N z M".
std::vector<std::string> Counts(const std::string& out) {
  static const std::regex counted("^(== .*|.*: [0-9]+( z [0-9]+)?)\\r?$");
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (std::regex_match(line, counted)) lines.push_back(line);
  return lines;
}

// The demonstration's round (demo, receive, send, params, zone sync) counts on a database on the
// server what it counts on a database file, command by command, and leaves the same rows.
TEST_F(ProgramFiles, TheDemonstrationRoundCountsOnAServerWhatItCountsOnAFile) {
  if (!testdb::OnPostgres()) GTEST_SKIP() << "compares a database on the server with a file";
  testing_net::Certificates certificates;
  std::vector<std::vector<std::string>> rounds;
  for (const std::string& database : {folder + "/plik.db", db}) {
    ZoneService service(certificates, ZONE_DEMO_ACCOUNTS, certificates.Dir() + "/" + std::to_string(rounds.size()));
    ASSERT_GT(service.Port(), 0);
    std::vector<std::string> counts;
    for (const std::string& command :
         {std::string("demo"), std::string("receive"), std::string("send"), std::string("params --check"),
          std::string("params"),
          "--ca " + certificates.CaFile() + " zone sync --host 127.0.0.1:" + std::to_string(service.Port()),
          std::string("")}) {
      Result run = RunProgram("--db " + database + " " + command);
      EXPECT_EQ(run.status, 0) << command << "\n" << run.out;
      counts.push_back("-- " + std::string(command.find("zone sync") != std::string::npos ? "zone sync" : command));
      for (std::string& line : Counts(run.out)) counts.push_back(std::move(line));
    }
    rounds.push_back(std::move(counts));
  }
  EXPECT_GT(rounds[0].size(), 40u);  // the round counted
  ASSERT_EQ(rounds[1].size(), rounds[0].size());
  for (size_t i = 0; i < rounds[0].size(); ++i) EXPECT_EQ(rounds[1][i], rounds[0][i]) << i;
}

// The same work stores the same rows on both engines: the demonstration with four accounts of the
// reference site (whose seller-less auctions every account receives, so that an auction number
// names four auctions), receive, send and receive again, on a database file and on one on the
// server; each table the receive fills holds the same keys with the same links.
TEST_F(ProgramFiles, TheDemonstrationWithFourAccountsStoresTheSameRowsOnBothEngines) {
  if (!testdb::OnPostgres()) GTEST_SKIP() << "compares a database on the server with a file";
  std::vector<std::vector<std::string>> stored;
  for (const std::string& database : {folder + "/plik.db", db}) {
    for (const std::string& command :
         {std::string("demo"), std::string("account add 1 --login sprzedawca --password demo --site 1:Wzorcowo"),
          std::string("account add 1 --login hurtownia --password demo --site 1:Wzorcowo"), std::string("receive"),
          std::string("send"), std::string("receive")}) {
      Result run = RunProgram("--db " + database + " " + command);
      EXPECT_EQ(run.status, 0) << command << "\n" << run.out;
    }
    std::vector<std::string> rows;
    for (const wchar_t* sql :
         {L"SELECT au_Id, au_Number, au_RegId, au_State FROM au__Auction ORDER BY au_Id",
          L"SELECT cs_Id, cs_ExtServiceId, cs_Nick FROM cs__Customer ORDER BY cs_Id",
          L"SELECT tr_Id, tr_AuctionId, tr_CustomerId, tr_RegId, tr_OrigQuantity FROM tr__Transaction ORDER BY tr_Id",
          L"SELECT tp_Id, tp_TransId FROM tr_Position ORDER BY tp_Id",
          L"SELECT tc_Id, tc_TransId, tc_ReceivedScore, tc_SentScore FROM tr_Comment ORDER BY tc_Id",
          L"SELECT ai_Id, ai_AuctionId, ai_ImageId FROM au_Image ORDER BY ai_Id"}) {
      rows.push_back(platform::utf8::FromWide(sql));
      for (std::string& row : QueryRows(database, sql)) rows.push_back(std::move(row));
    }
    stored.push_back(std::move(rows));
  }
  EXPECT_GT(stored[0].size(), 40u);  // four accounts' auctions, the buyers, purchases and comments
  EXPECT_EQ(stored[1], stored[0]);
}

// A workstation's name is cut to the lock table's 15 characters, as a computer's name is.
TEST_F(Workstations, AWorkstationsNameIsCutToFifteenCharacters) {
  RunSql(db, {L"INSERT INTO kd_blokada (obid, obextra, obtype, workstation, username) VALUES (11, 0, 726, "
              L"'STANOWISKO-DLUG', 'Szef')"});
  Result unlocked = RunProgram("--db " + db + " --workstation STANOWISKO-DLUGIE-BIURO unlock");
  EXPECT_NE(unlocked.out.find("(stanowisko STANOWISKO-DLUG,"), std::string::npos) << unlocked.out;
  EXPECT_EQ(QueryLong(db, L"SELECT COUNT(*) FROM kd_blokada"), 0);
  EXPECT_EQ(RunProgram("--db " + db + " --workstation").status, 2);
}

}  // namespace

}  // namespace program_test
