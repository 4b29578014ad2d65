/*
 * Helpers for the program tests: they run the program as a child process, read the database in
 * this process and give each test its own folder. A run goes through a shell, either all at once
 * through popen (RunCommand, RunAs, RunProgram), on a pseudo-terminal (RunOnTerminal), or kept
 * running with its output read as it comes (RunningProgram). TestFolder is the one piece of shared
 * state: SetUp fills it and TearDown clears it, and RegistryFile is built from it, so a run should
 * only be started between those two calls. ReceivePause and ZoneService drive a receive and a zone
 * server from outside through FIFOs, a pipe and signals.
 */
#include "host/tests/program_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/utf8.h"
#include "testing/support/waits.h"

namespace program_test {

// The folder of the running test, made afresh for it and removed after it: its database, its
// registry and the reference site's working copy beside the database, so that tests running at
// once (or a file left by a test that was killed) share nothing.
std::string& TestFolder() {
  // A function-local static, one for the whole process; outside a test it is empty, and
  // RegistryFile then gives "/registry".
  static std::string folder;
  return folder;
}

// The registry file of the running test: the program registers the system's servers at start,
// never into the user's own registry.
std::string RegistryFile() { return TestFolder() + "/registry"; }

// Runs a shell command; its exit status and its output with its errors.
Result RunCommand(const std::string& line) {
  // The error stream goes into the same pipe, so a result's out holds the program's messages along
  // with its output.
  const std::string command = line + " 2>&1";
  // Status -1 and no output if popen itself fails.
  Result result{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  // A child ended by a signal gives -1, so it is never mistaken for an exit code.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Runs the program behind `prefix` (another user, say) with its own registry file.
Result RunAs(const std::string& prefix, const std::string& registry, const std::string& args) {
  // The args are pasted into the shell line unquoted, so callers quote what needs it and may add
  // redirections such as "< /dev/null".
  return RunCommand(prefix + std::string(VANTOR_PROGRAM) + " --registry " + registry + " " + args);
}

Result RunProgram(const std::string& args) { return RunAs("", RegistryFile(), args); }

// Only the standard output and the error stream go to the pseudo-terminal; the standard input is
// inherited from the test process.
Result RunOnTerminal(const std::string& args) {
  Result result{-1, ""};
  int terminal = -1, program = -1;
  if (openpty(&terminal, &program, nullptr, nullptr, nullptr) != 0) return result;
  // Raw mode on the program's side turns off output processing, so a "\n" arrives as written
  // instead of as "\r\n", and Screen sees only the carriage returns the program wrote.
  termios raw{};
  tcgetattr(program, &raw);
  cfmakeraw(&raw);
  tcsetattr(program, TCSANOW, &raw);
  // With exec the shell replaces itself, so the pid waited on below is the program's own.
  const std::string line = "exec " + std::string(VANTOR_PROGRAM) + " --registry " + RegistryFile() + " " + args;
  const pid_t pid = fork();
  if (pid == 0) {
    close(terminal);
    dup2(program, 1);
    dup2(program, 2);
    close(program);
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails; 127 is the status a shell gives for a command it cannot run.
    _exit(127);
  }
  // The parent drops its copy of the program's side; without this the terminal would never close,
  // and the loop would only end after the two-minute poll limit.
  close(program);
  // Until the terminal closes with the program (a read then fails); two minutes at most between
  // two reads, a bound against a hang.
  for (;;) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 120000) <= 0) break;
    char buffer[4096];
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;
    result.out.append(buffer, static_cast<size_t>(got));
  }
  close(terminal);
  int status = 0;
  // The status stays -1 when fork failed, the wait failed, or the program was killed by a signal.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// Replays the terminal's carriage returns and erase-to-end-of-line sequences into the lines a
// screen would show, copying any other escape bytes as they are. For example, "12345\rab\x1b[K\n"
// gives "ab\n": the return moves the column to 0, "ab" overwrites "12", and the erase cuts the
// line at column 2.
std::string Screen(const std::string& bytes) {
  std::string screen, line;
  size_t column = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      column = 0;
    } else if (bytes.compare(i, 3, "\x1b[K") == 0) {
      line.resize(column);
      // The loop's own ++i steps past the last byte of the three-byte sequence.
      i += 2;
    } else if (bytes[i] == '\n') {
      screen += line + "\n";
      line.clear();
      column = 0;
    } else {
      // Overwrites at the cursor after a carriage return; past the end of the line it appends.
      if (column < line.size()) line[column] = bytes[i];
      else line += bytes[i];
      ++column;
    }
  }
  // A last line with no newline is kept as well.
  return screen + line;
}

// stat follows links, so a link whose target is gone counts as absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Runs statements on the database file in this process.
void RunSql(const std::string& db, std::initializer_list<const wchar_t*> statements) {
  // Each call brackets its own Host with CoInitialize and CoUninitialize; the inner block destroys
  // the Host before CoUninitialize runs. The statements run in the order given.
  CoInitialize(nullptr);
  {
    host::Host h(std::wstring(CString(db.c_str()).GetString()));
    for (const wchar_t* sql : statements) h.Connection()->Execute(_bstr_t(sql), nullptr, kCmdTextNoRecords);
  }
  CoUninitialize();
}

// The whole file as raw bytes; the binary mode keeps any "\r\n" as it is.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives empty text when the file cannot be opened, which tests cannot tell apart from an empty
// file.
std::string ReadFile(const std::string& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
  }
  return text;
}

// Missing parent folders are made first, and an error there is ignored; a file that still cannot
// be opened fails the test through ASSERT_NE, which returns from this helper only.
void WriteFile(const std::string& path, const std::string& text) {
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

std::string FilesBase(const std::string& db) {
  return platform::utf8::FromWide(host::DatabaseFilesBase(platform::utf8::ToWide(db)));
}

// The order matters: the temp folder comes first, the database is named inside it, and the site
// and spool paths are derived from the database's files base. For example, a files base of
// "/t/x/vantor" gives the spool "/t/x/spool".
void Program::SetUp() {
  temp = std::make_unique<testtemp::TempFolder>("vantor-program-test");
  folder = TestFolder() = temp->Path();
  db = Database("vantor.db");
  site = FilesBase(db) + ".reference-site.json";
  spool = FilesBase(db).substr(0, FilesBase(db).rfind('/')) + "/spool";
}

// On PostgreSQL the parent folder of each database's files base is removed here, before the temp
// folder goes; clearing TestFolder leaves later runs with no test's registry.
void Program::TearDown() {
  for (const std::string& database : databases)
    if (testdb::OnPostgres()) std::filesystem::remove_all(std::filesystem::path(FilesBase(database)).parent_path());
  temp.reset();
  TestFolder().clear();
}

// Every database is recorded so that TearDown can clean up after it.
std::string Program::Database(const std::string& name) {
  databases.push_back(temp->Database(name));
  return databases.back();
}

// The first column of the first row, read from the database file in this process (empty
// without a row).
_variant_t QueryValue(const std::string& db, const wchar_t* sql) {
  // Stays VT_EMPTY when the query gives no row.
  _variant_t value;
  CoInitialize(nullptr);
  {
    host::Host h(std::wstring(CString(db.c_str()).GetString()));
    _RecordsetPtr rs = h.Connection()->Execute(_bstr_t(sql), nullptr, adCmdText);
    if (!rs->GetadoEOF()) value = rs->GetFields()->GetItem(_variant_t(LONG{0}))->GetValue();
  }
  CoUninitialize();
  return value;
}

// Each row becomes one string with its columns joined by single spaces and NULL written out, so a
// row (1, NULL, 'a') gives "1 NULL a".
std::vector<std::string> QueryRows(const std::string& db, const wchar_t* sql) {
  std::vector<std::string> rows;
  CoInitialize(nullptr);
  {
    host::Host h(std::wstring(CString(db.c_str()).GetString()));
    _RecordsetPtr rs = h.Connection()->Execute(_bstr_t(sql), nullptr, adCmdText);
    FieldsPtr fields = rs->GetFields();
    for (; !rs->GetadoEOF(); rs->MoveNext()) {
      std::string row;
      for (LONG i = 0; i < fields->GetCount(); ++i) {
        const _variant_t value = fields->GetItem(_variant_t(i))->GetValue();
        if (i) row += ' ';
        row += value.vt == VT_NULL ? std::string("NULL") : platform::utf8::FromWide(static_cast<const wchar_t*>(_bstr_t(value)));
      }
      rows.push_back(std::move(row));
    }
  }
  CoUninitialize();
  return rows;
}

LONG QueryLong(const std::string& db, const wchar_t* sql) {
  const _variant_t value = QueryValue(db, sql);
  // Gives -1 for no row or a NULL, so a stored -1 cannot be told apart from either.
  return value.vt == VT_EMPTY || value.vt == VT_NULL ? -1 : static_cast<LONG>(value);
}

// Whether the database is sound after a program was killed: the SQLite file's own check (the
// server keeps a PostgreSQL database whole).
void ExpectSoundDatabase(const std::string& db) {
  // Only the SQLite file is checked here.
  if (testdb::OnPostgres()) return;
  EXPECT_EQ(std::wstring(_bstr_t(QueryValue(db, L"PRAGMA integrity_check"))), L"ok");
}

// The rows of the tables a receive fills: auctions, their images, buyers, purchases, comments.
std::vector<LONG> ReceivedRows(const std::string& db) {
  // The counts come in a fixed order, so two calls can be compared as vectors.
  std::vector<LONG> rows;
  for (const wchar_t* sql : {L"SELECT COUNT(*) FROM au__Auction", L"SELECT COUNT(*) FROM au_Image",
                             L"SELECT COUNT(*) FROM kd_Image", L"SELECT COUNT(*) FROM cs__Customer",
                             L"SELECT COUNT(*) FROM tr__Transaction", L"SELECT COUNT(*) FROM tr_Comment"})
    rows.push_back(QueryLong(db, sql));
  return rows;
}

// Makes two FIFOs, ".paused" and ".go". The read end of ".paused" is opened without blocking, so
// the open does not wait for the program to open it for writing. The switches hand pause_after and
// pause_pipe to the site; if either mkfifo fails the constructor returns before opening anything
// or making the switches.
ReceivePause::ReceivePause(const std::string& folder, int after) : pipe_(folder + "/pause") {
  if (mkfifo((pipe_ + ".paused").c_str(), 0600) != 0 || mkfifo((pipe_ + ".go").c_str(), 0600) != 0) return;
  paused_ = open((pipe_ + ".paused").c_str(), O_RDONLY | O_NONBLOCK);
  switches_ = std::make_unique<SiteSwitches>("{\"pause_after\": " + std::to_string(after) + ", \"pause_pipe\": \"" +
                                             pipe_ + "\"}");
}

// Both FIFOs are unlinked even if only one was made.
ReceivePause::~ReceivePause() {
  if (paused_ >= 0) close(paused_);
  unlink((pipe_ + ".paused").c_str());
  unlink((pipe_ + ".go").c_str());
}

// Waits up to 60 seconds for one byte on ".paused", then closes it whatever the outcome, so a
// second call returns false at once.
bool ReceivePause::AwaitHeld() {
  if (paused_ < 0) return false;
  char byte = 0;
  const bool held = testutil::ReadFor(paused_, &byte, 1, 60000);
  close(paused_);
  paused_ = -1;
  return held;
}

void ReceivePause::Release() {
  // Opening a FIFO for writing without blocking fails when no reader has it open, so Release does
  // nothing unless the program is already waiting on ".go".
  const int go = open((pipe_ + ".go").c_str(), O_WRONLY | O_NONBLOCK);
  if (go < 0) return;
  EXPECT_EQ(write(go, "g", 1), 1);
  close(go);
}

// A prepared auction of the account and a comment to give to a buyer of the reference site.
void PrepareSends(const std::string& db, std::initializer_list<LONG> auctions) {
  // Each id inserts one auction for every reg_Site row through INSERT ... SELECT; with the single
  // link that AddReferenceShop makes, that is one auction per id, titled with its id.
  for (LONG id : auctions) {
    const std::wstring sql =
        L"INSERT INTO au__Auction (au_Id, au_Title, au_RegId, au_RegSiteId, au_SiteId, au_SvcProvId, au_State, "
        L"au_Quantity, au_StartPrice, au_Duration) SELECT " + std::to_wstring(id) + L", N'Kubek nr " +
        std::to_wstring(id) + L"', rs_RegId, rs_Id, rs_SiteId, 1, 1, 2, 15, 7 FROM reg_Site";
    RunSql(db, {sql.c_str()});
  }
  // Only the transactions whose buyer has the external service id 8100003 get the comment text and
  // score.
  RunSql(db, {L"UPDATE tr_Comment SET tc_SentComment = N'Dziękuję za zakupy', tc_SentScore = 1 WHERE tc_TransId IN "
              L"(SELECT tr_Id FROM tr__Transaction INNER JOIN cs__Customer ON cs_Id = tr_CustomerId WHERE "
              L"cs_ExtServiceId = 8100003)"});
}

// The reference site (row 10, number 1) with the reference site's shop account 5 on it.
void AddReferenceShop(const std::string& db) {
  // Site row 10 with site number 1, account 5, and reg_Site row 1 linking the two.
  RunSql(db, {
      L"INSERT INTO st__Site (st_Id, st_SiteId, st_SvcProvId, st_Name) VALUES (10, 1, 1, N'Wzorcowo')",
      L"INSERT INTO reg__Registration (reg_Id, reg_SvcProvId, reg_Username, reg_Accesskey, reg_Active, reg_HasShop) "
      L"VALUES (5, 1, 'sklep_wzorcowy', 'ak1:2E3B33', 1, 1)",
      L"INSERT INTO reg_Site (rs_Id, rs_RegId, rs_SiteId) VALUES (1, 5, 10)",
  });
}

// A value of the database file read in this process, as text ("" for none).
std::wstring QueryText(const std::string& db, const wchar_t* sql) {
  // Gives "" both when there is no row and when the value is NULL.
  std::wstring out;
  CoInitialize(nullptr);
  {
    host::Host h(std::wstring(CString(db.c_str()).GetString()));
    _RecordsetPtr rs = h.Connection()->Execute(_bstr_t(sql), nullptr, adCmdText);
    if (!rs->GetadoEOF()) {
      _variant_t v = rs->GetFields()->GetItem(_variant_t(LONG{0}))->GetValue();
      if (v.vt != VT_NULL && v.vt != VT_EMPTY) out = static_cast<const wchar_t*>(_bstr_t(v));
    }
  }
  CoUninitialize();
  return out;
}

// The 2>&1 is inside the shell line, so both streams reach the one pipe. If pipe fails, no process
// is started and pid_ and fd_ stay as they were.
RunningProgram::RunningProgram(const std::string& args) {
  int out[2];
  if (pipe(out) != 0) return;
  // exec makes the program itself the child, so Signal and WaitStopped act on it and not on a
  // shell.
  const std::string line = "exec " + std::string(VANTOR_PROGRAM) + " --registry " + RegistryFile() + " " + args + " 2>&1";
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent keeps only the read end, so a read reaches end of file once the program exits.
  close(out[1]);
  fd_ = out[0];
}

// A program still tracked is killed and reaped; one that Finish or WaitStopped saw end is left
// alone.
RunningProgram::~RunningProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) close(fd_);
}

// The time limit applies to each read, not to the whole wait, so output that keeps trickling in
// can wait longer than seconds. Returns false on a quiet spell or at end of file.
bool RunningProgram::WaitFor(const std::string& text, int seconds) {
  while (out_.find(text) == std::string::npos)
    if (!ReadSome(seconds)) return false;
  return true;
}

// WUNTRACED also reports a stop; if the child ended instead, it has already been reaped here, so
// pid_ is cleared to keep Signal and the destructor away from it.
bool RunningProgram::WaitStopped(int seconds) {
  int status = 0;
  if (!WaitChild(WUNTRACED, status, seconds)) return false;
  if (WIFSTOPPED(status)) return true;
  pid_ = -1;  // it ended
  return false;
}

void RunningProgram::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

// Drains the output until end of file or a quiet spell, then waits for the exit. The output comes
// back either way; the status is -1 if the wait timed out or the program did not exit normally.
Result RunningProgram::Finish(int seconds) {
  while (ReadSome(seconds)) {
  }
  int status = 0;
  Result result{-1, out_};
  if (pid_ > 0 && WaitChild(0, status, seconds)) {
    pid_ = -1;
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  return result;
}

namespace {
// An empty handler that exists only so SIGALRM interrupts waitpid instead of ending the process;
// the handler is installed without SA_RESTART, so waitpid returns early with an error.
void OnAlarm(int) {}
}  // namespace

bool RunningProgram::WaitChild(int options, int& status, int seconds) {
  if (pid_ <= 0) return false;
  struct sigaction action {}, old {};
  action.sa_handler = OnAlarm;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, &old);
  // A limit of 0 seconds sets no alarm, so the wait then has no limit.
  alarm(static_cast<unsigned>(seconds));
  const pid_t got = waitpid(pid_, &status, options);
  alarm(0);
  // The earlier handler is restored so the alarm leaves nothing behind for other code.
  sigaction(SIGALRM, &old, nullptr);
  return got == pid_;
}

// End of file or a read error closes the pipe and marks it -1, so later calls return false at
// once.
bool RunningProgram::ReadSome(int seconds) {
  if (fd_ < 0) return false;
  pollfd ready{fd_, POLLIN, 0};
  if (poll(&ready, 1, seconds * 1000) <= 0) return false;
  char buffer[4096];
  const ssize_t got = read(fd_, buffer, sizeof buffer);
  if (got <= 0) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  out_.append(buffer, static_cast<size_t>(got));
  return true;
}

// Serves the given certificate pair or, without one, certificates.Good(), and passes --state only
// when it is not empty. The port is the number after the last colon of the server's first output
// line: a line ending ":44321" gives 44321. Without a colon, port_ is left unchanged.
ZoneService::ZoneService(const testing_net::Certificates& certificates, const std::string& accountsFile,
                         const std::string& state, const testing_net::Certificates::Pair* pair) {
  const testing_net::Certificates::Pair& served = pair ? *pair : certificates.Good();
  int out[2];
  if (pipe(out) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    if (state.empty())
      execl(ZONE_SERVICE_PROGRAM, ZONE_SERVICE_PROGRAM, "--https", "--cert", served.cert.c_str(), "--key",
            served.key.c_str(), "--accounts-file", accountsFile.c_str(), static_cast<char*>(nullptr));
    else
      execl(ZONE_SERVICE_PROGRAM, ZONE_SERVICE_PROGRAM, "--https", "--cert", served.cert.c_str(), "--key",
            served.key.c_str(), "--accounts-file", accountsFile.c_str(), "--state", state.c_str(),
            static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  const size_t colon = line.rfind(':');
  if (colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
}

// Sends SIGTERM and reaps; clearing pid_ makes a second Stop a no-op.
void ZoneService::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void ZoneService::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

}  // namespace program_test
