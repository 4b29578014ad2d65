// The reference session's downloads: the data file's records through the manager's callbacks.
#include "testing/site_connector/session_receive.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/com/boundary.h"
#include "platform/strings/oledatetime.h"
#include "testing/site_connector/test_switches.h"

namespace reference {
namespace {

using nlohmann::json;

// A data file value that does not fit its field: the record that holds it cannot be read.
struct FieldError {
  std::string field;
  const char* why;
};
[[noreturn]] void Refuse(const std::string& field, const char* why) { throw FieldError{field, why}; }

_variant_t Null() {
  _variant_t v;
  v.vt = VT_NULL;
  return v;
}

// "YYYY-MM-DD", optionally with "THH:MM" and ":SS".
bool ParseDate(const std::string& text, DATE& out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char rest = 0;
  const int n = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &rest);
  if (n != 3 && n != 5 && n != 6) return false;
  const COleDateTime date(y, mo, d, h, mi, s);
  if (date.GetStatus() != COleDateTime::valid) return false;
  out = date.m_dt;
  return true;
}

_variant_t ValueFor(const std::string& name, DataTypeEnum type, const json& value) {
  if (value.is_null()) return Null();
  _variant_t v;
  switch (type) {
    case adInteger:
      if (!value.is_number_integer()) Refuse(name, "nie jest liczbą całkowitą");
      if (value.get<long long>() < INT32_MIN || value.get<long long>() > INT32_MAX) Refuse(name, "jest poza zakresem");
      return _variant_t(static_cast<LONG>(value.get<long long>()));
    case adBigInt:
      if (!value.is_number_integer()) Refuse(name, "nie jest liczbą całkowitą");
      v.vt = VT_I8;
      v.llVal = value.get<long long>();
      return v;
    case adCurrency: {
      if (!value.is_number()) Refuse(name, "nie jest kwotą");
      const double amount = value.get<double>();
      if (!(std::fabs(amount) < 9e14)) Refuse(name, "jest poza zakresem");
      v.vt = VT_CY;
      v.cyVal.int64 = std::llround(amount * 10000.0);
      return v;
    }
    case adDouble:
      if (!value.is_number()) Refuse(name, "nie jest liczbą");
      return _variant_t(value.get<double>());
    case adDate: {
      DATE date = 0;
      if (!value.is_string() || !ParseDate(value.get<std::string>(), date)) Refuse(name, "nie jest datą");
      v.vt = VT_DATE;
      v.date = date;
      return v;
    }
    case adBoolean:
      if (!value.is_boolean()) Refuse(name, "nie jest wartością logiczną");
      v.vt = VT_BOOL;
      v.boolVal = value.get<bool>() ? VARIANT_TRUE : VARIANT_FALSE;
      return v;
    case adLongVarBinary: {
      std::string bytes;
      if (!value.is_string() || !DecodeBase64(value.get<std::string>(), bytes)) Refuse(name, "nie jest tekstem base64");
      SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
      if (!array) _com_issue_error(E_OUTOFMEMORY);
      void* data = nullptr;
      SafeArrayAccessData(array, &data);
      if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
      SafeArrayUnaccessData(array);
      v.vt = VT_ARRAY | VT_UI1;
      v.parray = array;
      return v;
    }
    default:
      if (value.is_string()) return _variant_t(platform::utf8::ToWide(value.get<std::string>()).c_str());
      if (value.is_number_integer()) return _variant_t(std::to_wstring(value.get<long long>()).c_str());
      Refuse(name, "nie jest tekstem");
  }
}

// The values of a new row of the container from the object's members (VT_EMPTY for a field it
// does not give); a member its field cannot hold raises FieldError.
std::vector<_variant_t> RowValues(_Recordset* rs, const json& object, const json* more = nullptr) {
  FieldsPtr fields = rs->GetFields();
  const LONG count = fields->GetCount();
  std::vector<_variant_t> values(static_cast<std::size_t>(count));
  for (LONG i = 0; i < count; ++i) {
    FieldPtr field = fields->GetItem(_variant_t(i));
    const std::string name = platform::utf8::FromWide(static_cast<const wchar_t*>(field->GetName()));
    const json* source = object.contains(name) ? &object : more && more->contains(name) ? more : nullptr;
    if (source) values[static_cast<std::size_t>(i)] = ValueFor(name, field->GetType(), (*source)[name]);
  }
  return values;
}

// A new row of the container with the values (the fields left VT_EMPTY stay NULL); the container
// stays on it.
void PutRow(_Recordset* rs, const std::vector<_variant_t>& values) {
  rs->AddNew();
  FieldsPtr fields = rs->GetFields();
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i].vt != VT_EMPTY) fields->GetItem(_variant_t(static_cast<LONG>(i)))->PutValue(values[i]);
  rs->Update();
}

std::string Text(const json& object, const char* key) {
  if (!object.contains(key)) return std::string();
  const json& v = object[key];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  return std::string();
}

// Logins compare as the site compares them: ignoring the case of ASCII letters.
bool SameLogin(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
long long Integer(const json& object, const char* key, long long fallback) {
  if (!object.contains(key) || !object[key].is_number_integer()) return fallback;
  return object[key].get<long long>();
}
const json& Section(const json& data, const char* name) {
  static const json empty = json::array();
  if (!data.is_object() || !data.contains(name) || !data[name].is_array()) return empty;
  return data[name];
}

// A field of a row as the record shows it.
std::wstring Shown(_Recordset* rs, const wchar_t* name) {
  const _variant_t v = rs->GetFields()->GetItem(_variant_t(name))->GetValue();
  if (v.vt == VT_NULL || v.vt == VT_EMPTY) return L"null";
  if (v.vt == VT_BOOL) return v.boolVal ? L"1" : L"0";
  _variant_t text;
  if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) return L"?";
  return text.bstrVal ? text.bstrVal : L"";
}

// The work of one download: the callback, the termination check, the record count, the test's
// switches and the records that could not be read.
class Run {
 public:
  Run(const Delivery& delivery, LONG slot) : m_d(delivery), m_slot(slot), m_switches(ReadTestSwitches()) {
    if (!m_d.sync) _com_issue_error(E_POINTER);
  }
  // Whether the job is to end (asked before every record).
  bool Terminated() {
    VARIANT_BOOL terminated = VARIANT_FALSE;
    platform::com::Check(m_d.sync->IsTerminated(&terminated));
    if (terminated != VARIANT_FALSE) m_d.record(std::to_wstring(m_slot) + L" terminated");
    return terminated != VARIANT_FALSE;
  }
  // After a record was handed over.
  void Delivered() {
    ++m_delivered;
    if (m_switches.killAfter >= 0 && m_delivered >= m_switches.killAfter) {
      std::fflush(nullptr);
      ::kill(::getpid(), SIGKILL);
    }
    if (m_switches.pauseAfter >= 0 && m_delivered == m_switches.pauseAfter) HoldForTest(m_switches.pausePipe);
  }
  // Reads a record's rows with `read`: false when a value of the record cannot be read, which is
  // then named (`record` says which it is) among those the download skipped.
  template <class F>
  bool Readable(const std::wstring& record, F&& read) {
    try {
      read();
      return true;
    } catch (const FieldError& e) {
      m_d.record(std::to_wstring(m_slot) + L" skipped " + record);
      if (m_skipped.size() < kNamedSkipped)
        m_skipped.push_back(record + L": pole " + platform::utf8::ToWide(e.field) + L" " +
                            platform::utf8::ToWide(e.why));
      ++m_skippedCount;
      return false;
    }
  }
  // Ends the download: when records were skipped it fails, naming them.
  void Finish() const {
    if (m_skippedCount == 0) return;
    std::wstring text = L"Plik danych serwisu wzorcowego: pominięto rekordy, których nie można odczytać (" +
                        std::to_wstring(m_skippedCount) + L"):";
    for (const std::wstring& line : m_skipped) text += L"\r\n" + line + L".";
    if (m_skippedCount > m_skipped.size())
      text += L"\r\ni " + std::to_wstring(m_skippedCount - m_skipped.size()) + L" dalszych.";
    platform::com::Raise(E_INVALIDARG, text.c_str(), L"Reference.SiteConnector");
  }
  // Whether a record belongs to the session: its site, and the account that listed it (a
  // listing names its seller's login; records without one belong to every account).
  bool OnSite(const json& object) const {
    const long long site = Integer(object, "site", 0);
    if (site != 0 && m_d.site != 0 && site != m_d.site) return false;
    const std::string seller = Text(object, "seller");
    return seller.empty() || m_d.seller.empty() || SameLogin(seller, m_d.seller);
  }
  const Delivery& d() const { return m_d; }

 private:
  static constexpr std::size_t kNamedSkipped = 20;

  const Delivery& m_d;
  LONG m_slot;
  const TestSwitches m_switches;
  long long m_delivered = 0;
  std::vector<std::wstring> m_skipped;  // the first ones, named
  std::size_t m_skippedCount = 0;
};

const json* AuctionOf(const json& data, const std::string& number) {
  for (const json& auction : Section(data, "auctions"))
    if (Text(auction, "number") == number) return &auction;
  return nullptr;
}

std::wstring Wide(const std::string& text) { return platform::utf8::ToWide(text); }

// Hands one auction over (with its images into `images` when given) and records the answers; an
// auction whose values (or its images' values) cannot be read is skipped: false.
bool DeliverAuction(Run& run, const json& auction, _Recordset* auctions, _Recordset* images, bool full, LONG slot) {
  json row = auction;
  if (!full) row.erase("description");
  if (!row.contains("blocked")) row["blocked"] = false;
  const std::string number = Text(auction, "number");
  if (run.d().counted.count(number)) row["counted"] = true;
  const bool withImages = images && full && auction.contains("images") && auction["images"].is_array();
  std::vector<_variant_t> values;
  std::vector<std::vector<_variant_t>> imageRows;
  const bool readable = run.Readable(L"aukcja nr " + Wide(number), [&] {
    values = RowValues(auctions, row);
    if (!withImages) return;
    const json key = {{"auction_number", number}};
    for (const json& image : auction["images"]) imageRows.push_back(RowValues(images, image, &key));
  });
  if (!readable) return false;
  PutRow(auctions, values);
  for (const std::vector<_variant_t>& image : imageRows) PutRow(images, image);
  platform::com::Check(run.d().sync->AuctionReceived(auctions, full ? images : nullptr, VARIANT_FALSE));
  run.Delivered();
  if (Shown(auctions, L"counted") == L"1") run.d().counted.insert(number);
  run.d().record(std::to_wstring(slot) + L" auction " + Shown(auctions, L"number") + L" id=" +
                 Shown(auctions, L"auction_id") + L" counted=" + Shown(auctions, L"counted") + L" sold_sum=" +
                 Shown(auctions, L"sold_sum") + L" errors=" + Shown(auctions, L"errors"));
  return true;
}

// Adds the object as a new row of the container when its values can be read (`record` names it
// otherwise, among those skipped).
bool AddReadable(Run& run, const std::wstring& record, _Recordset* rs, const json& object) {
  std::vector<_variant_t> values;
  if (!run.Readable(record, [&] { values = RowValues(rs, object); })) return false;
  PutRow(rs, values);
  return true;
}

// Slot 40's records (ReceiveTransactions in session_receive.h).
void DownloadTransactions(Run& run, _Recordset* customers, _Recordset* transactions, _Recordset* auctions, LONG mode,
                          LotrixRegCustData* customData) {
  const Delivery& delivery = run.d();
  long long position = 0;
  if (mode == 2 && customData) {
    _variant_t stored;
    platform::com::Check(customData->GetValue(_variant_t(kJournalPositionName), &stored));
    _variant_t converted;
    if (stored.vt != VT_NULL && stored.vt != VT_EMPTY && SUCCEEDED(VariantChangeType(&converted, &stored, 0, VT_I8)))
      position = converted.llVal;
    delivery.record(L"40 journal from " + std::to_wstring(position));
  }
  const bool fromJournal = mode == 2 && customData;
  long long reached = position;
  // The first purchase the manager cannot have stored for want of its buyer (not delivered, or
  // answered with no customer): the position stays before it, so that it comes again.
  long long held = std::numeric_limits<long long>::max();
  std::set<std::string> auctionsGiven;
  std::map<long long, bool> buyersStored;  // the buyers delivered, and whether they were stored
  for (const json& purchase : Section(delivery.data, "transactions")) {
    const long long journal = Integer(purchase, "journal", 0);
    if (fromJournal && journal <= position) continue;
    const std::string number = Text(purchase, "item_number");
    const json* auction = AuctionOf(delivery.data, number);
    if (auction && !run.OnSite(*auction)) continue;
    if (run.Terminated()) return;
    // The auction of the purchase, then its buyer, then the purchase.
    if (auction && auctionsGiven.insert(number).second) {
      DeliverAuction(run, *auction, auctions, nullptr, false, 40);
      if (run.Terminated()) return;
    }
    const long long buyer = Integer(purchase, "user_id", 0);
    if (!buyersStored.count(buyer)) {
      buyersStored[buyer] = false;
      for (const json& customer : Section(delivery.data, "customers")) {
        if (Integer(customer, "user_id", -1) != buyer) continue;
        if (!AddReadable(run, L"klient " + std::to_wstring(buyer), customers, customer)) break;
        platform::com::Check(delivery.sync->CustomerReceived(customers));
        run.Delivered();
        const _variant_t answer = customers->GetFields()->GetItem(_variant_t(L"customer_id"))->GetValue();
        _variant_t id;
        buyersStored[buyer] = answer.vt != VT_NULL && answer.vt != VT_EMPTY &&
                              SUCCEEDED(VariantChangeType(&id, &answer, 0, VT_I4)) && id.lVal > 0;
        delivery.record(L"40 customer " + Shown(customers, L"user_id") + L" customer_id=" +
                        Shown(customers, L"customer_id"));
        if (run.Terminated()) return;
        break;
      }
    }
    json row = purchase;
    if (!row.contains("item_name") && auction && auction->contains("title")) row["item_name"] = (*auction)["title"];
    if (!AddReadable(run, L"transakcja do aukcji nr " + Wide(number) + L" kupującego " + std::to_wstring(buyer),
                     transactions, row)) {
      if (journal < held) held = journal;
      continue;
    }
    platform::com::Check(delivery.sync->TransactionReceived(transactions));
    run.Delivered();
    delivery.record(L"40 transaction " + Shown(transactions, L"item_number") + L" " + Shown(transactions, L"user_id"));
    if (journal > reached) reached = journal;
    if (!buyersStored[buyer] && journal < held) held = journal;
  }
  if (held != std::numeric_limits<long long>::max()) reached = std::max(position, std::min(reached, held - 1));
  if (fromJournal && reached != position) {
    _variant_t value(static_cast<LONG>(reached));
    platform::com::Check(customData->SetValue(_variant_t(kJournalPositionName), value));
    delivery.record(L"40 journal to " + std::to_wstring(reached));
  }
}

}  // namespace

bool DecodeBase64(const std::string& text, std::string& bytes) {
  bytes.clear();
  unsigned buffer = 0;
  int bits = 0;
  size_t padding = 0;
  for (char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else if (c == '=') {
      ++padding;
      continue;
    } else if (c == '\n' || c == '\r' || c == ' ') {
      continue;
    } else {
      return false;
    }
    if (padding) return false;  // data after the padding
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return padding <= 2 && bits < 6;
}

HRESULT ReceiveTransactions(const Delivery& delivery, _Recordset* customers, _Recordset* transactions,
                            _Recordset* auctions, LONG mode, LotrixRegCustData* customData) {
  if (!customers || !transactions || !auctions) return E_POINTER;
  if (mode != 1 && mode != 2) return E_INVALIDARG;
  return platform::com::Boundary([&] {
    Run run(delivery, 40);
    DownloadTransactions(run, customers, transactions, auctions, mode, customData);
    run.Finish();
  });
}

HRESULT ReceiveAuctions(const Delivery& delivery, _Recordset* auctions, _Recordset* images, LONG flags) {
  if (!auctions || !images) return E_POINTER;
  return platform::com::Boundary([&] {
    Run run(delivery, 41);
    const bool full = (flags & lotrixAuctionFullData) == lotrixAuctionFullData;
    const std::map<std::string, LONG> kinds = {{"running", lotrixAuctionRunning}, {"sold", lotrixAuctionSold}, {"unsold", lotrixAuctionUnsold}};
    for (const json& auction : Section(delivery.data, "auctions")) {
      const auto kind = kinds.find(Text(auction, "state"));
      if (kind == kinds.end() || !(flags & kind->second) || !run.OnSite(auction)) continue;
      if (run.Terminated()) break;
      DeliverAuction(run, auction, auctions, images, full, 41);
    }
    run.Finish();
  });
}

HRESULT ReceiveComments(const Delivery& delivery, _Recordset* auctions, LONG kind, _Recordset* comments, LONG count) {
  if (!auctions || !comments) return E_POINTER;
  if (kind != 0 && kind != 1) return E_INVALIDARG;
  if (count < 0) return E_INVALIDARG;
  return platform::com::Boundary([&] {
    Run run(delivery, 42);
    std::vector<const json*> wanted;
    for (const json& comment : Section(delivery.data, "comments")) {
      if (Integer(comment, "type", -1) != kind) continue;
      const json* auction = AuctionOf(delivery.data, Text(comment, "auction_number"));
      if (auction && !run.OnSite(*auction)) continue;
      wanted.push_back(&comment);
    }
    // The last ones of the site's list, in its order.
    const size_t first = count > 0 && wanted.size() > static_cast<size_t>(count) ? wanted.size() - count : 0;
    for (size_t i = first; i < wanted.size(); ++i) {
      if (run.Terminated()) break;
      if (!AddReadable(run, L"komentarz do aukcji nr " + Wide(Text(*wanted[i], "auction_number")), comments,
                       *wanted[i]))
        continue;
      platform::com::Check(delivery.sync->CommentReceived(comments));
      run.Delivered();
      delivery.record(L"42 comment " + Shown(comments, L"auction_number") + L" type=" + std::to_wstring(kind));
    }
    run.Finish();
  });
}

}  // namespace reference
