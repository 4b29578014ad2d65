/*
 * Runs database lock contention across forked processes. A Holder forks a child that runs its
 * Take, reports 'h' through one pipe, and keeps what it took until the parent sends 'g' through
 * the other; LockHolder's Take is the database's write lock. DrawUnderHeldLock runs rounds of
 * DrawOneRound: drawer children each try one draw on a short busy timeout while the lock is held,
 * report fixed-size Records, and wait for 'go'. They then signal that they wait for the lock and
 * draw again once the holder releases it. The parent turns every missing, late or unexpected
 * record, and every nonzero exit, into childrenFailed.
 */
#include "testing/processes/processes.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "testing/support/lock_wait.h"
#include "testing/support/test_database.h"
#include "testing/support/waits.h"

namespace testproc {
namespace {

using testutil::ReadFor;

// Bounds every pipe read, every reap and every lock-wait poll, so a stuck child costs at most this
// long per wait.
constexpr int kAnswerMs = 20000;  // the longest any child is waited for

// A short write counts as failure; nothing retries the rest.
bool WriteAll(int fd, const void* data, size_t size) {
  return write(fd, data, size) == static_cast<ssize_t>(size);
}

// Waits for a child to end (killing it after the deadline); true when it exited with 0.
bool Reap(pid_t pid) { return testutil::AwaitExit(pid, kAnswerMs) == 0; }

// Sent as raw bytes through a pipe; parent and children run the same forked image, so both sides
// agree on the layout.
struct Record {
  int kind;  // 1 refused, 2 drawn, 3 drawn while held, 4 failed, 5 waiting for the lock
  HRESULT hr;
  LONG number;
  double seconds;
  double oneWait;
};

}  // namespace

namespace {

// Takes the database's write lock in the connection's transaction: SQLite's beginning takes it;
// on PostgreSQL every table of the database is locked against other writers (readers go on).
void TakeWriteLock(const _ConnectionPtr& cn) {
  // On SQLite this is all; on PostgreSQL the transaction begins here and the LOCK below holds the
  // tables until commit or rollback.
  cn->BeginTrans();
  if (!testdb::OnPostgres()) return;
  _RecordsetPtr tables = cn->Execute(
      _bstr_t(L"SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE'"), nullptr, adCmdText);
  std::wstring names;
  for (; !tables->GetadoEOF(); tables->MoveNext())
    names += (names.empty() ? L"" : L", ") +
             std::wstring(static_cast<const wchar_t*>(_bstr_t(tables->GetFields()->GetItem(_variant_t(LONG{0}))->GetValue())));
  tables->Close();
  // With no base tables, only the transaction is begun.
  if (!names.empty()) cn->Execute(_bstr_t((L"LOCK TABLE " + names + L" IN EXCLUSIVE MODE").c_str()), nullptr,
                                  adCmdText | adExecuteNoRecords);
}

// Waits until `count` sessions of the connection's database wait for a lock that another holds
// (PostgreSQL tells it in its activity view); false past the deadline.
bool AwaitLockWaiters(const _ConnectionPtr& cn, int count) {
  // Polls every 2 ms until the deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
  while (std::chrono::steady_clock::now() < deadline) {
    _RecordsetPtr waiting = cn->Execute(_bstr_t(L"SELECT COUNT(*) FROM pg_stat_activity "
                                                L"WHERE wait_event_type = 'Lock' AND datname = current_database()"),
                                        nullptr, adCmdText);
    // Compared with >= because sessions outside this test that wait on locks in the same database
    // are counted too.
    if (static_cast<LONG>(waiting->GetFields()->GetItem(_variant_t(LONG{0}))->GetValue()) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace

// On PostgreSQL `pid` is unused and the server's view is asked instead; on SQLite the process
// counts as waiting once it is seen sleeping, which is taken as a pause between lock retries.
bool AwaitLockWait(pid_t pid, const std::wstring& path) {
  if (testdb::OnPostgres()) return AwaitLockWaiters(Connect(path), 1);
  // The first number of /proc/PID/syscall is the system call the process is blocked in.
  const std::string file = "/proc/" + std::to_string(pid) + "/syscall";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
  while (std::chrono::steady_clock::now() < deadline) {
    long call = -1;
    if (FILE* f = std::fopen(file.c_str(), "r")) {
      // A line that does not start with a number, as when the process is running, reads as -1 and
      // polling goes on.
      if (std::fscanf(f, "%ld", &call) != 1) call = -1;
      std::fclose(f);
    } else {
      // The file is gone once the process has ended and been reaped.
      return false;  // it ended
    }
    if (call == SYS_clock_nanosleep || call == SYS_nanosleep) return true;
    // Yields rather than sleeps, so that short sleeps of the watched process are not missed.
    std::this_thread::yield();
  }
  return false;
}

// A negative busyMs leaves Busy Timeout out of the connection string. For example, busyMs 250
// gives "Data Source=<path>;Busy Timeout=250".
_ConnectionPtr Connect(const std::wstring& path, int busyMs) {
  _ConnectionPtr cn;
  HRESULT hr = cn.CreateInstance(__uuidof(Connection));
  if (FAILED(hr)) _com_issue_error(hr);
  std::wstring text = L"Data Source=" + path;
  if (busyMs >= 0) text += L";Busy Timeout=" + std::to_wstring(busyMs);
  cn->Open(_bstr_t(text.c_str()), _bstr_t(L""), _bstr_t(L""), adConnectUnspecified);
  return cn;
}

// Returns 0 when the lock could be taken at once (it is then rolled back); otherwise returns the
// seconds until taking it failed.
double OneLockWait(const std::wstring& path, int busyMs) {
  _ConnectionPtr cn = Connect(path, busyMs);
  const auto start = std::chrono::steady_clock::now();
  try {
    TakeWriteLock(cn);
    cn->RollbackTrans();
    return 0;  // the lock was not held
  } catch (const _com_error&) {
  }
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // On PostgreSQL BeginTrans can succeed before the LOCK fails, so the open transaction is rolled
  // back; on failure with none open, nothing is.
  if (platform::ado::TransactionDepth(cn) > 0) cn->RollbackTrans();
  return waited;
}

// The child's status is 0 only when take, the 'h' report and letGo all succeed. The parent returns
// only after 'h' arrives; otherwise it releases and throws.
Holder::Holder(const Take& take) {
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) throw std::runtime_error("pipe");
  m_pid = fork();
  if (m_pid < 0) throw std::runtime_error("fork");
  if (m_pid == 0) {
    close(down[1]);
    close(up[0]);
    int status = 1;
    try {
      const std::function<void()> letGo = take();
      const char held = 'h';
      if (WriteAll(up[1], &held, 1)) {
        char go = 0;
        // The result is ignored: on a timeout or on the parent's end of the pipe closing, the
        // child still lets go.
        ReadFor(down[0], &go, 1, kAnswerMs);
        letGo();
        status = 0;
      }
    } catch (...) {
    }
    // _exit skips atexit handlers and stdio flushing, so the forked copy of the parent's state is
    // not torn down twice.
    _exit(status);
  }
  close(down[0]);
  close(up[1]);
  m_toChild = down[1];
  m_fromChild = up[0];
  char held = 0;
  // Fails on a timeout, or when the child ends before writing 'h'.
  if (!ReadFor(m_fromChild, &held, 1, kAnswerMs)) {
    Release();
    throw std::runtime_error("the child did not take what it was to hold");
  }
}

Holder::~Holder() { Release(); }

// Callable more than once: m_pid becomes -1, so later calls, including the destructor's, return
// false without touching the pipes.
bool Holder::Release() {
  if (m_pid <= 0) return false;
  const char go = 'g';
  WriteAll(m_toChild, &go, 1);
  const bool clean = Reap(m_pid);
  close(m_toChild);
  close(m_fromChild);
  m_pid = -1;
  return clean;
}

// The child opens its own connection and takes the write lock; letting go commits, which ends the
// transaction and frees the lock.
LockHolder::LockHolder(const std::wstring& path)
    : Holder([path] {
        _ConnectionPtr cn = Connect(path);
        TakeWriteLock(cn);
        return std::function<void()>([cn] { cn->CommitTrans(); });
      }) {}

namespace {

void DrawOneRound(const std::wstring& path, int drawers, int draws, int busyMs, const DrawFunction& draw,
                  Draws& result) {
  // Created before the forks, so each drawer inherits a copy; drawers leave through _exit, so the
  // copy's destructor never signals the holder.
  LockHolder holder(path);
  struct Child {
    pid_t pid;
    int go, records;
  };
  std::vector<Child> children;
  for (int d = 0; d < drawers; ++d) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
      close(down[1]);
      close(up[0]);
      int status = 0;
      auto report = [&](const Record& r) {
        if (!WriteAll(up[1], &r, sizeof r)) status = 3;
      };
      try {
        // It starts as kind 1 (refused). oneWait times a bare lock attempt with the same busy
        // timeout, as a yardstick for the draw's time.
        Record r{1, S_OK, 0, 0, OneLockWait(path, busyMs)};
        {
          // The scope ends the impatient draw and its connection before anything is reported.
          Draw impatient = draw(Connect(path, busyMs));
          const auto start = std::chrono::steady_clock::now();
          try {
            r.number = impatient();
            // Reached only when the draw returns even though the lock is held.
            r.kind = 3;
          } catch (const _com_error& e) {
            r.hr = e.Error();
          }
          r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        report(r);
        char go = 0;
        // Exits with 4 if the parent never sends go.
        if (!ReadFor(down[0], &go, 1, kAnswerMs)) _exit(4);
        // SQLite's lock waits are seen from inside; PostgreSQL's by the parent, in the server's view.
        if (testdb::OnPostgres()) report(Record{5, S_OK, 0, 0, 0});
        else testutil::OnFirstLockWait([&] { report(Record{5, S_OK, 0, 0, 0}); });
        Draw patient = draw(Connect(path));
        // Each draw sends one kind-2 record. A thrown draw ends the loop, and the catch below
        // sends a kind-4 record.
        for (int i = 0; i < draws; ++i) report(Record{2, S_OK, patient(), 0, 0});
      } catch (const _com_error& e) {
        report(Record{4, e.Error(), 0, 0, 0});
        status = 2;
      } catch (...) {
        status = 2;
      }
      // Closing the pipe gives the parent end of file, which ends its read loop for this child.
      close(up[1]);
      _exit(status);
    }
    close(down[0]);
    close(up[1]);
    children.push_back({pid, down[1], up[0]});
  }
  // Every drawer tries once while the lock is held...
  for (const Child& child : children) {
    Record r{};
    // A drawer that sends nothing in time still gets its go below.
    if (!ReadFor(child.records, &r, sizeof r, kAnswerMs)) {
      result.childrenFailed = true;
      continue;
    }
    if (r.kind == 3) result.drawnWhileHeld = true;
    else result.refusals.push_back({r.hr, r.seconds, r.oneWait});
  }
  // ...then they all start again, and the lock is let go once every one of them waits for it.
  for (const Child& child : children) {
    const char go = 'g';
    WriteAll(child.go, &go, 1);
  }
  for (const Child& child : children) {
    Record r{};
    // Each drawer must report kind 5 (waiting) before the lock is let go.
    if (!ReadFor(child.records, &r, sizeof r, kAnswerMs) || r.kind != 5) result.childrenFailed = true;
  }
  // On PostgreSQL the waits are confirmed in the server's view as well, requiring all `drawers`
  // sessions to wait.
  if (testdb::OnPostgres() && !AwaitLockWaiters(Connect(path), drawers)) result.childrenFailed = true;
  // Committing here frees the waiting drawers; a holder child that did not exit with 0 marks the
  // round failed.
  if (!holder.Release()) result.childrenFailed = true;
  for (const Child& child : children) {
    Record r{};
    // Reads until end of file or a timeout; any record other than kind 2, such as a failure
    // report, marks the round failed.
    while (ReadFor(child.records, &r, sizeof r, kAnswerMs)) {
      if (r.kind == 2) result.numbers.push_back(r.number);
      else result.childrenFailed = true;
    }
    if (!Reap(child.pid)) result.childrenFailed = true;
    close(child.go);
    close(child.records);
  }
}

}  // namespace

// Stops after the first round in which anything failed. The numbers from all rounds are sorted, so
// equal numbers sit next to each other.
Draws DrawUnderHeldLock(const std::wstring& path, int rounds, int drawers, int draws, int busyMs,
                        const DrawFunction& draw) {
  Draws result;
  for (int round = 0; round < rounds && !result.childrenFailed; ++round)
    DrawOneRound(path, drawers, draws, busyMs, draw, result);
  std::sort(result.numbers.begin(), result.numbers.end());
  return result;
}

}  // namespace testproc
