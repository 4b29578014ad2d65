// The reference connector's test switches, from the file the environment names (test_switches.h).
#include "testing/site_connector/test_switches.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "testing/site_connector/sitedata.h"

namespace reference {
namespace {

constexpr std::size_t kMaxSwitchesBytes = 64u << 10;

[[noreturn]] void Refuse(const std::string& file, const std::string& why) {
  throw SiteDataError("Przełączniki testowe łącznika wzorcowego " + file + ": " + why + ".");
}

// The file's text: a regular file of at most kMaxSwitchesBytes.
std::string SwitchesText(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Refuse(file, "nie można otworzyć pliku");
  struct stat st {};
  std::string text;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMaxSwitchesBytes;
  if (ok) {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kMaxSwitchesBytes) text.append(buffer, n);
    ok = n == 0 && text.size() <= kMaxSwitchesBytes;
  }
  ::close(fd);
  if (!ok) Refuse(file, "to nie jest plik do 64 KB, który można przeczytać");
  return text;
}

// Whether `path` is a FIFO (never followed through a link).
bool IsFifo(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Opens a FIFO without waiting for its other end; -1 when `path` is anything else.
int OpenFifo(const std::string& path, int mode) {
  if (!IsFifo(path)) return -1;
  const int fd = ::open(path.c_str(), mode | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::atomic<bool> g_held{false};

}  // namespace

TestSwitches ReadTestSwitches() {
  TestSwitches switches;
  const char* named = std::getenv(kTestSwitchesVariable);
  if (!named || !*named) return switches;
  const std::string file = named;
  const Json doc = Json::parse(SwitchesText(file), nullptr, false);
  if (!doc.is_object()) Refuse(file, "to nie jest obiekt JSON");
  auto number = [&](const char* key, long long& out) {
    if (!doc.contains(key)) return;
    if (!doc[key].is_number_integer()) Refuse(file, std::string("pole ") + key + " nie jest liczbą całkowitą");
    out = doc[key].get<long long>();
  };
  number("kill_after", switches.killAfter);
  number("pause_after", switches.pauseAfter);
  number("kill_after_sends", switches.killAfterSends);
  number("stop_after_sends", switches.stopAfterSends);
  number("kill_at_kind", switches.killAtKind);
  if (doc.contains("pause_pipe")) {
    if (!doc["pause_pipe"].is_string()) Refuse(file, "pole pause_pipe nie jest tekstem");
    switches.pausePipe = doc["pause_pipe"].get<std::string>();
  }
  return switches;
}

void HoldForTest(const std::string& pipe) {
  if (pipe.empty() || g_held.exchange(true)) return;
  // The answer's end is open before the test is told, so that its answer always finds it.
  const int go = OpenFifo(pipe + ".go", O_RDONLY);
  if (go < 0) return;
  const int paused = OpenFifo(pipe + ".paused", O_WRONLY);
  const char p = 'p';
  const bool told = paused >= 0 && ::write(paused, &p, 1) == 1;
  if (paused >= 0) ::close(paused);
  if (told) {
    pollfd wait{go, POLLIN, 0};
    char answer = 0;
    for (int waited = 0; waited < 600 && ::read(go, &answer, 1) != 1; ++waited) ::poll(&wait, 1, 100);
  }
  ::close(go);
}

}  // namespace reference
