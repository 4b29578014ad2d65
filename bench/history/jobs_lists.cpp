// What reads the history for a user: the account list (the account manager's list), a data
// definition of the latest transactions with their positions run by the XML extractor, and the
// printed page of the list of the latest transactions; beside programs that run the same queries
// through SQLite and write the same output directly.
#include <libxml/xmlwriter.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "auctions/lotrix.h"
#include "bench/history/history.h"
#include "bench/support/sqlite_statement.h"
#include "platform/strings/convert.h"
#include "shared/controls/gridprint.h"
#include "shared/hxextractor.h"

namespace history {
namespace {

using benchsupport::Statement;

// Converts UTF-8 to a wide string. Used for the SQL given to the extractor and the recordset, and
// for the values of the baseline page.
std::wstring Wide(const std::string& s) { return platform::Utf8ToWide(s); }

// --- the account list: twenty accounts beside the seller's, listed once per twenty records

constexpr long kAccounts = 21;

// Adds accounts 2 to 21, each with service user id equal to its id followed by "000" (for example,
// 7 gives 7000). INSERT OR IGNORE leaves rows already present, so a second run on the same
// database adds nothing, and each statement's result is ignored.
void AddAccounts(const Context& c) {
  for (long id = 2; id <= kAccounts; ++id) {
    const std::string n = std::to_string(id);
    sqlite3_exec(c.db,
                 ("INSERT OR IGNORE INTO reg__Registration (reg_Id, reg_SvcProvId, reg_SvcUserId, reg_Username, "
                  "reg_Active) VALUES (" + n + ", 1, " + n + "000, 'konto_" + n + "', 1)").c_str(),
                 nullptr, nullptr, nullptr);
  }
}

Result AccountList(Context& c) {
  AddAccounts(c);
  Result r;
  // Rounds up to whole listings of kAccounts rows each; for example, 50 records give (50 + 20) /
  // 21 = 3 listings and r.records = 63. The check after the loop expects every listing to return
  // exactly 21 rows.
  const long listings = (c.records + kAccounts - 1) / kAccounts;
  r.records = listings * kAccounts;
  IRegManagerPtr manager;
  if (FAILED(manager.CreateInstance(CLSID_CoRegManager))) {
    r.failure = "no account manager";
    return r;
  }
  // A listing takes microseconds: each side lists once before it is timed, so that neither pays
  // for caches that the job before it left cold.
  long rows = 0;
  double start = 0;
  // Iteration -1 is the warm-up. At i == 0 the clock starts and the row count is cleared, so only
  // `listings` passes are timed and counted.
  for (long i = -1; i < listings; ++i) {
    if (i == 0) {  // the warm-up listing is neither timed nor counted
      start = Now();
      rows = 0;
    }
    _Recordset* raw = nullptr;
    if (manager->GetRegList(&raw) != S_OK || !raw) {
      r.failure = "no list";
      return r;
    }
    // Passing false attaches the interface without an extra AddRef, so the reference GetRegList
    // handed out is released when `list` leaves scope at the end of each pass.
    _RecordsetPtr list(raw, false);
    rows += list->GetRecordCount();
  }
  r.system = Since(start);
  // Any other total means some listing did not return all 21 accounts.
  if (rows != r.records) r.failure = Named("accounts listed: ", rows);
  // The LEFT JOIN keeps accounts whose provider has no row, with ss_Name read as null.
  Statement view(c.db, "SELECT reg_Id, reg_Username, ss_Name, reg_Active, reg_HasShop, reg_SvcUserId, reg_SvcProvId "
                       "FROM reg__Registration LEFT JOIN sl_ServiceProvider ON ss_Id = reg_SvcProvId");
  // Each row's seven values read, the texts taken out of the statement, as a caller of the list
  // has them.
  long long checksum = 0;
  // Same warm-up pattern as the listings. Reset after each pass lets the next pass read again from
  // the first row.
  for (long i = -1; i < listings; ++i) {
    if (i == 0) start = Now();
    while (view.Run())
      checksum += view.Long(0) + view.Long(3) + view.Long(4) + view.Long(5) + view.Long(6) +
                  static_cast<long long>(view.TextAt(1).size() + view.TextAt(2).size());
    view.Reset();
  }
  r.baseline = Since(start);
  // The checksum is used only here: a zero sum means no row was read and yields a result failed
  // with "no accounts".
  return checksum > 0 ? r : Result{r.records, r.system, r.baseline, "no accounts"};
}

// --- the latest transactions, with their buyers and positions

std::string Latest(long records) {
  // TOP is for the system's connection, while LatestDirect gives SQLite the same query with LIMIT.
  // Both keep the column order tr_Id, tr_Name, tr_Date, tr_Payment, cs_Nick, which the column
  // indexes below rely on.
  return Named("SELECT TOP ", records) +
         " tr_Id, tr_Name, tr_Date, tr_Payment, cs_Nick FROM tr__Transaction INNER JOIN cs__Customer ON "
         "cs_Id = tr_CustomerId ORDER BY tr_Id DESC";
}
// How many of the latest transactions a listing of `records` gives: no more than the history holds.
long Listed(const Context& c) {
  // Caps the expected count at what the table holds; for example, records 500 with 300
  // transactions gives 300.
  Statement count(c.db, "SELECT COUNT(*) FROM tr__Transaction");
  count.Run();
  return static_cast<long>(std::min<long long>(c.records, count.Long(0)));
}
std::string LatestDirect(long records) {
  return "SELECT tr_Id, tr_Name, tr_Date, tr_Payment, cs_Nick FROM tr__Transaction INNER JOIN cs__Customer ON "
         "cs_Id = tr_CustomerId ORDER BY tr_Id DESC" + Named(" LIMIT ", records);
}
Result Extractor(Context& c) {
  Result r;
  r.records = Listed(c);
  // The outer def:sql yields one "transakcja" per transaction. Its nested def:data runs the
  // positions query once per row, with %1 filled from param idx 1, that row's tr_Id.
  const std::wstring definition =
      std::wstring(L"<def:schema xmlns:def=\"") + kHxDefinitionNamespace +
      L"\"><def:element name=\"transakcje\"><def:data><def:sql>" + Wide(Latest(c.records)) +
      L"</def:sql><def:element name=\"transakcja\"><def:attribute name=\"id\" src=\"tr_Id\"/>"
      L"<def:element name=\"nazwa\" src=\"tr_Name\"/><def:element name=\"data\" src=\"tr_Date\"/>"
      L"<def:element name=\"kwota\" src=\"tr_Payment\"/><def:element name=\"kupujacy\" src=\"cs_Nick\"/>"
      L"<def:data><def:sql>SELECT tp_Name, tp_Quantity, tp_Price FROM tr_Position WHERE tp_TransId = %1 ORDER BY "
      L"tp_Order</def:sql><def:param idx=\"1\">tr_Id</def:param><def:element name=\"pozycja\">"
      L"<def:element name=\"nazwa\" src=\"tp_Name\"/><def:element name=\"ilosc\" src=\"tp_Quantity\"/>"
      L"<def:element name=\"cena\" src=\"tp_Price\"/></def:element></def:data></def:element></def:data>"
      L"</def:element></def:schema>";
  // The timed span includes creating and destroying the extractor, since both happen inside the
  // block.
  double start = Now();
  size_t written = 0;
  {
    CHxExtractor extractor;
    extractor.putref_ActiveConnection(c.connection);
    extractor.put_XMLDefinition(_variant_t(definition.c_str()));
    _variant_t xml;
    // A failed GetData or a result that is not a BSTR counts as no output. Otherwise `written` is
    // the length in characters.
    if (FAILED(extractor.GetData(CHxExtractor::hxWsResultText, &xml)) || xml.vt != VT_BSTR) r.failure = "no output";
    else written = SysStringLen(xml.bstrVal);
  }
  r.system = Since(start);
  // Requires at least 100 characters per listed transaction (300 transactions need 30000),
  // replacing any earlier failure text.
  if (written < static_cast<size_t>(r.records) * 100) r.failure = Named("output of ", static_cast<long>(written));
  // Both statements are prepared before the clock starts, so preparing them is not timed.
  Statement outer(c.db, LatestDirect(c.records).c_str());
  Statement inner(c.db, "SELECT tp_Name, tp_Quantity, tp_Price FROM tr_Position WHERE tp_TransId = ? ORDER BY tp_Order");
  start = Now();
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
  xmlTextWriterSetIndent(writer, 1);
  xmlTextWriterStartDocument(writer, nullptr, "UTF-8", "no");
  xmlTextWriterStartElement(writer, BAD_CAST "transakcje");
  // Writes the element even when the column is null or empty, as an element with no text, so every
  // transaction and position carries all its elements.
  auto element = [&](const char* name, sqlite3_stmt* s, int column) {
    const unsigned char* value = sqlite3_column_text(s, column);
    xmlTextWriterStartElement(writer, BAD_CAST name);
    if (value && *value) xmlTextWriterWriteString(writer, value);
    xmlTextWriterEndElement(writer);
  };
  while (outer.Run()) {
    xmlTextWriterStartElement(writer, BAD_CAST "transakcja");
    xmlTextWriterWriteAttribute(writer, BAD_CAST "id", sqlite3_column_text(outer.s, 0));
    element("nazwa", outer.s, 1);
    element("data", outer.s, 2);
    element("kwota", outer.s, 3);
    element("kupujacy", outer.s, 4);
    // The previous run ended at the last row, so the statement is reset before binding the current
    // tr_Id.
    inner.Reset().Int(1, outer.Long(0));
    while (inner.Run()) {
      xmlTextWriterStartElement(writer, BAD_CAST "pozycja");
      element("nazwa", inner.s, 0);
      element("ilosc", inner.s, 1);
      element("cena", inner.s, 2);
      xmlTextWriterEndElement(writer);
    }
    xmlTextWriterEndElement(writer);
  }
  outer.Reset();
  xmlTextWriterEndDocument(writer);
  xmlFreeTextWriter(writer);
  xmlBufferFree(buffer);
  r.baseline = Since(start);
  return r;
}

// --- the printed page of the list of the latest transactions

const FlgColumnInfo kColumns[] = {
    {L"tr_Id", L"Id", nullptr, nullptr, nullptr, 0, kFlgColHidden},
    {L"tr_Name", L"Transakcja", nullptr, nullptr, nullptr, 30, 0},
    {L"cs_Nick", L"Kupujący", nullptr, nullptr, nullptr, 10, 0},
    {L"tr_Date", L"Data", nullptr, nullptr, nullptr, 10, 0},
    {L"tr_Payment", L"Kwota", nullptr, nullptr, nullptr, 10, 0, nullptr, nullptr, nullptr, nullptr, 2, 2,
     kFlgFieldAmount},
};

// Escapes only &, < and >. Quotes pass through unchanged; the text is written only inside td
// elements here.
void AppendEscaped(std::wstring& page, const std::wstring& text) {
  for (wchar_t ch : text) {
    if (ch == L'&') page += L"&amp;";
    else if (ch == L'<') page += L"&lt;";
    else if (ch == L'>') page += L"&gt;";
    else page += ch;
  }
}

Result Printing(Context& c) {
  Result r;
  r.records = Listed(c);
  double start = Now();
  int length = 0;
  {
    _RecordsetPtr rs;
    rs.CreateInstance(__uuidof(Recordset));
    // A client-side, static, read-only recordset over the same TOP query the extractor uses.
    rs->PutCursorLocation(adUseClient);
    rs->Open(_variant_t(Wide(Latest(c.records)).c_str()), _variant_t(static_cast<IDispatch*>(c.connection)),
             adOpenStatic, adLockReadOnly, adCmdText);
    CListCnt list;
    FlgListInfo info;
    info.key = L"tr_Id";
    // Passes the five column descriptions. tr_Id is hidden and serves as the list's key through
    // info.key.
    list.SetConfig(info, kColumns, static_cast<int>(std::size(kColumns)));
    list.SetTitle(L"Transakcje");
    list.SetRecordset(rs);
    CGridPrint printer;
    printer.SetContainer(&list);
    // A nonzero result from GenerateHtml marks the job failed, but the page length is still read
    // for the check below.
    if (printer.GenerateHtml() != 0) r.failure = "no page";
    length = printer.Page().GetLength();
  }
  r.system = Since(start);
  // As with the extractor, at least 100 characters per listed row.
  if (length < r.records * 100) r.failure = Named("page of ", length);
  // The same page from the same rows: the values as text, escaped, amounts with their cents.
  Statement rows(c.db, LatestDirect(c.records).c_str());
  start = Now();
  // The header has a running-number column (Lp.) followed by four titled columns, matching the
  // four value cells of each row.
  std::wstring page = L"<body id=\"KordelVX\"><div class=\"header\">Transakcje</div>"
                      L"<table border=\"1\" style=\"width: 98%; border-collapse: collapse\"><tr><td class=\"h0\">Lp."
                      L"</td><td class=\"h1\">Transakcja</td><td class=\"h2\">Kupujący</td><td class=\"h3\">Data</td>"
                      L"<td class=\"h4\">Kwota</td></tr>";
  long row = 0;
  while (rows.Run()) {
    // Rows are numbered from 1.
    page += L"<tr><td class=\"c0\">" + std::to_wstring(++row) + L"</td>";
    for (int column = 1; column <= 4; ++column) {
      page += L"<td class=\"c" + std::to_wstring(column) + L"\">";
      std::wstring value = Wide(rows.TextAt(column));
      // For column 4, dots become commas, and a value without a comma gets ",00" appended; for
      // example, "12.5" becomes "12,5" and "12" becomes "12,00". Empty values are skipped here.
      if (column == 4 && !value.empty()) {
        std::replace(value.begin(), value.end(), L'.', L',');
        if (value.find(L',') == std::wstring::npos) value += L",00";
      }
      // An empty cell gets &nbsp; instead of no content.
      if (value.empty()) page += L"&nbsp;";
      else AppendEscaped(page, value);
      page += L"</td>";
    }
    page += L"</tr>";
  }
  rows.Reset();
  page += L"</table></body>";
  r.baseline = Since(start);
  return r;
}

}  // namespace

// Pairs each job's printed name with the function that runs it.
std::vector<Job> ListJobs() {
  return {{"account list", AccountList}, {"XML extractor", Extractor}, {"grid printing", Printing}};
}

}  // namespace history
