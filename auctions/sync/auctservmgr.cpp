// The auction services manager: the host's requests, the job logs, the queues of ids to send, the
// synchronisation lock and the walk over the accounts and their sites.
#include "auctions/sync/auctservmgr.h"

#include <functional>
#include <new>
#include <utility>

#include "auctions/modulestate.h"
#include "auctions/resourceids.h"
#include "auctions/sync/receivestores.h"
#include "auctions/sync/syncparamsdlg.h"
#include "framework/messages.h"
#include "platform/com/boundary.h"
#include "platform/gui/afxwin.h"
#include "shared/hxcheck.h"
#include "shared/objtools.h"
#include "shared/resstrings.h"

namespace lotrix {

namespace {

// Texts of the manager (Lotrix's string table).
constexpr UINT kUnspecifiedError = 123;
constexpr UINT kErrorCode = 124;
constexpr UINT kDemoSkipped = 173;
constexpr UINT kNoSiteInfo = 174;
constexpr UINT kAccountNotLoaded = 175;
constexpr UINT kAccountKindNotLoaded = 176;
constexpr UINT kConnectorNotCreated = 177;
constexpr UINT kNoReceiveRight = 218;
constexpr UINT kNoAccountReceiveRight = 219;
constexpr UINT kSyncElsewhere = 265;
constexpr UINT kDetails = 266;

// kLockRefused is the Acquire result LockSync treats as a refusal and the error RaiseIfRefused
// raises. kDbUnspecified is the code FailureText answers with the string-table text of an
// unspecified error.
constexpr HRESULT kLockRefused = static_cast<HRESULT>(0x80040F19);
constexpr HRESULT kDbUnspecified = static_cast<HRESULT>(0x80040F20);

// The login of the demonstration account, whose data is never processed.
constexpr wchar_t kDemoLogin[] = L"kd_demo";

// Reads a column of the current row by name; a failure raises a _com_error through the recordset
// wrappers.
_variant_t Column(_Recordset* rs, const wchar_t* name) {
  return rs->GetFields()->GetItem(_variant_t(name))->GetValue();
}

// Both NULL and EMPTY count as missing.
bool IsNull(const _variant_t& v) { return v.vt == VT_NULL || v.vt == VT_EMPTY; }

// A missing value, or one VariantChangeType cannot turn into text, gives an empty string; a null
// BSTR reads as empty.
CString TextOf(const _variant_t& v) {
  if (IsNull(v)) return CString();
  if (v.vt == VT_BSTR) return CString(v.bstrVal ? v.bstrVal : L"");
  _variant_t text;
  if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) return CString();
  return CString(text.bstrVal ? text.bstrVal : L"");
}

// A text of the string table with the row's account and site names.
CString RowText(UINT id, _Recordset* rs) {
  // The string-table text gets the account name as its first insert and the site name as its
  // second.
  CString text;
  const CString name = TextOf(Column(rs, L"reg_name"));
  const CString site = TextOf(Column(rs, L"site_name"));
  text.Format(CHxResString(id), name.GetString(), site.GetString());
  return text;
}

// Null when there is no instance or it lacks the status-window interface; callers then skip the
// window.
IHxStatusWindowPtr StatusWindow() {
  IHxStatusWindowPtr window;
  if (IFlgInstancePtr instance = CHxInstance::GetInstance()) window = instance;
  return window;
}

// Whether the Control key is down (one of the four highest bits of its state).
bool ControlKeyDown() { return (static_cast<USHORT>(GetAsyncKeyState(VK_CONTROL)) & 0xF000) != 0; }


// The OLE DB error records an error carries: for each, a line break, "(source) " when it has a
// source, and its description.
CString ErrorRecordsText(const _com_error& error) {
  // _com_error::ErrorInfo returns an added reference, so it is attached without another. Without
  // an error-records interface, or when the count cannot be read, the text is empty. A record that
  // cannot be read is left out; one with source S and description D adds a line break followed by
  // "(S) D".
  CString text;
  IErrorInfoPtr info(error.ErrorInfo(), false);
  IErrorRecordsPtr records;
  if (info) records = info;
  ULONG count = 0;
  if (!records || FAILED(records->GetRecordCount(&count))) return text;
  for (ULONG i = 0; i < count; ++i) {
    IErrorInfo* raw = nullptr;
    if (FAILED(records->GetErrorInfo(i, 0, &raw)) || !raw) continue;
    IErrorInfoPtr record(raw, false);
    BSTR source = nullptr;
    BSTR description = nullptr;
    // Results are not checked: a failed read leaves the BSTR null, which the _bstr_t below reads
    // as length 0.
    record->GetSource(&source);
    record->GetDescription(&description);
    const _bstr_t heldSource(source, false);
    const _bstr_t heldDescription(description, false);
    text += L"\r\n";
    if (heldSource.length() > 0) {
      text += L"(";
      text += static_cast<const wchar_t*>(heldSource);
      text += L") ";
    }
    if (heldDescription.length() > 0) text += static_cast<const wchar_t*>(heldDescription);
  }
  return text;
}

// Whether the product connection broke: what failed because of it is not told step by step (the
// job stops at its next check, and the host tells the loss once).
bool DatabaseLost() {
  const _ConnectionPtr connection = ProductConnection();
  return connection && platform::ado::ConnectionLost(connection);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// IdQueue

LONG IdQueue::Enqueue(const VARIANT& ids) {
  // Guarded by m_lock. A single VT_I4 is queued as given and counts 1. A one-dimensional VT_I4
  // array is queued from lower to upper bound, skipping ids of 0 or below and stopping at the
  // first element that cannot be read. Any other variant queues nothing. Example: [5, 0, -2, 9]
  // queues 5 and 9 and returns 2.
  std::lock_guard<std::mutex> guard(m_lock);
  if (ids.vt == VT_I4) {
    m_ids.push_back(ids.lVal);
    return 1;
  }
  if (ids.vt != (VT_ARRAY | VT_I4) || !ids.parray || SafeArrayGetDim(ids.parray) != 1) return 0;
  LONG lower = 0;
  LONG upper = -1;
  if (FAILED(SafeArrayGetLBound(ids.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(ids.parray, 1, &upper))) return 0;
  LONG count = 0;
  for (LONG i = lower; i <= upper; ++i) {
    LONG id = 0;
    if (FAILED(SafeArrayGetElement(ids.parray, &i, &id))) break;
    if (id <= 0) continue;
    m_ids.push_back(id);
    ++count;
  }
  return count;
}

LONG IdQueue::Count() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<LONG>(m_ids.size());
}

// Removes and gives the oldest id; on an empty queue it returns false and leaves `id` as it was.
bool IdQueue::TakeFirst(LONG& id) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_ids.empty()) return false;
  id = m_ids.front();
  m_ids.erase(m_ids.begin());
  return true;
}

// Empties the queue and returns how many ids it held, for the caller's warnings.
LONG IdQueue::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  const LONG count = static_cast<LONG>(m_ids.size());
  m_ids.clear();
  return count;
}

// Returns a copy taken under the lock, so the caller can walk it while others enqueue.
std::vector<LONG> IdQueue::Ids() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_ids;
}

// ---------------------------------------------------------------------------------------------
// JobLogSet

JobLogSet::JobLogSet()
    : m_logs{CHxLog(CHxLog::jsReceiveAuctions),    CHxLog(CHxLog::jsReceiveTransactions),
             CHxLog(CHxLog::jsReceiveCustomers),   CHxLog(CHxLog::jsReceiveComments),
             CHxLog(CHxLog::jsReceiveParams),      CHxLog(CHxLog::jsSendAuctions),
             CHxLog(CHxLog::jsSendComments)} {}

// An unknown subtype falls back to the first log, the auction-receiving one.
CHxLog& JobLogSet::Log(CHxLog::JobSubtype subtype) {
  for (CHxLog& log : m_logs)
    if (log.Subtype() == subtype) return log;
  return m_logs.front();
}

void JobLogSet::Start(CHxLog::JobSubtype subtype) {
  CHxLog& log = Log(subtype);
  log.StartJob();
  log.ShowStartMsg();
}

// Receiving transactions starts both the transaction log and the customer log.
void JobLogSet::StartForOptions(const AuctSyncOptions& options) {
  if (options.ReceivesAuctions()) Start(CHxLog::jsReceiveAuctions);
  if (options.transactions) {
    Start(CHxLog::jsReceiveTransactions);
    Start(CHxLog::jsReceiveCustomers);
  }
  if (options.comments) Start(CHxLog::jsReceiveComments);
  if (options.sendAllAuctions) Start(CHxLog::jsSendAuctions);
  if (options.sendAllComments) Start(CHxLog::jsSendComments);
}

void JobLogSet::StartParamsLog(const ReceiveParamsFlags& flags) {
  if (flags.plain || flags.versionCheck) Start(CHxLog::jsReceiveParams);
}

// The send logs read the same `auctions` and `comments` fields as the receive logs; the manager
// passes separate JobCounts for receiving and sending. Unknown subtypes count 0.
LONG JobLogSet::CountOf(CHxLog::JobSubtype subtype, const JobCounts& counts) {
  switch (subtype) {
    case CHxLog::jsReceiveAuctions: return counts.auctions;
    case CHxLog::jsReceiveTransactions: return counts.transactions;
    case CHxLog::jsReceiveCustomers: return counts.customers;
    case CHxLog::jsReceiveComments: return counts.comments;
    case CHxLog::jsReceiveParams: return counts.params;
    case CHxLog::jsSendAuctions: return counts.auctions;
    case CHxLog::jsSendComments: return counts.comments;
    default: return 0;
  }
}

// Only started logs are ended. A terminated job ends them as terminated with their counts;
// otherwise each shows its end message and ends through EndJobAutoResult with its count.
void JobLogSet::EndAll(const JobCounts& counts, bool terminated) {
  for (CHxLog& log : m_logs) {
    if (!log.Started()) continue;
    const LONG count = CountOf(log.Subtype(), counts);
    if (terminated) {
      log.EndJobTerminated(count);
    } else {
      log.ShowEndMsg();
      log.EndJobAutoResult(count);
    }
  }
}

// The status window shows the text once (with `destination` mdShow): it would show the same line
// again for each log.
void JobLogSet::Fan(const CString& text, CHxLog::MsgStatus status, CHxLog::MsgDest destination) {
  for (CHxLog& log : m_logs) {
    if (!log.Started()) continue;
    log.AddString(text, destination, status);
    // From the second started log on, the text is only stored.
    destination = CHxLog::mdStoreOnly;
  }
}

void JobLogSet::EchoAll(const CString& text) { Fan(text, CHxLog::msInfo, CHxLog::mdShow); }

void JobLogSet::WarningAll(const CString& text, CHxLog::MsgDest destination) {
  Fan(text, CHxLog::msWarning, destination);
}

void JobLogSet::ErrorAll(const CString& text, CHxLog::MsgDest destination) { Fan(text, CHxLog::msError, destination); }

// ---------------------------------------------------------------------------------------------
// CCoAuctServMgr

CCoAuctServMgr::CCoAuctServMgr() : m_syncLock(kLockRefused, CHxObjectLock::kJob) { lotrix::LockModule(); }

// Ends any started logs with zero counts, not as terminated, then releases the lock. Each step
// swallows its own failure, because a destructor must not throw.
CCoAuctServMgr::~CCoAuctServMgr() {
  {
    AFX_MANAGE_STATE(m_pModuleState);
    // Each on its own: a log that cannot be ended never keeps the lock from being released.
    try {
      m_logs.EndAll(JobCounts(), false);
    } catch (...) {
    }
    try {
      ReleaseSync();
    } catch (...) {
    }
    m_accountSites = nullptr;
    m_registration = nullptr;
  }
  // Runs after the module-state block has closed, pairing the LockModule call in the constructor.
  lotrix::UnlockModule();
}

// IUnknown and IDispatch are answered with the IAuctServMgr base; any other unlisted interface
// gives null.
void* CCoAuctServMgr::FlgGetInterface(REFIID iid) {
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAuctServMgr))
    return static_cast<IAuctServMgr*>(this);
  if (iid == __uuidof(LotrixSync)) return static_cast<LotrixSync*>(this);
  if (iid == __uuidof(ISupportErrorInfo)) return static_cast<ISupportErrorInfo*>(this);
  return nullptr;
}

STDMETHODIMP CCoAuctServMgr::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == __uuidof(IAuctServMgr) || iid == __uuidof(LotrixSync) ? S_OK : S_FALSE;
}

// The error boundary of the manager's methods, in Lotrix's module state; a class-library exception (thrown as a pointer) is
// deleted and answered E_FAIL.
template <class F>
HRESULT ManagerBoundary(AFX_MODULE_STATE* state, F&& work) {
  // The module state stays set for the whole call, including the work and the error translation.
  AFX_MANAGE_STATE(state);
  return platform::com::Boundary([&]() -> HRESULT {
    try {
      return work();
    } catch (CException* e) {
      e->Delete();
      _com_issue_error(E_FAIL);
  }
  });
}

// Unless defaults are asked for, the dialog is offered when the options ask for it or Control is
// held. Cancelling it returns S_FALSE without a job. A refused lock becomes an error only after
// the job returns, through RaiseIfRefused.
STDMETHODIMP CCoAuctServMgr::ReceiveUserData(BOOL useDefaults) {
  return ManagerBoundary(m_pModuleState, [&]() -> HRESULT {
    m_options.Load();
    if (!useDefaults && (m_options.receiveDialog || ControlKeyDown()) && !OfferReceiveDialog()) return S_FALSE;
    RunReceiveJob();
    RaiseIfRefused();
    return S_OK;
  });
}

// The flags are cleared first, so a call never inherits the mode of an earlier one; `force` is
// kept only with a version check. A refused lock replaces the result of UpdateSiteParams with an
// error.
STDMETHODIMP CCoAuctServMgr::ReceiveParams(BOOL checkVersions, BOOL force) {
  return ManagerBoundary(m_pModuleState, [&]() -> HRESULT {
    m_paramsFlags.Clear();
    if (checkVersions) {
      m_paramsFlags.versionCheck = true;
      m_paramsFlags.force = force != 0;
    } else {
      m_paramsFlags.plain = true;
    }
    const HRESULT hr = UpdateSiteParams();
    RaiseIfRefused();
    return hr;
  });
}

// Sending from the host always sends all auctions and comments, set after loading and before the
// dialog may change them.
STDMETHODIMP CCoAuctServMgr::SendUserData(BOOL useDefaults) {
  return ManagerBoundary(m_pModuleState, [&]() -> HRESULT {
    m_options.Load();
    m_options.sendAllAuctions = true;
    m_options.sendAllComments = true;
    if (!useDefaults && (m_options.sendDialog || ControlKeyDown()) && !OfferSendDialog()) return S_FALSE;
    RunSendJob();
    RaiseIfRefused();
    return S_OK;
  });
}

STDMETHODIMP CCoAuctServMgr::SendAuctions(VARIANT ids) {
  return ManagerBoundary(m_pModuleState, [&]() -> HRESULT {
    QueueAndSend(m_auctionQueue, ids, CHxLog::jsSendAuctions, nullptr);
    return S_OK;
  });
}

STDMETHODIMP CCoAuctServMgr::SendAuctionsNotes(VARIANT ids) {
  return ManagerBoundary(m_pModuleState, [&]() -> HRESULT {
    QueueAndSend(m_notesQueue, ids, CHxLog::jsSendAuctions, L"Wysyłanie notatek do opisów aukcji");
    return S_OK;
  });
}

STDMETHODIMP CCoAuctServMgr::SendFeedbacks(VARIANT transactionIds) {
  return ManagerBoundary(m_pModuleState, [&]() -> HRESULT {
    QueueAndSend(m_commentQueue, transactionIds, CHxLog::jsSendComments, nullptr);
    return S_OK;
  });
}

// When nothing is queued (a wrong variant, or only ids of 0 or below), no log is started and no
// job runs. The log opens with the given text or with its standard start message.
void CCoAuctServMgr::QueueAndSend(IdQueue& queue, const VARIANT& ids, CHxLog::JobSubtype subtype,
                                  const wchar_t* startText) {
  m_options.Reset();
  if (queue.Enqueue(ids) == 0) return;
  CHxLog& log = m_logs.Log(subtype);
  log.StartJob();
  if (startText)
    log.Echo(startText);
  else
    log.ShowStartMsg();
  RunSendJob();
  RaiseIfRefused();
}

// The dialog edits the options, and they are copied back only on OK.
bool CCoAuctServMgr::OfferReceiveDialog() {
  CAuctServReceiveParamsDlg dialog;
  dialog.SetOptions(m_options);
  if (dialog.DoModal() != IDOK) return false;
  dialog.GetOptions(m_options);
  return true;
}

bool CCoAuctServMgr::OfferSendDialog() {
  CAuctServSendParamsDlg dialog;
  dialog.SetOptions(m_options);
  if (dialog.DoModal() != IDOK) return false;
  dialog.GetOptions(m_options);
  return true;
}

// --- CReceiveContext

bool CCoAuctServMgr::IsTerminated() {
  // No status window, or a failed question, counts as not cancelled.
  IHxStatusWindowPtr window = StatusWindow();
  if (!window) return false;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  if (FAILED(window->IsCancelRequested(&cancel))) return false;
  return cancel != VARIANT_FALSE;
}

CHxLog& CCoAuctServMgr::ReceiveLog(CHxLog::JobSubtype subtype) { return m_logs.Log(subtype); }

// Only the receive subtypes are counted; the others are ignored.
void CCoAuctServMgr::CountReceived(CHxLog::JobSubtype subtype) {
  switch (subtype) {
    case CHxLog::jsReceiveAuctions: ++m_receiveCounts.auctions; break;
    case CHxLog::jsReceiveTransactions: ++m_receiveCounts.transactions; break;
    case CHxLog::jsReceiveCustomers: ++m_receiveCounts.customers; break;
    case CHxLog::jsReceiveComments: ++m_receiveCounts.comments; break;
    case CHxLog::jsReceiveParams: ++m_receiveCounts.params; break;
    default: break;
  }
}

bool CCoAuctServMgr::FullAuctionData() { return m_options.fullAuctionData; }

void CCoAuctServMgr::ReportError(const _com_error& error, const CString& prefix, CHxLog& log) {
  ReportStepError(error, prefix, &log);
}

// --- the jobs

namespace {

// Releases the manager's synchronisation lock at the end of a scope (a lock that stays is told).
class SyncLockScope {
 public:
  explicit SyncLockScope(CCoAuctServMgr& manager) : m_manager(manager) {}
  ~SyncLockScope() {
    try {
      m_manager.ReleaseSync();
    } catch (...) {
      // Only the telling can fail (no memory): the lock stays for the next job to find.
    }
  }
  SyncLockScope(const SyncLockScope&) = delete;
  SyncLockScope& operator=(const SyncLockScope&) = delete;

 private:
  CCoAuctServMgr& m_manager;
};

// A job's auction classes, forgotten when the job's walk begins and again when it ends: classes
// are looked up afresh by every job, and the class objects (and the libraries they keep loaded)
// are let go with the walk.
class AuctionClassesScope {
 public:
  // `forget` runs on construction and again on destruction, so the walk starts and ends without
  // cached classes, even when it throws.
  explicit AuctionClassesScope(std::function<void()> forget) : m_forget(std::move(forget)) { m_forget(); }
  ~AuctionClassesScope() { m_forget(); }
  AuctionClassesScope(const AuctionClassesScope&) = delete;
  AuctionClassesScope& operator=(const AuctionClassesScope&) = delete;

 private:
  std::function<void()> m_forget;
};

void RefreshAllLists() {
  IFlgInstancePtr instance = hx::Instance();
  // Called after the walk's scopes have closed; a failure raises through hx::Check.
  hx::Check(instance->RefreshObjectType(GUID_NULL, 0, _variant_t()));
}

}  // namespace

// Cancellation before the start returns without starting any log. Without the receive right, an
// error goes to the auction log if it was started, and the logs are still ended. A refused lock
// returns at once, because LockSync has already ended the logs and kept the refusal.
void CCoAuctServMgr::RunReceiveJob() {
  m_receiveCounts.Clear();
  if (IsTerminated()) return;
  m_logs.StartForOptions(m_options);
  IFlgInstancePtr instance = hx::Instance();
  if (instance->CheckRight(kRightReceiveAuctions, 0) < 0) {
    CHxLog& log = m_logs.Log(CHxLog::jsReceiveAuctions);
    if (log.Started()) log.Error(CHxResString(kNoReceiveRight));
  } else {
    if (!LockSync(kSyncLockReceive, m_receiveCounts)) return;
    SyncLockScope release(*this);
    {
      CHxRefreshLock refresh;
      AuctionClassesScope classes([this] { ForgetAuctionClasses(); });
      const CReceiveCommits commits;
      WalkAccounts(kWalkReceive);
    }
    RefreshAllLists();
  }
  // The logs end as terminated when cancellation was asked for during the job.
  m_logs.EndAll(m_receiveCounts, IsTerminated());
}

void CCoAuctServMgr::RunSendJob() {
  m_sendCounts.Clear();
  if (IsTerminated()) return;
  if (m_options.sendAllAuctions) m_logs.Start(CHxLog::jsSendAuctions);
  if (m_options.sendAllComments) m_logs.Start(CHxLog::jsSendComments);
  if (!LockSync(kSyncLockSend, m_sendCounts)) {
    // Nothing of this request was sent: its ids do not wait for a later one.
    m_auctionQueue.Clear();
    m_commentQueue.Clear();
    m_notesQueue.Clear();
    return;
  }
  {
    SyncLockScope release(*this);
    {
      // The marks of the records being sent and the saves of the site's answers outlive a crash
      // of the machine or of the database server (send.cpp).
      platform::ado::DurableCommits durable(CHxInstance::GetConnection());
      CHxRefreshLock refresh;
      AuctionClassesScope classes([this] { m_auctionClasses.clear(); });
      WalkAccounts(kWalkSend);
    }
    DropQueuedNotes();
    DropQueuedSends();
    RefreshAllLists();
  }
  m_logs.EndAll(m_sendCounts, IsTerminated());
}

// Queued notes are dropped after the walk. When any were queued, a warning with their count goes
// to the auction-sending log if that log was started.
void CCoAuctServMgr::DropQueuedNotes() {
  const LONG dropped = m_notesQueue.Clear();
  if (dropped == 0) return;
  CHxLog& log = m_logs.Log(CHxLog::jsSendAuctions);
  if (!log.Started()) return;
  CString text;
  text.Format(L"Notatki do opisów aukcji (%ld) nie zostały wysłane: wysyłanie notatek nie jest obsługiwane.",
              dropped);
  log.Warning(text);
}

// On S_OK the lock is newly held, so a failed release may be told again, and a warning left by an
// earlier holder is stored in every started log and shown once. A result other than the refusal
// raises with the thread's error info. On refusal, the busy text, the details heading and the
// lock's reason are warned in every log. The counts are then cleared, the logs ended and the text
// kept for RaiseIfRefused.
bool CCoAuctServMgr::LockSync(LONG objectId, JobCounts& counts) {
  IFlgDataFactoryPtr factory = CHxInstance::GetDataFactory();
  if (!factory) _com_issue_error(E_POINTER);
  // Cleared on every attempt, so only the latest refusal can be raised.
  m_syncRefused = false;
  // A lock of an earlier job still held is let go first (its failure fails this job).
  if (m_syncLock.IsHeld()) hx::Check(m_syncLock.Release());
  const HRESULT hr = m_syncLock.Acquire(factory, kSyncLockType, objectId, 0);
  if (hr == S_OK) {
    m_syncLockTold = false;
    const CString leftOver = m_syncLock.LeftOverWarning();
    if (!leftOver.IsEmpty()) {
      // Stored in every started log, shown once.
      m_logs.WarningAll(leftOver, CHxLog::mdStoreOnly);
      ShowStatus(leftOver);
    }
    return true;
  }
  if (hr != kLockRefused) platform::com::RaiseWithThreadInfo(hr);
  const CHxResString busy(kSyncElsewhere);
  const CHxResString details(kDetails);
  const CString reason = m_syncLock.GetErrorMessage();
  CString text;
  text.Format(L"%s\r\n%s\r\n%ls", static_cast<const wchar_t*>(busy), static_cast<const wchar_t*>(details),
              reason.GetString());
  ShowStatus(busy.Text());
  WarningAll(text);
  counts.Clear();
  m_logs.EndAll(counts, false);
  m_syncRefused = true;
  m_syncRefusal = text;
  return false;
}

// Raises the kept refusal once: the flag is cleared as it is read, so a second call returns
// quietly.
void CCoAuctServMgr::RaiseIfRefused() {
  if (!std::exchange(m_syncRefused, false)) return;
  platform::com::Raise(kLockRefused, m_syncRefusal.GetString());
}

// A failed release is retried once. A lasting failure is told once per acquired lock, since
// LockSync resets m_syncLockTold.
void CCoAuctServMgr::ReleaseSync() {
  if (!m_syncLock.IsHeld()) return;
  HRESULT hr = m_syncLock.Release();
  if (FAILED(hr)) hr = m_syncLock.Release();
  if (SUCCEEDED(hr) || m_syncLockTold) return;
  m_syncLockTold = true;
  // A lock left by a job whose connection broke is not told apart: the program tells the loss once,
  // and the next job on this workstation removes the lock.
  if (DatabaseLost()) return;
  CString text;
  text.Format(L"Nie zwolniono blokady synchronizacji z serwisem aukcyjnym: %ls\r\nUsunie ją następne zadanie na "
              L"tym stanowisku albo polecenie vantor unlock.",
              hxFormatError(hr).GetString());
  // An error of every log still open (the job did not end cleanly), shown once.
  m_logs.ErrorAll(text, CHxLog::mdStoreOnly);
  ShowStatus(text);
}

void CCoAuctServMgr::ShowStatus(const CString& text) {
  IHxStatusWindowPtr window = StatusWindow();
  if (window) window->ShowSummary(_bstr_t(text.GetString()));
}

// Returns whether the row's account has right `n`. When it does not and a message is given, the
// message is formatted with the account and site names and written to every started log.
bool CCoAuctServMgr::CheckAccountRight(_Recordset* accountSite, LONG n, const wchar_t* message) {
  const LONG accountId = static_cast<LONG>(Column(accountSite, L"reg_id"));
  IFlgInstancePtr instance = hx::Instance();
  if (instance->CheckRight(AccountRight(accountId, n), 0) >= 0) return true;
  if (message) {
    const CString name = TextOf(Column(accountSite, L"reg_name"));
    const CString site = TextOf(Column(accountSite, L"site_name"));
    CString text;
    text.FormatMessage(message, name.GetString(), site.GetString());
    ErrorAll(text);
  }
  return false;
}

// Only the receive walk checks the right; the send walk lets every row through.
bool CCoAuctServMgr::CheckReceiveRight(_Recordset* accountSite, WalkMode mode) {
  if (mode != kWalkReceive) return true;
  const CHxResString message(kNoAccountReceiveRight);
  return CheckAccountRight(accountSite, kAccountRightReceive, message);
}

// The error's own description comes first. Without one, the message for the code is formatted with
// `inserts`, or for kDbUnspecified with the unspecified-error text as its one insert. The result
// can still be empty.
CString FailureText(const _com_error& error, std::initializer_list<const wchar_t*> inserts) {
  const HRESULT hr = error.Error();
  CString text;
  {
    const _bstr_t description = error.Description();
    const wchar_t* held = static_cast<const wchar_t*>(description);
    if (held) text = held;
  }
  if (text.IsEmpty()) {
    CKdSmartMessage messages;
    if (hr == kDbUnspecified) {
      const CHxResString unspecified(kUnspecifiedError);
      text = messages.FormatMessage(hr, KdGetUserDefaultLangID(), {static_cast<const wchar_t*>(unspecified)});
    } else {
      text = messages.FormatMessage(hr, KdGetUserDefaultLangID(), inserts);
    }
  }
  return text;
}

CString CCoAuctServMgr::ReportStepError(const _com_error& error, const CString& prefix, CHxLog* log) {
  const HRESULT hr = error.Error();
  CString text = FailureText(error, {L"?", L"??", L"???"});
  // When no text was found, the code is shown both as a signed and as an unsigned number.
  if (text.IsEmpty()) text.Format(CHxResString(kErrorCode), static_cast<LONG>(hr), static_cast<ULONG>(hr));
  text += ErrorRecordsText(error);
  CString result;
  result.Format(L"%ls\r\n%ls", prefix.GetString(), text.GetString());
  // The result is logged only when a log is given and the connection is not lost; it is returned
  // in both cases.
  if (log && !DatabaseLost()) log->Error(result);
  return result;
}

bool CCoAuctServMgr::IsProgressEcho() {
  // A negative value means the setting has not been read yet. The kept answer is 1 only when the
  // setting is the VT_I4 value 1, and 0 otherwise.
  if (m_progressEcho >= 0) return m_progressEcho > 0;
  try {
    if (IFlgInstancePtr instance = CHxInstance::GetInstance()) {
      // The answer is kept whatever it is (read once a job, not once a record); a setting that
      // could not be read is asked for again.
      _variant_t value(LONG{0});
      if (SUCCEEDED(instance->GetSetting(_bstr_t(L"Test"), _bstr_t(L"AuctSyncProgress"), &value)))
        m_progressEcho = value.vt == VT_I4 && value.lVal == 1 ? 1 : 0;
    }
  } catch (const _com_error&) {
  }
  return m_progressEcho > 0;
}

void CCoAuctServMgr::ProcessAccountSite(WalkMode mode, IAuctionSiteConnector* connector, _Recordset* accountSite) {
  if (mode == kWalkReceive)
    ReceiveAccountData(connector, accountSite);
  else
    SendAccountData(connector, accountSite);
}

// Walks the account-site rows, optionally filtered to the selected account, and hands each usable
// row to the receive or send work. A row with a problem (the demo account, a missing right, no
// site, an account that cannot be loaded, no connector) is reported and skipped. A COM error
// anywhere else ends the walk. m_accountSites refers to the rows only while the walk runs.
void CCoAuctServMgr::WalkAccounts(WalkMode mode) {
  try {
    IHxStartCheckPtr check(hx::Instance());
    if (!check) _com_issue_error(E_NOINTERFACE);
    IUnknown* raw = nullptr;
    hx::Check(check->GetAccountSites(&raw));
    IUnknownPtr rows(raw, false);
    _RecordsetPtr rs(rows);
    if (!rs) _com_issue_error(E_NOINTERFACE);
    // An empty set returns before anything is created.
    if (rs->GetBOF() && rs->GetadoEOF()) return;
    rs->MoveFirst();

    // One registration object serves every row and is reloaded only when the account changes.
    IUnknownPtr account = FlgCreateRunning(CLSID_CoRegistration);
    IFlgItemPtr item(account);
    IRegistrationPtr registration(account);
    LotrixRegistrationPtr lotrixRegistration(account);
    if (!item || !registration || !lotrixRegistration) _com_issue_error(E_NOINTERFACE);
    IFlgDataFactoryPtr factory = CHxInstance::GetDataFactory();
    bool havePrevious = false;
    LONG previousAccount = 0;
    GUID previousClsid = GUID_NULL;
    IAuctionSiteAccountPtr provider;
    IAuctionSiteConnectorPtr connector;
    m_accountSites = rs;

    // A selected account below 1 leaves the filter off, so every account is walked.
    if ((mode == kWalkSend && m_options.sendCurrentAccount) || (mode == kWalkReceive && m_options.receiveCurrentAccount)) {
      LONG selected = 0;
      hx::Check(check->GetSelectedAccount(&selected));
      if (selected >= 1) {
        CString filter;
        filter.Format(L"reg_id=%ld", selected);
        rs->PutFilter(_variant_t(filter.GetString()));
      }
    }

    for (; !rs->GetadoEOF() && !IsTerminated(); rs->MoveNext()) {
      const CString name = TextOf(Column(rs, L"reg_name"));
      if (name.CompareNoCase(kDemoLogin) == 0) {
        EchoAll(CHxResString(kDemoSkipped).Text());
        continue;
      }
      const LONG accountId = static_cast<LONG>(Column(rs, L"reg_id"));
      if (!CheckReceiveRight(rs, mode)) continue;
      const _variant_t subsite = Column(rs, L"subsite_id");
      if (IsNull(subsite)) {
        ErrorAll(RowText(kNoSiteInfo, rs));
        continue;
      }
      // Consecutive rows of one account share the loaded registration and its session. An account
      // that comes back after another is loaded and opened again.
      const bool newAccount = !havePrevious || accountId != previousAccount;
      if (newAccount) {
        // A failed load does not update previousAccount, so the next row of this account tries the
        // load again.
        if (FAILED(item->Load(factory, _variant_t(accountId)))) {
          ErrorAll(RowText(kAccountNotLoaded, rs));
          continue;
        }
        m_registration = lotrixRegistration;
      }
      GUID clsid = GUID_NULL;
      if (FAILED(registration->GetConnectorClsid(&clsid))) {
        ErrorAll(RowText(kAccountKindNotLoaded, rs));
        continue;
      }
      // The class object is created again only when the connector class differs from the previous
      // row's. A failed creation skips the row and keeps the previous class and provider.
      if (clsid != previousClsid) {
        IAuctionSiteAccountPtr created;
        try {
          created = FlgCreateRunning(clsid);
        } catch (const _com_error&) {
        }
        if (!created) {
          ErrorAll(RowText(kConnectorNotCreated, rs));
          continue;
        }
        provider = created;
        previousClsid = clsid;
      }
      // A session is opened once per new account and bound to this manager through SetSync before
      // any site is set.
      if (newAccount) {
        IAuctionSiteConnector* session = nullptr;
        HRESULT hr = provider->OpenSession(lotrixRegistration, &session);
        if (FAILED(hr)) _com_issue_errorex(hr, provider, __uuidof(IAuctionSiteAccount));
        connector = IAuctionSiteConnectorPtr(session, false);
        if (!connector) _com_issue_error(E_POINTER);
        hr = connector->SetSync(static_cast<LotrixSync*>(this));
        if (FAILED(hr)) _com_issue_errorex(hr, connector, __uuidof(IAuctionSiteConnector));
        previousAccount = accountId;
        havePrevious = true;
      }
      // Each row sets the connector's site before the work, so one session serves every site of
      // its account.
      _variant_t site(static_cast<LONG>(subsite));
      const HRESULT hr = connector->SetRegSite(site);
      if (FAILED(hr)) _com_issue_errorex(hr, connector, __uuidof(IAuctionSiteConnector));
      ProcessAccountSite(mode, connector, rs);
    }
  } catch (const _com_error& e) {
    // The text is built without logging it, then written to every started log unless the
    // connection was lost.
    const CString text = ReportStepError(e, CHxResString(kStrLastOperationFailed).Text(), nullptr);
    if (!DatabaseLost()) ErrorAll(text);
  }
  m_accountSites = nullptr;
}

}  // namespace lotrix
