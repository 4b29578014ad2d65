/*
 * Fakes of the host application's COM interfaces, for tests. A shared Recorder logs calls by
 * "Interface::Method" name with their arguments as text, and can make a named method fail for a
 * number of calls. Most fake methods log through it and return an injected failure before doing
 * their own work. FakeInstance answers many host interfaces from public fields a test sets, unless
 * the interface's name is in `hidden`. HostDoubles owns the recorder and the instance and
 * registers class factories. FactoryWrapper, ScriptedInstance and FailingConnection wrap real
 * objects, adding logging and failure points before passing calls on.
 */
#include "testing/host_doubles/host_doubles.h"

#include <string>

#include "framework/skin.h"
#include "platform/com/boundary.h"
#include "platform/gui/gdi.h"

namespace doubles {
namespace {

// Str turns a null BSTR or pointer into an empty string, so building log text never dereferences
// null.
std::wstring Num(LONG v) { return std::to_wstring(v); }
std::wstring Str(const wchar_t* s) { return s ? s : L""; }

// Renders a VARIANT as text for the log. VT_ERROR, which is what vtMissing carries, reads
// "missing". Types other than the listed ones go through VariantChangeType to BSTR, and "?" is
// used when that conversion fails.
std::wstring VarText(const VARIANT& v) {
  if (v.vt == VT_EMPTY) return L"empty";
  if (v.vt == VT_NULL) return L"null";
  if (v.vt == VT_ERROR) return L"missing";
  if (v.vt == VT_I4) return Num(v.lVal);
  if (v.vt == VT_BSTR) return Str(v.bstrVal);
  _variant_t copy;
  if (SUCCEEDED(VariantChangeType(&copy, &v, 0, VT_BSTR))) return Str(copy.bstrVal);
  return L"?";
}

// Hands out an AddRef'd pointer to object. When object is null the result is S_FALSE with *out
// null, so a caller can tell "nothing to give" from a failure.
HRESULT Hand(const IUnknownPtr& object, IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!object) return S_FALSE;
  *out = object.GetInterfacePtr();
  (*out)->AddRef();
  return S_OK;
}

}  // namespace

// StringFromGUID2 writes the braced GUID form, which fits easily in the 64-character buffer.
std::wstring GuidText(REFGUID guid) {
  wchar_t text[64] = {};
  StringFromGUID2(guid, text, 64);
  return text;
}

// ---------------------------------------------------------------------------------------------
// Recorder

HRESULT Recorder::Call(const std::wstring& method, const std::wstring& args) {
  // Each Recorder method takes the mutex, so fakes called from several threads can log and consume
  // failures without racing.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.emplace_back(method, args);
  auto it = m_failures.find(method);
  if (it == m_failures.end()) return S_OK;
  const HRESULT hr = it->second.hr;
  // A positive count goes down by one per call, and the entry is erased when it reaches zero. A
  // count of zero or less never goes down, so that method fails on every call. Example: FailOn(m,
  // E_FAIL, 1) makes the next call to m return E_FAIL, and the call after that returns S_OK. A
  // failing call is still logged.
  if (it->second.times > 0 && --it->second.times == 0) m_failures.erase(it);
  return hr;
}

// Replaces any earlier failure set for the same method name.
void Recorder::FailOn(const std::wstring& method, HRESULT hr, int times) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failures[method] = {hr, times};
}

void Recorder::ClearFailures() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failures.clear();
}

// Each entry is formatted as method(args), with the arguments joined as the fake wrote them.
std::vector<std::wstring> Recorder::Calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::wstring> out;
  for (const auto& [method, args] : m_calls) out.push_back(method + L"(" + args + L")");
  return out;
}

std::vector<std::wstring> Recorder::ArgsOf(const std::wstring& method) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::wstring> out;
  for (const auto& [m, args] : m_calls)
    if (m == method) out.push_back(args);
  return out;
}

// Count goes through ArgsOf, so it holds the lock once and counts only exact method-name matches.
int Recorder::Count(const std::wstring& method) const { return static_cast<int>(ArgsOf(method).size()); }

// Only the call log is cleared; failures set with FailOn stay until ClearFailures.
void Recorder::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.clear();
}

// ---------------------------------------------------------------------------------------------
// FakeInstance

FakeInstance::FakeInstance(std::shared_ptr<Recorder> r) : recorder(std::move(r)) {}

// IUnknown and IFlgInstance are always offered. Every other host interface is offered only while
// its name is absent from `hidden`. For example, after hidden.insert(L"IHxUser") a query for
// IHxUser gets null.
void* FakeInstance::FlgGetInterface(REFIID iid) {
  auto offered = [this](const wchar_t* name) { return hidden.count(name) == 0; };
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IFlgInstance)) return static_cast<IFlgInstance*>(this);
  if (iid == __uuidof(IFlgDataFactory) && offered(L"IFlgDataFactory")) return static_cast<IFlgDataFactory*>(this);
  if (iid == __uuidof(IHxUser) && offered(L"IHxUser")) return static_cast<IHxUser*>(this);
  if (iid == __uuidof(IHxAppServices) && offered(L"IHxAppServices")) return static_cast<IHxAppServices*>(this);
  if (iid == __uuidof(IHxStatusWindow) && offered(L"IHxStatusWindow")) return static_cast<IHxStatusWindow*>(this);
  if (iid == __uuidof(IHxStartCheck) && offered(L"IHxStartCheck")) return static_cast<IHxStartCheck*>(this);
  if (iid == __uuidof(IHxErpHost) && offered(L"IHxErpHost")) return static_cast<IHxErpHost*>(this);
  if (iid == __uuidof(IHxAppCaption) && offered(L"IHxAppCaption")) return static_cast<IHxAppCaption*>(this);
  if (iid == __uuidof(IFlgSkin) && offered(L"IFlgSkin")) return static_cast<IFlgSkin*>(this);
  if (iid == __uuidof(IHxRegistrationSource) && offered(L"IHxRegistrationSource"))
    return static_cast<IHxRegistrationSource*>(this);
  return nullptr;
}

namespace {

// The registration table of a FakeInstance: each record is the field collection of a one-row
// recordset, kept while the table lives.
class FakeRegistrationTable : public IHxRegistrationTable {
 public:
  // The records map is taken by value, so a table reflects the registrations as they were when
  // GetRegistrationTable created it; later changes to the instance do not reach it.
  FakeRegistrationTable(std::shared_ptr<Recorder> recorder, std::map<LONG, FakeRegistration> records)
      : m_recorder(std::move(recorder)), m_records(std::move(records)) {}
  virtual ~FakeRegistrationTable() = default;
  void* FlgGetInterface(REFIID iid) {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IHxRegistrationTable)) return static_cast<IHxRegistrationTable*>(this);
    return nullptr;
  }
  // *fields is cleared and the call logged, with "I4:" or "?:" marking the account's type, before
  // the pointer is checked. An injected failure therefore wins over a null pointer. Accounts that
  // are not VT_I4, or not in the map, give E_INVALIDARG.
  STDMETHOD(GetRecord)(VARIANT account, IUnknown** fields) override {
    if (fields) *fields = nullptr;
    HRESULT hr = m_recorder->Call(L"IHxRegistrationTable::GetRecord", (account.vt == VT_I4 ? L"I4:" : L"?:") + VarText(account));
    if (FAILED(hr)) return hr;
    if (!fields) return E_POINTER;
    auto it = account.vt == VT_I4 ? m_records.find(account.lVal) : m_records.end();
    if (it == m_records.end()) return E_INVALIDARG;
    return platform::com::Boundary([&]() -> HRESULT {
      _RecordsetPtr rs;
      hr = rs.CreateInstance(__uuidof(Recordset));
      if (FAILED(hr)) return hr;
      const FakeRegistration& r = it->second;
      const struct {
        const wchar_t* name;
        const _variant_t& value;
        DataTypeEnum type;
      } columns[] = {{L"user_id", r.userId, adBigInt},
                     {L"service_id", r.serviceId, adInteger},
                     {L"registration_id", r.registrationId, adVarWChar}};
      // A column is appended only when its value is not VT_EMPTY, so a test can leave a field out
      // of a record entirely. Text columns are given a width of 100, the others 8.
      for (const auto& c : columns)
        if (c.value.vt != VT_EMPTY) rs->GetFields()->Append(_bstr_t(c.name), c.type, c.type == adVarWChar ? 100 : 8, adFldIsNullable);
      rs->Open(vtMissing, vtMissing, adOpenStatic, adLockBatchOptimistic, adCmdUnknown);
      rs->AddNew();
      for (const auto& c : columns)
        if (c.value.vt != VT_EMPTY) rs->GetFields()->GetItem(_variant_t(c.name))->PutValue(c.value);
      // Each call replaces the recordset held from the previous call, so the table holds only the
      // latest one.
      m_last = rs;
      return rs->GetFields()->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(fields));
    });
  }

 private:
  std::shared_ptr<Recorder> m_recorder;
  std::map<LONG, FakeRegistration> m_records;
  _RecordsetPtr m_last;
};

// The connection-settings object of HostDoubles::SetConnectionSettings.
class FakeConnectionSettingsObject : public FakeItem, public IHxConnectionSettings {
 public:
  // Built on FakeItem with the HxConnectionSettings class id, so the item methods log as IFlgItem
  // calls while the settings come from m_settings.
  FakeConnectionSettingsObject(std::shared_ptr<Recorder> recorder, FakeConnectionSettings settings)
      : FakeItem(recorder, __uuidof(HxConnectionSettings)), m_recorder(std::move(recorder)), m_settings(std::move(settings)) {}
  // With the WithoutInterface kind, IHxConnectionSettings is refused but the FakeItem interfaces
  // are still offered.
  void* FlgGetInterface(REFIID iid) {
    if (iid == __uuidof(IHxConnectionSettings) && m_settings.kind != FakeConnectionSettings::Kind::WithoutInterface)
      return static_cast<IHxConnectionSettings*>(this);
    return FakeItem::FlgGetInterface(iid);
  }
  // The base Load logs the call and keeps the id. The LoadFails kind then turns that success into
  // a fixed failure code, so the call appears in the log even though Load fails.
  STDMETHOD(Load)(IFlgDataFactory* factory, VARIANT id) override {
    HRESULT hr = FakeItem::Load(factory, id);
    if (FAILED(hr)) return hr;
    return m_settings.kind == FakeConnectionSettings::Kind::LoadFails ? static_cast<HRESULT>(0x80040F21u) : S_OK;
  }
  STDMETHOD(GetProxyHost)(BSTR* host) override { return Text(L"GetProxyHost", m_settings.host, host); }
  // The port is written even when the recorder injects a failure, so a caller sees both the value
  // and the failure code.
  STDMETHOD(GetProxyPort)(LONG* port) override {
    HRESULT hr = m_recorder->Call(L"IHxConnectionSettings::GetProxyPort");
    if (port) *port = m_settings.port;
    return hr;
  }
  STDMETHOD(GetProxyUser)(BSTR* user) override { return Text(L"GetProxyUser", m_settings.user, user); }
  STDMETHOD(GetProxyPassword)(BSTR* password) override { return Text(L"GetProxyPassword", m_settings.password, password); }
  // Only the Stored kind reports that system settings are not used; every other kind reports
  // VARIANT_TRUE.
  STDMETHOD(GetUseSystemSettings)(VARIANT_BOOL* use) override {
    HRESULT hr = m_recorder->Call(L"IHxConnectionSettings::GetUseSystemSettings");
    if (use) *use = m_settings.kind == FakeConnectionSettings::Kind::Stored ? VARIANT_FALSE : VARIANT_TRUE;
    return hr;
  }

 private:
  // On an injected failure *out is null; otherwise it receives a fresh copy of the value.
  HRESULT Text(const wchar_t* method, const std::wstring& value, BSTR* out) {
    HRESULT hr = m_recorder->Call(std::wstring(L"IHxConnectionSettings::") + method);
    if (out) *out = FAILED(hr) ? nullptr : SysAllocString(value.c_str());
    return hr;
  }
  std::shared_ptr<Recorder> m_recorder;
  FakeConnectionSettings m_settings;
};

}  // namespace

// The call is logged before the pointer check. Each successful call creates a new table holding a
// copy of `registrations`.
STDMETHODIMP FakeInstance::GetRegistrationTable(IUnknown** table) {
  if (table) *table = nullptr;
  HRESULT hr = recorder->Call(L"IHxRegistrationSource::GetRegistrationTable");
  if (FAILED(hr)) return hr;
  if (!table) return E_POINTER;
  return CFlgComObject<FakeRegistrationTable>::Create(__uuidof(IUnknown), reinterpret_cast<void**>(table), recorder,
                                                      registrations);
}

// The size comes from skinBitmaps[image] as a (width, height) pair. A missing entry or a
// non-positive side gives E_INVALIDARG. Each 32-bit pixel encodes its column and the image number:
// for image 3, the pixel at x = 5 is 0x00050300. Both values wrap at 256.
STDMETHODIMP FakeInstance::LoadBitmap(LONG image, LONG variant, HBITMAP* bitmap) {
  if (!bitmap) return E_POINTER;
  *bitmap = nullptr;
  HRESULT hr = recorder->Call(L"IFlgSkin::LoadBitmap", Num(image) + L"," + Num(variant));
  if (FAILED(hr)) return hr;
  auto it = skinBitmaps.find(image);
  if (it == skinBitmaps.end() || it->second.first <= 0 || it->second.second <= 0) return E_INVALIDARG;
  const int w = it->second.first, h = it->second.second;
  std::vector<DWORD> bits(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      bits[static_cast<size_t>(y) * w + x] = (static_cast<DWORD>(x % 256) << 16) | (static_cast<DWORD>(image % 256) << 8);
  *bitmap = CreateBitmap(w, h, 1, 32, bits.data());
  return *bitmap ? S_OK : E_OUTOFMEMORY;
}

// A colour set in skinColors overrides FlgGetStockColor for that index. This method neither logs
// nor fails.
STDMETHODIMP FakeInstance::GetColor(LONG index, COLORREF* color) {
  if (!color) return E_POINTER;
  auto it = skinColors.find(index);
  *color = it != skinColors.end() ? it->second : FlgGetStockColor(index);
  return S_OK;
}

namespace {

// The active view of the navigation double.
class FakeView : public IHxCustomerView {
 public:
  // The view always answers IUnknown, but answers IHxCustomerView only when customerList is set.
  FakeView(std::shared_ptr<Recorder> recorder, bool customerList)
      : m_recorder(std::move(recorder)), m_customerList(customerList) {}
  virtual ~FakeView() = default;
  void* FlgGetInterface(REFIID iid) {
    if (iid == __uuidof(IUnknown)) return static_cast<IHxCustomerView*>(this);
    if (iid == __uuidof(IHxCustomerView) && m_customerList) return static_cast<IHxCustomerView*>(this);
    return nullptr;
  }
  STDMETHOD(ShowCustomer)(LONG customerId) override {
    return m_recorder->Call(L"IHxCustomerView::ShowCustomer", Num(customerId));
  }

 private:
  std::shared_ptr<Recorder> m_recorder;
  bool m_customerList;
};

class FakeNavigation : public IHxNavigation {
 public:
  FakeNavigation(std::shared_ptr<Recorder> recorder, bool customerList)
      : m_recorder(std::move(recorder)), m_customerList(customerList) {}
  virtual ~FakeNavigation() = default;
  void* FlgGetInterface(REFIID iid) {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IHxNavigation)) return static_cast<IHxNavigation*>(this);
    return nullptr;
  }
  // Logs the GUID, the context's numeric vt and its text. For example, a VT_I4 context of 7 logs
  // as "{...},3:7".
  STDMETHOD(SwitchView)(REFGUID view, VARIANT context) override {
    return m_recorder->Call(L"IHxNavigation::SwitchView",
                            GuidText(view) + L"," + std::to_wstring(context.vt) + L":" + VarText(context));
  }
  // Each call after logging creates a new view carrying the navigation's customerList flag.
  STDMETHOD(GetActiveView)(IUnknown** view) override {
    if (!view) return E_POINTER;
    *view = nullptr;
    const HRESULT hr = m_recorder->Call(L"IHxNavigation::GetActiveView");
    if (FAILED(hr)) return hr;
    return CFlgComObject<FakeView>::Create(__uuidof(IUnknown), reinterpret_cast<void**>(view), m_recorder,
                                           m_customerList);
  }

 private:
  std::shared_ptr<Recorder> m_recorder;
  bool m_customerList;
};

}  // namespace

// Hiding IHxNavigation still logs the call but then yields E_NOINTERFACE. Hiding IHxCustomerView
// gives navigation whose active views lack the customer interface.
STDMETHODIMP FakeInstance::GetNavigation(IHxNavigation** navigation) {
  if (!navigation) return E_POINTER;
  *navigation = nullptr;
  const HRESULT hr = recorder->Call(L"IFlgInstance::GetNavigation");
  if (FAILED(hr)) return hr;
  if (hidden.count(L"IHxNavigation")) return E_NOINTERFACE;
  return CFlgComObject<FakeNavigation>::Create(__uuidof(IHxNavigation), reinterpret_cast<void**>(navigation), recorder,
                                               hidden.count(L"IHxCustomerView") == 0);
}

STDMETHODIMP FakeInstance::RefreshObjectType(REFGUID clsid, LONG kind, VARIANT id) {
  return recorder->Call(L"IFlgInstance::RefreshObjectType", GuidText(clsid) + L"," + Num(kind) + L"," + VarText(id));
}

// A number not in `numbered` gives S_FALSE with a null object, through Hand.
STDMETHODIMP FakeInstance::GetObjectByNumber(LONG number, IUnknown** object) {
  if (object) *object = nullptr;
  HRESULT hr = recorder->Call(L"IFlgInstance::GetObjectByNumber", Num(number));
  if (FAILED(hr)) return hr;
  auto it = numbered.find(number);
  return Hand(it == numbered.end() ? IUnknownPtr() : it->second, object);
}

// Rights listed in lackingRights are refused with E_ACCESSDENIED; all others pass.
STDMETHODIMP FakeInstance::CheckRight(LONG right, LONG reserved) {
  HRESULT hr = recorder->Call(L"IFlgInstance::CheckRight", Num(right) + L"," + Num(reserved));
  if (FAILED(hr)) return hr;
  return lackingRights.count(right) ? E_ACCESSDENIED : S_OK;
}

// An explanation is produced only on refusal; when the right is granted it stays null.
STDMETHODIMP FakeInstance::CheckRightText(LONG right, BSTR* explanation) {
  if (explanation) *explanation = nullptr;
  HRESULT hr = recorder->Call(L"IFlgInstance::CheckRightText", Num(right));
  if (FAILED(hr)) return hr;
  if (!lackingRights.count(right)) return S_OK;
  if (explanation) *explanation = SysAllocString(L"Brak uprawnienia.");
  return E_ACCESSDENIED;
}

STDMETHODIMP FakeInstance::ShowRightRefused(LONG right, LONG) {
  return recorder->Call(L"IFlgInstance::ShowRightRefused", Num(right));
}

STDMETHODIMP FakeInstance::ShowMessage(BSTR caption, BSTR text, LONG) {
  return recorder->Call(L"IFlgInstance::ShowMessage", Str(caption) + L"," + Str(text));
}

STDMETHODIMP FakeInstance::GetMainWindow(IUnknown** window) {
  if (window) *window = nullptr;
  return recorder->Call(L"IFlgInstance::GetMainWindow");
}

// Looks up "section/key" in settings. A missing entry, or a null value pointer, returns S_FALSE
// and leaves *value as the caller set it. The stored value is converted to the caller's type, or
// kept as stored when the caller passes VT_EMPTY. Example: a stored VT_BSTR "5" read into a VT_I4
// variant yields VT_I4 5. If the conversion fails, the error is returned and *value is unchanged.
STDMETHODIMP FakeInstance::GetSetting(BSTR section, BSTR key, VARIANT* value) {
  HRESULT hr = recorder->Call(L"IFlgInstance::GetSetting", Str(section) + L"," + Str(key));
  if (FAILED(hr)) return hr;
  auto it = settings.find(Str(section) + L"/" + Str(key));
  if (it == settings.end() || !value) return S_FALSE;  // the default stays
  _variant_t answer;
  hr = VariantChangeType(&answer, &it->second, 0, value->vt == VT_EMPTY ? it->second.vt : value->vt);
  if (FAILED(hr)) return hr;
  VariantClear(value);
  *value = answer.Detach();
  return S_OK;
}

STDMETHODIMP FakeInstance::PutSetting(BSTR section, BSTR key, VARIANT value) {
  return recorder->Call(L"IFlgInstance::PutSetting", Str(section) + L"," + Str(key) + L"," + VarText(value));
}

// With no connection set, the result is S_FALSE with *out null, not an error.
STDMETHODIMP FakeInstance::GetDbConnection(IDispatch** out) {
  if (out) *out = nullptr;
  HRESULT hr = recorder->Call(L"IFlgDataFactory::GetDbConnection");
  if (FAILED(hr)) return hr;
  if (!out) return E_POINTER;
  if (!connection) return S_FALSE;
  return connection->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(out));
}

// Any kind is accepted here, and the connection is handed out through Hand. FactoryWrapper instead
// accepts only kind 1.
STDMETHODIMP FakeInstance::GetConnectionObject(LONG kind, IUnknown** object) {
  if (object) *object = nullptr;
  HRESULT hr = recorder->Call(L"IFlgDataFactory::GetConnectionObject", Num(kind));
  if (FAILED(hr)) return hr;
  return Hand(connection, object);
}

// The counter is static and shared by every instance in the process, starting at 1. ReserveIds(t,
// 3) returns 1 and the next call returns 4.
STDMETHODIMP FakeInstance::ReserveIds(BSTR table, LONG count, LONG* first) {
  HRESULT hr = recorder->Call(L"IFlgDataFactory::ReserveIds", Str(table) + L"," + Num(count));
  if (FAILED(hr)) return hr;
  static LONG next = 1;
  if (first) *first = next;
  next += count;
  return S_OK;
}

STDMETHODIMP FakeInstance::AttachObject(IFlgDataSetup*) { return recorder->Call(L"IFlgDataFactory::AttachObject"); }
STDMETHODIMP FakeInstance::ReadObject(IFlgDataSetup*) { return recorder->Call(L"IFlgDataFactory::ReadObject"); }
STDMETHODIMP FakeInstance::ReadDataSet(IFlgDataSetup*, LONG index) {
  return recorder->Call(L"IFlgDataFactory::ReadDataSet", Num(index));
}
STDMETHODIMP FakeInstance::InsertObject(IFlgDataSetup*) { return recorder->Call(L"IFlgDataFactory::InsertObject"); }
STDMETHODIMP FakeInstance::UpdateObject(IFlgDataSetup*) { return recorder->Call(L"IFlgDataFactory::UpdateObject"); }
STDMETHODIMP FakeInstance::DeleteObject(IFlgDataSetup*) { return recorder->Call(L"IFlgDataFactory::DeleteObject"); }
STDMETHODIMP FakeInstance::NotifyObject(IFlgDataSetup*) { return recorder->Call(L"IFlgDataFactory::NotifyObject"); }

// Returns a copy of userName; an empty name gives an empty BSTR. An injected failure returns
// before anything is written.
STDMETHODIMP FakeInstance::GetUserName(BSTR* name) {
  HRESULT hr = recorder->Call(L"IHxUser::GetUserName");
  if (FAILED(hr)) return hr;
  if (name) *name = SysAllocString(userName.c_str());
  return S_OK;
}

STDMETHODIMP FakeInstance::GetCaption(LONG kind, BSTR* text) {
  HRESULT hr = recorder->Call(L"IHxAppCaption::GetCaption", Num(kind));
  if (FAILED(hr)) return hr;
  if (text) *text = SysAllocString(caption.c_str());
  return S_OK;
}

STDMETHODIMP FakeInstance::GetUserId(LONG* id) {
  HRESULT hr = recorder->Call(L"IHxUser::GetUserId");
  if (FAILED(hr)) return hr;
  if (id) *id = userId;
  return S_OK;
}

STDMETHODIMP FakeInstance::IsErpAvailable(VARIANT_BOOL* available) {
  HRESULT hr = recorder->Call(L"IHxAppServices::IsErpAvailable");
  if (FAILED(hr)) return hr;
  if (available) *available = erpAvailable ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP FakeInstance::GetImageStore(IUnknown** store) {
  if (store) *store = nullptr;
  return recorder->Call(L"IHxAppServices::GetImageStore");
}
STDMETHODIMP FakeInstance::NotifyError() { return recorder->Call(L"IHxAppServices::NotifyError"); }
STDMETHODIMP FakeInstance::NotifyWarning() { return recorder->Call(L"IHxAppServices::NotifyWarning"); }
// When no imageRepository is set, the result is the recorder's success code with *repository null.
STDMETHODIMP FakeInstance::GetImageRepository(IUnknown** repository) {
  if (!repository) return E_POINTER;
  *repository = nullptr;
  HRESULT hr = recorder->Call(L"IHxAppServices::GetImageRepository");
  if (FAILED(hr)) return hr;
  if (imageRepository) {
    *repository = imageRepository.GetInterfacePtr();
    (*repository)->AddRef();
  }
  return hr;
}

// --- FakeImageRepository

FakeImageRepository* FakeImageRepository::New(std::shared_ptr<Recorder> recorder, IUnknownPtr& holder) {
  // The holder keeps the reference; the raw pointer lets a test fill `pictures` and `beginState`.
  auto* repository = new CFlgComObject<FakeImageRepository>(std::move(recorder));
  holder = IUnknownPtr(static_cast<IHxImageRepository*>(repository));
  return repository;
}

void* FakeImageRepository::FlgGetInterface(REFIID iid) {
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IHxImageRepository)) return static_cast<IHxImageRepository*>(this);
  return nullptr;
}

// All six outputs are required. They are reset before logging, so an injected failure leaves them
// empty. An unknown id returns S_OK with found false.
STDMETHODIMP FakeImageRepository::GetPicture(LONG id, BSTR* name, IUnknown** stream, LONG* width, LONG* height,
                                             LONG* size, VARIANT_BOOL* found) {
  if (!name || !stream || !width || !height || !size || !found) return E_POINTER;
  *name = nullptr;
  *stream = nullptr;
  *width = *height = *size = 0;
  *found = VARIANT_FALSE;
  HRESULT hr = m_recorder->Call(L"IHxImageRepository::GetPicture", Num(id));
  if (FAILED(hr)) return hr;
  auto it = pictures.find(id);
  if (it == pictures.end()) return S_OK;
  IStream* raw = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &raw))) return E_OUTOFMEMORY;
  ULONG written = 0;
  // Empty byte data skips Write, leaving a valid but empty stream.
  if (!it->second.bytes.empty()) raw->Write(it->second.bytes.data(), static_cast<ULONG>(it->second.bytes.size()), &written);
  LARGE_INTEGER zero{};
  // The stream is rewound so the reader starts at the first byte rather than past the written
  // data.
  raw->Seek(zero, STREAM_SEEK_SET, nullptr);
  *stream = raw;
  *name = SysAllocString(it->second.name.c_str());
  *width = it->second.width;
  *height = it->second.height;
  *size = it->second.size;
  *found = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP FakeImageRepository::EndTransaction(LONG state) {
  return m_recorder->Call(L"IHxImageRepository::EndTransaction", Num(state));
}

// Hands back beginState for the caller to pass to EndTransaction, which only logs it.
STDMETHODIMP FakeImageRepository::BeginTransaction(LONG* state) {
  if (!state) return E_POINTER;
  HRESULT hr = m_recorder->Call(L"IHxImageRepository::BeginTransaction");
  if (FAILED(hr)) return hr;
  *state = beginState;
  return S_OK;
}
STDMETHODIMP FakeInstance::SetRefreshState(LONG state) {
  return recorder->Call(L"IHxAppServices::SetRefreshState", Num(state));
}

STDMETHODIMP FakeInstance::Reset() { return recorder->Call(L"IHxStatusWindow::Reset"); }
// Reports the `cancel` field as it is at the moment of the call.
STDMETHODIMP FakeInstance::IsCancelRequested(VARIANT_BOOL* out) {
  HRESULT hr = recorder->Call(L"IHxStatusWindow::IsCancelRequested");
  if (FAILED(hr)) return hr;
  if (out) *out = cancel ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP FakeInstance::ShowLine(BSTR text) { return recorder->Call(L"IHxStatusWindow::ShowLine", Str(text)); }
STDMETHODIMP FakeInstance::ShowSummary(BSTR text) {
  return recorder->Call(L"IHxStatusWindow::ShowSummary", Str(text));
}
STDMETHODIMP FakeInstance::Refresh(LONG what) { return recorder->Call(L"IHxStatusWindow::Refresh", Num(what)); }

// Hand gives S_FALSE with a null recordset when accountSites is unset.
STDMETHODIMP FakeInstance::GetAccountSites(IUnknown** recordset) {
  if (recordset) *recordset = nullptr;
  HRESULT hr = recorder->Call(L"IHxStartCheck::GetAccountSites");
  if (FAILED(hr)) return hr;
  return Hand(accountSites, recordset);
}

// L## #Method turns the method name into a wide literal, which joins the prefix:
// GetSelectedAccount logs as "IHxStartCheck::GetSelectedAccount". Each getter logs first and
// writes the member only on success.
#define DOUBLES_LONG_GETTER(Method, member)                          \
  STDMETHODIMP FakeInstance::Method(LONG* out) {                     \
    HRESULT hr = recorder->Call(L"IHxStartCheck::" L## #Method);     \
    if (FAILED(hr)) return hr;                                       \
    if (out) *out = member;                                          \
    return S_OK;                                                     \
  }
DOUBLES_LONG_GETTER(GetSelectedAccount, account)
DOUBLES_LONG_GETTER(GetSelectedSite, site)
DOUBLES_LONG_GETTER(GetSelectedAccountSite, accountSite)
DOUBLES_LONG_GETTER(GetOwnerFilter, ownerFilter)
#undef DOUBLES_LONG_GETTER

STDMETHODIMP FakeInstance::SetSelection(LONG a, LONG as) {
  // Only account and accountSite change, and only after a successful log; `site` is not touched by
  // this call.
  HRESULT hr = recorder->Call(L"IHxStartCheck::SetSelection", Num(a) + L"," + Num(as));
  if (FAILED(hr)) return hr;
  account = a;
  accountSite = as;
  return S_OK;
}

// Frees the BSTR already in *reason before replacing it, so the caller must pass null or a valid
// BSTR. The HRESULT returned is `readiness` itself, so a test can script a refusal code.
STDMETHODIMP FakeInstance::CheckReady(BSTR* reason) {
  HRESULT hr = recorder->Call(L"IHxStartCheck::CheckReady");
  if (FAILED(hr)) return hr;
  if (reason) {
    SysFreeString(*reason);
    *reason = SysAllocString(readinessReason.c_str());
  }
  return readiness;
}

// The caller's variant is cleared first and then receives a copy of erpActiveId.
STDMETHODIMP FakeInstance::GetActiveConnectorId(VARIANT* id) {
  HRESULT hr = recorder->Call(L"IHxErpHost::GetActiveConnectorId");
  if (FAILED(hr)) return hr;
  if (!id) return E_POINTER;
  VariantClear(id);
  return VariantCopy(id, &erpActiveId);
}

STDMETHODIMP FakeInstance::GetActiveConnector(IUnknown** connector) {
  if (connector) *connector = nullptr;
  HRESULT hr = recorder->Call(L"IHxErpHost::GetActiveConnector");
  if (FAILED(hr)) return hr;
  return Hand(erpActiveConnector, connector);
}

// Only VT_I4 ids are looked up; any other type gets S_FALSE with a null entry.
STDMETHODIMP FakeInstance::GetConnectorEntry(VARIANT id, IUnknown** entry) {
  if (entry) *entry = nullptr;
  HRESULT hr = recorder->Call(L"IHxErpHost::GetConnectorEntry", VarText(id));
  if (FAILED(hr)) return hr;
  auto it = id.vt == VT_I4 ? erpEntries.find(id.lVal) : erpEntries.end();
  return Hand(it == erpEntries.end() ? IUnknownPtr() : it->second, entry);
}

STDMETHODIMP FakeInstance::GetActiveEntry(IUnknown** entry) {
  if (entry) *entry = nullptr;
  HRESULT hr = recorder->Call(L"IHxErpHost::GetActiveEntry");
  if (FAILED(hr)) return hr;
  return Hand(erpActiveEntry, entry);
}

// ---------------------------------------------------------------------------------------------
// FakeJobLogStore

void* FakeJobLogStore::FlgGetInterface(REFIID iid) {
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IHxJobLogStore)) return static_cast<IHxJobLogStore*>(this);
  return nullptr;
}

// m_started is set only when the log call succeeds, and EndJob clears it the same way, so Started
// reflects only successful starts and ends.
STDMETHODIMP FakeJobLogStore::StartJob(LONG type, LONG subtype) {
  HRESULT hr = m_recorder->Call(L"IHxJobLogStore::StartJob", Num(type) + L"," + Num(subtype));
  if (SUCCEEDED(hr)) m_started = true;
  return hr;
}

STDMETHODIMP FakeJobLogStore::EndJob(LONG count, LONG result) {
  HRESULT hr = m_recorder->Call(L"IHxJobLogStore::EndJob", Num(count) + L"," + Num(result));
  if (SUCCEEDED(hr)) m_started = false;
  return hr;
}

// The date is not part of the logged arguments; only the status and text are.
STDMETHODIMP FakeJobLogStore::AddString(DATE, BSTR text, LONG status) {
  return m_recorder->Call(L"IHxJobLogStore::AddString", Num(status) + L"," + Str(text));
}

STDMETHODIMP FakeJobLogStore::DeleteAll() { return m_recorder->Call(L"IHxJobLogStore::DeleteAll"); }

STDMETHODIMP FakeJobLogStore::Started(VARIANT_BOOL* started) {
  HRESULT hr = m_recorder->Call(L"IHxJobLogStore::Started");
  if (FAILED(hr)) return hr;
  if (started) *started = m_started ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// FakeItem

void* FakeItem::FlgGetInterface(REFIID iid) {
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IFlgItem)) return static_cast<IFlgItem*>(this);
  if (iid == __uuidof(IFlgData)) return static_cast<IFlgData*>(this);
  return nullptr;
}

// The class id is written before logging, so even an injected failure leaves it filled.
STDMETHODIMP FakeItem::GetClassID(CLSID* clsid) {
  if (clsid) *clsid = m_clsid;
  return m_recorder->Call(L"IFlgItem::GetClassID");
}
STDMETHODIMP FakeItem::InitNew(IFlgDataFactory* factory, VARIANT init) {
  return m_recorder->Call(L"IFlgItem::InitNew", std::wstring(factory ? L"factory" : L"null") + L"," + VarText(init));
}
// The id is kept only when the log call succeeds; GetId later returns that id.
STDMETHODIMP FakeItem::Load(IFlgDataFactory* factory, VARIANT id) {
  HRESULT hr = m_recorder->Call(L"IFlgItem::Load", std::wstring(factory ? L"factory" : L"null") + L"," +
                                                       (id.vt == VT_I4 ? L"I4:" : L"?:") + VarText(id));
  if (SUCCEEDED(hr)) m_id = id;
  return hr;
}
STDMETHODIMP FakeItem::InitCopy(IFlgDataFactory*, VARIANT id) { return m_recorder->Call(L"IFlgItem::InitCopy", VarText(id)); }
STDMETHODIMP FakeItem::BeginEdit() { return m_recorder->Call(L"IFlgItem::BeginEdit"); }
STDMETHODIMP FakeItem::EndEdit() { return m_recorder->Call(L"IFlgItem::EndEdit"); }
STDMETHODIMP FakeItem::Save() { return m_recorder->Call(L"IFlgItem::Save"); }
STDMETHODIMP FakeItem::Check() { return m_recorder->Call(L"IFlgItem::Check"); }
STDMETHODIMP FakeItem::Delete(IFlgDataFactory* factory, VARIANT id) {
  return m_recorder->Call(L"IFlgItem::Delete", std::wstring(factory ? L"factory" : L"null") + L"," + VarText(id));
}
STDMETHODIMP FakeItem::GetErrorCount(LONG* count) {
  if (count) *count = 0;
  return m_recorder->Call(L"IFlgItem::GetErrorCount");
}
// Not logged; it always reports no text, returning S_FALSE.
STDMETHODIMP FakeItem::GetErrorText(LONG, BSTR* text) {
  if (text) *text = nullptr;
  return S_FALSE;
}
STDMETHODIMP FakeItem::SetUseTransaction(LONG v) { return m_recorder->Call(L"IFlgItem::SetUseTransaction", Num(v)); }
STDMETHODIMP FakeItem::SetLockOnEdit(LONG v) { return m_recorder->Call(L"IFlgItem::SetLockOnEdit", Num(v)); }
STDMETHODIMP FakeItem::SetCheckRights(LONG v) { return m_recorder->Call(L"IFlgItem::SetCheckRights", Num(v)); }
STDMETHODIMP FakeItem::SetCallbackValue(LONG v) { return m_recorder->Call(L"IFlgItem::SetCallbackValue", Num(v)); }
STDMETHODIMP FakeItem::GetCallbackValue(LONG* v) {
  if (v) *v = 0;
  return S_OK;
}
// A null pointer gives E_INVALIDARG, and only after the log call. The result is a copy of the id
// kept by the last successful Load.
STDMETHODIMP FakeItem::GetId(VARIANT* id) {
  HRESULT hr = m_recorder->Call(L"IFlgData::GetId");
  if (FAILED(hr)) return hr;
  if (!id) return E_INVALIDARG;
  VariantInit(id);
  return VariantCopy(id, &m_id);
}
// GetState, GetFormat and GetLocked are not logged and return fixed values.
STDMETHODIMP FakeItem::GetState(VARIANT* state) {
  if (state) {
    VariantInit(state);
    state->vt = VT_I4;
    state->lVal = 3;
  }
  return S_OK;
}
STDMETHODIMP FakeItem::GetFormat(LONG* format) {
  if (format) *format = 1;
  return S_OK;
}
STDMETHODIMP FakeItem::GetLocked(VARIANT_BOOL* locked) {
  if (locked) *locked = VARIANT_FALSE;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// FakeErpConnector

void* FakeErpConnector::FlgGetInterface(REFIID iid) {
  if (iid == __uuidof(IUnknown) || iid == __uuidof(DSIConnector)) return static_cast<DSIConnector*>(this);
  if (iid == __uuidof(IHxErpConnectorEntry)) return static_cast<IHxErpConnectorEntry*>(this);
  return nullptr;
}

// The connection state is written even when the recorder injects a failure.
STDMETHODIMP FakeErpConnector::GetConnected(VARIANT_BOOL* out) {
  HRESULT hr = m_recorder->Call(L"DSIConnector::GetConnected");
  if (out) *out = connected ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}
STDMETHODIMP FakeErpConnector::SetConnectorId(VARIANT id) {
  return m_recorder->Call(L"DSIConnector::SetConnectorId", VarText(id));
}
// Connection is marked only when the log call succeeds and connectSucceeds is set. Otherwise
// Connect can return success while staying disconnected.
STDMETHODIMP FakeErpConnector::Connect(IUnknown*) {
  HRESULT hr = m_recorder->Call(L"DSIConnector::Connect");
  if (SUCCEEDED(hr) && connectSucceeds) connected = true;
  return hr;
}
// The connector is disconnected before logging, so an injected failure still leaves it
// disconnected.
STDMETHODIMP FakeErpConnector::Disconnect() {
  connected = false;
  return m_recorder->Call(L"DSIConnector::Disconnect");
}
STDMETHODIMP FakeErpConnector::GetCurrentUser(LONG* out) {
  if (out) *out = user;
  return m_recorder->Call(L"DSIConnector::GetCurrentUser");
}
// The user is stored before logging, so it changes even when the call reports failure.
STDMETHODIMP FakeErpConnector::SetCurrentUser(LONG u) {
  user = u;
  return m_recorder->Call(L"DSIConnector::SetCurrentUser", Num(u));
}
// GetDocuments, GetProducts, GetCustomers and GetDefaults all hand out the same `child` object.
STDMETHODIMP FakeErpConnector::GetDocuments(IUnknown** out) {
  HRESULT hr = m_recorder->Call(L"DSIConnector::GetDocuments");
  return FAILED(hr) ? hr : Hand(child, out);
}
STDMETHODIMP FakeErpConnector::GetProducts(IUnknown** out) {
  HRESULT hr = m_recorder->Call(L"DSIConnector::GetProducts");
  return FAILED(hr) ? hr : Hand(child, out);
}
STDMETHODIMP FakeErpConnector::GetCustomers(IUnknown** out) {
  HRESULT hr = m_recorder->Call(L"DSIConnector::GetCustomers");
  return FAILED(hr) ? hr : Hand(child, out);
}
STDMETHODIMP FakeErpConnector::GetDefaults(IUnknown** out) {
  HRESULT hr = m_recorder->Call(L"DSIConnector::GetDefaults");
  return FAILED(hr) ? hr : Hand(child, out);
}
// Hands back this same object as IUnknown, so the entry and its connector are one object.
STDMETHODIMP FakeErpConnector::GetConnector(IUnknown** out) {
  HRESULT hr = m_recorder->Call(L"IHxErpConnectorEntry::GetConnector");
  if (FAILED(hr)) return hr;
  return static_cast<DSIConnector*>(this)->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(out));
}
STDMETHODIMP FakeErpConnector::GetConnectionParams(IUnknown** out) {
  if (out) *out = nullptr;
  return m_recorder->Call(L"IHxErpConnectorEntry::GetConnectionParams");
}

void* FakeErpObjects::FlgGetInterface(REFIID iid) {
  if (iid == __uuidof(IUnknown) || iid == __uuidof(DSIDocuments)) return static_cast<DSIDocuments*>(this);
  if (iid == __uuidof(DSIProducts)) return static_cast<DSIProducts*>(this);
  if (iid == __uuidof(DSICustomers)) return static_cast<DSICustomers*>(this);
  if (iid == __uuidof(DSIDefaults)) return static_cast<DSIDefaults*>(this);
  return nullptr;
}

// Both overloads return the object's IUnknown through the DSIDocuments base; the second also
// exposes the raw object so a test can fill its fields.
IUnknownPtr FakeErpObjects::New() {
  auto* objects = new CFlgComObject<FakeErpObjects>();
  return IUnknownPtr(static_cast<IUnknown*>(static_cast<DSIDocuments*>(objects)));
}

FakeErpObjects* FakeErpObjects::New(IUnknownPtr& holder) {
  auto* objects = new CFlgComObject<FakeErpObjects>();
  holder = IUnknownPtr(static_cast<IUnknown*>(static_cast<DSIDocuments*>(objects)));
  return objects;
}

namespace {
// The collection is built over a copy of the entries, with failKeyAt set. The object holds its own
// reference across QueryInterface, after which out holds the caller's reference.
HRESULT MakeCollection(const std::vector<ErpEntry>& entries, int failKeyAt, IUnknown** out) {
  auto* collection = new CFlgComObject<FakeErpCollection>(entries);
  collection->failKeyAt = failKeyAt;
  collection->AddRef();
  const HRESULT hr = collection->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(out));
  collection->Release();
  return hr;
}
}  // namespace

// An injected `failure` comes first. A kind with no entry in docTypes returns S_OK with a null
// collection, not an empty one.
STDMETHODIMP FakeErpObjects::GetDocTypes(dsiDocType kind, IUnknown** collection) {
  if (!collection) return E_POINTER;
  *collection = nullptr;
  if (FAILED(failure)) return failure;
  auto it = docTypes.find(static_cast<LONG>(kind));
  if (it == docTypes.end()) return S_OK;
  return MakeCollection(it->second, failKeyAt, collection);
}

STDMETHODIMP FakeErpObjects::GetPaymentForms(IUnknown** collection) {
  if (!collection) return E_POINTER;
  *collection = nullptr;
  if (FAILED(failure)) return failure;
  // Without payment forms, the result is S_OK with a null collection.
  if (!hasPaymentForms) return S_OK;
  return MakeCollection(paymentForms, failKeyAt, collection);
}

void* FakeErpCollection::FlgGetInterface(REFIID iid) {
  if (iid == __uuidof(IUnknown) || iid == __uuidof(DSICollection)) return static_cast<DSICollection*>(this);
  if (iid == __uuidof(IHxPositionCursor)) return static_cast<IHxPositionCursor*>(this);
  return nullptr;
}

STDMETHODIMP FakeErpCollection::GetIsEmpty(VARIANT_BOOL* empty) {
  if (!empty) return E_POINTER;
  *empty = m_entries.empty() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Only VT_I4 keys can match, and the first entry with that key wins. No match gives E_INVALIDARG.
STDMETHODIMP FakeErpCollection::GetName(VARIANT key, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  for (const ErpEntry& e : m_entries)
    if (key.vt == VT_I4 && key.lVal == e.key) {
      *name = SysAllocString(e.name.c_str());
      return S_OK;
    }
  return E_INVALIDARG;
}

STDMETHODIMP FakeErpCollection::MoveFirst() {
  m_position = 0;
  return S_OK;
}

STDMETHODIMP FakeErpCollection::IsEOF(VARIANT_BOOL* eof) {
  if (!eof) return E_POINTER;
  *eof = m_position >= m_entries.size() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The position stops at the size, so after the end IsEOF stays true and GetKey gives E_UNEXPECTED.
STDMETHODIMP FakeErpCollection::MoveNext() {
  if (m_position < m_entries.size()) ++m_position;
  return S_OK;
}

STDMETHODIMP FakeErpCollection::GetKey(VARIANT* key) {
  if (!key) return E_POINTER;
  if (m_position >= m_entries.size()) return E_UNEXPECTED;
  // A failKeyAt below zero never fails. Otherwise only the entry at that position fails: with
  // failKeyAt 1, the first key reads and the second gives E_FAIL.
  if (failKeyAt >= 0 && m_position == static_cast<size_t>(failKeyAt)) return E_FAIL;
  VariantInit(key);
  key->vt = VT_I4;
  key->lVal = m_entries[m_position].key;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// HostDoubles

HostDoubles::HostDoubles() : recorder(std::make_shared<Recorder>()) {
  // `instance` is a raw pointer for setting fields, while instancePtr holds the reference that
  // keeps the object alive.
  auto* object = new CFlgComObject<FakeInstance>(recorder);
  instance = object;
  instancePtr = static_cast<IFlgInstance*>(object);
  auto rec = recorder;
  // Each object the job log store factory creates is a new FakeJobLogStore on the shared recorder,
  // so each has its own started flag.
  m_store = CFlgClassRegistration(__uuidof(HxJobLogStore), new CFlgComClassFactory([rec](REFIID iid, void** out) {
                                    return CFlgComObject<FakeJobLogStore>::Create(iid, out, rec);
                                  }));
  // Default connection settings are registered at once, so the settings class can be created
  // without any setup.
  SetConnectionSettings(FakeConnectionSettings{});
}

// The registrations are revoked before their factories are dropped, so no creation can reach a
// destroyed factory.
HostDoubles::~HostDoubles() {
  m_connectionSettings.Revoke();
  m_store.Revoke();
  m_classes.clear();
}

// Each item created through this factory reports the clsid it was registered with from GetClassID.
void HostDoubles::RegisterItemClass(REFCLSID clsid) {
  auto rec = recorder;
  GUID id = clsid;
  m_classes.emplace_back(clsid, new CFlgComClassFactory([rec, id](REFIID iid, void** out) {
                           return CFlgComObject<FakeItem>::Create(iid, out, rec, id);
                         }));
}

void HostDoubles::UnregisterJobLogStore() { m_store.Revoke(); }

// The previous registration is revoked first so only one registration for the class exists at a
// time. The settings are captured by value, so later changes to the argument do not reach new
// objects.
void HostDoubles::SetConnectionSettings(const FakeConnectionSettings& settings) {
  m_connectionSettings.Revoke();
  auto rec = recorder;
  m_connectionSettings = CFlgClassRegistration(
      __uuidof(HxConnectionSettings), new CFlgComClassFactory([rec, settings](REFIID iid, void** out) {
        return CFlgComObject<FakeConnectionSettingsObject>::Create(iid, out, rec, settings);
      }));
}

void HostDoubles::RemoveConnectionSettings() { m_connectionSettings.Revoke(); }

FakeErpConnector* HostDoubles::NewErpConnector(IUnknownPtr& holder) {
  auto* connector = new CFlgComObject<FakeErpConnector>(recorder);
  holder = static_cast<IUnknown*>(static_cast<DSIConnector*>(connector));
  return connector;
}

// ---------------------------------------------------------------------------------------------
// FailingConnection

STDMETHODIMP FailingConnection::QueryInterface(REFIID iid, void** out) {
  // IUnknown, IDispatch and _Connection come from the wrapper. Any other iid is answered by the
  // inner connection, and calls through that interface bypass the wrapper's logging.
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(_Connection)) {
    *out = static_cast<_Connection*>(this);
    AddRef();
    return S_OK;
  }
  return m_inner->QueryInterface(iid, out);
}

// The wrapper deletes itself when its last reference goes.
STDMETHODIMP_(ULONG) FailingConnection::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// An injected failure returns before the inner connection is called, so no transaction is started.
// The same holds for commit and rollback.
STDMETHODIMP FailingConnection::raw_BeginTrans(LONG* level) {
  const HRESULT hr = m_recorder->Call(L"_Connection::BeginTrans");
  if (FAILED(hr)) return hr;
  return m_inner->raw_BeginTrans(level);
}

STDMETHODIMP FailingConnection::raw_CommitTrans() {
  const HRESULT hr = m_recorder->Call(L"_Connection::CommitTrans");
  if (FAILED(hr)) return hr;
  return m_inner->raw_CommitTrans();
}

STDMETHODIMP FailingConnection::raw_RollbackTrans() {
  const HRESULT hr = m_recorder->Call(L"_Connection::RollbackTrans");
  if (FAILED(hr)) return hr;
  return m_inner->raw_RollbackTrans();
}

// ---------------------------------------------------------------------------------------------
// FactoryWrapper

FactoryWrapper::FactoryWrapper(std::shared_ptr<Recorder> recorder, IUnknownPtr inner)
    : m_recorder(std::move(recorder)), m_factory(inner), m_instance(inner), m_keys(inner), m_user(inner) {
  // Each interface member is taken from inner and may be null when inner lacks that interface. A
  // connection obtained from the inner factory is wrapped in FailingConnection, so its transaction
  // calls can be failed. Without one, m_connection stays null and GetDbConnection returns E_FAIL.
  IDispatch* raw = nullptr;
  if (m_factory && SUCCEEDED(m_factory->GetDbConnection(&raw)) && raw) {
    IDispatchPtr dispatch(raw, false);
    auto* connection = new FailingConnection(m_recorder, _ConnectionPtr(dispatch));
    m_connection = static_cast<IUnknown*>(static_cast<_Connection*>(connection));
  }
}

// Interfaces the inner object lacks are refused. hideNewKeySource also refuses IFlgNewKeySource
// when inner does offer it.
void* FactoryWrapper::FlgGetInterface(REFIID iid) {
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IFlgDataFactory)) return static_cast<IFlgDataFactory*>(this);
  if (iid == __uuidof(IFlgInstance) && m_instance) return static_cast<IFlgInstance*>(this);
  if (iid == __uuidof(IFlgNewKeySource) && m_keys && !hideNewKeySource) return static_cast<IFlgNewKeySource*>(this);
  if (iid == __uuidof(IHxUser) && m_user) return static_cast<IHxUser*>(this);
  return nullptr;
}

STDMETHODIMP FactoryWrapper::GetDbConnection(IDispatch** connection) {
  if (!connection) return E_POINTER;
  *connection = nullptr;
  const HRESULT hr = m_recorder->Call(L"IFlgDataFactory::GetDbConnection");
  if (FAILED(hr)) return hr;
  if (!m_connection) return E_FAIL;
  return m_connection->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(connection));
}

// Only kind 1 is served, and it gets the wrapping connection, not the inner factory's own.
STDMETHODIMP FactoryWrapper::GetConnectionObject(LONG kind, IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  const HRESULT hr = m_recorder->Call(L"IFlgDataFactory::GetConnectionObject", Num(kind));
  if (FAILED(hr)) return hr;
  if (kind != 1) return E_INVALIDARG;
  return Hand(m_connection, object);
}

STDMETHODIMP FactoryWrapper::ReserveIds(BSTR table, LONG count, LONG* first) {
  // Arguments are joined with a space here, as "T 3", while FakeInstance logs "T,3".
  const HRESULT hr = m_recorder->Call(L"IFlgDataFactory::ReserveIds", Str(table) + L" " + Num(count));
  if (FAILED(hr)) return hr;
  return m_factory->ReserveIds(table, count, first);
}

// Logs the method under IFlgDataFactory and then forwards the call to the inner factory, unless an
// injected failure returns first.
#define VX_PASS(method, call)                                       \
  const HRESULT hr = m_recorder->Call(L"IFlgDataFactory::" method); \
  if (FAILED(hr)) return hr;                                        \
  return m_factory->call;

STDMETHODIMP FactoryWrapper::AttachObject(IFlgDataSetup* object) { VX_PASS(L"AttachObject", AttachObject(object)) }
STDMETHODIMP FactoryWrapper::ReadObject(IFlgDataSetup* object) { VX_PASS(L"ReadObject", ReadObject(object)) }
STDMETHODIMP FactoryWrapper::InsertObject(IFlgDataSetup* object) { VX_PASS(L"InsertObject", InsertObject(object)) }
STDMETHODIMP FactoryWrapper::UpdateObject(IFlgDataSetup* object) { VX_PASS(L"UpdateObject", UpdateObject(object)) }
STDMETHODIMP FactoryWrapper::DeleteObject(IFlgDataSetup* object) { VX_PASS(L"DeleteObject", DeleteObject(object)) }
STDMETHODIMP FactoryWrapper::NotifyObject(IFlgDataSetup* object) { VX_PASS(L"NotifyObject", NotifyObject(object)) }
#undef VX_PASS

STDMETHODIMP FactoryWrapper::ReadDataSet(IFlgDataSetup* object, LONG index) {
  const HRESULT hr = m_recorder->Call(L"IFlgDataFactory::ReadDataSet", Num(index));
  if (FAILED(hr)) return hr;
  return m_factory->ReadDataSet(object, index);
}

STDMETHODIMP FactoryWrapper::RefreshObjectType(REFGUID clsid, LONG kind, VARIANT id) {
  const HRESULT hr = m_recorder->Call(L"IFlgInstance::RefreshObjectType", GuidText(clsid) + L" " + Num(kind) + L" " +
                                                                              VarText(id));
  if (FAILED(hr)) return hr;
  return m_instance->RefreshObjectType(clsid, kind, id);
}
// Calls with no logging line pass straight to the inner instance, and only that object's own log
// or failures apply.
STDMETHODIMP FactoryWrapper::GetObjectByNumber(LONG number, IUnknown** object) {
  return m_instance->GetObjectByNumber(number, object);
}
STDMETHODIMP FactoryWrapper::CheckRight(LONG right, LONG reserved) { return m_instance->CheckRight(right, reserved); }
STDMETHODIMP FactoryWrapper::CheckRightText(LONG right, BSTR* explanation) {
  const HRESULT hr = m_recorder->Call(L"IFlgInstance::CheckRightText", Num(right));
  if (FAILED(hr)) return hr;
  return m_instance->CheckRightText(right, explanation);
}
STDMETHODIMP FactoryWrapper::ShowRightRefused(LONG right, LONG hwnd) { return m_instance->ShowRightRefused(right, hwnd); }
STDMETHODIMP FactoryWrapper::ShowMessage(BSTR caption, BSTR text, LONG hwnd) {
  return m_instance->ShowMessage(caption, text, hwnd);
}
STDMETHODIMP FactoryWrapper::GetMainWindow(IUnknown** window) { return m_instance->GetMainWindow(window); }
STDMETHODIMP FactoryWrapper::GetSetting(BSTR section, BSTR key, VARIANT* value) {
  return m_instance->GetSetting(section, key, value);
}
STDMETHODIMP FactoryWrapper::PutSetting(BSTR section, BSTR key, VARIANT value) {
  return m_instance->PutSetting(section, key, value);
}
STDMETHODIMP FactoryWrapper::GetNewKey(IFlgDataSetup* object, VARIANT* key) {
  const HRESULT hr = m_recorder->Call(L"IFlgNewKeySource::GetNewKey");
  if (FAILED(hr)) return hr;
  return m_keys->GetNewKey(object, key);
}
STDMETHODIMP FactoryWrapper::GetUserName(BSTR* name) { return m_user->GetUserName(name); }
STDMETHODIMP FactoryWrapper::GetUserId(LONG* id) { return m_user->GetUserId(id); }

// ---------------------------------------------------------------------------------------------
// ScriptedInstance

ScriptedInstance::ScriptedInstance(std::shared_ptr<Recorder> recorder, IFlgInstancePtr inner)
    : m_recorder(std::move(recorder)), m_inner(std::move(inner)), m_window(m_inner) {}

// The optional out receives the raw object so a test can set cancelAt, onAsk or hideProgress. The
// returned smart pointer holds the reference.
IFlgInstancePtr ScriptedInstance::New(std::shared_ptr<Recorder> recorder, IFlgInstancePtr inner, ScriptedInstance** out) {
  auto* object = new ScriptedInstance(std::move(recorder), std::move(inner));
  if (out) *out = object;
  return IFlgInstancePtr(static_cast<IFlgInstance*>(object));
}

// IFlgInstance, IHxStatusWindow and IHxProgress come from this object, with IHxProgress refusable
// through hideProgress. Every other iid goes to the inner instance, or gives E_NOINTERFACE without
// one.
STDMETHODIMP ScriptedInstance::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IFlgInstance)) {
    *out = static_cast<IFlgInstance*>(this);
  } else if (iid == __uuidof(IHxStatusWindow)) {
    *out = static_cast<IHxStatusWindow*>(this);
  } else if (iid == __uuidof(IHxProgress)) {
    if (hideProgress) return E_NOINTERFACE;
    *out = static_cast<IHxProgress*>(this);
  } else {
    return m_inner ? m_inner->QueryInterface(iid, out) : E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// The object deletes itself when its last reference goes.
STDMETHODIMP_(ULONG) ScriptedInstance::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP ScriptedInstance::RefreshObjectType(REFGUID clsid, LONG kind, VARIANT id) {
  return m_inner->RefreshObjectType(clsid, kind, id);
}
STDMETHODIMP ScriptedInstance::GetObjectByNumber(LONG number, IUnknown** object) {
  return m_inner->GetObjectByNumber(number, object);
}
STDMETHODIMP ScriptedInstance::CheckRight(LONG right, LONG reserved) { return m_inner->CheckRight(right, reserved); }
STDMETHODIMP ScriptedInstance::CheckRightText(LONG right, BSTR* explanation) {
  return m_inner->CheckRightText(right, explanation);
}
STDMETHODIMP ScriptedInstance::ShowRightRefused(LONG right, LONG hwnd) { return m_inner->ShowRightRefused(right, hwnd); }
STDMETHODIMP ScriptedInstance::ShowMessage(BSTR caption, BSTR text, LONG hwnd) {
  return m_inner->ShowMessage(caption, text, hwnd);
}
STDMETHODIMP ScriptedInstance::GetMainWindow(IUnknown** window) { return m_inner->GetMainWindow(window); }
STDMETHODIMP ScriptedInstance::GetSetting(BSTR section, BSTR key, VARIANT* value) {
  return m_inner->GetSetting(section, key, value);
}
STDMETHODIMP ScriptedInstance::PutSetting(BSTR section, BSTR key, VARIANT value) {
  return m_inner->PutSetting(section, key, value);
}

// m_window is the inner instance's status window, null when the inner instance lacks one.
STDMETHODIMP ScriptedInstance::Reset() { return m_window ? m_window->Reset() : E_NOTIMPL; }

STDMETHODIMP ScriptedInstance::IsCancelRequested(VARIANT_BOOL* cancel) {
  if (!cancel) return E_POINTER;
  // Every non-null query is counted, and onAsk sees the running count. Once cancelAt is positive,
  // the ask with that number and every later one report cancel. With cancelAt 3, asks 1 and 2 go
  // to the inner window, or report false without one, and asks 3 onward report true. cancelAt is
  // atomic, so another thread may set it during a run.
  const int ask = ++asks;
  if (onAsk) onAsk(ask);
  const int at = cancelAt.load();
  if (at > 0 && ask >= at) {
    *cancel = VARIANT_TRUE;
    return S_OK;
  }
  if (!m_window) {
    *cancel = VARIANT_FALSE;
    return S_OK;
  }
  return m_window->IsCancelRequested(cancel);
}

// Without an inner window, lines and summaries are dropped and S_OK is returned.
STDMETHODIMP ScriptedInstance::ShowLine(BSTR text) { return m_window ? m_window->ShowLine(text) : S_OK; }
STDMETHODIMP ScriptedInstance::ShowSummary(BSTR text) { return m_window ? m_window->ShowSummary(text) : S_OK; }
// Unlike ShowLine, Refresh is logged and can be failed before it reaches the inner window.
STDMETHODIMP ScriptedInstance::Refresh(LONG what) {
  const HRESULT hr = m_recorder->Call(L"IHxStatusWindow::Refresh", Num(what));
  if (FAILED(hr)) return hr;
  return m_window ? m_window->Refresh(what) : S_OK;
}

// The progress methods only log and return the recorder's result; no window is involved.
STDMETHODIMP ScriptedInstance::Open() { return m_recorder->Call(L"IHxProgress::Open"); }
STDMETHODIMP ScriptedInstance::Hide() { return m_recorder->Call(L"IHxProgress::Hide"); }
STDMETHODIMP ScriptedInstance::SetMode(VARIANT text, LONG low, LONG high) {
  return m_recorder->Call(L"IHxProgress::SetMode", VarText(text) + L" " + Num(low) + L" " + Num(high));
}
STDMETHODIMP ScriptedInstance::Step(LONG delta) { return m_recorder->Call(L"IHxProgress::Step", Num(delta)); }
STDMETHODIMP ScriptedInstance::Stop() { return m_recorder->Call(L"IHxProgress::Stop"); }
STDMETHODIMP ScriptedInstance::SetText(BSTR text, LONG reserved) {
  return m_recorder->Call(L"IHxProgress::SetText", Str(text) + L" " + Num(reserved));
}

}  // namespace doubles
