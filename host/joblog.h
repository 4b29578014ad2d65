#pragma once
// The host's job-log store: jobs and their dated lines kept in the product database.
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/zephra.h"

namespace host {

// Writes the job log on a connection of its own to the product database file, so that what it
// writes stays when a caller's transaction on the product connection is rolled back: the job log
// is the record of what happened, failures above all. While the product connection is inside a
// transaction (and so holds the database's write lock) the writes wait, in order, and go out as
// soon as that transaction ends; a lock held by another process is waited for at most the busy
// timeout at each attempt, and what could not be written then goes out with the next attempt.
// What cannot be written at all is told once for each job, when it ends (or when the writer
// closes): how many of its entries were lost and why, in the program's words first.
class JobLogWriter {
 public:
  // Opens the log's own connection to the product database.
  using Opener = std::function<_ConnectionPtr(const _ConnectionPtr& product)>;
  // `report` is told what could not be written at all; `open` opens the log's connection (by
  // default the product's connection string once more, with the same options).
  JobLogWriter(_ConnectionPtr product, std::function<void(const std::wstring&)> report, Opener open = {});
  ~JobLogWriter();  // closes
  JobLogWriter(const JobLogWriter&) = delete;
  JobLogWriter& operator=(const JobLogWriter&) = delete;

  struct Job {
    LONG id = 0;       // the row's key once written
    LONG subtype = 0;  // CHxLog::JobSubtype
    // Its entries (start, lines, end) that could not be written, why the first could not (the
    // failure and the database's description), and whether that has been told.
    LONG lost = 0;
    HRESULT failure = S_OK;
    std::wstring detail;
    bool told = false;
  };
  // Each operation answers S_OK when it was written or waits to be; otherwise the failure (with
  // its error information), and then it and whatever waited before it are dropped. A line or end
  // of a job whose start could not be written is dropped with the failure of that start.
  HRESULT Start(const std::shared_ptr<Job>& job, LONG type, LONG subtype, LONG user);
  HRESULT Line(const std::shared_ptr<Job>& job, DATE time, LONG status, const std::wstring& text);
  HRESULT End(const std::shared_ptr<Job>& job, LONG count, LONG result);
  HRESULT DeleteAll();
  // Writes what waits, unless the product connection is inside a transaction.
  HRESULT Flush();
  // A last attempt when the host closes; what still waits is dropped, and every job that lost
  // entries and was not told yet is told. Later writes go out on the log's own connection only.
  void Close();
  // How many writes wait.
  size_t Waiting() const { return m_waiting.size(); }
  // The failure of the latest attempt to write (S_OK once one went out): what a job that cannot
  // keep its log may stop on.
  HRESULT LastFailure() const { return m_lastFailure; }
  // How many jobs were ended with an error status (result 2) through this writer so far, whether
  // or not the end could be written.
  LONG FailedJobs() const { return m_failedJobs; }
  // By subtype, the sum of the counts that the jobs ended with through this writer so far,
  // whether or not their ends could be written.
  const std::map<LONG, LONG>& EndedCounts() const { return m_endedCounts; }

 private:
  // A write of the log; false when it was passed over because its job's start was not written.
  using Write = std::function<bool(const _ConnectionPtr& connection, std::vector<Job*>& numbered)>;
  struct Entry {
    std::shared_ptr<Job> job;  // null for a write of no job (DeleteAll)
    bool end = false;          // the job's end
    Write write;
  };
  HRESULT Add(std::shared_ptr<Job> job, bool end, Write write);
  _ConnectionPtr Connection();
  // Counts an entry that could not be written against its job (a write of no job is told at once).
  void Lose(const Entry& entry, HRESULT failure, const std::wstring& detail);
  // Tells the jobs whose ends were among `done` what they lost.
  void TellEnded(const std::deque<Entry>& done);
  void Tell(Job& job);
  // What a job that lost entries is told: the job, how many and why.
  static std::wstring LossText(const Job& job);

  _ConnectionPtr m_product;
  _ConnectionPtr m_connection;  // the log's own, opened at the first write
  std::function<void(const std::wstring&)> m_report;
  Opener m_open;
  std::deque<Entry> m_waiting;
  std::vector<std::shared_ptr<Job>> m_untold;  // jobs that lost entries and were not told yet
  HRESULT m_lastFailure = S_OK;
  LONG m_failedJobs = 0;
  std::map<LONG, LONG> m_endedCounts;  // by subtype
};

// What a job-log store asks of the host it serves: its writer, the user's id, and the notes of a
// job's end and of each line written. The host of the process sets itself here while it lives
// (SetJobLogHost; null: none), so that the store needs nothing of the host's own classes.
class JobLogHost {
 public:
  virtual std::shared_ptr<JobLogWriter> JobLog() = 0;
  virtual LONG JobUserId() = 0;
  virtual void NoteJobEnd(LONG result) = 0;
  virtual void NoteJobLogLine(const std::wstring& text, LONG status) = 0;

 protected:
  ~JobLogHost() = default;
};
void SetJobLogHost(JobLogHost* host);

class CJobLogStore : public IHxJobLogStore {
 public:
  CJobLogStore();
  virtual ~CJobLogStore();
  void* FlgGetInterface(REFIID iid);

  STDMETHOD(StartJob)(LONG type, LONG subtype) override;
  STDMETHOD(EndJob)(LONG count, LONG result) override;
  STDMETHOD(AddString)(DATE time, BSTR text, LONG status) override;
  STDMETHOD(DeleteAll)() override;
  STDMETHOD(Started)(VARIANT_BOOL* started) override;

 private:
  std::shared_ptr<JobLogWriter> m_writer;  // the current host's, taken at creation
  std::shared_ptr<JobLogWriter::Job> m_job;  // the open job; null when none
};

// Writes the stored jobs, newest first: id, start, end, subtype, count, result and, with
// `describe`, the subtype's description.
void ListJobs(const _ConnectionPtr& connection, std::wostream& out,
              const std::function<std::wstring(LONG subtype)>& describe = {});
// Writes one job's lines with their times and statuses; false when there is no such job.
bool ShowJob(const _ConnectionPtr& connection, LONG job, std::wostream& out);

// A text of the system's (a job-log line, a failure's description) as lines for the terminal: its
// Windows line ends (CR LF), and a CR alone, become LF, and the line ends at its end go.
std::wstring TerminalLines(const std::wstring& text);

}  // namespace host
