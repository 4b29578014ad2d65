#pragma once
// The reference connector's test switches: what a test asks of it to stop a process at a chosen
// point (killed, stopped or held midway). They come only from the JSON file that the environment
// variable VANTOR_SITE_TEST_SWITCHES names, which tests set for the program they run; the site's
// data never steers them. Without the variable the connector has no switches.
//
// The file is one JSON object (at most 64 KB, a regular file) with any of these members:
//   "kill_after": N        a download ends the process at once (SIGKILL) after its N-th record;
//   "pause_after": N       with "pause_pipe": P, a download is held after its N-th record: it
//                          writes a byte into the FIFO "P.paused" (when it is a FIFO with a reader)
//                          and goes on when a byte comes from the FIFO "P.go" (when it is a FIFO),
//                          or after a minute. A process is held once. The connector makes,
//                          writes and deletes no other file: both FIFOs are the test's;
//   "kill_after_sends": N  the process ends at once (SIGKILL) after its N-th send reached the
//                          site, before the manager writes it back;
//   "stop_after_sends": N  the process stops there (SIGSTOP) until it is let go on (SIGCONT);
//   "kill_at_kind": K      the process ends at once (SIGKILL) when the site dictionary of kind K
//                          is asked for.
// A file that cannot be read, is no JSON object or gives a member of another type fails the
// connector's slot that reads it, naming the file.
#include <cstdlib>
#include <fstream>
#include <string>

namespace reference {

inline constexpr const char kTestSwitchesVariable[] = "VANTOR_SITE_TEST_SWITCHES";

struct TestSwitches {
  long long killAfter = -1;
  long long pauseAfter = -1;
  std::string pausePipe;
  long long killAfterSends = 0;
  long long stopAfterSends = 0;
  long long killAtKind = -1;
};

// The switches of the file the variable names now (none without it). Throws SiteDataError.
TestSwitches ReadTestSwitches();

// Holds the download that calls it: tells the test through "<pipe>.paused" and waits for its
// answer on "<pipe>.go" (a minute at most); once per process.
void HoldForTest(const std::string& pipe);

// For tests: the switches written into `file` and named by the variable while the object lives
// (the variable's value before it is put back after).
class ScopedTestSwitches {
 public:
  ScopedTestSwitches(const std::string& file, const std::string& json) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << json;
    if (const char* value = std::getenv(kTestSwitchesVariable)) {
      had_ = true;
      before_ = value;
    }
    ::setenv(kTestSwitchesVariable, file.c_str(), 1);
  }
  ~ScopedTestSwitches() {
    if (had_)
      ::setenv(kTestSwitchesVariable, before_.c_str(), 1);
    else
      ::unsetenv(kTestSwitchesVariable);
  }
  ScopedTestSwitches(const ScopedTestSwitches&) = delete;
  ScopedTestSwitches& operator=(const ScopedTestSwitches&) = delete;

 private:
  bool had_ = false;
  std::string before_;
};

}  // namespace reference
