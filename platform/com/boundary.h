#pragma once
// How a failure is born and carried inside a library, and how it leaves a COM method: raised as a
// _com_error with its explanation (Raise for a failure of our own, Check for a failed call, whose
// explanation the callee left on the thread), answered as an HRESULT with that explanation at the
// method's edge (Boundary). A bare _com_issue_error(hr) carries no explanation: it is only for a
// code no callee explained (a null argument, a missing interface, a code made here).
#include <type_traits>

#include "platform/com/error.h"

namespace platform::com {

// Raises hr as a _com_error carrying new error information (description, source, interface),
// set on the thread first: how code under a COM method fails with an explanation.
[[noreturn]] void Raise(HRESULT hr, const wchar_t* description, const wchar_t* source = nullptr,
                        REFGUID iid = GUID_NULL);
// Raises hr with the thread's error information (none when there is none), which stays on the
// thread as well: how a failed call's explanation, left on the thread by the callee, travels on
// with the exception to the boundary and to callers that read it from the thread.
[[noreturn]] void RaiseWithThreadInfo(HRESULT hr);

// Raises a failed call's HRESULT with the explanation the callee left on the thread (as
// RaiseWithThreadInfo); does nothing for a success. The one way to raise after a call through an
// interface, a host call or a platform call that sets error information. A method answering
// through the Boundary leaves on the thread only what its own call set, so an explanation left
// by an earlier failure never rides on a later one.
inline void Check(HRESULT hr) {
  if (FAILED(hr)) RaiseWithThreadInfo(hr);
}

// The source and interface named by the error information the boundary makes itself (for a
// standard exception's text).
struct ErrorOrigin {
  const wchar_t* source = nullptr;
  GUID iid = GUID_NULL;
};

// Answers the exception being handled as a COM method's result; call it only inside a catch
// block. The thread's error information afterwards belongs to this failure alone:
//   _com_error            -> its code, with its error information (none when it carries none);
//   std::bad_alloc        -> E_OUTOFMEMORY, without error information;
//   other std::exception  -> E_FAIL, its text as the description (source and interface: origin);
//   anything else         -> E_UNEXPECTED, without error information.
// Error information left by an earlier failure never survives into the answer.
HRESULT AnswerCurrentException(const ErrorOrigin& origin = {}) noexcept;

namespace detail {
// Takes the caller's error information off the thread while a method runs (null for none).
IErrorInfo* SetCallerInfoAside() noexcept;
// Ends a method's call with its answer hr: a success gives the caller's information back when the
// method left none; a failure keeps only what the method set. Drops `caller`'s reference.
HRESULT EndCall(IErrorInfo* caller, HRESULT hr) noexcept;
}  // namespace detail

// The error boundary of every COM method and callback: runs `work` and answers what it raises
// (AnswerCurrentException), so that nothing leaves the method as an exception. `work` answers
// the method's HRESULT, or returns nothing for S_OK. The method starts with no error information
// on the thread, so that a failure it answers (raised or returned) carries only its own
// explanation, or none; a success leaves the caller's information as it was. A method that needs
// its module's state enters it before the boundary:
//   AFX_MANAGE_STATE(m_pModuleState);
//   return platform::com::Boundary([&] { ...; return S_OK; });
// A module with failures of its own kind turns them into _com_error (Raise) inside `work`.
template <class F>
HRESULT Boundary(F&& work, const ErrorOrigin& origin = {}) noexcept {
  IErrorInfo* const caller = detail::SetCallerInfoAside();
  HRESULT hr;
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      hr = S_OK;
    } else {
      hr = work();
    }
  } catch (...) {
    hr = AnswerCurrentException(origin);
  }
  return detail::EndCall(caller, hr);
}

}  // namespace platform::com
