/*
 * The outcome of a run of job commands is measured by snapshotting the job log writer's failed-job
 * count and per-subtype ended counts at construction, then comparing them later. While the object
 * lives, it may hook the host's activity watcher to a terminal status line, and the destructor
 * unhooks it.
 */
#include "host/commands/job_status.h"

#include "host/command.h"
#include "host/joblog.h"
#include "host/status_line.h"

namespace host {

namespace {

// What the status line tells: the account and the records stored so far.
std::wstring StatusText(const HostActivity& activity) {
  // With no account and nothing stored, the text is empty.
  if (activity.account.empty() && activity.stored == 0) return std::wstring();
  const std::wstring stored = L"zapisano " + Count(static_cast<unsigned long long>(activity.stored), L"rekord",
                                                   L"rekordy", L"rekordów");
  // Without an account, the first letter is capitalised: "zapisano 5 rekordów" becomes "Zapisano 5
  // rekordów".
  return activity.account.empty() ? L"Z" + stored.substr(1) : L"Konto " + activity.account + L": " + stored;
}

}  // namespace

JobRunStatus::JobRunStatus(Host& host)
    : m_writer(host.JobLog()),
      m_failedBefore(m_writer->FailedJobs()),
      m_countsBefore(m_writer->EndedCounts()),
      m_host(host) {
  // When the host is quiet or stdout is not a terminal, no line is made and the destructor does
  // nothing.
  if (host.Object().Quiet()) return;
  m_status = StatusLine::ForTerminal(stdout);
  if (!m_status) return;
  SetCurrentStatusLine(m_status.get());
  // The lambda keeps a raw pointer to the line. It stays valid because the destructor removes the
  // watcher before m_status is destroyed.
  host.Object().SetActivityWatcher([line = m_status.get()](const HostActivity& activity, bool newAccount) {
    line->Set(StatusText(activity), newAccount);
  });
}

JobRunStatus::~JobRunStatus() {
  if (!m_status) return;
  m_host.Object().SetActivityWatcher(nullptr);
  SetCurrentStatusLine(nullptr);
}

bool JobRunStatus::Failed() const { return m_writer->FailedJobs() != m_failedBefore; }

LONG JobRunStatus::Count(LONG subtype) const {
  const auto now = m_writer->EndedCounts().find(subtype);
  const auto before = m_countsBefore.find(subtype);
  // A subtype missing on either side counts as 0. For example, 4 before and 9 now gives 5.
  return (now == m_writer->EndedCounts().end() ? 0 : now->second) - (before == m_countsBefore.end() ? 0 : before->second);
}

int JobRunStatus::Finish(const std::wstring& done) const {
  Write(stdout, done + L"\n");
  return Finish(RequestEnd::Ran);
}

int JobRunStatus::Finish(RequestEnd end) const {
  // A failed or stopped request gives 1 even if no job log failed. A refusal gives 3 only when no
  // job failed during the run.
  if (end == RequestEnd::Failed || end == RequestEnd::Cancelled) return 1;
  if (!Failed()) return end == RequestEnd::Refused ? kExitRefused : 0;
  Write(stderr, L"vantor: co najmniej jedno zadanie zakończyło się błędem; szczegóły w dzienniku zadań (vantor log)\n");
  return 1;
}

}  // namespace host
