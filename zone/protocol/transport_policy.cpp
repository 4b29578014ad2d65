/*
 * Applies the send and receive rules around one HTTP exchange. Send gathers request bytes until
 * expected_ is reached, then SendMessage posts the whole buffer. On a resolvable error or a
 * 401/407 status, SendMessage asks the callback or an error dialog before posting it again. Each
 * attempt first calls BeginAnswer, so Receive starts on a fresh answer: it checks the announced
 * length once, counts bytes across calls against limit_, and latches a failure that makes later
 * calls return 0. errorNumber_ and lastResolved_ keep the last error seen by a send or a read.
 */
#include "zone/protocol/transport_policy.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace vorlen::transport {

// Only these errors go on to the callback or the error dialog in SendMessage; any other failed
// send ends with HttpError at once.
bool IsResolvableSendError(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_TIMEOUT:
    case ERROR_INTERNET_INCORRECT_PASSWORD:
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR:
    case ERROR_INTERNET_POST_IS_NON_SECURE:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return true;
    default:
      return false;
  }
}

TransportPolicy::TransportPolicy(const void* context, LogSink log, ErrorText text, LogWanted wanted)
    : context_(context), log_(std::move(log)), text_(std::move(text)), wanted_(std::move(wanted)) {}

// Formats in two passes: the first vsnprintf, on a copy of the arguments because a va_list may not
// be walked twice, measures the line. Example: "n=%d" with 42 gives n = 4, a 5-byte buffer for the
// terminator, then a 4-character line. A failed or empty format logs an empty line.
void TransportPolicy::Log(const char* format, ...) {
  if (!Logging()) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string line;
  if (n > 0) {
    line.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(line.data(), line.size(), format, args);
    line.resize(static_cast<size_t>(n));
  }
  va_end(args);
  log_(line);
}

// Falls back to "(unknown)" when no text function was given or it has nothing for the code.
std::string TransportPolicy::Text(DWORD error) const {
  std::string t = text_ ? text_(error) : std::string();
  return t.empty() ? std::string("(unknown)") : t;
}

void TransportPolicy::SetCallback(ResolveSendErrorCallback callback) {
  callback_ = callback;
  Log("wininet %p: resolve_send_error callback = '%p'\n", context_, reinterpret_cast<void*>(callback));
}

// Bytes collect in buffer_ and go out only once they reach expected_. Example: with expected_ 100,
// a 60-byte call returns Ok without posting, and a following 40-byte call posts all 100. After a
// post or an allocation failure, the buffer empties and expected_ returns to all ones.
SendResult TransportPolicy::Send(const char* data, size_t count) {
  errorNumber_ = 0;
  lastResolved_ = 0;
  Log("wininet %p: fsend, data len = %zu bytes\n", context_, count);
  if (!exchange_) return SendResult::Eof;
  try {
    buffer_.append(data, count);
  } catch (const std::bad_alloc&) {
    buffer_ = std::string();
    expected_ = 0xFFFFFFFFu;
    return SendResult::OutOfMemory;
  }
  // An unknown length (all ones) is never reached: such a request waits for more.
  if (buffer_.size() < expected_) return SendResult::Ok;
  SendResult result = SendMessage();
  buffer_ = std::string();
  expected_ = 0xFFFFFFFFu;
  return result;
}

// Decides whether a resolvable send error earns another post; counter belongs to SendMessage and
// spans every attempt of one request.
bool TransportPolicy::Resolve(DWORD answer, DWORD error, int& counter) {
  switch (static_cast<ResolveSendErrorAnswer>(answer)) {
    case ResolveSendErrorAnswer::ShowDialog: {
      DWORD r = exchange_->ErrorDialog(error);
      return r == ERROR_SUCCESS || r == ERROR_INTERNET_FORCE_RETRY;
    }
    // With counter at 0, the first error sets it to 2 and resends, logged as chance 2. The same
    // error again drops it to 1 and resends as chance 3. A third time reaches 0 and gives up. An
    // error differing from the previous one, still held in lastResolved_, gives up at once.
    case ResolveSendErrorAnswer::ResendWithinBudget:
      if (counter == 0) {
        counter = 2;
      } else if (error != lastResolved_ || --counter == 0) {
        return false;
      }
      Log("wininet %p: fsend - resending request - %d chance\n", context_, 4 - counter);
      return true;
    case ResolveSendErrorAnswer::Resend:
      return true;
    default:
      return false;
  }
}

// Posts buffer_ until it goes through or the error cannot be resolved; a resolved error or
// provided credentials post the same bytes again. Without a callback the dialog is the answer.
SendResult TransportPolicy::SendMessage() {
  int counter = 0;
  for (;;) {
    BeginAnswer();
    if (exchange_->Send(buffer_)) {
      bool again = false;
      SendResult r = AfterSend(counter, again);
      if (!again) return r;
      continue;
    }
    DWORD error = exchange_->LastError();
    errorNumber_ = error;
    Log("wininet %p: fsend, error %d (%s) in HttpSendRequest\n", context_, static_cast<int>(error), Text(error).c_str());
    if (!IsResolvableSendError(error)) {
      lastResolved_ = error;
      return SendResult::HttpError;
    }
    DWORD answer = callback_ ? callback_(exchange_->Handle(), error)
                             : static_cast<DWORD>(ResolveSendErrorAnswer::ShowDialog);
    bool resolved = Resolve(answer, error, counter);
    // Set only after Resolve, so ResendWithinBudget compares each new error with the previous
    // attempt's.
    lastResolved_ = error;
    if (!resolved) return SendResult::HttpError;
    Log("wininet %p: fsend, error %d has been resolved\n", context_, static_cast<int>(error));
    disconnect_ = false;
  }
}

// Statuses other than 401 and 407 are plain success. For those two, the callback gets the status
// instead of an error code. ShowDialog opens the password dialog; otherwise only Resend counts,
// and these retries never touch counter.
SendResult TransportPolicy::AfterSend(int& counter, bool& again) {
  again = false;
  DWORD status = 0;
  if (!exchange_->QueryStatus(status)) {
    DWORD error = exchange_->LastError();
    errorNumber_ = error;
    lastResolved_ = error;
    Log("wininet %p: fsend, error %d (%s) in HttpQueryInfo\n", context_, static_cast<int>(error), Text(error).c_str());
    return SendResult::HttpError;
  }
  std::string headers;
  if (Logging() && exchange_->QueryRawHeaders(headers)) Log("wininet %p: header:\n%s\n", context_, headers.c_str());
  Log("wininet %p: fsend, HTTP status code = %" PRIu32 "\n", context_, static_cast<std::uint32_t>(status));
  if (status != HTTP_STATUS_DENIED && status != HTTP_STATUS_PROXY_AUTH_REQ) return SendResult::Ok;

  Log("wininet %p: fsend, user authenication required\n", context_);
  bool resolved;
  DWORD answer = callback_ ? callback_(exchange_->Handle(), status)
                           : static_cast<DWORD>(ResolveSendErrorAnswer::ShowDialog);
  if (static_cast<ResolveSendErrorAnswer>(answer) == ResolveSendErrorAnswer::ShowDialog) {
    DWORD r = exchange_->ErrorDialog(ERROR_INTERNET_INCORRECT_PASSWORD);
    resolved = r == ERROR_SUCCESS || r == ERROR_INTERNET_FORCE_RETRY;
  } else {
    resolved = static_cast<ResolveSendErrorAnswer>(answer) == ResolveSendErrorAnswer::Resend;
  }
  if (!resolved) return SendResult::Ok;  // the runtime reads the answer's body
  Log("wininet %p: fsend, authentication has been provided\n", context_);
  disconnect_ = false;
  again = true;
  static_cast<void>(counter);
  return SendResult::Ok;
}

void TransportPolicy::BeginAnswer() {
  received_ = 0;
  answerStarted_ = false;
  complete_ = false;
  failure_ = ReceiveFailure::None;
}

size_t TransportPolicy::Fail(ReceiveFailure failure) {
  failure_ = failure;
  Log("wininet %p: recv, received 0 bytes\n", context_);
  return 0;
}

// Fills at most capacity bytes, stopping early at the body's end. Example: with limit_ 1000, 900
// bytes read earlier and 200 now put received_ at 1100 and fail with TooLarge.
size_t TransportPolicy::Receive(char* buffer, size_t capacity) {
  if (failure_ != ReceiveFailure::None) return 0;
  errorNumber_ = 0;
  lastResolved_ = 0;
  Log("wininet %p: frecv, available buffer len = %zu\n", context_, capacity);
  // The announced length is checked only on an answer's first call; without that header, the
  // running count below still enforces limit_.
  if (exchange_ && !answerStarted_) {
    answerStarted_ = true;
    uint64_t announced = 0;
    if (exchange_->QueryContentLength(announced) && announced > limit_) {
      Log("wininet %p: frecv, answer of %llu bytes is above the limit of %llu bytes\n", context_,
          static_cast<unsigned long long>(announced), static_cast<unsigned long long>(limit_));
      return Fail(ReceiveFailure::TooLarge);
    }
  }
  size_t total = 0;
  while (exchange_ && total < capacity) {
    size_t got = 0;
    if (!exchange_->Read(buffer + total, capacity - total, got)) {
      DWORD error = exchange_->LastError();
      errorNumber_ = error;
      lastResolved_ = error;
      Log("wininet %p: frecv, error %d (%s) in InternetReadFile, received %zu bytes\n", context_,
          static_cast<int>(error), Text(error).c_str(), got);
      return Fail(ReceiveFailure::Transport);
    }
    if (got == 0) {
      complete_ = true;
      break;
    }
    total += got;
    received_ += got;
    if (received_ > limit_) {
      Log("wininet %p: frecv, answer is above the limit of %llu bytes\n", context_,
          static_cast<unsigned long long>(limit_));
      return Fail(ReceiveFailure::TooLarge);
    }
  }
  Log("wininet %p: recv, received %zu bytes\n", context_, total);
  return total;
}

// Reads and drops the rest of the answer in 16 KiB chunks until Receive returns 0, then reports
// the latched failure, None when there was none.
ReceiveFailure TransportPolicy::FinishReceive() {
  char rest[16384];
  while (failure_ == ReceiveFailure::None && exchange_ && Receive(rest, sizeof rest) > 0) {
  }
  return failure_;
}

}  // namespace vorlen::transport
