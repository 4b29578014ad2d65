/*
 * Writes a job log (kd_JobLog rows with their kd_JobLogLine lines) through a queue, and prints it
 * back as text. JobLogWriter queues each start, line, end or delete-all as an entry holding a
 * write function. Flush runs every waiting entry in one transaction on its own connection, in
 * queue order. Entries that cannot be written are counted as lost on their job, and that loss is
 * reported once through the report callback, when the job's end is handled or the writer closes.
 * CJobLogStore serves one job at a time and takes its writer from the host set by SetJobLogHost;
 * ListJobs and ShowJob print the log tab-separated.
 */
#include "host/joblog.h"

#include <ostream>

#include "host/dbtools.h"
#include "platform/ado/ado.h"
#include "platform/com/boundary.h"
#include "shared/hxlog.h"

namespace host {
namespace {

// Builds a text command bound to `connection`; a failure to create it is raised as a _com_error,
// like ADO's own failures, so the handler in Flush sees both alike.
_CommandPtr NewCommand(const _ConnectionPtr& connection, const wchar_t* sql) {
  _CommandPtr command;
  HRESULT hr = command.CreateInstance(__uuidof(Command));
  if (FAILED(hr)) _com_issue_error(hr);
  command->PutRefActiveConnection(connection);
  command->PutCommandText(_bstr_t(sql));
  command->PutCommandType(adCmdText);
  return command;
}

// Appends an unnamed input parameter; parameters match the command's ? marks by position, so the
// Bind calls must follow the column order of the SQL text.
void Bind(const _CommandPtr& command, DataTypeEnum type, LONG size, const _variant_t& value) {
  command->GetParameters()->Append(command->CreateParameter(_bstr_t(L""), type, adParamInput, size, value));
}

// DATE is a double, so it is wrapped explicitly as VT_DATE to bind as a timestamp rather than as a
// number.
_variant_t Date(DATE d) {
  _variant_t v;
  v.vt = VT_DATE;
  v.date = d;
  return v;
}

// Formats a VT_DATE as YYYY-MM-DD HH:MM:SS; NULL, any other type, or a date that does not convert
// gives an empty text, so an unended job's end column prints blank.
std::wstring DateText(const _variant_t& value) {
  if (value.vt != VT_DATE) return L"";
  SYSTEMTIME st;
  if (!VariantTimeToSystemTime(value.date, &st)) return L"";
  CString text;
  text.Format(L"%04d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  return text.GetString();
}

// NULL prints as a dash; any other value is converted to LONG, which raises a _com_error for a
// value that cannot convert.
std::wstring LongText(const _variant_t& value) {
  if (value.vt == VT_NULL || value.vt == VT_EMPTY) return L"-";
  return std::to_wstring(static_cast<LONG>(value));
}

// A job's result (and a line's status): 0 ok, 1 warning, 2 error.
constexpr LONG kResultError = 2;

// Words for the three line statuses; any other value prints as a question mark.
const wchar_t* StatusWord(LONG status) {
  switch (status) {
    case 0: return L"info";
    case 1: return L"ostrzeżenie";
    case 2: return L"błąd";
    default: return L"?";
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// JobLogWriter

JobLogWriter::JobLogWriter(_ConnectionPtr product, std::function<void(const std::wstring&)> report, Opener open)
    : m_product(std::move(product)), m_report(std::move(report)), m_open(std::move(open)) {}

// Closing here means losses still pending are reported even when no one calls Close.
JobLogWriter::~JobLogWriter() { Close(); }

// Makes a last attempt at writing, then counts whatever still waits as lost and reports every job
// with unreported losses, including jobs that never ended.
void JobLogWriter::Close() {
  Flush();
  // What another process's lock kept back to the end is lost now.
  for (const Entry& entry : m_waiting) Lose(entry, DB_E_ABORTLIMITREACHED, std::wstring());
  m_waiting.clear();
  while (!m_untold.empty()) Tell(*m_untold.front());
  m_report = nullptr;
  m_product = nullptr;
}

// Opens a separate connection on first use and keeps it; a given Opener decides how, otherwise the
// product's connection string is reused. Log writes therefore commit apart from the product
// connection's own work.
_ConnectionPtr JobLogWriter::Connection() {
  if (!m_connection) {
    if (!m_product) _com_issue_error(E_UNEXPECTED);  // closed with its host
    if (m_open) {
      m_connection = m_open(m_product);
    } else {
      _ConnectionPtr connection;
      HRESULT hr = connection.CreateInstance(__uuidof(::Connection));
      if (FAILED(hr)) _com_issue_error(hr);
      // The same file with the same options (busy timeout, read-only mode) as the product's.
      connection->Open(m_product->GetConnectionString(), _bstr_t(L""), _bstr_t(L""), adConnectUnspecified);
      m_connection = connection;
    }
  }
  return m_connection;
}

// Queues the entry and tries to write everything waiting at once; the answer is Flush's, which is
// S_OK when the write is deferred.
HRESULT JobLogWriter::Add(std::shared_ptr<Job> job, bool end, Write write) {
  m_waiting.push_back({std::move(job), end, std::move(write)});
  return Flush();
}

// Records a loss. An entry without a job (a delete-all) is reported at once as one loss. For a
// job, only the first loss stores the failure and detail and puts the job on m_untold; later ones
// only raise the count, so a failed start followed by two lines and an end gives lost = 4 with the
// first failure.
void JobLogWriter::Lose(const Entry& entry, HRESULT failure, const std::wstring& detail) {
  if (!entry.job) {
    Job none;
    none.lost = 1;
    none.failure = failure;
    none.detail = detail;
    Tell(none);
    return;
  }
  Job& job = *entry.job;
  if (job.lost++ == 0) {
    job.failure = failure;
    job.detail = detail;
    m_untold.push_back(entry.job);
  }
}

// Reports each job whose end was in this batch and which lost entries, unless already told; jobs
// still open stay on m_untold until their end or Close.
void JobLogWriter::TellEnded(const std::deque<Entry>& done) {
  for (const Entry& entry : done)
    if (entry.end && entry.job && entry.job->lost > 0 && !entry.job->told) Tell(*entry.job);
}

// Marked told before reporting, so TellEnded and Close skip the job afterwards.
void JobLogWriter::Tell(Job& job) {
  job.told = true;
  if (m_report) m_report(LossText(job));
  // Last: the list may hold the job's last reference.
  for (auto it = m_untold.begin(); it != m_untold.end(); ++it) {
    if (it->get() != &job) continue;
    m_untold.erase(it);
    break;
  }
}

// Builds the report: the subtype's description when the subtype is non-zero, the number of lost
// entries, and the reason DatabaseFailureReason gives for the code, or a generic database-write
// reason when it gives none. The detail follows on its own line, with CRLF turned to LF and blanks
// trimmed, and is left out when empty.
std::wstring JobLogWriter::LossText(const Job& job) {
  const wchar_t* reason = DatabaseFailureReason(job.failure);
  CString text;
  if (job.subtype != 0)
    text.Format(L"Dziennik zadań: nie zapisano wpisów zadania „%s” (%ld): %s.",
                static_cast<const wchar_t*>(CHxLog::Descr(static_cast<CHxLog::JobSubtype>(job.subtype))), job.lost,
                reason ? reason : L"zapis w bazie danych nie powiódł się");
  else
    text.Format(L"Dziennik zadań: nie zapisano wpisów (%ld): %s.", job.lost,
                reason ? reason : L"zapis w bazie danych nie powiódł się");
  CString detail(job.detail.c_str());
  detail.Replace(L"\r\n", L"\n");
  detail.Trim();
  if (!detail.IsEmpty()) text.AppendFormat(L"\nSzczegóły: %s", detail.GetString());
  return text.GetString();
}

HRESULT JobLogWriter::Flush() {
  if (m_waiting.empty()) return S_OK;
  // The product connection's transaction holds the write lock until it ends; waiting for it here
  // would only keep the caller from ending it.
  if (platform::ado::TransactionDepth(m_product) > 0) return S_OK;
  // Jobs that got an id in this attempt; after a rollback their ids return to 0, so a retry
  // reserves a fresh key and lines are not written against a discarded one.
  std::vector<Job*> numbered;
  std::vector<bool> written(m_waiting.size(), false);
  std::deque<Entry> done;
  try {
    _ConnectionPtr connection = Connection();
    // Queue order matters: a start earlier in the same batch has set the job's id by the time its
    // lines and end run.
    InTransaction(connection, [&] {
      for (size_t i = 0; i < m_waiting.size(); ++i) written[i] = m_waiting[i].write(connection, numbered);
    });
  } catch (const _com_error& e) {
    for (Job* job : numbered) job->id = 0;
    m_lastFailure = e.Error();
    if (e.Error() == DB_E_ABORTLIMITREACHED) return S_OK;  // another process holds the lock: next time
    const _bstr_t description = e.Description();
    const std::wstring detail = static_cast<const wchar_t*>(description) ? static_cast<const wchar_t*>(description) : L"";
    // From here the batch is given up: its entries leave the queue.
    done.swap(m_waiting);
    // A connection to the server that broke: the job stops, and the program tells the loss once.
    if (platform::ado::ConnectionLost(m_connection)) return platform::com::AnswerCurrentException();
    // Every entry of the batch counts as lost with the database's error and description, and jobs
    // whose end was among them are reported now.
    for (const Entry& entry : done) Lose(entry, e.Error(), detail);
    TellEnded(done);
    return platform::com::AnswerCurrentException();
  }
  m_lastFailure = S_OK;
  // The whole queue is done; entries whose write returned false were skipped because their job has
  // no id.
  done.swap(m_waiting);
  // Lines and ends of a job whose start could not be written are lost with it, and the last one
  // (the caller's) is answered with the job's failure.
  for (size_t i = 0; i < done.size(); ++i)
    if (!written[i]) Lose(done[i], done[i].job ? done[i].job->failure : E_FAIL, done[i].job ? done[i].job->detail : L"");
  TellEnded(done);
  // The answer follows the caller's entry, which is last: if it was written, or is a delete-all,
  // the call succeeds even when earlier entries were lost; otherwise the job's stored failure is
  // reported, or E_FAIL when it holds none.
  if (written.back() || !done.back().job) return S_OK;
  const Job& lost = *done.back().job;
  return platform::com::ReportError(FAILED(lost.failure) ? lost.failure : E_FAIL, lost.detail.c_str(), L"Vantor.Host");
}

// The start time is taken at the call, so a deferred or retried write keeps it; the subtype is set
// now so a loss message can name it even if the start is never written.
HRESULT JobLogWriter::Start(const std::shared_ptr<Job>& job, LONG type, LONG subtype, LONG user) {
  const DATE start = KdNow();
  job->subtype = subtype;
  return Add(job, false, [job, type, subtype, user, start](const _ConnectionPtr& connection, std::vector<Job*>& numbered) {
    const LONG id = ReserveKeys(connection, L"kd_JobLog", 1, L"jl_Id");
    _CommandPtr command = NewCommand(
        connection, L"INSERT INTO kd_JobLog (jl_Id, jl_Type, jl_Subtype, jl_Start, jl_UserId) VALUES (?, ?, ?, ?, ?)");
    Bind(command, adInteger, 4, _variant_t(id));
    Bind(command, adInteger, 4, _variant_t(type));
    Bind(command, adInteger, 4, _variant_t(subtype));
    Bind(command, adDBTimeStamp, 8, Date(start));
    Bind(command, adInteger, 4, _variant_t(user));
    command->Execute(nullptr, nullptr, kCmdTextNoRecords);
    job->id = id;
    numbered.push_back(job.get());
    return true;
  });
}

// A line waits for its job's id; while the id is 0 the write returns false and Flush counts the
// line as lost with the job's failure.
HRESULT JobLogWriter::Line(const std::shared_ptr<Job>& job, DATE time, LONG status, const std::wstring& text) {
  return Add(job, false, [job, time, status, text](const _ConnectionPtr& connection, std::vector<Job*>&) {
    if (job->id == 0) return false;  // its start was not written
    const LONG id = ReserveKeys(connection, L"kd_JobLogLine", 1, L"jll_Id");
    _CommandPtr command = NewCommand(
        connection,
        L"INSERT INTO kd_JobLogLine (jll_Id, jll_JobId, jll_Time, jll_Status, jll_Text) VALUES (?, ?, ?, ?, ?)");
    Bind(command, adInteger, 4, _variant_t(id));
    Bind(command, adInteger, 4, _variant_t(job->id));
    Bind(command, adDBTimeStamp, 8, Date(time));
    Bind(command, adInteger, 4, _variant_t(status));
    Bind(command, adVarWChar, 4000, _variant_t(text.c_str()));
    command->Execute(nullptr, nullptr, kCmdTextNoRecords);
    return true;
  });
}

// The failed-job count and per-subtype totals change at the call, whether or not the end is
// written; two ends of subtype 5 with counts 3 and 4 leave m_endedCounts[5] at 7.
HRESULT JobLogWriter::End(const std::shared_ptr<Job>& job, LONG count, LONG result) {
  const DATE end = KdNow();
  if (result == kResultError) ++m_failedJobs;
  m_endedCounts[job->subtype] += count;
  return Add(job, true, [job, count, result, end](const _ConnectionPtr& connection, std::vector<Job*>&) {
    if (job->id == 0) return false;
    _CommandPtr command =
        NewCommand(connection, L"UPDATE kd_JobLog SET jl_End = ?, jl_Count = ?, jl_Result = ? WHERE jl_Id = ?");
    Bind(command, adDBTimeStamp, 8, Date(end));
    Bind(command, adInteger, 4, _variant_t(count));
    Bind(command, adInteger, 4, _variant_t(result));
    Bind(command, adInteger, 4, _variant_t(job->id));
    command->Execute(nullptr, nullptr, kCmdTextNoRecords);
    return true;
  });
}

// Deletes lines before jobs in the batch's transaction; with no job on the entry, a failure is
// reported at once as one loss.
HRESULT JobLogWriter::DeleteAll() {
  return Add(nullptr, false, [](const _ConnectionPtr& connection, std::vector<Job*>&) {
    connection->Execute(_bstr_t(L"DELETE FROM kd_JobLogLine"), nullptr, kCmdTextNoRecords);
    connection->Execute(_bstr_t(L"DELETE FROM kd_JobLog"), nullptr, kCmdTextNoRecords);
    return true;
  });
}

// ---------------------------------------------------------------------------------------------
// CJobLogStore

namespace {
// Stores take their writer and user from this host; while it is null, new stores get no writer and
// their methods answer E_UNEXPECTED.
JobLogHost* g_host = nullptr;
}  // namespace

void SetJobLogHost(JobLogHost* host) { g_host = host; }

// The writer is fixed here; a host set later does not reach an existing store.
CJobLogStore::CJobLogStore() {
  if (g_host) m_writer = g_host->JobLog();
}

CJobLogStore::~CJobLogStore() = default;

void* CJobLogStore::FlgGetInterface(REFIID iid) {
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IHxJobLogStore)) return static_cast<IHxJobLogStore*>(this);
  return nullptr;
}

// The user id comes from the current host, or 0 without one.
STDMETHODIMP CJobLogStore::StartJob(LONG type, LONG subtype) {
  if (!m_writer) return E_UNEXPECTED;
  LONG user = 0;
  if (JobLogHost* current = g_host) user = current->JobUserId();
  auto job = std::make_shared<JobLogWriter::Job>();
  // Also a job whose start could not be written is open: its lines and end are lost with it, and
  // counted.
  m_job = job;
  return m_writer->Start(job, type, subtype, user);
}

// The host hears the result before the write; the job stays open when End fails, so Started still
// answers true.
STDMETHODIMP CJobLogStore::EndJob(LONG count, LONG result) {
  if (!m_writer || !m_job) return E_UNEXPECTED;
  if (JobLogHost* current = g_host) current->NoteJobEnd(result);
  HRESULT hr = m_writer->End(m_job, count, result);
  if (SUCCEEDED(hr)) m_job = nullptr;
  return hr;
}

// A null BSTR is passed on as empty text, to both the host and the writer.
STDMETHODIMP CJobLogStore::AddString(DATE time, BSTR text, LONG status) {
  if (!m_writer || !m_job) return E_UNEXPECTED;
  if (JobLogHost* current = g_host) current->NoteJobLogLine(text ? text : L"", status);
  return m_writer->Line(m_job, time, status, text ? text : L"");
}

// A successful delete-all also forgets the open job, so further lines need a new StartJob.
STDMETHODIMP CJobLogStore::DeleteAll() {
  if (!m_writer) return E_UNEXPECTED;
  HRESULT hr = m_writer->DeleteAll();
  if (SUCCEEDED(hr)) m_job = nullptr;
  return hr;
}

// True from StartJob until EndJob or DeleteAll succeeds.
STDMETHODIMP CJobLogStore::Started(VARIANT_BOOL* started) {
  if (!started) return E_POINTER;
  *started = m_job ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Prints all jobs newest first, by descending id, as tab-separated rows under a header, or one
// notice when the table is empty. The description column appears only with `describe` and is blank
// for a row whose subtype is not VT_I4; a failing query raises through Check.
void ListJobs(const _ConnectionPtr& connection, std::wostream& out,
              const std::function<std::wstring(LONG subtype)>& describe) {
  _RecordsetPtr rs;
  HRESULT hr = OpenRS(rs, connection,
                      L"SELECT jl_Id, jl_Start, jl_End, jl_Subtype, jl_Count, jl_Result FROM kd_JobLog "
                      L"ORDER BY jl_Id DESC");
  platform::com::Check(hr);
  if (rs->GetadoEOF()) {
    out << L"Brak zapisanych zadań.\n";
    return;
  }
  out << L"id\tpoczątek\tkoniec\ttyp\tliczba\twynik" << (describe ? L"\topis" : L"") << L"\n";
  for (; !rs->GetadoEOF(); rs->MoveNext()) {
    FieldsPtr f = rs->GetFields();
    out << LongText(f->GetItem(_variant_t(L"jl_Id"))->GetValue()) << L'\t'
        << DateText(f->GetItem(_variant_t(L"jl_Start"))->GetValue()) << L'\t'
        << DateText(f->GetItem(_variant_t(L"jl_End"))->GetValue()) << L'\t'
        << LongText(f->GetItem(_variant_t(L"jl_Subtype"))->GetValue()) << L'\t'
        << LongText(f->GetItem(_variant_t(L"jl_Count"))->GetValue()) << L'\t'
        << LongText(f->GetItem(_variant_t(L"jl_Result"))->GetValue());
    if (describe) {
      _variant_t subtype = f->GetItem(_variant_t(L"jl_Subtype"))->GetValue();
      out << L'\t' << (subtype.vt == VT_I4 ? describe(subtype.lVal) : std::wstring());
    }
    out << L'\n';
  }
}

// Returns false without printing unless the existence query answers 1; otherwise prints the job's
// lines in id order, with the status as a word and the text through TerminalLines.
bool ShowJob(const _ConnectionPtr& connection, LONG job, std::wostream& out) {
  CString sql;
  sql.Format(L"SELECT jl_Id FROM kd_JobLog WHERE jl_Id = %ld", job);
  if (exeExistSql(connection, sql) != 1) return false;
  sql.Format(L"SELECT jll_Time, jll_Status, jll_Text FROM kd_JobLogLine WHERE jll_JobId = %ld ORDER BY jll_Id", job);
  _RecordsetPtr rs;
  HRESULT hr = OpenRS(rs, connection, sql);
  platform::com::Check(hr);
  for (; !rs->GetadoEOF(); rs->MoveNext()) {
    FieldsPtr f = rs->GetFields();
    _variant_t text = f->GetItem(_variant_t(L"jll_Text"))->GetValue();
    out << DateText(f->GetItem(_variant_t(L"jll_Time"))->GetValue()) << L'\t'
        << StatusWord(static_cast<LONG>(f->GetItem(_variant_t(L"jll_Status"))->GetValue())) << L'\t'
        << TerminalLines(text.vt == VT_BSTR && text.bstrVal ? text.bstrVal : L"") << L'\n';
  }
  return true;
}

// Turns CRLF and lone CR into LF and drops trailing newlines: "a\r\nb\rc\n\n" gives "a\nb\nc".
// Empty text or text of only newlines gives empty text, since find_last_not_of returns npos and
// npos + 1 wraps to 0.
std::wstring TerminalLines(const std::wstring& text) {
  std::wstring lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'\r') lines += text[i];
    else if (i + 1 >= text.size() || text[i + 1] != L'\n') lines += L'\n';
  }
  lines.erase(lines.find_last_not_of(L'\n') + 1);
  return lines;
}

}  // namespace host
