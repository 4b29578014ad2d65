// Kernel objects, threads and the platform clock, in real time and on the manual clock.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/threads/clock.h"
#include "platform/threads/stop.h"
#include "platform/threads/threads.h"

namespace {

// Each test of this fixture starts on the manual clock at 1000 ms (GetTickCount is 1000 at the
// first line of TheTestsOwnSleepsAndTimedWaitsMoveTheClock) and is put back on the real clock
// afterwards, so later tests run in real time again.
class ManualClock : public ::testing::Test {
 protected:
  void SetUp() override { platform::clock::UseManual(1000); }
  void TearDown() override { platform::clock::UseReal(); }
};

// Shared between a test and a Tick thread; `stop` is a manual-reset event created unsignalled, so
// once set it stays set and ends every later wait of Tick.
struct Ticker {
  std::atomic<int> ticks{0};
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Ticker() { CloseHandle(stop); }
};

// Waits up to five times on `stop` with a 20 ms timeout and counts one tick after each timeout;
// the exit code tells how it ended: 7 when `stop` was signalled, 5 after all five ticks.
DWORD Tick(LPVOID p) {
  auto* t = static_cast<Ticker*>(p);
  for (int i = 0; i < 5; ++i) {
    if (WaitForSingleObject(t->stop, 20) == WAIT_OBJECT_0) return 7;
    ++t->ticks;
  }
  return 5;
}

TEST(KernelObjects, MutexIsRecursiveForItsOwnerAndRefusedToOthers) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(ReleaseMutex(m), FALSE);   // not owned
  EXPECT_EQ(WaitForSingleObject(m, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  // The owner's second wait succeeds at once and raises the mutex's count to two, which is why two
  // releases succeed below and a third fails.
  EXPECT_EQ(WaitForSingleObject(m, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  struct Probe {
    HANDLE m;
    DWORD got = 0;
  } probe{m};
  // On another thread the zero-timeout wait must time out, and ReleaseMutex must fail; that FALSE
  // becomes the thread's exit code, checked as 0 below.
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
    auto* probe = static_cast<Probe*>(p);
    probe->got = WaitForSingleObject(probe->m, 0);
    return ReleaseMutex(probe->m);
  }, &probe, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 99;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 0u);   // another thread cannot release it
  EXPECT_EQ(probe.got, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_TRUE(CloseHandle(t));
  EXPECT_TRUE(CloseHandle(m));
  EXPECT_FALSE(CloseHandle(m));
  // The handle is closed, so a wait on it must fail rather than time out.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_FAILED);
  // A named mutex is expected to be refused with nullptr.
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, L"shared"), nullptr);
}

TEST(KernelObjects, AMutexLeftByAnEndedThreadIsAbandoned) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  // The thread takes the mutex and ends without releasing it.
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject(p, INFINITE); }, m, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  // The next waiter gets WAIT_ABANDONED and owns the mutex, so the release that follows succeeds.
  EXPECT_EQ(WaitForSingleObject(m, 0), static_cast<DWORD>(WAIT_ABANDONED));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  ReleaseMutex(m);
  CloseHandle(t);
  CloseHandle(m);
}

TEST(KernelObjects, EventsResetByThemselvesOrByHand) {
  // The auto-reset event starts signalled: the first wait consumes the signal and the second times
  // out.
  HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(automatic, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 1), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(SetEvent(nullptr));
  CloseHandle(automatic);
  CloseHandle(manual);
}

TEST(KernelObjects, ARealTimeThreadRunsItsTicksAndEnds) {
  Ticker ticker;
  HANDLE t = CreateThread(nullptr, 0, Tick, &ticker, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 5u);
  EXPECT_EQ(ticker.ticks, 5);
  // Once the thread has ended, the clock no longer counts it as running.
  EXPECT_EQ(platform::clock::RunningThreads(), 0);
  CloseHandle(t);
}

TEST_F(ManualClock, AThreadWaitsForTheClockAndEachStepReleasesOneTick) {
  Ticker ticker;
  HANDLE t = CreateThread(nullptr, 0, Tick, &ticker, 0, nullptr);
  // Before any step the manual clock has not moved, so no 20 ms wait has run out yet.
  ASSERT_TRUE(platform::clock::WaitIdle());
  EXPECT_EQ(ticker.ticks, 0);
  // Traced: Tick waits 20 ms; 19 ms is not enough, the next 1 ms completes the first wait, a
  // further 20 completes the second, and the clock reads 1000 + 40 = 1040.
  ASSERT_TRUE(platform::clock::Step(19));
  EXPECT_EQ(ticker.ticks, 0);
  ASSERT_TRUE(platform::clock::Step(1));
  EXPECT_EQ(ticker.ticks, 1);
  ASSERT_TRUE(platform::clock::Step(20));
  EXPECT_EQ(ticker.ticks, 2);
  EXPECT_EQ(GetTickCount(), 1040u);
  // A signalled object ends the wait without the clock.
  SetEvent(ticker.stop);
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(ticker.ticks, 2);
  CloseHandle(t);
}

TEST_F(ManualClock, TheTestsOwnSleepsAndTimedWaitsMoveTheClock) {
  EXPECT_EQ(GetTickCount(), 1000u);
  // On the manual clock the test's own Sleep and timed wait advance the clock by their full
  // length: 1000 + 50 = 1050, then + 30 = 1080.
  Sleep(50);
  EXPECT_EQ(GetTickCount(), 1050u);
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 30), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(GetTickCount64(), 1080u);
  CloseHandle(e);
}

TEST(KernelObjects, BadCallsAreRefused) {
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  // A suspended start is expected to be refused with nullptr.
  EXPECT_EQ(CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, CREATE_SUSPENDED, nullptr), nullptr);
  DWORD code;
  EXPECT_FALSE(GetExitCodeThread(nullptr, &code));
  EXPECT_FALSE(ResetEvent(reinterpret_cast<HANDLE>(12345)));
  // The test's own thread was not created through CreateThread, so it is not a platform thread.
  EXPECT_FALSE(platform::clock::IsPlatformThread());
}

// A stop request is seen until it is forgotten and runs each registered action once, never one
// removed before it.
TEST(StopRequest, IsSeenAndRunsTheActionsStillRegistered) {
  // Static because a StopAction is a plain function pointer: the lambda cannot capture, so it
  // reaches the counters through a static and takes the counter's index from its context.
  static std::atomic<int> calls[2];
  const platform::StopAction count = [](void* which) noexcept { ++calls[*static_cast<int*>(which)]; };
  int first = 0, second = 1;
  const int a = platform::AddStopAction(count, &first);
  const int b = platform::AddStopAction(count, &second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_FALSE(platform::StopRequested());
  // Removed before the request, so the second counter must stay at zero.
  platform::RemoveStopAction(b);
  platform::RequestStop();
  EXPECT_TRUE(platform::StopRequested());
  EXPECT_EQ(calls[0].load(), 1);
  EXPECT_EQ(calls[1].load(), 0);
  platform::RemoveStopAction(a);
  platform::ClearStop();
  EXPECT_FALSE(platform::StopRequested());
  // With the first action removed and the flag cleared, a new request runs no action, so the count
  // stays 1.
  platform::RequestStop();
  EXPECT_EQ(calls[0].load(), 1);
  // The flag is process-wide, so it is cleared again to keep it from leaking into later tests.
  platform::ClearStop();
}

}  // namespace
