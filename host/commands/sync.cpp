// `vantor receive`, `vantor send` and `vantor params`: the host's requests to the auction services
// manager, as its menu runs them with the stored options (no dialog). The job logs show as they
// are written; Ctrl+C (or SIGTERM, SIGHUP) asks the run to stop at its next check. `--account N`
// (an option of the program) makes N the host's selected account, which the "current account
// only" options use. A request whose job logs ended with an error status exits 1, one that
// another job's lock refused 3 (job_status.h).
#include <functional>
#include <string>
#include <vector>

#include "auctions/lotrix.h"
#include "host/command.h"
#include "host/commands/job_status.h"
#include "host/commands/reference_site.h"
#include "host/commands/sync.h"
#include "host/host.h"

namespace {

const char* const kParamsSwitches[] = {"--check", "--force", nullptr};
const char* const kSendOptions[] = {"--auction", "--comment", nullptr};
const char* const kSendSwitches[] = {"--again", nullptr};

// Runs one request, which takes the synchronisation lock `lock`, on a new manager; `done` is
// printed when it ran. A failure (`failed`) or a stop (`stopped`) is told on the error stream.
template <class F>
host::RequestEnd Request(host::CommandContext& context, const host::LockKey& lock, const wchar_t* done,
                         const wchar_t* stopped, const wchar_t* failed, F call) {
  // The reference connector's sessions work on the reference site's working copy.
  host::LoadReferenceSite(context.databasePath);
  CLSID clsid = GUID_NULL;
  HRESULT hr = CLSIDFromProgID(L"Vantor.AuctServMgr", &clsid);
  IUnknownPtr object;
  if (SUCCEEDED(hr)) {
    IUnknown* raw = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, __uuidof(IUnknown), reinterpret_cast<void**>(&raw));
    object.Attach(raw);
  }
  if (SUCCEEDED(hr)) hr = OleRun(object);
  IAuctServMgrPtr manager;
  if (SUCCEEDED(hr)) hr = object->QueryInterface(__uuidof(IAuctServMgr), reinterpret_cast<void**>(&manager));
  if (FAILED(hr)) {
    host::ReportFailure(L"nie można utworzyć menedżera serwisów aukcyjnych", hr);
    return host::RequestEnd::Failed;
  }
  object = nullptr;
  hr = call(manager);
  manager = nullptr;
  // A job whose database connection broke stopped at the next statement: that is told once.
  if (host::TellConnectionLost(context.host.Connection(), stopped)) return host::RequestEnd::Cancelled;
  if (hr == host::kLockRefused) {
    // Another job holds the lock (the job logs told so): the program names the holder.
    host::TellLockHolder(context.host, lock);
    return host::RequestEnd::Refused;
  }
  if (FAILED(hr)) {
    host::ReportFailure(failed, hr);
    return host::RequestEnd::Failed;
  }
  VARIANT_BOOL cancel = VARIANT_FALSE;
  IHxStatusWindowPtr window(context.host.Instance());
  if (window && SUCCEEDED(window->IsCancelRequested(&cancel)) && cancel != VARIANT_FALSE) {
    host::Write(stderr, std::wstring(L"vantor: ") + stopped + L"\n");
    return host::RequestEnd::Cancelled;
  }
  host::Inform(context, std::wstring(done) + L"\n");
  return host::RequestEnd::Ran;
}

// The ids as SQL's list: "5, 7, 9".
std::wstring IdList(const std::vector<LONG>& ids) {
  std::wstring list;
  for (LONG id : ids) list += (list.empty() ? L"" : L", ") + std::to_wstring(id);
  return list;
}

// The ids given to a send request as its VARIANT (a one-dimensional VT_I4 array).
HRESULT IdArray(const std::vector<LONG>& ids, _variant_t& out) {
  SAFEARRAYBOUND bound{static_cast<ULONG>(ids.size()), 0};
  out.Clear();
  out.parray = SafeArrayCreate(VT_I4, 1, &bound);
  if (!out.parray) return E_OUTOFMEMORY;
  out.vt = VT_ARRAY | VT_I4;
  for (LONG index = 0; index < static_cast<LONG>(ids.size()); ++index) {
    LONG id = ids[static_cast<std::size_t>(index)];
    SafeArrayPutElement(out.parray, &index, &id);
  }
  return S_OK;
}

// The prepared records whose send ended between the site's answer and its save (their mark in
// kd_SendAttempt, see docs/schema.md): while no send runs, each is named on the error stream with
// the command that sends it again once the seller has looked at the site.
void TellUncertainSends(const _ConnectionPtr& cn) {
  if (host::FindLockHolder(cn, host::kSendLock)) return;  // a send under way keeps its own marks
  struct Kind {
    const wchar_t* sql;
    std::wstring (*told)(const std::wstring& id, const std::wstring& name);
  };
  const Kind kinds[] = {
      {L"SELECT sa_Id, au_Title FROM kd_SendAttempt INNER JOIN vw_AuctionsPrepared ON au_Id = sa_Id "
       L"WHERE sa_Kind = 1 AND sa_Again = 0 ORDER BY sa_Id",
       [](const std::wstring& id, const std::wstring& name) {
         return L"aukcja " + id + L" (\u201e" + name + L"\u201d) mogła już trafić do serwisu: jej wysyłanie przerwano, "
                L"zanim zapisano odpowiedź serwisu. Sprawdź to w serwisie; jeśli jej tam nie ma, wyślij ją: vantor "
                L"send --auction " + id + L" --again";
       }},
      {L"SELECT sa_Id, au_Number FROM kd_SendAttempt INNER JOIN vw_CommentsPrepared ON tr_Id = sa_Id "
       L"WHERE sa_Kind = 2 AND sa_Again = 0 ORDER BY sa_Id",
       [](const std::wstring& id, const std::wstring& name) {
         return L"komentarz transakcji " + id + L" (do aukcji nr " + name + L") mógł już trafić do serwisu: jego "
                L"wysyłanie przerwano, zanim zapisano odpowiedź serwisu. Sprawdź to w serwisie; jeśli go tam nie ma, "
                L"wyślij go: vantor send --comment " + id + L" --again";
       }},
  };
  for (const Kind& kind : kinds) {
    _RecordsetPtr rs = cn->Execute(_bstr_t(kind.sql), nullptr, adCmdText);
    for (; !rs->GetadoEOF(); rs->MoveNext()) {
      FieldsPtr fields = rs->GetFields();
      host::Write(stderr, L"vantor: " +
                              kind.told(host::ValueText(fields->GetItem(_variant_t(LONG{0}))->GetValue()),
                                        host::ValueText(fields->GetItem(_variant_t(LONG{1}))->GetValue())) +
                              L"\n");
    }
  }
}

}  // namespace

namespace host {

RequestEnd ReceiveFromAccounts(CommandContext& context) {
  return Request(context, kReceiveLock, L"Odbieranie danych z serwisów aukcyjnych zakończone.",
                 L"odbieranie danych z serwisów aukcyjnych przerwano",
                 L"odbieranie danych z serwisów aukcyjnych nie powiodło się",
                 [](IAuctServMgr* manager) { return manager->ReceiveUserData(TRUE); });
}

RequestEnd SendPrepared(CommandContext& context, const SendChoice& choice) {
  const _ConnectionPtr& cn = context.host.Connection();
  if (choice.again) {
    // The seller has looked at the site: the records' marks let them go once more.
    for (const auto& [kind, ids] : {std::pair{1, &choice.auctions}, std::pair{2, &choice.comments}}) {
      if (ids->empty()) continue;
      const std::wstring sql = L"UPDATE kd_SendAttempt SET sa_Again = 1 WHERE sa_Kind = " + std::to_wstring(kind) +
                               L" AND sa_Id IN (" + IdList(*ids) + L")";
      cn->Execute(_bstr_t(sql.c_str()), nullptr, adCmdText | adExecuteNoRecords);
    }
  }
  // Every prepared record, or the chosen auctions and comments, each group as the host's lists
  // ask for them.
  using Queued = decltype(&IAuctServMgr::SendAuctions);
  std::vector<std::function<HRESULT(IAuctServMgr*)>> calls;
  if (choice.auctions.empty() && choice.comments.empty())
    calls.push_back([](IAuctServMgr* manager) { return manager->SendUserData(TRUE); });
  for (const auto& [ids, queued] : {std::pair<const std::vector<LONG>*, Queued>{&choice.auctions, &IAuctServMgr::SendAuctions},
                                   std::pair<const std::vector<LONG>*, Queued>{&choice.comments, &IAuctServMgr::SendFeedbacks}}) {
    if (ids->empty()) continue;
    calls.push_back([ids = ids, queued = queued](IAuctServMgr* manager) {
      _variant_t array;
      const HRESULT hr = IdArray(*ids, array);
      return FAILED(hr) ? hr : (manager->*queued)(array);
    });
  }
  RequestEnd end = RequestEnd::Ran;
  for (const auto& call : calls) {
    end = Request(context, kSendLock, L"Wysyłanie danych na serwisy aukcyjne zakończone.",
                  L"wysyłanie danych na serwisy aukcyjne przerwano",
                  L"wysyłanie danych na serwisy aukcyjne nie powiodło się", call);
    if (end != RequestEnd::Ran) break;
  }
  if (end == RequestEnd::Ran) TellUncertainSends(cn);
  return end;
}

}  // namespace host

namespace {

int Receive(host::CommandContext& context) {
  const host::JobRunStatus run(context.host);
  return run.Finish(host::ReceiveFromAccounts(context));
}

// `send`: every prepared auction and comment; with `--auction N` or `--comment N` (repeatable) only
// those auctions or the comments of those transactions, as the host's lists ask for them;
// `--again` lets them go although an earlier send of theirs ended before the site's answer was
// saved (the seller has looked at the site).
int Send(host::CommandContext& context) {
  host::SendChoice choice;
  for (std::size_t i = 0; i < context.args.size(); ++i) {
    const std::string& word = context.args[i];
    if (word == "--again") {
      choice.again = true;
      continue;
    }
    LONG id = 0;
    const bool auction = word == "--auction";
    if ((auction || word == "--comment") && i + 1 < context.args.size() && host::ParsePositive(context.args[i + 1], id)) {
      (auction ? choice.auctions : choice.comments).push_back(static_cast<LONG>(id));
      ++i;
      continue;
    }
    // The value that is no record's number is named (the option's, or the word itself).
    const bool option = word == "--auction" || word == "--comment";
    const bool valued = option && i + 1 < context.args.size();
    host::Write(stderr, host::Widen(word == "--comment" ? "vantor: --comment wymaga numeru transakcji (liczby od 1): "
                                                        : "vantor: --auction wymaga numeru aukcji (liczby od 1): ") +
                            host::Widen(context.args[valued ? i + 1 : i]) + L"\nWięcej: vantor --help\n");
    return 2;
  }
  if (choice.again && choice.auctions.empty() && choice.comments.empty()) {
    host::Write(stderr, L"vantor: --again działa tylko z --auction N lub --comment N\nWięcej: vantor --help\n");
    return 2;
  }
  const host::JobRunStatus run(context.host);
  return run.Finish(host::SendPrepared(context, choice));
}

int Params(host::CommandContext& context) {
  bool check = false;
  bool force = false;
  for (const std::string& word : context.args) {
    if (word == "--check") check = true;
    else if (word == "--force") force = true;
    else {
      host::Write(stderr, L"vantor: nadmiarowe argumenty polecenia params: " + host::Widen(word) +
                              L"\nWięcej: vantor --help\n");
      return 2;
    }
  }
  if (force && !check) {
    host::Write(stderr, L"vantor: --force działa tylko z --check\nWięcej: vantor --help\n");
    return 2;
  }
  const host::JobRunStatus run(context.host);
  return run.Finish(Request(context, host::kParamsLock, L"Aktualizacja parametrów serwisów aukcyjnych zakończona.",
                            L"aktualizację parametrów serwisów aukcyjnych przerwano",
                            L"aktualizacja parametrów serwisów aukcyjnych nie powiodła się",
                            [check, force](IAuctServMgr* manager) { return manager->ReceiveParams(check, force); }));
}

}  // namespace

VANTOR_COMMAND(.name = "receive",
               .usage = L"  receive    odbiera dane z kont serwisów aukcyjnych (aukcje, transakcje, klientów,\n"
                        L"             komentarze) według zapisanych opcji programu (Ctrl+C przerywa)\n",
               .order = 32, .run = Receive, .maxArgs = 0);
VANTOR_COMMAND(.name = "send",
               .usage = L"  send [--auction N]... [--comment N]... [--again]\n"
                        L"             wysyła przygotowane aukcje i komentarze na konta serwisów aukcyjnych;\n"
                        L"             --auction N tylko te aukcje, --comment N tylko komentarze tych transakcji\n"
                        L"             (można powtarzać); aukcji ani komentarza, których wysyłanie przerwano przed\n"
                        L"             zapisaniem odpowiedzi serwisu, nie wysyła ponownie (mogą już być w serwisie:\n"
                        L"             nazywa je i kończy się statusem 1), chyba że po sprawdzeniu serwisu\n"
                        L"             podano je z --again\n",
               .order = 33, .run = Send, .maxArgs = 0, .options = kSendOptions, .switches = kSendSwitches);
VANTOR_COMMAND(.name = "params",
               .usage = L"  params [--check [--force]]\n"
                        L"             uaktualnia parametry serwisów aukcyjnych (kategorie, pola, słowniki), które\n"
                        L"             się zmieniły; --check tylko sprawdza ich wersje i oznacza serwisy do\n"
                        L"             aktualizacji, --force także serwisy sprawdzone dziś\n",
               .order = 34, .run = Params, .maxArgs = 0, .switches = kParamsSwitches);
