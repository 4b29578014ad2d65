// The process's stop request: a flag and a fixed table of actions, all lock-free, so that a
// signal handler may request a stop at any moment.
#include "platform/threads/stop.h"

#include <atomic>
#include <thread>

namespace platform {
namespace {

struct Slot {
  std::atomic<StopAction> action{nullptr};
  std::atomic<void*> context{nullptr};
  std::atomic<bool> taken{false};
};

constexpr int kSlots = 16;
Slot g_slots[kSlots];
std::atomic<bool> g_stop{false};
// Requests running at the moment (a removal waits until none runs inside the table).
std::atomic<int> g_running{0};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<void*>::is_always_lock_free && std::atomic<StopAction>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

}  // namespace

void RequestStop() noexcept {
  g_stop.store(true);
  g_running.fetch_add(1);
  for (Slot& slot : g_slots) {
    const StopAction action = slot.action.load();
    if (action) action(slot.context.load());
  }
  g_running.fetch_sub(1);
}

bool StopRequested() noexcept { return g_stop.load(std::memory_order_relaxed); }

void ClearStop() noexcept { g_stop.store(false); }

int AddStopAction(StopAction action, void* context) noexcept {
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!g_slots[i].taken.compare_exchange_strong(expected, true)) continue;
    g_slots[i].context.store(context);
    g_slots[i].action.store(action);
    return i;
  }
  return -1;
}

void RemoveStopAction(int slot) noexcept {
  if (slot < 0 || slot >= kSlots) return;
  g_slots[slot].action.store(nullptr);
  // A request on another thread may have read the action before it was cleared: its context
  // stays valid until that request is through. (On this thread a handler runs to its end before
  // the code it interrupted goes on, so this never waits for itself.)
  while (g_running.load() != 0) std::this_thread::yield();
  g_slots[slot].context.store(nullptr);
  g_slots[slot].taken.store(false);
}

}  // namespace platform
