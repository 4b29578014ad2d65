/*
 * Holds the program's command table and the helpers that commands share for output, command-line
 * words, questions, lock holders and failure reports. Commands register into one function-local
 * table during static initialisation. Commands sorts a copy for help, while FindCommand searches
 * the table in registration order. All text goes through Write, which hides and restores the
 * terminal status line and records the first failed write to standard output; GuardStandardStreams
 * can record one before anything runs, and FinishOutput reads it at exit. A refused lock can make
 * a failure report query kd_blokada to name the holder.
 */
#include "host/command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/host.h"
#include "host/joblog.h"
#include "host/status_line.h"
#include "platform/strings/cstring.h"
#include "platform/com/com.h"

namespace host {
namespace {

// A function-local static is used because registrations run from other files' static initialisers,
// whose order is unspecified.
std::vector<Command>& Table() {
  static std::vector<Command> table;
  return table;
}

}  // namespace

// Always true; the value only initialises VANTOR_COMMAND's variable. Duplicate names are not
// checked, and FindCommand returns the first registered.
bool RegisterCommand(const Command& command) {
  Table().push_back(command);
  return true;
}

std::vector<Command> Commands() {
  std::vector<Command> sorted = Table();
  // A stable sort keeps registration order among commands with equal order keys.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Command& a, const Command& b) { return a.order < b.order; });
  return sorted;
}

const Command* FindCommand(const std::string& name) {
  for (const Command& command : Table())
    if (name == command.name) return &command;
  return nullptr;
}

namespace {

// The first failure to write the standard output (its errno), 0 while none.
int g_outputFailure = 0;

// Why the standard output could not be written, in the program's words.
std::wstring OutputFailureText(int error) {
  switch (error) {
    case ENOSPC: return L"na urządzeniu nie ma miejsca";
    case EDQUOT: return L"przekroczono przydział miejsca na dysku";
    case EFBIG: return L"plik przekroczyłby dopuszczalny rozmiar";
    case EPIPE: return L"odbiorca zamknął potok";
    case EBADF: return L"standardowe wyjście jest zamknięte";
    case EIO: return L"błąd wejścia-wyjścia";
    default: return L"błąd systemu nr " + std::to_wstring(error);
  }
}

}  // namespace

void Write(FILE* stream, const std::wstring& text) {
  // A status line on the terminal goes away for the text and comes back after a whole line.
  StatusLine* status = CurrentStatusLine();
  if (status) status->Hide();
  // errno is cleared so that a failure that sets no errno is recorded as EIO. Only standard output
  // failures are recorded, and only the first one.
  errno = 0;
  const bool written = std::fputs(static_cast<const char*>(_bstr_t(text.c_str())), stream) != EOF;
  if ((std::fflush(stream) != 0 || !written) && stream == stdout && g_outputFailure == 0)
    g_outputFailure = errno != 0 ? errno : EIO;
  // Shown again only after text ending in a newline, so a prompt such as Ask's stays visible with
  // the status line hidden.
  if (status && !text.empty() && text.back() == L'\n') status->Show();
}

void GuardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // Skips a descriptor that is open, or one where fcntl failed for a reason other than EBADF.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDWR);
    // open takes the lowest free number, so it normally gets fd itself and nothing needs
    // duplicating.
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
    // A closed standard output still counts as failed, even though writes now go to /dev/null.
    if (fd == 1) g_outputFailure = EBADF;
  }
}

int FinishOutput(int status) {
  // The final flush catches buffered data that could not be written. With a failure, status 0 or 3
  // becomes 1, while 2 stays 2.
  if (std::fflush(stdout) != 0 && g_outputFailure == 0) g_outputFailure = errno != 0 ? errno : EIO;
  if (g_outputFailure == 0) return status;
  Write(stderr, L"vantor: nie można zapisać wyniku na standardowym wyjściu: " + OutputFailureText(g_outputFailure) +
                    L"; wynik jest niepełny\n");
  return status == 0 || status == 3 ? 1 : status;
}

void Inform(const CommandContext& context, const std::wstring& text) {
  if (!context.host.Object().Quiet()) Write(stdout, text);
}

std::wstring Widen(const std::string& text) { return CString(text.c_str()).GetString(); }

std::wstring Count(unsigned long long n, const wchar_t* one, const wchar_t* few, const wchar_t* many) {
  const unsigned long long units = n % 10, tens = n % 100;
  // Worked cases: 22 has units 2 and tens 22, so it takes few; 12 has tens 12, so it takes many;
  // 21 has units 1, so it takes many; only 1 takes one.
  const wchar_t* noun = n == 1 ? one : (units >= 2 && units <= 4 && !(tens >= 12 && tens <= 14)) ? few : many;
  return std::to_wstring(n) + L" " + noun;
}

bool ParseNumber(const std::string& text, LONG& value, LONG lowest) {
  // At most ten digits keeps the value within long long. The only word starting with 0 that is
  // allowed is "0" itself.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return false;
  long long number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  // "2147483648" is refused as too large, and "0" is refused when lowest is 1.
  if (number < lowest || number > 0x7fffffff) return false;
  value = static_cast<LONG>(number);
  return true;
}

bool IsNegativeNumber(const std::string& text) {
  // Needs at least one digit after the minus: "-" and "-5a" are false, "-5" is true.
  return text.size() > 1 && text[0] == '-' && text.find_first_not_of("0123456789", 1) == std::string::npos;
}

int RefuseIrregularFile(const std::string& path) {
  struct stat st {};
  // A failed stat (for example, a missing file) answers 0 so that the later open reports it. stat
  // follows symbolic links, so a link to a regular file passes.
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return 0;
  const wchar_t* kind = S_ISDIR(st.st_mode)    ? L"folderem"
                        : S_ISFIFO(st.st_mode) ? L"potokiem (FIFO)"
                        : S_ISSOCK(st.st_mode) ? L"gniazdem"
                                               : L"urządzeniem";
  Write(stderr, L"vantor: " + Widen(path) + L" nie jest zwykłym plikiem, lecz " + kind + L"\n");
  return 2;
}

bool Ask(const std::wstring& question, bool yes, bool no) {
  // When both switches are given, yes wins.
  if (yes || no) return yes;
  Write(stdout, question + L" [t/n] ");
  char line[64] = {};
  if (!std::fgets(line, sizeof line, stdin)) return false;
  // Only the first character counts. End of input or a read error answers no.
  return line[0] == 't' || line[0] == 'T' || line[0] == 'y' || line[0] == 'Y';
}

std::optional<LockHolder> FindLockHolder(const _ConnectionPtr& connection, const LockKey& key) {
  CString sql;
  // Only the key's LONG numbers are formatted into the statement, and only the first row is read.
  // A failing Execute raises _com_error to the caller.
  sql.Format(L"SELECT workstation, username FROM kd_blokada WHERE obid=%ld AND obextra=%ld AND obtype=%ld", key.id,
             key.extra, key.type);
  _RecordsetPtr rs = connection->Execute(_bstr_t(sql.GetString()), nullptr, adCmdText);
  if (rs->GetadoEOF()) return std::nullopt;
  FieldsPtr fields = rs->GetFields();
  return LockHolder{ValueText(fields->GetItem(_variant_t(LONG{0}))->GetValue()),
                    ValueText(fields->GetItem(_variant_t(LONG{1}))->GetValue())};
}

void TellLockHolder(const LockKey& key, const std::optional<LockHolder>& holder) {
  if (!holder) {
    Write(stderr, L"Blokada jest już zwolniona; można spróbować ponownie.\n");
    return;
  }
  // A synchronisation lock held by this workstation (compared case-insensitively) gets no unlock
  // hint.
  if (key.type == kSyncLockType && CString(holder->workstation.c_str()).CompareNoCase(ThisWorkstation().c_str()) == 0) {
    Write(stderr, L"Blokadę trzyma inne zadanie, które jeszcze działa na tym stanowisku (" + holder->workstation +
                      L", użytkownik " + holder->user + L"); po jego końcu można spróbować ponownie.\n");
    return;
  }
  CString command;
  // Example: key {701, 5, 0} gives "vantor unlock 701 5"; extra is appended only when it is
  // nonzero.
  command.Format(L"vantor unlock %ld %ld", key.type, key.id);
  if (key.extra != 0) command.AppendFormat(L" %ld", key.extra);
  Write(stderr, L"Blokadę trzyma stanowisko " + holder->workstation + L", użytkownik " + holder->user +
                    L".\nJeśli program na tym stanowisku już nie działa (blokada została po jego przerwaniu), "
                    L"usuwa ją: " + command.GetString() + L"\n");
}

void TellLockHolder(Host& host, const LockKey& key) {
  std::optional<LockHolder> holder;
  try {
    holder = FindLockHolder(host.Connection(), key);
  } catch (const _com_error&) {
    return;  // the lock table cannot be read: the job logs told the refusal
  }
  TellLockHolder(key, holder);
}

std::wstring ValueText(const VARIANT& value) {
  if (value.vt == VT_NULL || value.vt == VT_EMPTY) return std::wstring();
  _variant_t text;
  // Flags of 0 use the default conversion. A failed conversion or a null BSTR gives an empty text.
  if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)) || !text.bstrVal) return std::wstring();
  return text.bstrVal;
}

bool TellConnectionLost(const _ConnectionPtr& connection, const std::wstring& stopped) {
  std::wstring description;
  if (!platform::ado::ConnectionLost(connection, &description)) return false;
  ReportFailure(stopped, VX_E_DBCONNECTIONLOST, description);
  return true;
}

int ReportFailure(const std::wstring& what, HRESULT hr, const std::wstring& description, const LockKey* lock) {
  const wchar_t* reason = DatabaseFailureReason(hr);
  CString code;
  code.Format(L" (błąd 0x%08X)", static_cast<unsigned>(hr));
  // Without a known reason, the line is "vantor: " plus what, then " (błąd 0x…)" with the code in
  // eight hex digits.
  std::wstring text = L"vantor: " + what + (reason ? std::wstring(L": ") + reason : L"") + code.GetString() + L"\n";
  CString lines(TerminalLines(description).c_str());
  lines.Trim();
  if (!lines.IsEmpty()) text += L"Szczegóły: " + std::wstring(lines.GetString()) + L"\n";
  Write(stderr, text);
  // The holder is looked up only for kLockRefused, with a lock given and a current host. Any
  // _com_error from the lookup or the telling is swallowed.
  if (lock && hr == kLockRefused) {
    std::optional<LockHolder> holder;
    try {
      if (Host* host = Host::Current()) holder = FindLockHolder(host->Connection(), *lock);
      TellLockHolder(*lock, holder);
    } catch (const _com_error&) {
      // The lock table cannot be read: the failure is told as it is.
    }
  }
  return 1;
}

int ReportFailure(const std::wstring& what, HRESULT hr, const LockKey* lock) {
  std::wstring description;
  IErrorInfo* info = nullptr;
  // GetErrorInfo hands over the thread's error object and clears it; S_FALSE means there was none.
  // Freeing a null BSTR does nothing.
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR text = nullptr;
    if (SUCCEEDED(info->GetDescription(&text)) && text) description = text;
    SysFreeString(text);
    info->Release();
  }
  return ReportFailure(what, hr, description, lock);
}

}  // namespace host
