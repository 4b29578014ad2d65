/*
 * Implements the COM object that carries the status-page service's calls over one SOAP binding.
 * CreateConnector builds the object and runs Init, and only then queries the requested interface.
 * Init reads the endpoint host, the time-outs, the test-log switch and the proxy from the
 * application profile, the framework settings and the connection settings, and hands them to the
 * transport before any call is made. Each service method checks its arguments, builds request
 * structures from the caller's recordsets, and calls the binding inside an AnswerScope so that the
 * decoded answer is freed after it has been converted into recordsets for the [out] arguments. Any
 * status other than success goes through ServiceFailure, which turns it into an HRESULT with an
 * error description.
 */
#include "zone/connector.h"

#include <cctype>
#include <new>
#include <vector>

#include "framework/comobject.h"
#include "platform/com/boundary.h"
#include "platform/http/wininet.h"
#include "platform/resources/resources.h"
#include "shared/hxinstance.h"
#include "zone/containers.h"
#include "zone/mapping.h"
#include "zone/protocol/SoapStatus.h"
#include "zone/protocol/transport.h"

namespace vorlen {
namespace {

namespace status = soapstatus;

// ServiceFailure adds a runtime status number to this base, so each status outside the named
// faults gets its own HRESULT.
constexpr HRESULT kSoapBase = static_cast<HRESULT>(0x80044502u);

// The named faults of the service, in the order they are looked for in a fault string.
const struct {
  // A text looked for anywhere in the fault string; the table is searched in order and the first
  // entry found wins.
  const wchar_t* name;
  // The HRESULT returned for that fault in place of a code derived from the runtime status.
  HRESULT hr;
} kNamedFaults[] = {
    {L"IllegalArgumentFault", E_INVALIDARG},
    {L"UserAuthenticationFault", static_cast<HRESULT>(0x80044593u)},
    {L"ServiceUnavailableFault", static_cast<HRESULT>(0x80044595u)},
    {L"UnsupportedOperationFault", static_cast<HRESULT>(0x80044596u)},
    {L"UserIsNotPageOwnerFault", static_cast<HRESULT>(0x80044597u)},
    {L"BidDoesNotExistFault", static_cast<HRESULT>(0x80044598u)},
    {L"PageClosedFault", static_cast<HRESULT>(0x80044599u)},
    {L"StatusesDisabledFault", static_cast<HRESULT>(0x8004459Au)},
    {L"AuctionDoesNotExistFault", static_cast<HRESULT>(0x8004459Bu)},
    {L"UserIsNotSellerInAuctionFault", static_cast<HRESULT>(0x8004459Cu)},
    {L"PageAlreadyOpenedFault", static_cast<HRESULT>(0x8004459Du)},
    {L"PageNotOpenedFault", static_cast<HRESULT>(0x8004459Eu)},
    {L"PageDoesNotExistFault", static_cast<HRESULT>(0x8004459Fu)},
    {L"PagesDoNotHaveCommonBidsFault", static_cast<HRESULT>(0x800445A0u)},
};

// What the runtime decoded for one call is freed when the call's scope ends, once its answer is
// converted (or the call failed): the connector lives long and must not keep its answers.
class AnswerScope {
 public:
  // A null runtime makes the destructor do nothing.
  explicit AnswerScope(struct soap* s) : m_soap(s) {}
  // soap_destroy frees the decoded C++ objects and soap_end then frees the rest of the call's
  // memory. Pointers into the answer dangle after this, so recordsets must be built while the
  // scope is alive.
  ~AnswerScope() {
    if (!m_soap) return;
    soap_destroy(m_soap);
    soap_end(m_soap);
  }
  // A copy would free the same call's data a second time.
  AnswerScope(const AnswerScope&) = delete;
  AnswerScope& operator=(const AnswerScope&) = delete;

 private:
  // The binding's runtime; the scope frees only the call's data, never the runtime itself.
  struct soap* m_soap;
};

// While a page is opened, a send failure is never resolved by asking the user (nor resent).
DWORD AlwaysFail(HINTERNET, DWORD) { return static_cast<DWORD>(transport::ResolveSendErrorAnswer::Fail); }

// Installs AlwaysFail as the runtime's send-error callback for the object's lifetime and restores
// the previous callback on destruction, including when the call throws.
class ResolveSendErrorSwap {
 public:
  // The current callback is read in the initializer, before it is replaced, so the destructor can
  // put it back.
  explicit ResolveSendErrorSwap(struct soap* s) : m_soap(s), m_saved(transport::GetResolveSendError(s)) {
    transport::SetResolveSendError(m_soap, AlwaysFail);
  }
  ~ResolveSendErrorSwap() { transport::SetResolveSendError(m_soap, m_saved); }
  ResolveSendErrorSwap(const ResolveSendErrorSwap&) = delete;
  ResolveSendErrorSwap& operator=(const ResolveSendErrorSwap&) = delete;

 private:
  struct soap* m_soap;
  transport::ResolveSendErrorCallback m_saved;
};

// Hands a container to an [out] argument (the caller owns it).
void HandOut(const _RecordsetPtr& rs, _Recordset** out) {
  // A null [out] pointer is accepted and ignored.
  if (!out) return;
  *out = rs ? rs.GetInterfacePtr() : nullptr;
  // The AddRef gives the caller its own reference, because the _RecordsetPtr releases its own
  // reference when it goes out of scope.
  if (*out) (*out)->AddRef();
}

// Clears an [out] argument before the argument checks, so the caller gets null even when the
// method returns E_INVALIDARG.
void NullOut(_Recordset** out) {
  if (out) *out = nullptr;
}

std::string Narrow(const CString& text) { return TextToService(text.GetString()); }

// Trailing whitespace is removed first, then the leading whitespace is skipped. For example, "
// abc " gives "abc", and a text made only of spaces gives an empty string.
std::string Trimmed(const CString& text) {
  std::string s = Narrow(text);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t start = 0;
  while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start]))) ++start;
  return s.substr(start);
}

// The BSTR is attached with ownership (the false argument) before hr is checked, so the string is
// freed even when Check throws for a failed getter.
_bstr_t BstrOut(HRESULT hr, BSTR value) {
  _bstr_t text(value, false);
  platform::com::Check(hr);
  return text;
}

// A registration id of zero means there is no account. Every service method rejects it with
// E_INVALIDARG.
bool AccountMissing(LONG lRegId) { return lRegId == 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

CCoVorlenConnector::CCoVorlenConnector() : m_endpoint(kStatusServiceDefaultEndpoint) {
  // The binding keeps a raw pointer into m_endpoint, so this pointer must be set again whenever
  // m_endpoint changes, as Init does.
  m_binding.endpoint = m_endpoint.c_str();
  // Each live object holds a module lock, which the destructor releases.
  platform::com::g_thisModuleLocks.Lock();
}

CCoVorlenConnector::~CCoVorlenConnector() { platform::com::g_thisModuleLocks.Unlock(); }

// IUnknown and IDispatch are answered with the IVorlenConnector face. ISupportErrorInfo is the
// only other interface; any other IID gets null.
void* CCoVorlenConnector::FlgGetInterface(REFIID iid) {
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IVorlenConnector))
    return static_cast<IVorlenConnector*>(this);
  if (iid == __uuidof(ISupportErrorInfo)) return static_cast<ISupportErrorInfo*>(this);
  return nullptr;
}

HRESULT CCoVorlenConnector::Init() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  IFlgInstancePtr instance = CHxInstance::GetInstance();
  // Without the framework instance the test setting cannot be read, so the object is not
  // initialised.
  if (!instance) return E_POINTER;
  struct soap* s = m_binding.soap;
  // A binding that has no runtime cannot make calls, so this is reported as a failed allocation.
  if (!s) return E_OUTOFMEMORY;
  CWinApp* app = AfxGetApp();

  // The service's host (the scheme and the path are fixed).
  if (app) {
    // A missing or blank profile value leaves the default endpoint in place.
    const std::string host = Trimmed(app->GetProfileString(kProfileSection, kHostKey, L""));
    if (!host.empty()) m_endpoint = "https://" + host + kStatusServicePath;
  }
  // Assigning m_endpoint may have moved its buffer, so the binding's pointer is refreshed.
  m_binding.endpoint = m_endpoint.c_str();

  soap_set_imode(s, SOAP_C_UTFSTRING);
  soap_set_omode(s, SOAP_C_UTFSTRING | SOAP_XML_TREE);
  // Each time-out is read in seconds from the profile. It is 5 when the key is absent or there is
  // no application object.
  auto seconds = [&](const wchar_t* key) { return app ? static_cast<int>(app->GetProfileInt(kProfileSection, key, 5)) : 5; };
  s->send_timeout = seconds(L"SendTimeout");
  s->recv_timeout = seconds(L"ReceiveTimeout");
  s->connect_timeout = seconds(L"ConnectionTimeout");
  s->accept_timeout = seconds(L"AcceptTimeout");
  soap_set_imode(s, SOAP_C_UTFSTRING);
  soap_set_omode(s, SOAP_C_UTFSTRING | SOAP_XML_TREE);
  // One connection to the service carries the calls one after another instead of a connection
  // (and a TLS handshake) per call. The transport drops it after a call that failed on the wire
  // or whose answer was not read to its end, and opens a new one when the service closed it.
  soap_set_imode(s, SOAP_IO_KEEPALIVE);
  soap_set_omode(s, SOAP_IO_KEEPALIVE);

  // The test log, by the framework's setting; the runtime's message logs stay off.
  _variant_t logSwitch(LONG{0});
  const HRESULT settingHr = instance->GetSetting(_bstr_t(kTestSection), _bstr_t(kTestLogKey), &logSwitch);
  // The log is on only for a VT_I4 value that is positive and has its lowest bit set. For example,
  // 3 turns it on and 2 does not.
  const bool testLog = SUCCEEDED(settingHr) && logSwitch.vt == VT_I4 && logSwitch.lVal > 0 && (logSwitch.lVal & 1);
  // The runtime's own receive and send logs are cleared, so only the transport's test log is
  // written.
  s->logfile[SOAP_INDEX_RECV] = nullptr;
  s->logfile[SOAP_INDEX_SENT] = nullptr;
  transport::SetTestLog(s, testLog ? kTestLogFile : nullptr);

  // The connection settings: a settings object that cannot be created fails the construction.
  IHxConnectionSettingsPtr settings;
  const HRESULT created = settings.CreateInstance(__uuidof(HxConnectionSettings), nullptr, CLSCTX_ALL);
  // E_NOINTERFACE is tolerated: settings stays null and the proxy is then taken from the internet
  // client.
  if (FAILED(created) && created != E_NOINTERFACE) return created;
  // The proxy is cleared before it is read, so a repeated Init cannot keep an earlier proxy.
  m_proxyHost.clear();
  m_proxyUser.clear();
  m_proxyPassword.clear();
  m_proxyPort = 0;
  // When true, the proxy came from the settings, or the settings failed. In both cases SetUpProxy
  // is skipped.
  bool stored = false;
  if (settings) {
    try {
      IFlgItemPtr item(settings);
      IFlgDataFactoryPtr factory = CHxInstance::GetDataFactory();
      // If the settings cannot be loaded, stored stays false and the process-wide proxy is used
      // instead.
      if (item && factory && SUCCEEDED(item->Load(factory, _variant_t(LONG{1})))) {
        VARIANT_BOOL useSystem = VARIANT_TRUE;
        HRESULT hr = settings->GetUseSystemSettings(&useSystem);
        platform::com::Check(hr);
        // The proxy values are read only when the system settings are not in use. With system
        // settings, stored stays false and SetUpProxy applies.
        if (useSystem == VARIANT_FALSE) {
          BSTR text = nullptr;
          HRESULT got = settings->GetProxyHost(&text);
          const std::string host = TextToService(BstrOut(got, text));
          LONG port = 0;
          hr = settings->GetProxyPort(&port);
          platform::com::Check(hr);
          text = nullptr;
          got = settings->GetProxyUser(&text);
          const std::string user = TextToService(BstrOut(got, text));
          text = nullptr;
          got = settings->GetProxyPassword(&text);
          const std::string password = TextToService(BstrOut(got, text));
          // The members are assigned only after all four reads have succeeded, so a throw midway
          // leaves them as cleared above.
          m_proxyHost = host;
          m_proxyPort = port;
          m_proxyUser = user;
          m_proxyPassword = password;
          stored = true;
        }
      }
    } catch (const _com_error&) {
      // Settings that cannot be read: no proxy from them.
      stored = true;
    }
  }
  // This runs when there is no settings object, when loading failed, or when system settings are
  // chosen.
  if (!stored) SetUpProxy();
  s->proxy_host = m_proxyHost.c_str();  // an empty host: no proxy
  // A port of zero or below leaves the runtime's own proxy port unchanged.
  if (m_proxyPort > 0) s->proxy_port = m_proxyPort;
  // Credentials are set only when there is a user name; the password is passed with it even when
  // it is empty.
  if (!m_proxyUser.empty()) {
    s->proxy_userid = m_proxyUser.c_str();
    s->proxy_passwd = m_proxyPassword.c_str();
  }

  // The transport takes over the time-outs, the proxy and the test log now. Its failure does
  // not fail the construction: the calls then fail.
  if (transport::Register(s) == status::kOk) {
    // The profile gives the answer limit in megabytes.
    const LONG megabytes =
        app ? static_cast<LONG>(app->GetProfileInt(kProfileSection, CString(transport::kMaxAnswerSizeKey), 0)) : 0;
    // For example, 8 becomes 8 << 20 = 8388608 bytes. A value of zero or below passes 0.
    transport::SetMaxAnswerSize(s, megabytes > 0 ? static_cast<uint64_t>(megabytes) << 20 : 0);
  }
  return S_OK;
}

// The process-wide proxy of the internet client: the host is the text before the first colon,
// the port the digits after it.
void CCoVorlenConnector::SetUpProxy() {
  DWORD length = 0;
  // This first query has no buffer and only reports the size it needs in length.
  InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, nullptr, &length);
  // A size smaller than the structure means there is no proxy information to read.
  if (length < sizeof(INTERNET_PROXY_INFOA)) return;
  std::vector<char> buffer(length);
  if (!InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, buffer.data(), &length)) return;
  const auto* info = reinterpret_cast<const INTERNET_PROXY_INFOA*>(buffer.data());
  // Only an explicit proxy is taken. Direct access or a missing proxy list leaves the members
  // empty, as Init cleared them.
  if (info->dwAccessType != INTERNET_OPEN_TYPE_PROXY || !info->lpszProxy) return;
  const std::string text = info->lpszProxy;
  const size_t colon = text.find(':');
  // When there is no colon, npos makes substr return the whole text as the host, and the port
  // stays unchanged.
  m_proxyHost = text.substr(0, colon);
  if (colon != std::string::npos) {
    LONG port = 0;
    // Digits are read up to the first non-digit, and reading stops once the port reaches 100000,
    // which keeps it within LONG. For example, "p:8080" and "p:8080x" both give host "p" and port
    // 8080.
    for (size_t i = colon + 1; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && port < 100000; ++i)
      port = port * 10 + (text[i] - '0');
    m_proxyPort = port;
  }
}

HRESULT CreateConnector(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Nothing aggregates the connector.
  if (outer) return CLASS_E_NOAGGREGATION;
  CFlgComObject<CCoVorlenConnector>* object = nullptr;
  try {
    // A bad_alloc from new becomes E_OUTOFMEMORY.
    object = new CFlgComObject<CCoVorlenConnector>();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The temporary reference keeps the object alive through Init and QueryInterface. The closing
  // Release destroys the object if Init or the query failed; otherwise the caller's reference
  // keeps it alive.
  object->AddRef();
  HRESULT hr = object->Init();
  if (SUCCEEDED(hr)) hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

// ---------------------------------------------------------------------------------------------
// Faults

namespace {

// Why a secure connection refused the server, by the internet client's code; empty for another
// failure.
const wchar_t* CertificateFailure(int error) {
  switch (error) {
    // An untrusted issuer and general certificate errors share one message, which points to the
    // --ca option.
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
      return L"Certyfikat serwera nie jest zaufany: nie wystawił go żaden z urzędów certyfikacji, którym ufa "
             L"połączenie (urząd, któremu ufać, wskazuje opcja --ca PLIK).";
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
      return L"Certyfikat serwera nie jest zaufany: wystawiono go dla innej nazwy niż nazwa serwera w adresie "
             L"Strefy Vantor (sprawdź adres; urząd certyfikacji, któremu ufać, wskazuje opcja --ca PLIK).";
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
      return L"Certyfikat serwera nie jest zaufany: jego ważność minęła albo jeszcze się nie zaczęła.";
    // Any other code gives an empty text, so ServiceFailure's message stays empty.
    default: return L"";
  }
}

}  // namespace

HRESULT CCoVorlenConnector::ServiceFailure(int result) {
  // A status of kOk gives S_OK, so callers can pass any status straight through.
  if (result == status::kOk) return S_OK;
  std::wstring code, text;
  // Only a fault answer carries a code and a text; every other status leaves both empty.
  if (result == status::kFault) {
    code = TextFromService(m_binding.FaultCode());
    text = TextFromService(m_binding.FaultString());
  }
  // A status beyond the classic table (an HTTP status the runtime passed on) counts as an HTTP
  // failure, so that the code never lands among the service's named faults.
  if (result < status::kEof || result > status::kFdExceeded) result = status::kHttpError;

  // The service's own words follow the fault's class name and its colon.
  const size_t colon = text.find(L':');
  // The text after the first colon is kept. For example, "X: abc" gives " abc", and the next line
  // trims it to "abc".
  std::wstring tail = colon == std::wstring::npos ? text : text.substr(colon + 1);
  // A tail made only of spaces becomes empty, because find_first_not_of returns npos.
  tail.erase(0, tail.find_first_not_of(L' '));
  CString message;
  message.Format(L"Serwer zwrócił błąd: %s", tail.c_str());
  HRESULT hr = E_FAIL;
  // A fault code without "userException" is a runtime or transport failure. Its message shows the
  // raw fault code and text.
  if (code.find(L"userException") == std::wstring::npos) {
    // Without a fault code or text there is nothing to add to the library's text but, for a
    // connection the server's certificate refused, why.
    if (code.empty() && text.empty())
      message = result == status::kHttpError && m_binding.soap ? CertificateFailure(m_binding.soap->errnum) : L"";
    else
      message.Format(L"%s: %s", code.c_str(), text.c_str());
    // For example, a status of 5 gives kSoapBase + 5.
    hr = static_cast<HRESULT>(static_cast<uint32_t>(kSoapBase) + static_cast<uint32_t>(result));
  } else {
    // A user exception is matched against the named faults in table order. If nothing matches, hr
    // stays E_FAIL.
    for (const auto& fault : kNamedFaults) {
      if (text.find(fault.name) != std::wstring::npos) {
        hr = fault.hr;
        break;
      }
    }
  }
  // E_FAIL gets no library text. Any other hr gets the error library's text for that code in the
  // user's language.
  const CString library = hr == E_FAIL ? CString() : CKdSmartMessage(L"Error.dll").FormatMessage(hr, KdGetUserDefaultLangID());
  CString description;
  // The library text and the message are joined with nothing between them.
  description.Format(L"%s%s", library.GetString(), message.GetString());
  return platform::com::ReportError(hr, description, kConnectorProgId);
}

// Only IVorlenConnector's methods supply error info.
STDMETHODIMP CCoVorlenConnector::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == __uuidof(IVorlenConnector) ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Containers

#define VORLEN_CONTAINER_METHOD(Method, out)                     \
  STDMETHODIMP CCoVorlenConnector::Method(_Recordset** out) {    \
    AFX_MANAGE_STATE(AfxGetStaticModuleState());                 \
    if (!out) return E_INVALIDARG;                               \
    *out = nullptr;                                              \
    return platform::com::Boundary([&] {                                           \
      HandOut(vorlen::Method(), out);                            \
      return S_OK;                                               \
    });                                                          \
  }

// Each container method requires its [out] argument and clears it. It then calls the free function
// of the same name in vorlen, inside platform::com::Boundary, and hands the new container out with
// the caller's own reference.
VORLEN_CONTAINER_METHOD(CreateStatusesOptionsContainer, ppOutRecordset)
VORLEN_CONTAINER_METHOD(CreateAuctionBidInfoContainer, ppOutRecordset)
VORLEN_CONTAINER_METHOD(CreatePageIdsContainer, ppPageIds)
VORLEN_CONTAINER_METHOD(CreateItemInfoContainer, ppItemInfo)
VORLEN_CONTAINER_METHOD(CreatePackageInfoContainer, ppRsPackageInfo)
VORLEN_CONTAINER_METHOD(CreateBuyerDataInfoContainer, ppBuyerDataInfo)
VORLEN_CONTAINER_METHOD(CreatePageDataInfoContainer, ppPageDataInfo)

#undef VORLEN_CONTAINER_METHOD

// ---------------------------------------------------------------------------------------------
// Service methods

STDMETHODIMP CCoVorlenConnector::GetPageConfig(LONG lRegId, _Recordset** ppRsPageConfigData) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // Clears the [out] argument before the checks, so it is null on every failure path.
  NullOut(ppRsPageConfigData);
  if (AccountMissing(lRegId) || !ppRsPageConfigData) return E_INVALIDARG;
  return platform::com::Boundary([&] {
    // The scope is declared first so that it is destroyed last, after out and user, which frees
    // the decoded answer only once the recordset has been built.
    AnswerScope answers(m_binding.soap);
    ss__RegisteredServiceUserInfoEx user(lRegId);
    ss__getPageConfigResponse out;
    const int result = m_binding.getPageConfig(&user, out);
    if (result != status::kOk) return ServiceFailure(result);
    // A successful call with no return body leaves the [out] argument null.
    if (out.getPageConfigReturn) HandOut(PageConfigToRecordset(*out.getPageConfigReturn), ppRsPageConfigData);
    return S_OK;
  });
}

STDMETHODIMP CCoVorlenConnector::SetPageConfig(LONG lRegId, _Recordset* ppRsPageConfigData) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AccountMissing(lRegId) || !ppRsPageConfigData) return E_INVALIDARG;
  return platform::com::Boundary([&] {
    AnswerScope answers(m_binding.soap);
    ss__RegisteredServiceUserInfoEx user(lRegId);
    _RecordsetPtr rs(ppRsPageConfigData);
    FieldsPtr fields = rs->GetFields();
    // Each field is looked up by name, so a field missing from the caller's recordset throws.
    auto value = [&](const wchar_t* name) { return fields->GetItem(_variant_t(name))->GetValue(); };
    // A null or empty value is false. Any other value is converted to VT_BOOL, and a value that
    // cannot be converted throws its HRESULT.
    auto flag = [&](const wchar_t* name) {
      const _variant_t v = value(name);
      if (v.vt == VT_NULL || v.vt == VT_EMPTY) return false;
      _variant_t b;
      const HRESULT hr = VariantChangeType(&b, &v, 0, VT_BOOL);
      if (FAILED(hr)) _com_issue_error(hr);
      return b.boolVal != VARIANT_FALSE;
    };
    // Returns false and leaves out untouched for a null or empty value; otherwise it stores the
    // converted text and returns true.
    auto text = [&](const wchar_t* name, std::string& out) {
      const _variant_t v = value(name);
      if (v.vt == VT_NULL || v.vt == VT_EMPTY) return false;
      out = TextToService(static_cast<const wchar_t*>(_bstr_t(v)));
      return true;
    };
    std::string description, url;
    text(L"Description", description);
    // config holds the address of this pointer, so both it and description must stay alive until
    // setPageConfig returns; they do, because they are locals of this lambda.
    char* descriptionText = description.data();
    ss__PageConfigInfo config;
    config.sellerShortDescription = &descriptionText;  // always present, possibly empty
    // A null or empty WWW field leaves sellerUrl at the structure's default.
    if (text(L"WWW", url)) config.sellerUrl = url.data();
    config.statusesEnabled = flag(L"StatusesServiceActive");
    config.allowDeliveryAddressEntry = flag(L"ShowDeliveryAddressForm");
    config.allowBillingAddressEntry = flag(L"ShowDocumentAddressForm");
    ss__setPageConfigResponse out;
    return ServiceFailure(m_binding.setPageConfig(&user, &config, out));
  });
}

STDMETHODIMP CCoVorlenConnector::OpenTrustedPage(LONG lRegId, _Recordset* pRsAuctionsBidInfo, BOOL bAutoRegroup,
                                                 _Recordset** ppRsStatusPageInfo, _Recordset** ppRsBuyerData,
                                                 _Recordset** ppRsBid) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  NullOut(ppRsStatusPageInfo);
  NullOut(ppRsBuyerData);
  NullOut(ppRsBid);
  if (AccountMissing(lRegId) || !pRsAuctionsBidInfo || !ppRsStatusPageInfo || !ppRsBuyerData || !ppRsBid)
    return E_INVALIDARG;
  return platform::com::Boundary([&] {
    AnswerScope answers(m_binding.soap);
    ss__RegisteredServiceUserInfoEx user(lRegId);
    ArrayOfAuctionBidInfoEx bids(pRsAuctionsBidInfo);
    ss__openTrustedPageResponse out;
    int result;
    {
      // The swap lives only around the call, so the previous send-error behaviour is back before
      // the answer is read.
      ResolveSendErrorSwap noDialog(m_binding.soap);
      result = m_binding.openTrustedPage(&user, &bids, bAutoRegroup != FALSE, out);
    }
    const ss__StatusPageInfo* page = out.openTrustedPageReturn;
    bool alreadyOpen = false;
    // A PageAlreadyOpenedFault that carries page info counts as success, and the info of the page
    // that is already open is handed out like a fresh page's.
    if (result == status::kFault) {
      const ss__StatusServiceFault* fault = m_binding.DetailFault();
      if (fault && fault->soap_type() == SOAP_TYPE_ss__PageAlreadyOpenedFault) {
        page = static_cast<const ss__PageAlreadyOpenedFault*>(fault)->pageInfo;
        alreadyOpen = page != nullptr;
      }
    }
    // Any other failure, or that fault without page info, is reported through ServiceFailure.
    if (result != status::kOk && !alreadyOpen) return ServiceFailure(result);
    if (page) {
      _RecordsetPtr info, buyers, bidRows;
      StatusPageInfoToRecordsets(*page, info, buyers, bidRows);
      HandOut(info, ppRsStatusPageInfo);
      HandOut(buyers, ppRsBuyerData);
      HandOut(bidRows, ppRsBid);
    }
    if (alreadyOpen) {
      // S_FALSE tells the caller the page was already open. The thread's error info is cleared so
      // that none is attached to this result.
      SetErrorInfo(0, nullptr);
      return S_FALSE;
    }
    return S_OK;
  });
}

STDMETHODIMP CCoVorlenConnector::ClosePage(LONG lRegId, LONG closedPageId, VARIANT vRegroupedPageId) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AccountMissing(lRegId) || closedPageId == 0) return E_INVALIDARG;
  return platform::com::Boundary([&] {
    AnswerScope answers(m_binding.soap);
    ss__RegisteredServiceUserInfoEx user(lRegId);
    ss__PageClosingInfo closing;
    closing.closedPageId = closedPageId;
    int regrouped = 0;
    // Only a VT_I4 other than -1 names a regrouped page. Any other variant type, or -1, leaves
    // regroupedPageId unset.
    if (vRegroupedPageId.vt == VT_I4 && vRegroupedPageId.lVal != -1) {
      regrouped = vRegroupedPageId.lVal;
      // closing holds the address of regrouped, which lives until the call returns.
      closing.regroupedPageId = &regrouped;
    }
    ss__closePageResponse out;
    return ServiceFailure(m_binding.closePage(&user, &closing, out));
  });
}

STDMETHODIMP CCoVorlenConnector::SetPageData(LONG lRegId, LONG lPageId, _Recordset* pRsPageDataInfo) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AccountMissing(lRegId) || lPageId == 0 || !pRsPageDataInfo) return E_INVALIDARG;
  return platform::com::Boundary([&] {
    AnswerScope answers(m_binding.soap);
    ss__StatusPageDataInfoEx data(pRsPageDataInfo);
    ss__RegisteredServiceUserInfoEx user(lRegId);
    ss__setPageDataResponse out;
    return ServiceFailure(m_binding.setPageData(&user, lPageId, &data, out));
  });
}

STDMETHODIMP CCoVorlenConnector::SetAcknowledgedBuyerData(LONG lRegId, LONG lPageId, _Recordset* pRsAuctionBidInfo,
                                                          _Recordset* pRsBuyerData) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AccountMissing(lRegId) || !pRsAuctionBidInfo || !pRsBuyerData) return E_INVALIDARG;
  return platform::com::Boundary([&] {
    AnswerScope answers(m_binding.soap);
    ss__BuyerDataInfoEx buyer(pRsBuyerData);
    ArrayOfAuctionBidInfoEx bids(pRsAuctionBidInfo);
    // buyer points at bids, which is declared in the same lambda and so outlives the call.
    buyer.bids = &bids;
    ss__RegisteredServiceUserInfoEx user(lRegId);
    ss__setAcknowledgedBuyerDataResponse out;
    return ServiceFailure(m_binding.setAcknowledgedBuyerData(&user, lPageId, &buyer, out));
  });
}

STDMETHODIMP CCoVorlenConnector::GetBuyerData(LONG lRegId, _Recordset* pRsPageIds, _Recordset** ppRsAuctionBidInfo,
                                              _Recordset** ppRsBuyerData) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  NullOut(ppRsAuctionBidInfo);
  NullOut(ppRsBuyerData);
  if (AccountMissing(lRegId) || !pRsPageIds || !ppRsAuctionBidInfo || !ppRsBuyerData) return E_INVALIDARG;
  return platform::com::Boundary([&] {
    AnswerScope answers(m_binding.soap);
    ArrayOf_xsd_intEx pages(pRsPageIds);
    ss__RegisteredServiceUserInfoEx user(lRegId);
    ss__getBuyerDataResponse out;
    const int result = m_binding.getBuyerData(&user, &pages, out);
    if (result != status::kOk) return ServiceFailure(result);
    if (out.getBuyerDataReturn) {
      _RecordsetPtr buyers, bids;
      // One answer fills two recordsets. They are handed out as bids first and then buyers,
      // matching the [out] arguments.
      BuyerDataToRecordsets(*out.getBuyerDataReturn, buyers, bids);
      HandOut(bids, ppRsAuctionBidInfo);
      HandOut(buyers, ppRsBuyerData);
    }
    return S_OK;
  });
}

STDMETHODIMP CCoVorlenConnector::SetItemData(LONG lRegId, LONG lPageId, _Recordset* pRsArrayOfItemInfo) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AccountMissing(lRegId) || lPageId == 0 || !pRsArrayOfItemInfo) return E_INVALIDARG;
  return platform::com::Boundary([&] {
    AnswerScope answers(m_binding.soap);
    ArrayOfItemInfoEx items(pRsArrayOfItemInfo);
    ss__RegisteredServiceUserInfoEx user(lRegId);
    ss__setItemDataResponse out;
    return ServiceFailure(m_binding.setItemData(&user, lPageId, &items, out));
  });
}

STDMETHODIMP CCoVorlenConnector::SetPackageData(LONG lRegId, LONG lPageId, _Recordset* pRsPackageInfo,
                                                _Recordset* pRsArrayOfItemInfo) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AccountMissing(lRegId) || lPageId == 0 || !pRsPackageInfo || !pRsArrayOfItemInfo) return E_INVALIDARG;
  return platform::com::Boundary([&] {
    AnswerScope answers(m_binding.soap);
    ArrayOfPackageInfoEx packages(pRsPackageInfo, pRsArrayOfItemInfo);
    ss__RegisteredServiceUserInfoEx user(lRegId);
    ss__setPackageDataResponse out;
    return ServiceFailure(m_binding.setPackageData(&user, lPageId, &packages, out));
  });
}

STDMETHODIMP CCoVorlenConnector::SetAllData(LONG lRegId, LONG lPageId, StatusPageDataInfoEx*,
                                            _Recordset* pRsAuctionBidInfo, NotesEx*, AddressInfoEx*, AddressInfoEx*,
                                            _Recordset* pRsArrayOfItemInfo, _Recordset* pRsPackageInfo,
                                            _Recordset* pRsArrayOfPackageItemInfo) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AccountMissing(lRegId) || lPageId == 0 || !pRsAuctionBidInfo || !pRsArrayOfItemInfo || !pRsPackageInfo ||
      !pRsArrayOfPackageItemInfo)
    return E_INVALIDARG;
  return E_NOTIMPL;
}

STDMETHODIMP CCoVorlenConnector::GetPageChangesInfo(LONG lRegId, _Recordset* pRsPageIds, DATE cutoffEntryDate,
                                                    _Recordset** ppRsChangesInfo) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  NullOut(ppRsChangesInfo);
  if (AccountMissing(lRegId) || !pRsPageIds || !ppRsChangesInfo) return E_INVALIDARG;
  return platform::com::Boundary([&] {
    AnswerScope answers(m_binding.soap);
    // The cutoff date is converted to the service's time_t before the containers are built.
    const time_t cutoff = DateToService(cutoffEntryDate);
    ArrayOf_xsd_intEx pages(pRsPageIds);
    ss__RegisteredServiceUserInfoEx user(lRegId);
    ss__getPageChangesInfoResponse out;
    const int result = m_binding.getPageChangesInfo(&user, &pages, cutoff, out);
    if (result != status::kOk) return ServiceFailure(result);
    if (out.getPageChangesInfoReturn) HandOut(PageChangesToRecordset(*out.getPageChangesInfoReturn), ppRsChangesInfo);
    return S_OK;
  });
}

STDMETHODIMP CCoVorlenConnector::SetDataEntryConstraints(LONG lRegId, LONG lPageId, EntryConstraints ec) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AccountMissing(lRegId) || lPageId == 0) return E_INVALIDARG;
  return platform::com::Boundary([&] {
    AnswerScope answers(m_binding.soap);
    ss__RegisteredServiceUserInfoEx user(lRegId);
    ss__setDataEntryConstraintsResponse out;
    // Each BOOL in the record is sent as true for any nonzero value.
    return ServiceFailure(m_binding.setDataEntryConstraints(&user, lPageId, ec.allEnabled != FALSE,
                                                             ec.billAddressEnabled != FALSE,
                                                             ec.delivAddressEnabled != FALSE, ec.notesEnabled != FALSE,
                                                             out));
  });
}

}  // namespace vorlen
