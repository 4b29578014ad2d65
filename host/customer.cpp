// The host's customer object: its row with the address, e-mail and main phone, and its further
// phone numbers.
#include "host/host.h"
#include "host/objects.h"
#include "platform/com/boundary.h"
#include "shared/sqltools.h"

namespace host {
namespace {


// Returns a copy of the text without leading and trailing whitespace, with null taken as empty
// text; for example, L"  601 " becomes L"601".
std::wstring Trimmed(const wchar_t* text) {
  CString value(text ? text : L"");
  value.Trim();
  return value.GetString();
}

// The customer's address: the cs_ address columns of its row.
class CHostCustomerAddress : public IHxAddress {
 public:
  // The owner is held twice: once through an IFlgItem reference that keeps the customer alive, and
  // once as a raw pointer used for the column calls.
  explicit CHostCustomerAddress(CHostCustomer* owner) : m_owner(static_cast<IFlgItem*>(owner)), m_customer(owner) {}
  virtual ~CHostCustomerAddress() = default;
  void* FlgGetInterface(REFIID iid) {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IHxAddress)) return static_cast<IHxAddress*>(this);
    return nullptr;
  }

  // Reports VARIANT_FALSE on every call, since the customer's row stores nothing for this flag.
  STDMETHOD(GetSkipBilling)(VARIANT_BOOL* skip) override {
    if (!skip) return E_POINTER;
    *skip = VARIANT_FALSE;
    return S_OK;
  }
  // Each getter and setter pair maps one address field to one column of the customer's row: reads
  // go through AddressText, and writes go through PutAddressText, which stores a null BSTR as the
  // empty text.
  STDMETHOD(GetName)(BSTR* v) override { return m_customer->AddressText(L"cs_AddressName", v); }
  STDMETHOD(PutName)(BSTR v) override { return m_customer->PutAddressText(L"cs_AddressName", v); }
  STDMETHOD(GetFirstLine)(BSTR* v) override { return m_customer->AddressText(L"cs_Street", v); }
  STDMETHOD(PutFirstLine)(BSTR v) override { return m_customer->PutAddressText(L"cs_Street", v); }
  STDMETHOD(GetSecondLine)(BSTR* v) override { return m_customer->AddressText(L"cs_Street2", v); }
  STDMETHOD(PutSecondLine)(BSTR v) override { return m_customer->PutAddressText(L"cs_Street2", v); }
  STDMETHOD(GetZipCode)(BSTR* v) override { return m_customer->AddressText(L"cs_Postcode", v); }
  STDMETHOD(PutZipCode)(BSTR v) override { return m_customer->PutAddressText(L"cs_Postcode", v); }
  STDMETHOD(GetCity)(BSTR* v) override { return m_customer->AddressText(L"cs_City", v); }
  STDMETHOD(PutCity)(BSTR v) override { return m_customer->PutAddressText(L"cs_City", v); }
  STDMETHOD(GetCountry)(BSTR* v) override { return m_customer->AddressText(L"cs_CountryName", v); }
  STDMETHOD(PutCountry)(BSTR v) override { return m_customer->PutAddressText(L"cs_CountryName", v); }
  STDMETHOD(GetCompany)(BSTR* v) override { return m_customer->AddressText(L"cs_Company", v); }
  STDMETHOD(PutCompany)(BSTR v) override { return m_customer->PutAddressText(L"cs_Company", v); }
  STDMETHOD(GetTaxNumber)(BSTR* v) override { return m_customer->AddressText(L"cs_TaxNumber", v); }
  STDMETHOD(PutTaxNumber)(BSTR v) override { return m_customer->PutAddressText(L"cs_TaxNumber", v); }

 private:
  IFlgItemPtr m_owner;  // keeps the customer (and its row) alive
  // Not owning; it stays valid only while m_owner holds the customer.
  CHostCustomer* m_customer;
};

// The customer's phone numbers as a list of texts: the main phone and the further ones.
class CHostPhoneList : public IAuctionImages {
 public:
  // Like the address, this list holds its customer both through an owning IFlgItem reference and
  // as a raw pointer.
  explicit CHostPhoneList(CHostCustomer* owner) : m_owner(static_cast<IFlgItem*>(owner)), m_customer(owner) {}
  virtual ~CHostPhoneList() = default;
  void* FlgGetInterface(REFIID iid) {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IAuctionImages)) return static_cast<IAuctionImages*>(this);
    return nullptr;
  }
  // The result is set to false before any check, so a non-BSTR argument gives E_INVALIDARG with
  // *contains false; the lookup itself runs inside platform::com::Boundary, whose HRESULT is
  // returned.
  STDMETHOD(Contains)(VARIANT phone, VARIANT_BOOL* contains) override {
    if (!contains) return E_POINTER;
    *contains = VARIANT_FALSE;
    std::wstring text;
    if (!Text(phone, text)) return E_INVALIDARG;
    return platform::com::Boundary([&] {
      *contains = m_customer->HasPhone(text) ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    });
  }
  // Trimming and the empty and duplicate checks happen in AddPhone, so adding an already known
  // number returns S_OK and changes nothing.
  STDMETHOD(Add)(VARIANT phone) override {
    std::wstring text;
    if (!Text(phone, text)) return E_INVALIDARG;
    return platform::com::Boundary([&] {
      m_customer->AddPhone(text);
      return S_OK;
    });
  }
  // The stored phones stay: the list only grows.
  STDMETHOD(Clear)() override { return E_NOTIMPL; }

 private:
  // Accepts VT_BSTR only, and turns a null BSTR into empty text, which HasPhone and AddPhone treat
  // as no number.
  static bool Text(const VARIANT& value, std::wstring& text) {
    if (value.vt != VT_BSTR) return false;
    text = value.bstrVal ? value.bstrVal : L"";
    return true;
  }
  IFlgItemPtr m_owner;  // keeps the customer alive
  CHostCustomer* m_customer;
};

}  // namespace

// A customer item reads table cs__Customer, keyed by cs_Id.
CHostCustomer::CHostCustomer() : CHostItem(ItemClass{__uuidof(HxCustomer), L"cs__Customer", L"cs_Id", {}}) {}

// Only IHxCustomer is answered here; every other interface is left to CHostItem.
void* CHostCustomer::FlgGetInterface(REFIID iid) {
  if (iid == __uuidof(IHxCustomer)) return static_cast<IHxCustomer*>(this);
  return CHostItem::FlgGetInterface(iid);
}

// The phone cache is reset before the base load, so that phones of a previously loaded customer
// never carry over; they are read again on first use.
STDMETHODIMP CHostCustomer::Load(IFlgDataFactory* factory, VARIANT id) {
  m_phones.clear();
  m_storedPhones = 0;
  m_phonesRead = false;
  return CHostItem::Load(factory, id);
}

STDMETHODIMP CHostCustomer::Check() {
  HRESULT hr = CHostItem::Check();
  // S_OK and E_INVALIDARG let this check add its own errors after the base ones; any other failure
  // is returned at once.
  if (hr != S_OK && hr != E_INVALIDARG) return hr;
  return platform::com::Boundary([&] {
    // A customer needs at least one of name, surname or nick.
    if (TextOf(Column(L"cs_Name")->GetValue()).IsEmpty() && TextOf(Column(L"cs_Surname")->GetValue()).IsEmpty() &&
        TextOf(Column(L"cs_Nick")->GetValue()).IsEmpty())
      AddError(L"Nie podano nazwy ani nicku klienta.");
    // Only the further phones (stored and added) are checked, not cs_Phone; the length is counted
    // in wchar_t units.
    for (const std::wstring& phone : m_phones)
      if (phone.size() > 50) AddError(L"Numer telefonu " + phone + L" jest dłuższy niż 50 znaków.");
    return ErrorCount() == 0 ? S_OK : E_INVALIDARG;
  });
}

HRESULT CHostCustomer::PutAddressText(const wchar_t* column, BSTR value) {
  return PutValue(column, _variant_t(value ? value : L""));
}

// Reads the stored phones at most once per load, and puts them in front of the phones added before
// the read, so that entries from m_storedPhones on are the unsaved ones. For example, two phones
// added before the first read and three stored ones give m_phones = [s1, s2, s3, n1, n2] with
// m_storedPhones = 3.
void CHostCustomer::ReadPhones() {
  if (m_phonesRead) return;
  m_phonesRead = true;
  // A customer without an integer key has no stored phones, and is still marked as read.
  if (Key().vt != VT_I4) return;
  CString sql;
  // Ordering by cp_Id keeps the stored phones in the order they were inserted.
  sql.Format(L"SELECT cp_Number FROM cs_CustomerPhone WHERE cp_CustomerId = %ld ORDER BY cp_Id", Key().lVal);
  _RecordsetPtr rs;
  const HRESULT hr = OpenRS(rs, Connection(), sql, adOpenStatic, adLockReadOnly);
  platform::com::Check(hr);
  std::vector<std::wstring> stored;
  for (; !rs->GetadoEOF(); rs->MoveNext())
    stored.push_back(TextOf(rs->GetFields()->GetItem(_variant_t(LONG{0}))->GetValue()).GetString());
  m_storedPhones = stored.size();
  m_phones.insert(m_phones.begin(), stored.begin(), stored.end());
}

// The number is trimmed before comparing, and is compared with cs_Phone before the list is read,
// so a match with the main phone needs no query.
bool CHostCustomer::HasPhone(const std::wstring& phone) {
  const std::wstring wanted = Trimmed(phone.c_str());
  if (wanted.empty()) return false;
  if (TextOf(Column(L"cs_Phone")->GetValue()).GetString() == wanted) return true;
  ReadPhones();
  for (const std::wstring& known : m_phones)
    if (known == wanted) return true;
  return false;
}

// New numbers are appended after the stored ones, and AfterWrite inserts them.
void CHostCustomer::AddPhone(const std::wstring& phone) {
  const std::wstring number = Trimmed(phone.c_str());
  if (number.empty() || HasPhone(number)) return;
  m_phones.push_back(number);
}

void CHostCustomer::BeforeWrite(bool) {
  // Without a surname the customer keeps the empty text, never NULL: SQL that joins the name and
  // the surname (cs_Name + ' ' + cs_Surname) then gives the name.
  FieldPtr surname = Column(L"cs_Surname");
  const _variant_t value = surname->GetValue();
  if (value.vt == VT_NULL || value.vt == VT_EMPTY) surname->PutValue(_variant_t(L""));
}

void CHostCustomer::AfterWrite(bool inserting) {
  // A customer just inserted has no stored phones (a new one is never read for them either).
  if (inserting) m_phonesRead = true;
  // For an updated customer, this reads the stored phones if they were not read yet, so that the
  // count of unsaved phones is right.
  ReadPhones();
  // With no unsaved phones, no keys are reserved and nothing is inserted.
  if (m_storedPhones >= m_phones.size()) return;
  const LONG customer = Key().lVal;
  // A single reservation covers all unsaved phones: with 5 phones of which 3 are stored, 2 keys
  // are reserved, taking first and first + 1.
  const LONG first =
      ReserveKeys(Connection(), L"cs_CustomerPhone", static_cast<LONG>(m_phones.size() - m_storedPhones), L"cp_Id");
  for (size_t i = m_storedPhones; i < m_phones.size(); ++i) {
    CString insert;
    insert.Format(L"INSERT INTO cs_CustomerPhone (cp_Id, cp_CustomerId, cp_Number) VALUES (%ld, %ld, N'%s')",
                  first + static_cast<LONG>(i - m_storedPhones), customer, hxSqlQuote(m_phones[i].c_str()).GetString());
    Connection()->Execute(_bstr_t(insert), nullptr, kCmdTextNoRecords);
  }
  // Marking every phone as stored keeps a later write from inserting the same rows again.
  m_storedPhones = m_phones.size();
}

// Each call creates a new address object bound to this customer; the Column call runs first as the
// check in the existing comment.
STDMETHODIMP CHostCustomer::GetAddress(IUnknown** address) {
  if (!address) return E_POINTER;
  *address = nullptr;
  return platform::com::Boundary([&] {
    Column(L"cs_Id");  // a customer without its row has no address
    return CFlgComObject<CHostCustomerAddress>::Create(__uuidof(IUnknown), reinterpret_cast<void**>(address), this);
  });
}

STDMETHODIMP CHostCustomer::GetPhones(IUnknown** phones) {
  if (!phones) return E_POINTER;
  *phones = nullptr;
  return platform::com::Boundary([&] {
    Column(L"cs_Id");  // a customer without its row has no phones
    return CFlgComObject<CHostPhoneList>::Create(__uuidof(IUnknown), reinterpret_cast<void**>(phones), this);
  });
}

// The flags are ignored here, and an empty or whitespace-only e-mail is stored as NULL.
STDMETHODIMP CHostCustomer::PutEmail(BSTR email, LONG) {
  const std::wstring text = Trimmed(email);
  return PutValue(L"cs_Email", text.empty() ? NullValue() : _variant_t(text.c_str()));
}

// With non-zero flags, a previous main phone that differs from the new one is kept among the
// further phones, so replacing it does not lose it. For example, cs_Phone "111" followed by
// PutPhone("222", 1) adds "111" to the list and sets cs_Phone to "222".
STDMETHODIMP CHostCustomer::PutPhone(BSTR phone, LONG flags) {
  return platform::com::Boundary([&] {
    const std::wstring text = Trimmed(phone);
    const std::wstring earlier = TextOf(Column(L"cs_Phone")->GetValue()).GetString();
    if (flags != 0 && !earlier.empty() && earlier != text) {
      ReadPhones();
      bool listed = false;
      for (const std::wstring& known : m_phones) listed = listed || known == earlier;
      if (!listed) m_phones.push_back(earlier);
    }
    // An empty phone after trimming is stored as NULL.
    Column(L"cs_Phone")->PutValue(text.empty() ? NullValue() : _variant_t(text.c_str()));
    return S_OK;
  });
}

// The name and surname are joined with a space when both are present, otherwise whichever one is
// set is used. An empty result falls back to the nick, then to a text built from the integer key,
// or 0 when the customer has none.
STDMETHODIMP CHostCustomer::GetDisplayName(BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  return platform::com::Boundary([&] {
    CString shown = TextOf(Column(L"cs_Name")->GetValue());
    const CString surname = TextOf(Column(L"cs_Surname")->GetValue());
    if (!surname.IsEmpty()) shown += (shown.IsEmpty() ? L"" : L" ") + surname;
    if (shown.IsEmpty()) shown = TextOf(Column(L"cs_Nick")->GetValue());
    if (shown.IsEmpty()) shown.Format(L"Klient nr %ld", Key().vt == VT_I4 ? Key().lVal : LONG{0});
    *name = SysAllocString(shown);
    return S_OK;
  });
}

// A NULL column gives VT_NULL. Otherwise the value is converted to 64 bits and returned as VT_I4
// when it fits, else as VT_I8; for example, 5000000000 gives VT_I8. A failed conversion returns
// its HRESULT and leaves id VT_EMPTY.
STDMETHODIMP CHostCustomer::GetServiceUserId(VARIANT* id) {
  if (!id) return E_POINTER;
  VariantInit(id);
  return platform::com::Boundary([&] {
    const _variant_t value = Column(L"cs_ExtServiceId")->GetValue();
    if (IsNullValue(value)) {
      id->vt = VT_NULL;
      return S_OK;
    }
    _variant_t wide;
    HRESULT hr = VariantChangeType(&wide, &value, 0, VT_I8);
    if (FAILED(hr)) return hr;
    if (wide.llVal >= INT32_MIN && wide.llVal <= INT32_MAX) {
      id->vt = VT_I4;
      id->lVal = static_cast<LONG>(wide.llVal);
    } else {
      id->vt = VT_I8;
      id->llVal = wide.llVal;
    }
    return S_OK;
  });
}

}  // namespace host
