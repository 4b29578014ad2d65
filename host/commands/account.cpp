// `vantor account ID`: an auction-site account as the account object gives it: its fields (but the
// password), its custom values and its sites.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "auctions/lotrix.h"
#include "host/command.h"
#include "host/commands/objects.h"
#include "host/commands/zone.h"
#include "host/host.h"
#include "framework/controls.h"
#include "platform/base/utf8.h"
#include "platform/gui/headless.h"
#include "testing/site_connector/reference_connector.h"

namespace {

// Takes ownership of the BSTR: it copies the text out, then frees the BSTR, so callers must not
// free it again. A null BSTR yields an empty string.
std::wstring Text(BSTR text) {
  const std::wstring value = text ? text : L"";
  SysFreeString(text);
  return value;
}

// A text member of the account; "?" when the account cannot tell it.
template <class Getter>
std::wstring TextOf(Getter get) {
  BSTR text = nullptr;
  // When the getter fails, Text is never called and "?" is returned. On success, the BSTR the
  // getter filled is copied and freed by Text.
  return FAILED(get(&text)) ? std::wstring(L"?") : Text(text);
}

// Any nonzero BOOL counts as yes, not only TRUE.
const wchar_t* YesNo(BOOL value) { return value ? L"tak" : L"nie"; }

void Fields(LotrixRegistration* account, IRegistration* registration, std::wostringstream& out) {
  // These zeros are what gets printed if a getter leaves its output untouched.
  LONG provider = 0, email = 0;
  LONGLONG user = 0;
  BOOL active = FALSE, shop = FALSE, statuses = FALSE, documentForm = FALSE, deliveryForm = FALSE;
  host::Check(account->GetSvcProvId(&provider));
  host::Check(account->GetSvcUserId(&user));
  host::Check(account->GetActive(&active));
  host::Check(account->GetHasShop(&shop));
  host::Check(account->GetEmailId(&email));
  host::Check(registration->GetST_StatusesServiceActive(&statuses));
  host::Check(registration->GetST_ShowDocumentAddressForm(&documentForm));
  host::Check(registration->GetST_ShowDeliveryAddressForm(&deliveryForm));
  _variant_t lastSynch;
  host::Check(registration->GetST_LastSynch(&lastSynch));
  BSTR service = nullptr;
  // Unlike the other text members, a service name that cannot be read prints "(nieznany)" rather
  // than "?".
  const std::wstring serviceName = SUCCEEDED(account->GetServiceName(&service)) ? Text(service) : L"(nieznany)";
  // A user number or e-mail id of 0 prints as an empty value rather than "0".
  out << L"  login: " << TextOf([&](BSTR* t) { return account->GetUsername(t); }) << L"\n"
      << L"  serwis: " << serviceName << L" (dostawca " << provider << L")\n"
      << L"  numer użytkownika w serwisie: " << (user ? std::to_wstring(user) : std::wstring()) << L"\n"
      << L"  opis: " << TextOf([&](BSTR* t) { return account->GetDescription(t); }) << L"\n"
      << L"  wersja łącznika: " << TextOf([&](BSTR* t) { return account->GetVersion(t); }) << L"\n"
      << L"  aktywne: " << YesNo(active) << L"\n"
      << L"  sklep: " << YesNo(shop) << L"\n"
      << L"  nazwa: " << TextOf([&](BSTR* t) { return account->GetName(t); }) << L"\n"
      << L"  imię i nazwisko: " << TextOf([&](BSTR* t) { return account->GetFullName(t); }) << L"\n"
      << L"  adres e-mail: " << (email ? std::to_wstring(email) : std::wstring()) << L"\n"
      << L"  strefa sprzedawcy: " << YesNo(statuses) << L"\n"
      << L"  formularz adresu dokumentu: " << YesNo(documentForm) << L"\n"
      << L"  formularz adresu dostawy: " << YesNo(deliveryForm) << L"\n"
      << L"  wizytówka: " << TextOf([&](BSTR* t) { return registration->GetST_Description(t); }) << L"\n"
      << L"  strona WWW: " << TextOf([&](BSTR* t) { return registration->GetST_WWW(t); }) << L"\n"
      << L"  ostatnia synchronizacja strefy: " << host::ValueText(lastSynch) << L"\n";
}

// Renders one custom value for the listing. Empty shows "(brak)", and strings are quoted so blank
// or space-padded values stay visible. Byte arrays show only their size, and anything else goes
// through host::ValueText.
std::wstring CustomValue(const _variant_t& value) {
  switch (value.vt) {
    case VT_EMPTY: return L"(brak)";
    case VT_BSTR: return L"'" + host::ValueText(value) + L"'";
    case VT_ARRAY | VT_UI1: {
      LONG low = 0, high = -1;
      // If either bound call fails, low stays 0 and high stays -1, so the size prints as 0 B. With
      // bounds 0 and 9 it prints 10 B.
      SafeArrayGetLBound(value.parray, 1, &low);
      SafeArrayGetUBound(value.parray, 1, &high);
      return L"(dane binarne, " + std::to_wstring(high - low + 1) + L" B)";
    }
    default: return host::ValueText(value);
  }
}

// The count line comes from the custom-data interface, while the names come from data set 1 of the
// same object. So the count is printed even when that data set is missing or empty.
void CustomValues(IFlgDataSet* data, LotrixRegCustData* values, std::wostringstream& out) {
  LONG count = 0;
  host::Check(values->GetCount(&count));
  out << L"Wartości własne (" << count << L"):\n";
  IUnknown* raw = nullptr;
  host::Check(data->GetDataSet(1, &raw));
  // Passing false adopts the reference GetDataSet returned instead of adding one, so it is
  // released exactly once.
  IUnknownPtr unknown(raw, false);
  // Constructing a _RecordsetPtr from IUnknown queries for the recordset interface and stays null
  // if it is not one.
  _RecordsetPtr rows(unknown);
  // BOF and EOF together mean no rows. Returning here also avoids MoveFirst on an empty recordset.
  if (!rows || (rows->GetBOF() && rows->GetadoEOF())) return;
  // The names first: looking a value up filters these same rows.
  std::vector<_variant_t> names;
  for (rows->MoveFirst(); !rows->GetadoEOF(); rows->MoveNext())
    names.push_back(rows->GetFields()->GetItem(_variant_t(L"rd_Name"))->GetValue());
  // Each value is looked up by its name through the custom-data interface, in the order the rows
  // gave the names.
  for (const _variant_t& name : names) {
    _variant_t value;
    host::Check(values->GetValue(name, &value));
    out << L"  " << host::ValueText(name) << L" = " << CustomValue(value) << L"\n";
  }
}

// Prints the record count, then one "site_id TAB site_name" line per row of the account's sub-data
// recordset.
void Sites(LotrixRegistration* account, std::wostringstream& out) {
  IUnknown* raw = nullptr;
  host::Check(account->GetSubData(&raw));
  IUnknownPtr unknown(raw, false);
  _RecordsetPtr sites(unknown);
  // Unlike the custom values, a sub-data object that is not a recordset is an error here rather
  // than an empty section.
  if (!sites) _com_issue_error(E_NOINTERFACE);
  out << L"Serwisy (" << sites->GetRecordCount() << L"):\n";
  if (sites->GetBOF() && sites->GetadoEOF()) return;
  for (sites->MoveFirst(); !sites->GetadoEOF(); sites->MoveNext()) {
    out << L"  " << host::ValueText(sites->GetFields()->GetItem(_variant_t(L"site_id"))->GetValue()) << L"\t"
        << host::ValueText(sites->GetFields()->GetItem(_variant_t(L"site_name"))->GetValue()) << L"\n";
  }
}

// Loads the account by number. A null object means no such account: that is reported with exit
// status 1.
int Show(host::CommandContext& context, LONG id) {
  IUnknownPtr object = host::LoadObject(context.host, L"Vantor.CoRegistration", static_cast<LONG>(id));
  if (!object) {
    host::Write(stderr, L"vantor: nie ma konta o numerze " + std::to_wstring(id) + L"\n");
    return 1;
  }
  // All four views are queried from the same object. If any one is missing, the command fails with
  // E_NOINTERFACE before anything is printed.
  LotrixRegistrationPtr account(object);
  IRegistrationPtr registration(object);
  LotrixRegCustDataPtr values(object);
  IFlgDataSetPtr data(object);
  if (!account || !registration || !values || !data) _com_issue_error(E_NOINTERFACE);
  // Everything is built in a buffer and written once at the end, so standard output gets nothing
  // unless all three sections were built.
  std::wostringstream out;
  out << L"Konto " << id << L"\n";
  Fields(account, registration, out);
  CustomValues(data, values, out);
  Sites(account, out);
  host::Write(stdout, out.str());
  return 0;
}


// Usage errors exit with 2, keeping them apart from the status 1 used for a missing account or a
// refused change.
int Usage(const std::wstring& text) {
  host::Write(stderr, L"vantor: " + text + L"\n");
  return 2;
}

// Creates a fresh manager instance on every call; callers do not share one.
IRegManagerPtr Manager() {
  IRegManagerPtr manager;
  host::Check(manager.CreateInstance(L"Vantor.RegManager", nullptr, CLSCTX_ALL));
  return manager;
}

// The words and switches of an account command.
struct Words {
  // Positional arguments in order. The first is the verb or the account number.
  std::vector<std::string> words;
  std::wstring login, password;
  std::string passwordFile;  // "-": the standard input
  std::vector<std::wstring> sites;   // "number=name"
  // Name/value pairs from --set, kept in command-line order with duplicates kept.
  std::vector<std::pair<std::wstring, std::wstring>> sets;
  std::wstring serviceHost;
  // hasLogin and hasPassword tell "--login ''" apart from no --login at all.
  bool hasLogin = false, hasPassword = false, yes = false, no = false, cancel = false;
  std::wstring error;
};

// Splits the arguments into switches, valued options and plain words. An option that needs a value
// but comes last falls through to the words. For example, "add 3 --login" gives the words add, 3
// and --login, and Add then rejects them as three words.
Words Parse(const std::vector<std::string>& args) {
  Words w;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool value = i + 1 < args.size();
    if (a == "--yes") w.yes = true;
    else if (a == "--no") w.no = true;
    else if (a == "--cancel") w.cancel = true;
    else if (a == "--login" && value) w.login = host::Widen(args[++i]), w.hasLogin = true;
    else if (a == "--host" && value) w.serviceHost = host::Widen(args[++i]);
    else if (a == "--password" && value) w.password = host::Widen(args[++i]), w.hasPassword = true;
    else if (a == "--password-file" && value) w.passwordFile = args[++i];
    else if (a == "--site" && value) {
      const std::wstring site = host::Widen(args[++i]);
      // The number is the part before the first colon. "12:Main" is stored as "12=Main", while
      // "12:" or ":Main" is rejected.
      const size_t colon = site.find(L':');
      LONG number = 0;
      if (colon == std::wstring::npos || colon + 1 >= site.size() ||
          !host::ParsePositive(platform::utf8::FromWide(site.substr(0, colon)), number)) {
        w.error = L"--site wymaga postaci NUMER:NAZWA: " + site;
        return w;
      }
      w.sites.push_back(std::to_wstring(number) + L"=" + site.substr(colon + 1));
    } else if (a == "--set" && value) {
      const std::wstring set = host::Widen(args[++i]);
      const size_t equals = set.find(L'=');
      // A name must not be empty, but the value may be: "www=" sets an empty text.
      if (equals == std::wstring::npos || equals == 0) {
        w.error = L"--set wymaga postaci NAZWA=WARTOŚĆ: " + set;
        return w;
      }
      w.sets.emplace_back(set.substr(0, equals), set.substr(equals + 1));
    } else {
      w.words.push_back(a);
    }
  }
  // Both conflicts are checked after the loop, so when both occur only the second message
  // survives.
  if (w.yes && w.no) w.error = L"--yes i --no wykluczają się";
  if (w.hasPassword && !w.passwordFile.empty()) w.error = L"--password i --password-file wykluczają się";
  return w;
}

// The first line of a password file (without its line end), read up to a bound; false when the
// file cannot be read or its line is longer.
bool FirstLine(FILE* file, std::string& line) {
  // The loop stops once the line holds more than kLongest characters. A line of exactly 4096
  // characters is accepted, while a 4097th character makes the result false.
  constexpr size_t kLongest = 4096;
  line.clear();
  for (int c; line.size() <= kLongest && (c = std::fgetc(file)) != EOF && c != '\n';) line += static_cast<char>(c);
  // Drops the carriage return of a CRLF line end so the password does not carry it.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return !std::ferror(file) && line.size() <= kLongest;
}

// Asks for the password on the terminal of the standard input, without echo; false when it was
// not given (end of input, Ctrl+C).
bool AskPassword(std::string& password) {
  termios saved {};
  // Fails when standard input has no terminal settings to change.
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  termios quiet = saved;
  // Echo is turned off for the typed characters. ECHONL still echoes the Enter, so later output
  // starts on a new line.
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  host::Write(stderr, L"Hasło: ");
  // TCSAFLUSH also discards input typed before the prompt, so it cannot end up in the password.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  // Reaching end of input before a newline counts as no password. A bare Enter gives an empty
  // password, which is accepted here.
  const bool read = FirstLine(stdin, password) && !std::feof(stdin);
  // The saved settings are restored whether or not the read succeeded.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  return read;
}

// The password the connector's dialog is given: --password's, the first line of
// --password-file's file ("-": the standard input), or, with neither (and no --cancel) and a
// terminal on the standard input, one asked for there without echo; none otherwise. The exit
// status when it cannot be read (told), else 0.
int ReadPassword(Words& w) {
  // With --password there is nothing to read. With --cancel the dialog is cancelled, so no
  // password is needed.
  if (w.hasPassword || w.cancel) return 0;
  std::string password;
  if (!w.passwordFile.empty()) {
    const bool standardInput = w.passwordFile == "-";
    if (!standardInput)
      if (const int refused = host::RefuseIrregularFile(w.passwordFile)) return refused;
    FILE* file = standardInput ? stdin : std::fopen(w.passwordFile.c_str(), "rb");
    // An empty first line counts as unreadable, the same as a file that cannot be opened or read.
    const bool read = file && FirstLine(file, password) && !password.empty();
    // Standard input is never closed, only a file this function opened.
    if (file && !standardInput) std::fclose(file);
    const std::wstring name = standardInput ? std::wstring(L"ze standardowego wejścia") : L"z pliku " + host::Widen(w.passwordFile);
    if (!read) return Usage(L"nie można odczytać hasła " + name);
  } else if (isatty(STDIN_FILENO)) {
    if (!AskPassword(password)) return Usage(L"nie podano hasła");
  } else {
    // Without a terminal, hasPassword stays false, so the dialog is given no password.
    return 0;
  }
  // The bytes read are taken as UTF-8.
  w.password = platform::utf8::ToWide(password);
  w.hasPassword = true;
  return 0;
}

// Lists every account from the manager's registration recordset as tab-separated columns under a
// header line.
int List(host::CommandContext&) {
  _Recordset* raw = nullptr;
  host::Check(Manager()->GetRegList(&raw));
  // Adopts the recordset reference without adding one.
  _RecordsetPtr list(raw, false);
  std::wostringstream out;
  out << L"Konta (" << list->GetRecordCount() << L"):\n";
  out << L"  id\tlogin\tserwis\taktywne\tsklep\tidentyfikator\n";
  if (!(list->GetBOF() && list->GetadoEOF())) {
    for (list->MoveFirst(); !list->GetadoEOF(); list->MoveNext()) {
      auto field = [&](const wchar_t* name) { return list->GetFields()->GetItem(_variant_t(name))->GetValue(); };
      // The active and shop columns are printed only when the field holds a VT_BOOL; any other
      // type, such as a NULL, leaves the column empty.
      const _variant_t active = field(L"reg_Active");
      const _variant_t shop = field(L"reg_HasShop");
      out << L"  " << host::ValueText(field(L"reg_Id")) << L"\t" << host::ValueText(field(L"reg_Username")) << L"\t"
          << host::ValueText(field(L"ss_Name")) << L"\t"
          << (active.vt == VT_BOOL ? YesNo(active.boolVal != VARIANT_FALSE) : L"") << L"\t"
          << (shop.vt == VT_BOOL ? YesNo(shop.boolVal != VARIANT_FALSE) : L"") << L"\t"
          << host::ValueText(field(L"reg_SvcUserId")) << L"\n";
    }
  }
  host::Write(stdout, out.str());
  return 0;
}

int Add(host::CommandContext&, Words w) {
  LONG provider = 0;
  // Exactly two words are needed: "add" and a positive provider number.
  if (w.words.size() != 2 || !host::ParsePositive(w.words[1], provider))
    return Usage(L"account add wymaga numeru serwisu (dostawcy)");
  // The password is settled before the dialog is scripted, so a password prompt on the terminal
  // comes first.
  if (const int refused = ReadPassword(w)) return refused;
  // The reference connector's dialog answers with these words.
  IReferenceConnectorControlPtr control;
  // The scripted answers are only set when the reference connector can be created. Otherwise the
  // add goes ahead with nothing scripted.
  if (SUCCEEDED(control.CreateInstance(CLSID_ReferenceConnector, nullptr, CLSCTX_ALL)) && control) {
    control->Reset();
    // A null _bstr_t rather than an empty one is passed for a login or password that was not
    // given.
    control->ScriptEditAccount(w.cancel ? VARIANT_FALSE : VARIANT_TRUE, w.hasLogin ? _bstr_t(w.login.c_str()) : _bstr_t(),
                               w.hasPassword ? _bstr_t(w.password.c_str()) : _bstr_t(), nullptr);
    std::wstring sites;
    // Sites are joined with ';'. Two --site options, 3:A and 5:B, give "3=A;5=B".
    for (const std::wstring& site : w.sites) sites += (sites.empty() ? L"" : L";") + site;
    control->ScriptEditSites(w.sites.empty() ? _bstr_t() : _bstr_t(sites.c_str()));
  }
  LONG id = 0;
  const HRESULT hr = Manager()->RegAdd(0, static_cast<LONG>(provider), &id);
  if (FAILED(hr))
    return host::ReportFailure(
        L"konto nie zostało dodane" + (id > 0 ? L" (zostało jako " + std::to_wstring(id) + L")" : std::wstring()), hr);
  // A successful call that leaves id at 0 or below means the account was not stored, which gives
  // exit status 1.
  if (id <= 0) {
    // Why the connector's dialog did not store it, when the dialog said so.
    BSTR info = nullptr;
    // Only the reference connector can say why. Without it, control is null and only the plain
    // message is printed.
    if (control && SUCCEEDED(control->GetDialogInfo(&info)) && info) host::Write(stderr, std::wstring(info) + L"\n");
    // SysFreeString does nothing with null, so this is fine when GetDialogInfo gave no text.
    SysFreeString(info);
    host::Write(stdout, L"Nie dodano konta.\n");
    return 1;
  }
  host::Write(stdout, L"Dodano konto " + std::to_wstring(id) + L".\n");
  return 0;
}

// The dialog's questions (Lotrix's texts).
const wchar_t kDeleteQuestion[] = L"Czy na pewno usunąć informacje rejestracyjne użytkownika serwisu aukcyjnego?";
const wchar_t kActivateQuestion[] =
    L"Czy na pewno aktywować wybrane konto? Aktywacja dotyczy tylko pracy Vantor z wybranym kontem, a nie aktywności "
    L"konta w serwisie aukcyjnym.";
const wchar_t kDeactivateQuestion[] =
    L"Dezaktywowanie konta spowoduje, że nie będzie możliwa obsługa w tej bazie danych Vantor aukcji i transakcji "
    L"związanych z tym kontem.\nCzy na pewno dezaktywować wybrane konto?";

// The data object's code for a change the database's keys refused.
constexpr HRESULT kIntegrityRefused = static_cast<HRESULT>(0x80040F1Cu);

// Why an account cannot be deleted: the records that name it.
void TellRecords(host::CommandContext& context, LONG id) {
  // The id is a LONG formatted with %ld, so only a number goes into these queries.
  CString auctions, transactions;
  auctions.Format(L"SELECT COUNT(*) FROM au__Auction WHERE au_RegId = %ld", id);
  transactions.Format(L"SELECT COUNT(*) FROM tr__Transaction WHERE tr_RegId = %ld", id);
  const LONG counts[] = {host::zone::Long(context.host.Connection(), auctions),
                         host::zone::Long(context.host.Connection(), transactions)};
  // Both counts are told, together with the hint to deactivate the account instead of deleting it.
  host::Write(stderr, L"Konto " + std::to_wstring(id) + L" ma w bazie danych aukcje (także szablony): " +
                          std::to_wstring(counts[0]) + L", transakcje: " + std::to_wstring(counts[1]) +
                          L"; zostają z nim. Konto, z którym program nie ma już pracować, można dezaktywować: vantor "
                          L"account deactivate " + std::to_wstring(id) + L"\n");
}

bool Exists(host::CommandContext& context, LONG id) {
  // The account object is loaded only to test that it exists and is released at once.
  return host::LoadObject(context.host, L"Vantor.CoRegistration", static_cast<LONG>(id)) != nullptr;
}

int Change(host::CommandContext& context, const Words& w) {
  // Account has already ensured there is at least one word before calling this.
  const std::string& verb = w.words[0];
  LONG id = 0;
  if (w.words.size() != 2 || !host::ParsePositive(w.words[1], id))
    return Usage(L"account " + host::Widen(verb) + L" wymaga numeru konta (liczby dodatniej)");
  // The existence check comes before the question, so a wrong number is never asked about.
  if (!Exists(context, id)) {
    host::Write(stderr, L"vantor: nie ma konta o numerze " + std::to_wstring(id) + L"\n");
    return 1;
  }
  const bool deleting = verb == "delete";
  const bool activating = verb == "activate";
  // A declined question is not an error: it prints "Bez zmian." and exits with 0.
  if (!host::Ask(deleting ? kDeleteQuestion : activating ? kActivateQuestion : kDeactivateQuestion, w.yes, w.no)) {
    host::Write(stdout, L"Bez zmian.\n");
    return 0;
  }
  // The manager's own question (the account's e-mail address) takes the same answer.
  if (w.yes || w.no) platform::gui::QueueMessageBoxAnswer(w.yes ? IDYES : IDNO);
  // Delete passes 0 as the first argument to RegDelete. Activate and deactivate differ only in the
  // flag given to RegActivate.
  const HRESULT hr = deleting ? Manager()->RegDelete(0, static_cast<LONG>(id))
                              : Manager()->RegActivate(static_cast<LONG>(id), activating ? VARIANT_TRUE : VARIANT_FALSE);
  // This runs on both the success and the failure path, right after the manager returns.
  platform::gui::ClearScripts();
  if (FAILED(hr)) {
    // The account's lock key goes with the failure report.
    const host::LockKey lock{host::kAccountObjectType, static_cast<LONG>(id), 0};
    const int failed = host::ReportFailure(std::wstring(deleting ? L"nie usunięto" : activating ? L"nie aktywowano"
                                                                                               : L"nie dezaktywowano") +
                                               L" konta " + std::to_wstring(id),
                                           hr, &lock);
    // Only a refused delete with this exact code also lists the auctions and transactions. The
    // exit status still comes from ReportFailure.
    if (deleting && hr == kIntegrityRefused) TellRecords(context, static_cast<LONG>(id));
    return failed;
  }
  host::Write(stdout, std::wstring(deleting ? L"Usunięto" : activating ? L"Aktywowano" : L"Dezaktywowano") + L" konto " +
                          std::to_wstring(id) + L".\n");
  return 0;
}

// The seller-zone settings through the settings dialog: the server's settings are read into it,
// shown, changed by --set and saved with OK (without --set the dialog is cancelled).
int Zone(host::CommandContext& context, const Words& w) {
  LONG id = 0;
  // Exactly two words: "zone" and a positive account number.
  if (w.words.size() != 2 || !host::ParsePositive(w.words[1], id))
    return Usage(L"account zone wymaga numeru konta (liczby dodatniej)");
  struct Control {
    const wchar_t* name;
    int id;
    bool check;
  };
  // Entries with check true are check boxes that take a yes/no value. The others are text fields
  // set verbatim.
  const Control controls[] = {{L"active", 1027, true},      {L"delivery", 1028, true}, {L"document", 1029, true},
                              {L"description", 1030, false}, {L"www", 1025, false}};
  // Every setting is checked before anything is read or stored: a switch takes 1 or tak, 0 or nie.
  for (const auto& [name, value] : w.sets) {
    const Control* control = nullptr;
    // Names are unique in the table, so at most one entry matches.
    for (const Control& c : controls)
      if (name == c.name) control = &c;
    // An unknown name is a usage error reported before the account is even looked up.
    if (!control) return Usage(L"nieznane ustawienie " + name + L" (active, delivery, document, description, www)");
    if (control->check && value != L"1" && value != L"tak" && value != L"0" && value != L"nie")
      return Usage(L"ustawienie " + name + L" przyjmuje 1 albo tak (włączone), 0 albo nie (wyłączone), a nie: " + value);
  }
  if (!Exists(context, id)) {
    host::Write(stderr, L"vantor: nie ma konta o numerze " + std::to_wstring(id) + L"\n");
    return 1;
  }
  // A --host value is stored in the settings before the dialog opens. If it cannot be stored,
  // nothing else runs.
  if (!w.serviceHost.empty() && !host::zone::SetServiceHost(w.serviceHost))
    return host::zone::Failed(L"nie można zapisać adresu Strefy Vantor w ustawieniach", E_FAIL);
  std::wstring shown;
  bool ended = false;
  // The script is queued before RegEditStatuses, which opens the dialog that the script then
  // drives.
  platform::gui::QueueModal(platform::gui::ModalScript(L"#106").Do([&](HWND dialog) {
    // The server's settings.
    NMHDR header{GetDlgItem(dialog, 1032), 1032, kFlgLinkClicked};
    // SendMessageW is synchronous, so the fetched server values are in the controls before --set
    // overwrites them.
    SendMessageW(dialog, WM_NOTIFY, 1032, reinterpret_cast<LPARAM>(&header));
    // Each --set is applied in order, so a name given twice ends with its last value.
    for (const auto& [name, value] : w.sets) {
      for (const Control& c : controls) {
        if (name != c.name) continue;
        // Validation already limited the values to 1, tak, 0 or nie, so anything other than 1 or
        // tak unchecks.
        if (c.check) CheckDlgButton(dialog, c.id, value == L"1" || value == L"tak" ? BST_CHECKED : BST_UNCHECKED);
        else SetDlgItemTextW(dialog, c.id, value.c_str());
      }
    }
    std::wostringstream out;
    for (const Control& c : controls) {
      // Texts longer than 599 characters are cut off here, and only in what is shown.
      wchar_t text[600] = {};
      if (c.check) wcscpy(text, IsDlgButtonChecked(dialog, c.id) == BST_CHECKED ? L"tak" : L"nie");
      else GetDlgItemTextW(dialog, c.id, text, 600);
      out << L"  " << c.name << L": " << text << L"\n";
    }
    // The listing is taken after --set was applied, so it shows what OK will save.
    shown = out.str();
    // With no --set the dialog is cancelled, so only reading never saves.
    SendMessageW(dialog, WM_COMMAND, w.sets.empty() ? IDCANCEL : IDOK, 0);
    ended = !IsWindow(dialog) || !IsWindowVisible(dialog);
  }));
  const HRESULT hr = Manager()->RegEditStatuses(0, static_cast<LONG>(id));
  platform::gui::ClearScripts();
  // The listing is still printed on failure when the script got far enough to fill it.
  if (SUCCEEDED(hr) || !shown.empty()) host::Write(stdout, L"Strefa Vantor konta " + std::to_wstring(id) + L":\n" + shown);
  if (FAILED(hr)) {
    const host::LockKey lock{host::kAccountObjectType, static_cast<LONG>(id), 0};
    return host::ReportFailure(L"ustawienia Strefy Vantor konta " + std::to_wstring(id) + L" nie zostały otwarte", hr,
                               &lock);
  }
  if (!w.sets.empty()) {
    // Only S_OK counts as saved. Another success code, such as S_FALSE, gives exit status 1 with
    // "not saved".
    if (hr != S_OK) {
      host::Write(stderr, L"vantor: ustawienia nie zostały zapisane\n");
      return 1;
    }
    host::Write(stdout, L"Zapisano ustawienia.\n");
  }
  (void)ended;
  return 0;
}

int Account(host::CommandContext& context) {
  const Words w = Parse(context.args);
  if (!w.error.empty()) return Usage(w.error);
  // The rest of the function relies on words[0] existing.
  if (w.words.empty()) return Usage(L"polecenie account wymaga numeru konta (liczby dodatniej)");
  const std::string& verb = w.words[0];
  if (verb == "add") return Add(context, w);
  if (verb == "delete" || verb == "activate" || verb == "deactivate") return Change(context, w);
  if (verb == "zone") return Zone(context, w);
  // --host is only rejected here, on the path that shows an account; the verbs dispatched above do
  // not reach this check.
  if (!w.serviceHost.empty()) return Usage(L"--host należy do account zone");
  LONG id = 0;
  // Showing takes exactly one word, the positive account number.
  if (w.words.size() != 1 || !host::ParsePositive(verb, id))
    return Usage(L"polecenie account wymaga numeru konta (liczby dodatniej)");
  return Show(context, id);
}

// Marks the verbs that change data. Showing an account, whether by number or with no verb, is not
// among them.
bool Writes(const std::vector<std::string>& words) {
  return !words.empty() && (words[0] == "add" || words[0] == "delete" || words[0] == "activate" ||
                            words[0] == "deactivate" || words[0] == "zone");
}

// Options take the next argument as their value. Both lists end with nullptr.
const char* const kAccountOptions[] = {"--login", "--password", "--password-file", "--site", "--set", "--host", nullptr};
const char* const kAccountFlags[] = {"--yes", "--no", "--cancel", nullptr};

}  // namespace

// "accounts" takes no arguments and only reads.
VANTOR_COMMAND(.name = "accounts",
               .usage = L"  accounts    konta serwisów aukcyjnych: numer, login, serwis, aktywne, sklep, identyfikator\n",
               .order = 49, .run = List, .readOnly = true, .maxArgs = 0);
VANTOR_COMMAND(.name = "account",
               .usage = L"  account ID\n             konto serwisu aukcyjnego: dane (bez hasła), wartości własne i serwisy\n"
                        L"  account add DOSTAWCA [--login L] [--password H|--password-file PLIK]\n"
                        L"             [--site NUMER:NAZWA]... [--cancel]\n"
                        L"             dodaje konto przez łącznik serwisu (łącznik wzorcowy bierze odpowiedzi\n"
                        L"             swojego okna z tych opcji; --cancel je anuluje); hasło z pierwszego wiersza\n"
                        L"             pliku (-: standardowe wejście), bez obu opcji program pyta o nie na terminalu;\n"
                        L"             hasło z --password widzą inni użytkownicy komputera (ps)\n"
                        L"  account delete|activate|deactivate ID [--yes|--no]\n"
                        L"             usuwa, aktywuje albo dezaktywuje konto (pyta, chyba że --yes albo --no)\n"
                        L"  account zone ID [--host HOST[:PORT]] [--set NAZWA=WARTOŚĆ]...\n"
                        L"             ustawienia Strefy Vantor konta odczytane z usługi przez okno ustawień;\n"
                        L"             --set (active, delivery, document, description, www) zmienia je i zapisuje\n",
               .order = 50, .run = Account, .readOnly = true, .maxArgs = -1, .options = kAccountOptions,
               .switches = kAccountFlags, .writes = Writes);
