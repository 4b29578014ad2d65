#pragma once
// A stop asked of the whole process from outside its flow: the program's signal handler (Ctrl+C,
// a service manager or a logout ending it) requests it, and the waits that could keep the
// process from seeing it in time look at it and end: a database statement waiting for another
// process's lock gives up at once (platform/ado). Nothing here calls upwards: the layers above
// set the request and read it.
//
// RequestStop is async-signal-safe: it sets a flag and runs the stop actions registered by the
// waits that need one (a server's running statement is cancelled), each of which must be
// async-signal-safe itself.
namespace platform {

void RequestStop() noexcept;
bool StopRequested() noexcept;
// Forgets a request (a test, or a program that starts a new run).
void ClearStop() noexcept;

// What RequestStop does at once besides setting the flag, for a wait that does not look at the
// flag by itself: `action(context)`, called from the signal handler (so async-signal-safe).
using StopAction = void (*)(void* context) noexcept;
// Registers an action; its slot, or -1 when all slots are taken (the wait then only sees the
// flag before and after it waits).
int AddStopAction(StopAction action, void* context) noexcept;
// Removes the action of `slot` (-1: nothing); when it returns, a request running on another
// thread is no longer inside it.
void RemoveStopAction(int slot) noexcept;

}  // namespace platform
