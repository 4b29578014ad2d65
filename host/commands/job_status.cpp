#include "host/commands/job_status.h"

#include "host/command.h"
#include "host/joblog.h"

namespace host {

JobRunStatus::JobRunStatus(Host& host)
    : m_writer(host.JobLog()), m_failedBefore(m_writer->FailedJobs()), m_countsBefore(m_writer->EndedCounts()) {}

bool JobRunStatus::Failed() const { return m_writer->FailedJobs() != m_failedBefore; }

LONG JobRunStatus::Count(LONG subtype) const {
  const auto now = m_writer->EndedCounts().find(subtype);
  const auto before = m_countsBefore.find(subtype);
  return (now == m_writer->EndedCounts().end() ? 0 : now->second) - (before == m_countsBefore.end() ? 0 : before->second);
}

int JobRunStatus::Finish(const std::wstring& done) const {
  Write(stdout, done + L"\n");
  return Finish(RequestEnd::Ran);
}

int JobRunStatus::Finish(RequestEnd end) const {
  if (end == RequestEnd::Failed || end == RequestEnd::Cancelled) return 1;
  if (!Failed()) return end == RequestEnd::Refused ? kExitRefused : 0;
  Write(stderr, L"vantor: co najmniej jedno zadanie zakończyło się błędem; szczegóły w dzienniku zadań (vantor log)\n");
  return 1;
}

}  // namespace host
