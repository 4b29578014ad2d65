// vantor: the host program. Registers the system's server libraries of this build when the
// registry does not name them, opens (or creates) the product database through the host
// stand-in and runs one command on it (host/commands/); without a command it reports what the
// database holds. The program's own messages are Polish; a failure's text from the database
// follows on a line of its own after "Szczegóły:".
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auctions/lotrix.h"
#include "zone/vorlen.h"
#include "host/command.h"
#include "host/host.h"
#include "host/joblog.h"
#include "host/schema.h"
#include "host/servers.h"
#include "platform/base/userdirs.h"
#include "platform/base/utf8.h"
#include "platform/http/wininet.h"
#include "platform/registry/registry.h"
#include "platform/resources/resources.h"
#include "shared/hxinstance.h"
#ifdef VANTOR_REFERENCE_CONNECTOR_LIBRARY
#include "testing/site_connector/reference_connector.h"
#endif

namespace {

// Registers a server library that this build made unless the registry names it already.
void RegisterServer(const char* path, std::initializer_list<CLSID> classes) {
  const std::wstring library = platform::utf8::ToWide(path);
  const HRESULT hr = host::RegisterServerUnlessNamed(library, classes);
  if (FAILED(hr)) {
    CString code;
    code.Format(L"0x%08X", static_cast<unsigned>(hr));
    host::Write(stderr, L"vantor: nie można zarejestrować biblioteki " + library + L" w pliku rejestru " +
                            host::Widen(platform::registry::StoreFile()) + L" (błąd " + std::wstring(code.GetString()) +
                            L")\n");
  }
}

// The system's server libraries of this build (Lotrix and Vorlen), and the outside components it
// works with here: the access-key converter and the reference site connector.
void RegisterServers() {
#ifdef VANTOR_LOTRIX_LIBRARY
  RegisterServer(VANTOR_LOTRIX_LIBRARY, {CLSID_CoRegistration, CLSID_CoSite, CLSID_CoConnectorInfo, CLSID_CoRegManager,
                                         CLSID_CoRegistrationExampleData, CLSID_CoAuctServMgr});
#endif
#ifdef VANTOR_VORLEN_LIBRARY
  RegisterServer(VANTOR_VORLEN_LIBRARY, {CLSID_CoVorlenConnector, CLSID_CoStatusMgr});
#endif
#ifdef VANTOR_ACCESS_KEY_LIBRARY
  RegisterServer(VANTOR_ACCESS_KEY_LIBRARY, {CLSID_AccessKeyConverter});
#endif
#ifdef VANTOR_REFERENCE_CONNECTOR_LIBRARY
  RegisterServer(VANTOR_REFERENCE_CONNECTOR_LIBRARY, {CLSID_ReferenceConnector, CLSID_ReferenceAuction});
#endif
}

// The reference site connector's service provider, where the database has no provider 1.
void AddReferenceProvider(host::Host& h) {
#ifdef VANTOR_REFERENCE_CONNECTOR_LIBRARY
  CString sql;
  sql.Format(L"INSERT INTO sl_ServiceProvider (ss_Id, ss_Name, ss_ProgId, ss_AuctionProgId) SELECT %ld, N'%ls', N'%ls', "
             L"N'%ls' WHERE NOT EXISTS (SELECT ss_Id FROM sl_ServiceProvider WHERE ss_Id = %ld)",
             kReferenceProviderId, kReferenceProviderName, kReferenceConnectorProgId, kReferenceAuctionProgId,
             kReferenceProviderId);
  h.Connection()->Execute(_bstr_t(sql.GetString()), nullptr, kCmdTextNoRecords);
  // A provider added before the auction object was known gets it.
  sql.Format(L"UPDATE sl_ServiceProvider SET ss_AuctionProgId = N'%ls' WHERE ss_Id = %ld AND ss_ProgId = N'%ls' "
             L"AND ss_AuctionProgId IS NULL",
             kReferenceAuctionProgId, kReferenceProviderId, kReferenceConnectorProgId);
  h.Connection()->Execute(_bstr_t(sql.GetString()), nullptr, kCmdTextNoRecords);
#else
  (void)h;
#endif
}

std::wstring Usage() {
  std::wstring text =
      L"Użycie: vantor [--db PLIK|ADRES] [polecenie]\n"
      L"\n"
      L"Bez polecenia otwiera bazę danych programu (tworzy ją, gdy jej nie ma, i uaktualnia jej\n"
      L"schemat) i wypisuje jej tabele z liczbą wierszy.\n"
      L"\n"
      L"Polecenia:\n";
  for (const host::Command& command : host::Commands()) text += command.usage;
  text +=
      L"\n"
      L"Opcje:\n"
      L"  --db PLIK        plik bazy danych (domyślnie vantor/vantor.db w folderze danych użytkownika:\n"
      L"                   $XDG_DATA_HOME albo ~/.local/share); nowy plik powstaje tylko w istniejącym\n"
      L"                   folderze\n"
      L"  --db ADRES       wspólna baza danych stanowisk na serwerze PostgreSQL:\n"
      L"                   postgresql://UŻYTKOWNIK@SERWER/NAZWA (hasło z pliku ~/.pgpass); pusta\n"
      L"                   baza dostaje schemat programu\n"
      L"  --workstation NAZWA  nazwa tego stanowiska w blokadach (domyślnie nazwa komputera;\n"
      L"                   najwyżej 15 znaków)\n"
      L"  --registry PLIK  plik rejestru (domyślnie vantor/registry w folderze ustawień użytkownika:\n"
      L"                   $XDG_CONFIG_HOME albo ~/.config); plik, który nie jest rejestrem programu,\n"
      L"                   zostaje bez zmian\n"
      L"  --account N      konto serwisu aukcyjnego wybrane w programie (opcje \"tylko dane z\n"
      L"                   bieżącego konta\" odbierania i wysyłania)\n"
      L"  --ca PLIK        certyfikaty urzędów (PEM), którym ufają połączenia HTTPS (domyślnie\n"
      L"                   systemowe)\n"
      L"  --help           ten opis; vantor POLECENIE --help: opis polecenia\n"
      L"  --version        wersja programu\n"
      L"\n"
      L"Kod wyjścia: 0, gdy polecenie się udało; 1, gdy się nie powiodło; 2 przy błędnych argumentach.\n"
      L"Polecenia receive, send, params, zone sync i round kończą się kodem 1 także wtedy, gdy je\n"
      L"przerwano (Ctrl+C, SIGTERM, SIGHUP) albo gdy któreś z ich zadań\n"
      L"zakończyło się błędem (dziennik zadań: vantor log); kodem 3, gdy synchronizacji odmówiła\n"
      L"blokada innego zadania (innego stanowiska albo wciąż działającego na tym) i nic nie\n"
      L"zakończyło się błędem: nic nie zrobiono. Ostrzeżenia dają 0. Blokadę synchronizacji, którą\n"
      L"zostawiło przerwane zadanie tego stanowiska, następne zadanie usuwa samo (z ostrzeżeniem).\n";
  return text;
}

// The help of one command: its lines of the program's help.
std::wstring CommandUsage(const host::Command& command) {
  return L"Użycie:\n" + std::wstring(command.usage) +
         L"\nOpcje wspólne poleceń (--db, --registry, --account, --ca, --workstation) i kody wyjścia: vantor --help\n";
}

int Refuse(const std::wstring& text) {
  host::Write(stderr, L"vantor: " + text + L"\nWięcej: vantor --help\n");
  return 2;
}

// What the user is told of a failure: what failed, in the program's words, then the details.
int Failure(const std::wstring& what, const _com_error& e) {
  const _bstr_t description = e.Description();
  return host::ReportFailure(what, e.Error(),
                             static_cast<const wchar_t*>(description) ? static_cast<const wchar_t*>(description) : L"");
}

// What the command line asks for: the database file (empty: the default), the authority to
// trust, the account to select (0: none), the command with its arguments (its options first) and
// whether it only reads the database.
struct Invocation {
  std::wstring path;
  std::string registry;  // empty: the default file
  std::string caFile;
  LONG account = 0;
  const host::Command* command = nullptr;
  std::vector<std::string> args;
  bool readOnly = false;
};

// An exit status that ends the program before the command runs (help, a refused argument), or
// none when it goes on.
using Early = std::optional<int>;

// Reads the program's own options into `call`, and the words and the command's options (each
// with its value) into `words` and `options`.
Early ReadArguments(int argc, char** argv, Invocation& call, std::vector<std::string>& words,
                    std::vector<std::string>& options) {
  bool help = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
      continue;
    }
    if (arg == "--version") {
      host::Write(stdout, L"vantor " + host::Widen(VANTOR_VERSION) + L" (schemat bazy danych w wersji " +
                              std::to_wstring(host::CurrentSchemaVersion()) + L")\n");
      return 0;
    }
    if (arg == "--db") {
      if (i + 1 >= argc || !*argv[i + 1]) return Refuse(L"--db wymaga nazwy pliku lub adresu bazy danych");
      call.path = host::Widen(argv[++i]);
      continue;
    }
    if (arg == "--workstation") {
      if (i + 1 >= argc || !*argv[i + 1]) return Refuse(L"--workstation wymaga nazwy stanowiska");
      platform::SetComputerName(host::Widen(argv[++i]));
      continue;
    }
    if (arg == "--registry") {
      if (i + 1 >= argc || !*argv[i + 1]) return Refuse(L"--registry wymaga nazwy pliku");
      call.registry = argv[++i];
      continue;
    }
    if (arg == "--account") {
      if (i + 1 >= argc || !host::ParsePositive(argv[i + 1], call.account))
        return Refuse(L"--account wymaga numeru konta (liczby od 1)");
      ++i;
      continue;
    }
    if (arg == "--ca") {
      if (i + 1 >= argc || !*argv[i + 1]) return Refuse(L"--ca wymaga nazwy pliku");
      call.caFile = argv[++i];
      if (const int refused = host::RefuseIrregularFile(call.caFile)) return refused;
      if (!std::ifstream(call.caFile)) return Refuse(L"nie można odczytać pliku " + host::Widen(call.caFile));
      continue;
    }
    // A negative number is a value (which the command refuses as such), not an option.
    if (arg.size() > 1 && arg[0] == '-' && !host::IsNegativeNumber(arg)) {
      // An option of the command named before it, with its value.
      const host::Command* named = words.empty() ? nullptr : host::FindCommand(words.front());
      bool own = false;
      for (const char* const* o = named ? named->options : nullptr; o && *o && !own; ++o) own = arg == *o;
      bool isSwitch = false;
      for (const char* const* o = named ? named->switches : nullptr; o && *o && !isSwitch; ++o) isSwitch = arg == *o;
      if (isSwitch) {
        options.push_back(arg);
        continue;
      }
      if (!own) return Refuse(L"nieznana opcja: " + host::Widen(arg));
      if (i + 1 >= argc) return Refuse(host::Widen(arg) + L" wymaga wartości");
      options.push_back(arg);
      options.push_back(argv[++i]);
      continue;
    }
    words.push_back(arg);
  }
  if (help) {
    // With a command before it, that command's part of the help.
    const host::Command* named = words.empty() ? nullptr : host::FindCommand(words.front());
    host::Write(stdout, named && *named->name ? CommandUsage(*named) : Usage());
    return 0;
  }
  return std::nullopt;
}

// The command the first word names (none: the table report), within its count of arguments;
// its arguments are the options, then the words after its name.
Early ChooseCommand(std::vector<std::string> words, const std::vector<std::string>& options, Invocation& call) {
  const std::string name = words.empty() ? std::string() : words.front();
  const host::Command* command = host::FindCommand(name);
  if (!command) return Refuse(L"nieznane polecenie: " + host::Widen(name));
  if (!words.empty()) words.erase(words.begin());
  if (command->maxArgs >= 0 && static_cast<int>(words.size()) > command->maxArgs) {
    std::wstring extra;
    for (size_t i = command->maxArgs; i < words.size(); ++i) extra += (extra.empty() ? L"" : L" ") + host::Widen(words[i]);
    return Refuse(std::wstring(L"nadmiarowe argumenty") + (*command->name ? L" polecenia " + host::Widen(command->name) : L"") +
                  L": " + extra);
  }
  call.command = command;
  call.readOnly = command->readOnly && !(command->writes && command->writes(words));
  words.insert(words.begin(), options.begin(), options.end());
  call.args = std::move(words);
  return std::nullopt;
}

// The database file: the default one (its folder made for a command that writes) unless named;
// a file that cannot be used for the command is told (exit 1).
Early ChooseDatabaseFile(Invocation& call) {
  if (call.path.empty()) {
    call.path = host::DefaultDatabasePath();
    const std::wstring failed = call.readOnly ? std::wstring() : host::CreateDefaultDataFolder();
    if (!failed.empty()) {
      host::Write(stderr, L"vantor: " + failed + L"\n");
      return 1;
    }
  }
  const std::wstring unusable = host::CheckDatabaseFile(call.path, call.readOnly);
  if (unusable.empty()) return std::nullopt;
  host::Write(stderr, L"vantor: " + unusable + L"\n");
  return 1;
}

// The registry file: the one --registry names, or the default one (its folder made when missing).
// A file that is no registry of the program (not a regular file, a file of something else, a file
// that cannot be read) is refused before anything reads past its first line, renames it or
// writes beside it: exit 2 for the one named, 1 for the default; so is a named file in a folder
// that does not exist.
Early ChooseRegistryFile(const Invocation& call) {
  using platform::registry::StoreFileKind;
  const bool named = !call.registry.empty();
  const std::string file = named ? call.registry : platform::registry::DefaultStoreFile();
  const std::wstring wide = host::Widen(file);
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  std::wstring refused;
  switch (platform::registry::ExamineStoreFile(file)) {
    case StoreFileKind::Store: break;
    case StoreFileKind::Missing: {
      struct stat st {};
      if (named && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        refused = L"nie ma folderu " + host::Widen(folder) + L", więc pliku rejestru " + wide + L" nie utworzono";
      } else if (!named && !platform::userdirs::MakeOwnFolders(folder)) {
        const int error = errno;
        refused = L"nie można utworzyć folderu rejestru " + host::Widen(folder) + L" (" + host::FileErrorText(error) + L")";
      }
      break;
    }
    case StoreFileKind::NotRegular:
      refused = wide + L" nie jest zwykłym plikiem, więc nie może być plikiem rejestru; pozostaje bez zmian";
      break;
    case StoreFileKind::NotStore:
      refused = L"plik " + wide + L" nie jest plikiem rejestru programu (nie zaczyna się jego nagłówkiem); pozostaje bez zmian";
      break;
    case StoreFileKind::Unreadable: refused = L"nie można odczytać pliku rejestru " + wide; break;
  }
  if (!refused.empty()) {
    host::Write(stderr, L"vantor: " + refused + L"\n");
    return named ? 2 : 1;
  }
  platform::registry::SetStoreFile(file);
  return std::nullopt;
}

// COM for the program's run, up to the end of the scope.
struct ComScope {
  ComScope() { CoInitialize(nullptr); }
  ~ComScope() { CoUninitialize(); }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
};

// The host on the database: opened (or created), the reference provider added for a command that
// writes, the schema upgrade's report told, the job logs' lines going to the standard output.
Early OpenHost(const Invocation& call, std::unique_ptr<host::Host>& h) {
  try {
    h = std::make_unique<host::Host>(call.path, 1, call.readOnly);
  } catch (const _com_error& e) {
    return Failure(L"nie można otworzyć bazy danych " + call.path, e);
  }
  if (!call.readOnly) {
    try {
      AddReferenceProvider(*h);
    } catch (const _com_error& e) {
      return Failure(L"nie można dopisać serwisu wzorcowego do bazy danych " + call.path, e);
    }
  }
  // What the schema's upgrade kept and tells (rows that break a key it added).
  for (const std::wstring& line : h->UpgradeReport()) host::Write(stderr, L"vantor: " + line + L"\n");
  h->Object().SetOutput([](const std::wstring& line) { host::Write(stdout, host::TerminalLines(line) + L"\n"); });
  return std::nullopt;
}

// Selects the account `--account` names in the host, as its list would; an account the database
// does not hold is refused (exit 2).
Early SelectAccount(host::Host& h, LONG account) {
  if (account <= 0) return std::nullopt;
  CString sql;
  sql.Format(L"SELECT reg_Id FROM reg__Registration WHERE reg_Id = %ld", static_cast<LONG>(account));
  bool known = false;
  try {
    _RecordsetPtr rs = h.Connection()->Execute(_bstr_t(sql.GetString()), nullptr, adCmdText);
    known = !rs->GetadoEOF();
  } catch (const _com_error&) {
  }
  if (!known) {
    host::Write(stderr, L"vantor: nie ma konta serwisu aukcyjnego o numerze " + std::to_wstring(account) + L"\n");
    return 2;
  }
  h.Object().SetSelection(static_cast<LONG>(account), 0, 0);
  return std::nullopt;
}

// Runs the command on the host; its exit status.
int RunCommand(const Invocation& call, host::Host& h) {
  CHxInstance::SetInstance(h.Instance());
  host::CommandContext context{h, call.path, call.args};
  int status = 0;
  try {
    status = call.command->run(context);
  } catch (const _com_error& e) {
    status = Failure(*call.command->name ? L"polecenie " + host::Widen(call.command->name) + L" nie powiodło się"
                                         : std::wstring(L"odczyt bazy danych nie powiódł się"),
                     e);
  }
  CHxInstance::SetInstance(nullptr);
  return status;
}

// The program: the command line read, the database file chosen, the servers registered and the
// command run on the host over the database.
int Run(int argc, char** argv) {
  Invocation call;
  std::vector<std::string> words, options;
  if (Early status = ReadArguments(argc, argv, call, words, options)) return *status;
  if (Early status = ChooseCommand(std::move(words), options, call)) return *status;
  if (Early status = ChooseRegistryFile(call)) return *status;
  if (Early status = ChooseDatabaseFile(call)) return *status;

  if (!call.caFile.empty()) InternetSetTrustedCertificates(call.caFile.c_str());
  // From here Ctrl+C (and SIGTERM, SIGHUP) asks the jobs to stop at their next check and ends a
  // wait for the database at once, opening it included.
  host::CHostInstance::CancelOnInterrupt();
  const ComScope com;
  RegisterServers();
  std::unique_ptr<host::Host> h;
  if (Early status = OpenHost(call, h)) return *status;
  if (Early status = SelectAccount(*h, call.account)) return *status;
  return RunCommand(call, *h);
}

}  // namespace

int main(int argc, char** argv) {
  host::GuardStandardStreams();
  int status = 1;
  try {
    status = Run(argc, argv);
  } catch (const _com_error& e) {
    status = Failure(L"nieoczekiwany błąd", e);
  } catch (const std::exception& e) {
    host::Write(stderr, L"vantor: nieoczekiwany błąd: " + host::Widen(e.what()) + L"\n");
  }
  return host::FinishOutput(status);
}
