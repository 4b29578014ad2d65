#pragma once
// The exit status of the program's commands that run jobs (receive, send, params, zone sync, and
// a run of several of them, round): 1 when any job log written during the run ended with an error
// status (or a request failed or was stopped); 3 when the synchronisation lock of another job
// refused a request and nothing failed: nothing was done; 0 otherwise (warnings included). The
// methods the commands call answer S_OK however their jobs went (their logs tell), or the lock's
// refusal.
#include <map>
#include <memory>
#include <string>

#include "host/host.h"

namespace host {

// How one request of a run ended, besides what its job logs tell: it ran (whatever its jobs
// did), it failed, the user stopped it (Ctrl+C, SIGTERM, SIGHUP), or another job's lock refused
// it (of another workstation, or still running on this one). A failure, a stop or the lock's
// holder has been told on the error stream.
enum class RequestEnd { Ran, Failed, Cancelled, Refused };

// The exit status of a run that another job's lock refused and that nothing failed.
inline constexpr int kExitRefused = 3;

class StatusLine;

class JobRunStatus {
 public:
  // The run begins: the jobs ended from now on count. On a terminal (unless the host is quiet) a
  // status line tells, until the run ends, which account the jobs work on and how many records
  // they stored so far.
  explicit JobRunStatus(Host& host);
  ~JobRunStatus();
  JobRunStatus(const JobRunStatus&) = delete;
  JobRunStatus& operator=(const JobRunStatus&) = delete;
  // Whether a job log of the run ended with an error status.
  bool Failed() const;
  // The sum of the counts that the jobs of `subtype` (CHxLog::JobSubtype) ended with during the
  // run: this process's jobs only.
  LONG Count(LONG subtype) const;
  // Ends the run: `done` on the standard output and, when a job failed, a line saying so on the
  // error stream; the exit status (1 or 0).
  int Finish(const std::wstring& done) const;
  // Ends a run of one request: 1 when it failed or was stopped; when it ran, as Finish without
  // a line of its own; when it was refused, 3 unless a job failed.
  int Finish(RequestEnd end) const;

 private:
  std::shared_ptr<JobLogWriter> m_writer;
  LONG m_failedBefore;
  std::map<LONG, LONG> m_countsBefore;
  Host& m_host;
  std::unique_ptr<StatusLine> m_status;
};

}  // namespace host
