// The XML data extractor.
#include "shared/hxextractor.h"

#include <cstdint>
#include <cwchar>
#include <exception>
#include <functional>
#include <mutex>
#include <new>

#include "platform/ado/lifted_literals.h"
#include "platform/com/boundary.h"
#include "platform/strings/strings.h"
#include "shared/sqltools.h"

// The namespace Prepare binds to the def prefix, so every def: path given to selectSingleNode and
// selectNodes resolves against it.
const wchar_t kHxDefinitionNamespace[] = L"http://www.vantor.example/VXSchemas/xml-def.xsd";

namespace {

// Upper bound of def:param numbers and of the placeholder slots FormatTemplate passes;
// ParamNumber, Marked and FormatSql all check against it.
constexpr LONG kMaxParams = 10;
constexpr DWORD kAnyContext = 23;  // in process, local server or remote

using platform::com::Raise;

// Raises a failed creation (which leaves no error information).
void Check(HRESULT hr) {
  // Unlike platform::com::Check, this raises the bare HRESULT, since a failed CreateInstance sets
  // no thread error information to explain it.
  if (FAILED(hr)) _com_issue_error(hr);
}

// The attribute names the definition vocabulary reads, made once.
struct Names {
  // Built once through Name(), so Compile and Element pass the same BSTRs instead of allocating
  // them per node; empty serves both as the blank namespace and local name and as the text of an
  // attribute without a value.
  _bstr_t name{L"name"}, src{L"src"}, val{L"val"}, cond{L"cond"}, idx{L"idx"}, empty{L""};
};
const Names& Name() {
  // Initialized once on the first call, under the C++ rules for function-local statics, even with
  // concurrent callers.
  static const Names names;
  return names;
}

// The attribute's text, or false when the node has no such attribute.
bool Attribute(IXMLDOMNode* node, const _bstr_t& name, std::wstring& value) {
  // Only elements carry attributes, so a node that is not one reads as having none rather than
  // raising.
  IXMLDOMElement* element = nullptr;
  if (FAILED(node->QueryInterface(__uuidof(IXMLDOMElement), reinterpret_cast<void**>(&element))) || !element)
    return false;
  VARIANT v;
  VariantInit(&v);
  const HRESULT hr = element->raw_getAttribute(name, &v);
  element->Release();
  // A failing getAttribute raises with the thread's error; an absent attribute gives a non-string
  // value, which the check below turns into false.
  platform::com::Check(hr);
  if (v.vt != VT_BSTR) {
    VariantClear(&v);
    return false;
  }
  // Copies by SysStringLen, so the whole BSTR is taken even if it holds embedded nulls.
  value.assign(v.bstrVal, SysStringLen(v.bstrVal));
  VariantClear(&v);
  return true;
}

std::wstring AttributeOr(IXMLDOMNode* node, const _bstr_t& name) {
  // A missing attribute yields an empty string, so callers cannot tell absent from empty; it is
  // used where that difference does not matter.
  std::wstring value;
  Attribute(node, name, value);
  return value;
}

// Whether the node's local name is `name`.
bool BaseNameIs(IXMLDOMNode* node, const wchar_t* name) {
  BSTR base = nullptr;
  // baseName is the local part, so an element matches by name whatever prefix it is written with.
  if (FAILED(node->get_baseName(&base))) _com_issue_error(E_FAIL);
  // A null BSTR counts as an empty name.
  const bool same = std::wcscmp(base ? base : L"", name) == 0;
  SysFreeString(base);
  return same;
}

// Uses the _bstr_t's length, so a null _bstr_t gives an empty string.
std::wstring Text(const _bstr_t& text) { return std::wstring(static_cast<const wchar_t*>(text), text.length()); }

// XML 1.0 takes tab, line feed, carriage return and the characters from U+0020 on, without the
// surrogates and U+FFFE, U+FFFF.
bool XmlChar(wchar_t c) {
  const auto u = static_cast<std::uint32_t>(c);
  // Below space only tab, LF and CR pass; U+0001, for example, fails and AsText turns it into a
  // space.
  if (u < 0x20) return u == 0x9 || u == 0xA || u == 0xD;
  return (u < 0xD800 || (u > 0xDFFF && u < 0xFFFE)) || (u >= 0x10000 && u <= 0x10FFFF);
}

// The number of a def:param's idx (1 to 10), or 0 when it is none.
LONG ParamNumber(const std::wstring& idx) {
  // Accepts one or two decimal digits: "7" and "07" give 7, "10" gives 10, while "0", "11" (over
  // kMaxParams), "-1" and "100" give 0.
  if (idx.empty() || idx.size() > 2) return 0;
  LONG n = 0;
  for (wchar_t c : idx) {
    if (c < L'0' || c > L'9') return 0;
    n = n * 10 + (c - L'0');
  }
  return n <= kMaxParams ? n : 0;
}

// The query template with the values in its placeholders (FormatMessage's rules); false when it
// cannot be formatted.
bool FormatTemplate(const std::wstring& sqlTemplate, const std::wstring (&values)[kMaxParams], std::wstring& sql) {
  // With FORMAT_MESSAGE_ARGUMENT_ARRAY the arguments are read as an array of pointer-sized values;
  // each slot points at a value's characters, which %n inserts as a string by default. Unused
  // slots point at empty strings.
  DWORD_PTR arguments[kMaxParams];
  for (LONG i = 0; i < kMaxParams; ++i) arguments[i] = reinterpret_cast<DWORD_PTR>(values[i].c_str());
  LPWSTR formatted = nullptr;
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                      sqlTemplate.c_str(), 0, 0, reinterpret_cast<LPWSTR>(&formatted), 0,
                                      reinterpret_cast<va_list*>(arguments));
  // A zero length is treated as failure.
  const bool done = length != 0 && formatted;
  if (done) sql.assign(formatted, length);
  // The buffer was allocated by FormatMessage (ALLOCATE_BUFFER) and must be freed with LocalFree.
  if (formatted) LocalFree(formatted);
  return done;
}

// The number standing for parameter n (1 to 10) while a query's text is read for its markers: no
// query holds it.
constexpr LONGLONG kStandIn = 730461928305170000;

// A whole number's decimal digits.
BSTR Decimal(LONGLONG n) {
  // 24 characters hold the 19 digits of the largest LONGLONG magnitude plus a minus sign.
  wchar_t digits[24];
  wchar_t* const end = digits + 24;
  wchar_t* at = end;
  // Negating in unsigned arithmetic also covers the most negative LONGLONG, whose magnitude does
  // not fit in a signed value.
  unsigned long long u = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  // Digits fill from the end backwards: 305 writes 5, 0, then 3, leaving at on "305"; zero still
  // writes one digit.
  do {
    *--at = static_cast<wchar_t>(L'0' + u % 10);
    u /= 10;
  } while (u);
  if (n < 0) *--at = L'-';
  return SysAllocStringLen(at, static_cast<UINT>(end - at));
}

// A row's value as a marker takes it: a whole number written with digits only, as the text of the
// query would read it.
bool WholeNumber(std::wstring_view text, LONGLONG& number) {
  // At most 18 digits keeps number below 10^18, so it cannot overflow LONGLONG. Signs, spaces and
  // an empty text are rejected, which sends the query down the text path.
  if (text.empty() || text.size() > 18) return false;
  number = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    number = number * 10 + (c - L'0');
  }
  return true;
}

}  // namespace

// ---- values ---------------------------------------------------------------------------------

void CDOMExtractor::AsText(VARIANT& value) {
  BSTR text = nullptr;
  switch (value.vt) {
    case VT_BSTR:
      // Strings are changed in place: characters XML 1.0 forbids become spaces, so the writer does
      // not fail on them. The value keeps its BSTR and is not cleared.
      if (value.bstrVal)
        for (wchar_t *c = value.bstrVal, *end = c + SysStringLen(value.bstrVal); c != end; ++c)
          if (!XmlChar(*c)) *c = L' ';
      return;
    case VT_I2:
      // Widened to LONGLONG, so Decimal serves both integer sizes; -42, for example, gives "-42".
      text = Decimal(value.iVal);
      break;
    case VT_I4:
      text = Decimal(value.lVal);
      break;
    case VT_CY:
      // A fixed locale, so the text does not follow the machine's regional settings. A failure
      // leaves text null and the value ends empty.
      if (FAILED(VarBstrFromCy(value.cyVal, 1033, 0, &text))) text = nullptr;
      break;
    case VT_DATE: {
      SYSTEMTIME st{};
      // A date that cannot be converted leaves text null, so the value ends up VT_EMPTY.
      if (!VariantTimeToSystemTime(value.date, &st)) break;
      // "YYYY-MM-DD"
      wchar_t day[10];
      // put writes `digits` digits of v right to left, ending at index last and padding with
      // zeros: month 3 at last 6 fills day[5] with '0' and day[6] with '3'.
      auto put = [&day](std::size_t last, unsigned v, int digits) {
        for (; digits > 0; --digits, v /= 10) day[last--] = static_cast<wchar_t>(L'0' + v % 10);
      };
      put(3, st.wYear, 4);
      day[4] = L'-';
      put(6, st.wMonth, 2);
      day[7] = L'-';
      put(9, st.wDay, 2);
      // day has no terminator, so the length is given explicitly.
      text = SysAllocStringLen(day, 10);
      break;
    }
    case VT_BOOL:
      // Any nonzero VARIANT_BOOL gives "1".
      text = SysAllocString(value.boolVal ? L"1" : L"0");
      break;
    case VT_R4:
    case VT_R8:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT: {
      VARIANT number;
      VariantInit(&number);
      // Ownership of the converted BSTR passes to text; number is not cleared on success, because
      // clearing it would free that string.
      if (SUCCEEDED(VariantChangeTypeEx(&number, &value, 1033, 0, VT_BSTR)) && number.vt == VT_BSTR) {
        text = number.bstrVal;
      } else {
        VariantClear(&number);
      }
      break;
    }
    default:
      break;
  }
  // Frees what the old value held; a type without a conversion, or a failed conversion, ends as
  // VT_EMPTY.
  VariantClear(&value);
  if (!text) return;
  value.vt = VT_BSTR;
  value.bstrVal = text;
}

std::wstring CDOMExtractor::ValueText(const VARIANT& value) {
  // Works on a copy, so the caller's VARIANT is unchanged and _variant_t frees the converted
  // string.
  _variant_t text(value);
  AsText(text);
  // A value that AsText empties (null, empty, unconverted types) gives an empty string.
  if (text.vt != VT_BSTR || !text.bstrVal) return {};
  return std::wstring(text.bstrVal, SysStringLen(text.bstrVal));
}

bool CDOMExtractor::Truth(const VARIANT& value) {
  switch (value.vt) {
    case VT_I2: return value.iVal != 0;
    case VT_BOOL: return value.boolVal != 0;
    case VT_I4: return value.lVal != 0;
    case VT_UI1: return value.bVal != 0;
    // Currency is true when either half of its 64-bit value is nonzero.
    case VT_CY: return value.cyVal.Lo != 0 || value.cyVal.Hi != 0;
    case VT_DATE: return value.date != 0;
    // A null or empty string is false; any other string is true, including "0".
    case VT_BSTR: return value.bstrVal && SysStringLen(value.bstrVal) > 0;
    case VT_EMPTY:
    case VT_NULL: return false;
    // Types not listed count as true whatever their value, so a VT_R8 zero is true.
    default: return true;
  }
}

// ---- engine ---------------------------------------------------------------------------------

void CDOMExtractor::Init() {
  if (!m_writer) {
    // Created once, with indentation on; a later Init keeps the writer and only clears its output.
    Check(m_writer.CreateInstance(__uuidof(MXXMLWriter40), nullptr, kAnyContext));
    m_writer->Putindent(VARIANT_TRUE);
  } else {
    // Setting the output to an empty string resets the writer's buffer.
    m_writer->Putoutput(_variant_t(L""));
  }
  if (!m_attributes) {
    Check(m_attributes.CreateInstance(__uuidof(SAXAttributes40), nullptr, kAnyContext));
    // m_saxAttributes is the same attribute object under the interface startElement takes; if it
    // is missing, Init raises.
    m_saxAttributes = m_attributes;
    if (!m_saxAttributes) _com_issue_error(E_NOINTERFACE);
  }
  // The writer's content-handler face, taken again at every Init; Element, Run and EndElementsFrom
  // write through it.
  m_handler = m_writer;
  if (!m_handler) _com_issue_error(E_NOINTERFACE);
  // Named values from AddParam are dropped, so each Init starts with none, and with no log and no
  // open elements.
  m_params.clear();
  m_log = nullptr;  // a new log is made when the first line is written or the log is saved
  m_open.clear();
}

HRESULT CDOMExtractor::AddParamString(const std::wstring& name, const std::wstring& value) {
  // try_emplace adds only a new name; the result is S_FALSE when the name already holds the same
  // value, and S_OK when the value is added or replaced.
  auto [it, added] = m_params.try_emplace(name, value);
  if (added) return S_OK;
  if (it->second == value) return S_FALSE;
  it->second = value;
  return S_OK;
}

_bstr_t CDOMExtractor::Output() {
  // Without a writer the result is empty text rather than an error.
  if (!m_writer) return _bstr_t(L"");
  _variant_t output = m_writer->Getoutput();
  if (output.vt != VT_BSTR) return _bstr_t(L"");
  // Detach hands over the BSTR, and the _bstr_t attaches it without copying (false).
  return _bstr_t(output.Detach().bstrVal, false);
}

void CDOMExtractor::Log(std::wstring_view text, bool endLine) {
  // With logging off, nothing is written and no stream is made.
  if (!m_createLog) return;
  try {
    // adWriteLine ends the line after the text; adWriteChar leaves it open for the next write.
    LogStream()->WriteText(_bstr_t(std::wstring(text).c_str()), endLine ? adWriteLine : adWriteChar);
  } catch (const _com_error&) {
    // A log that cannot be written never stops the extraction.
  }
}

_Stream* CDOMExtractor::LogStream() {
  // Made lazily, so a run that logs nothing creates no stream; Init drops it, so each Init starts
  // a new log.
  if (!m_log) {
    _StreamPtr log;
    Check(log.CreateInstance(__uuidof(Stream)));
    // Opened with no source, so the stream lives in memory until SaveLog writes it out.
    log->Open(vtMissing, adModeUnknown, static_cast<StreamOpenOptionsEnum>(-1), L"", L"");
    log->PutCharset(L"windows-1250");
    m_log = log;
  }
  return m_log;
}

void CDOMExtractor::LogError(const _com_error& error) {
  Log(error.ErrorMessage(), true);
  // ErrorInfo() returns a referenced pointer, which is released at once; its presence only tells
  // that a description exists.
  if (IErrorInfo* info = error.ErrorInfo()) {
    info->Release();
    Log(Text(error.Description()), true);
  }
}

void CDOMExtractor::CheckConnection() {
  // Raises a _com_error with a message; Node calls this before each node, so a connection that
  // closes mid-run stops the run.
  if (!m_connection || m_connection->GetState() != adStateOpen)
    Raise(E_FAIL, L"Brak otwartego połączenia z bazą danych.");
}

void CDOMExtractor::EndElementsFrom(size_t depth) {
  // The stack holds only the names Element wrote, so each end is written as Element writes it:
  // empty namespace, same name as local and qualified.
  _bstr_t empty(L"");
  while (m_open.size() > depth) {
    _bstr_t name = m_open.back();
    m_open.pop_back();
    // The raw_ form reports failure without raising, so unwinding from an error handler cannot
    // throw again.
    m_handler->raw_endElement(&empty.GetBSTR(), &name.GetBSTR(), &name.GetBSTR());
  }
}

void CDOMExtractor::Begin() {
  // Unlike Init, this keeps the named values and the log; it raises if there is no open
  // connection.
  if (!m_writer) Init();
  else m_writer->Putoutput(_variant_t(L""));
  m_open.clear();
  CheckConnection();
}

void CDOMExtractor::Run(IXMLDOMDocument* definition) {
  Begin();
  // Begin runs first, so the output is cleared and the connection checked even when the definition
  // is missing.
  if (!definition) Raise(E_INVALIDARG, L"Brak definicji danych XML.");
  std::shared_ptr<const Plan> plan;
  try {
    // A definition that cannot be prepared leaves the output empty instead of reporting an error
    // to the caller.
    plan = Prepare(definition);
  } catch (const _com_error&) {
    return;  // the run ends before its document starts
  }
  Run(*plan);
}

std::shared_ptr<const CDOMExtractor::Plan> CDOMExtractor::Prepare(IXMLDOMDocument* definition) {
  auto plan = std::make_shared<Plan>();
  IXMLDOMDocument2Ptr document(definition);
  if (!document) _com_issue_error(E_NOINTERFACE);
  const std::wstring namespaces = std::wstring(L"xmlns:def='") + kHxDefinitionNamespace + L"'";
  document->setProperty(L"SelectionNamespaces", _variant_t(namespaces.c_str()));
  IXMLDOMNodePtr schema = document->selectSingleNode(L"def:schema");
  // A plan without a schema makes Run(plan) raise inside its own catch, so nothing is written.
  if (!schema) return plan;
  plan->hasSchema = true;
  IXMLDOMNodePtr root, firstElement;
  IXMLDOMNodeListPtr children = schema->GetchildNodes();
  for (IXMLDOMNodePtr child = children->nextNode(); child; child = children->nextNode()) {
    if (child->GetnodeType() != NODE_ELEMENT) continue;
    // Every def:data child replaces root, so the last one wins; failing any, the first def:element
    // is used and later ones are ignored.
    if (BaseNameIs(child, L"data")) root = child;
    else if (BaseNameIs(child, L"element")) firstElement = firstElement ? firstElement : child;
    else if (BaseNameIs(child, L"name")) child->Gettext();  // the definition's name: no part of the output
  }
  if (!root) root = firstElement;
  plan->hasRoot = root != nullptr;
  // Compile walks the whole tree once; a run then reads only the plan, not the DOM.
  if (root) plan->root = Compile(root);
  return plan;
}

namespace {

// The plans of definition texts: at most kPlans of them, each of a text up to kPlanText long.
constexpr size_t kPlans = 64;
// Texts longer than 64K characters are neither looked up nor kept.
constexpr size_t kPlanText = 1 << 16;

template <typename Plan>
struct PlanTable {
  struct Hash {
    using is_transparent = void;
    // A sample of the text: its length, every 16th character and the last 64 (texts that differ
    // elsewhere share a bucket, where the whole texts are compared).
    size_t operator()(std::wstring_view text) const {
      // FNV-1a mixing with the length folded in first. For a 100-character text, indices 0, 16, …,
      // 96 are mixed and then 36 to 99, so a character in both samples counts twice.
      std::uint64_t h = 14695981039346656037ULL ^ text.size();
      auto mix = [&h](wchar_t c) { h = (h ^ static_cast<std::uint32_t>(c)) * 1099511628211ULL; };
      const size_t n = text.size();
      for (size_t i = 0; i < n; i += 16) mix(text[i]);
      for (size_t i = n > 64 ? n - 64 : 0; i < n; ++i) mix(text[i]);
      return static_cast<size_t>(h);
    }
  };
  std::mutex lock;
  // is_transparent on the hash together with equal_to<> lets find take a wstring_view without
  // building a wstring.
  std::unordered_map<std::wstring, std::shared_ptr<const Plan>, Hash, std::equal_to<>> plans;
};
template <typename Plan>
PlanTable<Plan>& Plans() {
  // One table per Plan type, shared by every extractor in the process and guarded by its lock.
  static PlanTable<Plan> table;
  return table;
}

}  // namespace

std::shared_ptr<const CDOMExtractor::Plan> CDOMExtractor::Remembered(std::wstring_view text) {
  if (text.size() > kPlanText) return nullptr;
  PlanTable<Plan>& table = Plans<Plan>();
  std::lock_guard<std::mutex> hold(table.lock);
  // The plan is shared, so an entry evicted later stays valid for whoever already holds it.
  const auto it = table.plans.find(text);
  return it != table.plans.end() ? it->second : nullptr;
}

void CDOMExtractor::Remember(std::wstring_view text, std::shared_ptr<const Plan> plan) {
  if (text.size() > kPlanText || !plan) return;
  PlanTable<Plan>& table = Plans<Plan>();
  std::lock_guard<std::mutex> hold(table.lock);
  // Eviction happens only when a new text arrives at a full table; replacing an existing text
  // evicts nothing.
  if (table.plans.size() >= kPlans && table.plans.find(text) == table.plans.end())
    table.plans.erase(table.plans.begin());  // any one makes room: a table this size is rarely full
  // The key is copied into an owned wstring; an entry for the same text is replaced.
  table.plans.insert_or_assign(std::wstring(text), std::move(plan));
}

void CDOMExtractor::Run(const Plan& plan) {
  // Records whether startDocument ran, so the catch ends only a document that was begun.
  bool started = false;
  try {
    if (!plan.hasSchema) Raise(E_FAIL, L"Definicja danych XML nie ma elementu def:schema.");
    // Marked commands live for one run: the map is emptied before and after it, so each run
    // prepares its own commands.
    m_marked.clear();
    m_attributes->clear();
    m_handler->startDocument();
    started = true;
    if (plan.hasRoot) {
      // The run's queries read one state of the database, locked once.
      struct Reading {
        _Connection* connection;
        // The destructor ends the read even when Node raises, before the catch below writes the
        // closing tags.
        ~Reading() {
          if (connection) platform::ado::EndRead(connection);
        }
      } reading{platform::ado::BeginRead(m_connection) ? m_connection.GetInterfacePtr() : nullptr};
      // The top-level node has no rows, so its conditions hold and its field sources are not read.
      Node(plan.root, nullptr);
    }
    m_handler->endDocument();
  } catch (const _com_error&) {
    // The run ends here; what was written stays, and the elements it started are ended so that
    // the output remains well-formed.
    EndElementsFrom(0);
    // The raw_ form, so a failing end cannot raise out of the catch.
    if (started) m_handler->raw_endDocument();
  }
  m_marked.clear();  // its commands were the run's
}

CDOMExtractor::DefNode CDOMExtractor::Compile(IXMLDOMNode* node) {
  DefNode def;
  // Text, comments and elements outside the def vocabulary compile to kOther, which the parent
  // drops.
  if (node->GetnodeType() != NODE_ELEMENT) return def;
  if (BaseNameIs(node, L"element")) def.kind = DefNode::kElement;
  else if (BaseNameIs(node, L"data")) def.kind = DefNode::kData;
  else return def;
  // A cond that is present but empty still counts, and names the field "".
  def.hasCond = Attribute(node, Name().cond, def.cond);
  if (def.kind == DefNode::kElement) {
    def.name = _bstr_t(AttributeOr(node, Name().name).c_str());
    def.hasSrc = Attribute(node, Name().src, def.src);
    // val is read even alongside src, and serves as the text when the element runs without rows.
    def.val = _bstr_t(AttributeOr(node, Name().val).c_str());
    IXMLDOMNodeListPtr attributes = node->selectNodes(L"def:attribute");
    for (IXMLDOMNodePtr a = attributes->nextNode(); a; a = attributes->nextNode()) {
      DefAttribute attribute;
      attribute.hasCond = Attribute(a, Name().cond, attribute.cond);
      attribute.name = _bstr_t(AttributeOr(a, Name().name).c_str());
      attribute.hasSrc = Attribute(a, Name().src, attribute.src);
      // An attribute with src gets no val, so without rows its value is empty.
      if (!attribute.hasSrc) attribute.val = _bstr_t(AttributeOr(a, Name().val).c_str());
      def.attributes.push_back(std::move(attribute));
    }
  } else {
    IXMLDOMNodeListPtr params = node->selectNodes(L"def:param");
    for (IXMLDOMNodePtr p = params->nextNode(); p; p = params->nextNode()) {
      DefParam param;
      param.idx = AttributeOr(p, Name().idx);
      param.hasName = Attribute(p, Name().name, param.name);
      // The param element's text content: a literal value, the field name of a row value, or the
      // fallback of a named param.
      param.text = Text(p->Gettext());
      def.params.push_back(std::move(param));
    }
    IXMLDOMNodePtr sql = node->selectSingleNode(L"def:sql");
    def.hasSql = sql != nullptr;
    if (sql) def.sql = Text(sql->Gettext());
    // Only a query without params keeps its BSTR ready, to be sent as it is at every run.
    if (sql && def.params.empty()) def.sqlText = def.sql.c_str();
    // Marking runs at compile time, so its checks and the marked text are done once per plan.
    Marked(def);
  }
  // hasChildNodes counts every DOM child, text and def:param included, while handlesChildren
  // counts only compiled ones: an element whose only child is text has hasChildNodes true and
  // still writes its val.
  def.hasChildNodes = node->hasChildNodes() != VARIANT_FALSE;
  if (def.hasChildNodes) {
    IXMLDOMNodeListPtr children = node->GetchildNodes();
    for (IXMLDOMNodePtr child = children->nextNode(); child; child = children->nextNode()) {
      DefNode compiled = Compile(child);
      if (compiled.kind == DefNode::kOther) continue;  // neither written nor run
      def.children.push_back(std::move(compiled));
    }
  }
  def.handlesChildren = !def.children.empty();
  return def;
}

void CDOMExtractor::Marked(DefNode& node) {
  // Marking needs a query with 1 to 10 params; otherwise the node keeps only the text path.
  if (!node.hasSql || node.params.empty() || node.params.size() > static_cast<size_t>(kMaxParams)) return;
  bool given[kMaxParams] = {};
  for (const DefParam& param : node.params) {
    const LONG n = ParamNumber(param.idx);
    // A named parameter's value is text of the caller's.
    if (n == 0 || given[n - 1] || param.hasName) return;
    given[n - 1] = true;
  }
  // The text with a stand-in number for each parameter, read by the database layer's own rule
  // of what a statement compares with: every stand-in must be such a value, and nothing else.
  const std::wstring standIn = std::to_wstring(kStandIn / 100);
  if (node.sql.find(standIn) != std::wstring::npos) return;
  std::wstring values[kMaxParams];
  // Parameter n is written as kStandIn + n, so after lifting, each value identifies its parameter
  // by subtraction.
  for (LONG n = 1; n <= kMaxParams; ++n) values[n - 1] = std::to_wstring(kStandIn + n);
  std::wstring text, marked;
  std::vector<platform::ado::Value> lifted;
  // Any failure to format or to lift leaves the node unmarked.
  if (!FormatTemplate(node.sql, values, text) || !platform::ado::LiftComparedLiterals(text, marked, lifted)) return;
  if (marked.find(standIn) != std::wstring::npos) return;  // a parameter that stays text
  std::vector<int> markers;
  for (const platform::ado::Value& value : lifted) {
    // A lifted value that is not a 64-bit integer gives n = 0 and ends marking.
    const LONGLONG n = value.kind == platform::ado::VKind::I8 ? value.i - kStandIn : 0;
    if (n < 1 || n > kMaxParams || !given[n - 1]) return;  // a literal of the query's own
    // markers holds, in the order of the lifted values, which parameter fills each statement
    // parameter: lifted kStandIn + 2 then kStandIn + 1 give {1, 0}, and a parameter used twice
    // appears twice.
    markers.push_back(static_cast<int>(n - 1));
  }
  node.markedSql = std::move(marked);
  node.markers = std::move(markers);
}

_RecordsetPtr CDOMExtractor::OpenMarked(const DefNode& node, Rows* rows) {
  // The row's values, read as the text would read them.
  LONGLONG numbers[kMaxParams] = {};
  for (const DefParam& param : node.params) {
    std::wstring_view text = param.text;
    _variant_t value;
    // With an open row, the param's text names a field whose current value is read; otherwise the
    // text is the value itself.
    if (rows && rows->rs->GetState() == adStateOpen) {
      value = FieldValue(rows, param.text);
      AsText(value);
      text = value.vt == VT_BSTR && value.bstrVal ? std::wstring_view(value.bstrVal, SysStringLen(value.bstrVal))
                                                  : std::wstring_view();
    }
    // Reached only for marked nodes, whose idx Marked has checked, so the index is 0 to 9. A value
    // that is not 1 to 18 digits returns null, and Data uses the text query for this row.
    if (!WholeNumber(text, numbers[ParamNumber(param.idx) - 1])) return nullptr;
  }
  // One command per node per run, keyed by the node's address in the plan; operator[] creates an
  // empty entry the first time.
  MarkedQuery& query = m_marked[&node];
  if (!query.command) {
    Check(query.command.CreateInstance(__uuidof(Command)));
    query.command->PutRefActiveConnection(m_connection);
    query.command->PutCommandText(_bstr_t(node.markedSql.c_str()));
    query.command->PutCommandType(adCmdText);
    for (size_t k = 0; k < node.markers.size(); ++k) {
      // One bigint input parameter per marker, in marker order, with empty names so they bind by
      // position.
      _ParameterPtr param = query.command->CreateParameter(_bstr_t(L""), adBigInt, adParamInput, 8, vtMissing);
      query.command->GetParameters()->Append(param);
      query.params.push_back(param);
    }
  }
  for (size_t k = 0; k < node.markers.size(); ++k)
    query.params[k]->PutValue(_variant_t(numbers[node.markers[k]]));
  // The command's own recordset: the static, read-only rows a recordset opened on it would hold.
  try {
    return query.command->Execute(nullptr, nullptr, adCmdText);
  } catch (const _com_error&) {
    // A failing marked statement falls back to the text query, whose own failure is then logged
    // together with the SQL.
    return nullptr;  // the text tells what fails
  }
}

bool CDOMExtractor::Node(const DefNode& node, Rows* rows) {
  // Raises when the connection has closed, which ends the whole run rather than this node.
  CheckConnection();
  if (node.kind == DefNode::kOther) return false;
  // A false condition skips the node and its subtree but still counts as handled.
  if (!Condition(node.hasCond, node.cond, rows)) return true;
  if (node.kind == DefNode::kElement) Element(node, rows);
  else Data(node, rows);
  return true;
}

bool CDOMExtractor::Condition(bool hasCond, const std::wstring& cond, Rows* rows) {
  // Without rows there is no field to read, so the top level and nodes without cond always pass.
  if (!rows || !hasCond) return true;
  try {
    return Truth(FieldValue(rows, cond));
  } catch (const _com_error& e) {
    LogError(e);
    // A field that cannot be read is logged, and the node still runs.
    return true;
  }
}

_variant_t CDOMExtractor::FieldValue(Rows* rows, const std::wstring& name) {
  if (m_createLog) Log(L"- Pobieram wartość pola: " + name, true);
  // Fields are cached per Rows by the address of the name string in the plan, so each name's field
  // object is looked up once per recordset and then only re-read for the current row.
  for (const auto& [known, field] : rows->fields)
    if (known == &name) return field->GetValue();
  // Raises when the field is missing; the catches in Condition and Data handle it.
  FieldPtr field = rows->rs->GetFields()->GetItem(_variant_t(name.c_str()));
  rows->fields.emplace_back(&name, field);
  return field->GetValue();
}

void CDOMExtractor::Element(const DefNode& node, Rows* rows) {
  // One attribute set is reused by every element, so it is emptied first.
  m_attributes->clear();
  for (const DefAttribute& a : node.attributes) {
    if (!Condition(a.hasCond, a.cond, rows)) continue;
    _variant_t value;
    BSTR text = nullptr;
    // Without src the fixed val is used; with src but no rows, text stays null and becomes empty
    // below.
    if (!a.hasSrc) text = a.val;
    if (a.hasSrc && rows) {
      value = FieldValue(rows, a.src);
      AsText(value);
      // value holds the converted BSTR through addAttribute, so it is declared inside the loop; a
      // non-string result leaves text null.
      if (value.vt == VT_BSTR) text = value.bstrVal;
    }
    if (!text) text = Name().empty;
    platform::com::Check(m_attributes->raw_addAttribute(Name().empty, Name().empty, a.name, Name().empty, text));
  }
  BSTR empty = Name().empty;
  BSTR name = node.name;
  m_handler->startElement(&empty, &name, &name, m_saxAttributes);
  // Pushed before the children, so a failing child Data can end exactly the elements opened below
  // its own depth.
  m_open.push_back(node.name);
  for (const DefNode& child : node.children) Node(child, rows);
  // Text is written only when no def child compiled, so an element holding only text writes its
  // val or its src value.
  if (!node.handlesChildren) {
    _variant_t value;
    BSTR text = node.val;
    if (rows && node.hasSrc) {
      value = FieldValue(rows, node.src);
      AsText(value);
      // A field value that AsText cannot turn into a string writes no text; val is not used
      // instead.
      text = value.vt == VT_BSTR ? value.bstrVal : nullptr;
    }
    // SysStringLen of null is 0, so null and empty texts write nothing.
    if (SysStringLen(text) > 0) m_handler->characters(&text);
  }
  m_handler->endElement(&empty, &name, &name);
  m_open.pop_back();
}

void CDOMExtractor::Children(const DefNode& node, Rows* rows) {
  for (const DefNode& child : node.children) Node(child, rows);
}

void CDOMExtractor::Data(const DefNode& node, Rows* rows) {
  // Depth before this node's work, so the catch closes only the elements opened inside it.
  const size_t depth = m_open.size();
  try {
    if (!node.hasSql) {
      // A def:data without def:sql only groups its children under the outer rows.
      Children(node, rows);
      return;
    }
    // A query with markers runs as one statement, bound row by row (the log reads the values as
    // the text does, so it is kept to the text).
    _RecordsetPtr data = node.markers.empty() || m_createLog ? nullptr : OpenMarked(node, rows);
    if (!data) {
      std::wstring formatted;
      _bstr_t formattedText;
      if (!node.params.empty()) {
        // FormatSql can raise on bad params; the catch logs the error and skips the node.
        formatted = FormatSql(node.sql, node.params, rows);
        formattedText = formatted.c_str();
      }
      Log(L"- Zapytanie do bazy danych:", true);
      Log(node.params.empty() ? node.sql : formatted, true);
      // The connection's own recordset: the static, read-only rows a recordset opened with the
      // text would hold.
      data = m_connection->Execute(node.params.empty() ? node.sqlText : formattedText, nullptr, adCmdText);
    }
    data->PutRefActiveConnection(nullptr);
    // The count is read once, and EOF also stops the loop; a count below one runs no rows.
    const LONG count = data->GetRecordCount();
    Rows inner;
    inner.rs = data;
    if (node.hasChildNodes) {
      // The row index advances first, and MoveNext runs only when another row is due: with count
      // 3, the children run on rows 0, 1 and 2 with two MoveNext calls.
      for (LONG row = 0; row < count && !data->GetadoEOF();) {
        Children(node, &inner);
        if (++row < count) data->MoveNext();
      }
    }
  } catch (const _com_error& e) {
    LogError(e);
    // Closes the elements opened beneath this node, then the run goes on with its siblings; outer
    // elements stay open.
    EndElementsFrom(depth);
  }
}

std::wstring CDOMExtractor::FormatSql(const std::wstring& sqlTemplate, const std::vector<DefParam>& params,
                                      Rows* rows) {
  // Checked before the loop, since given and values hold only kMaxParams slots.
  if (params.size() > static_cast<size_t>(kMaxParams))
    Raise(E_INVALIDARG, L"Definicja zapytania ma więcej niż 10 parametrów def:param.");
  std::wstring values[kMaxParams];
  bool given[kMaxParams] = {};
  for (const DefParam& param : params) {
    const std::wstring& idx = param.idx;
    const LONG n = ParamNumber(idx);
    if (n == 0) {
      CString text;
      text.Format(L"Parametr def:param ma niepoprawny numer idx \"%s\" (dozwolone 1–10).", idx.c_str());
      Raise(E_INVALIDARG, text);
    }
    if (given[n - 1]) {
      CString text;
      text.Format(L"Numer parametru def:param idx=\"%ld\" powtarza się.", n);
      Raise(E_INVALIDARG, text);
    }
    given[n - 1] = true;
    std::wstring& value = values[n - 1];
    if (param.hasName) {
      // A named param takes the caller's value, quoted by hxSqlQuote; when the caller gave none,
      // its text goes in unquoted.
      auto it = m_params.find(param.name);
      value = it != m_params.end() ? std::wstring(hxSqlQuote(it->second.c_str()).GetString()) : param.text;
    } else if (rows && rows->rs->GetState() == adStateOpen) {
      // A row value is made text and quoted before it goes into the query.
      value = hxSqlQuote(ValueText(FieldValue(rows, param.text)).c_str()).GetString();
    } else {
      // With no open rows, the param's text goes in as written.
      value = param.text;
    }
  }
  // Every placeholder must have its parameter.
  for (size_t i = 0; i + 1 < sqlTemplate.size(); ++i) {
    if (sqlTemplate[i] != L'%') continue;
    const wchar_t next = sqlTemplate[i + 1];
    if (next < L'0' || next > L'9') {
      // Skips the character after a % that is not a digit, so "%%5" is not read as %5.
      ++i;  // "%%", "%n" and the like
      continue;
    }
    LONG n = next - L'0';
    // Inserts take up to two digits: "%12" reads as 12 and raises below, "%10" is 10, and "%1x" is
    // 1.
    if (i + 2 < sqlTemplate.size() && sqlTemplate[i + 2] >= L'0' && sqlTemplate[i + 2] <= L'9')
      n = n * 10 + (sqlTemplate[i + 2] - L'0');
    if (n == 0) break;  // "%0" ends the message
    // A template using %3 when only idx 1 and 2 are given raises here.
    if (n > kMaxParams || !given[n - 1]) {
      CString text;
      text.Format(L"Zapytanie używa parametru %%%ld, którego nie podaje żaden def:param.", n);
      Raise(E_INVALIDARG, text);
    }
  }
  std::wstring sql;
  // A failed FormatTemplate gives no detail of its own, so the raise supplies the message.
  if (!FormatTemplate(sqlTemplate, values, sql)) Raise(E_FAIL, L"Nie można złożyć zapytania z definicji danych XML.");
  return sql;
}

// ---- exported face --------------------------------------------------------------------------

CHxExtractor::CHxExtractor() { m_engine.Init(); }

STDMETHODIMP CHxExtractor::get_ActiveConnection(IDispatch** connection) {
  if (!connection) return E_INVALIDARG;
  *connection = nullptr;
  // QueryInterface adds the reference the caller receives; with no connection the result is null
  // and still S_OK.
  if (m_engine.m_connection) m_engine.m_connection->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(connection));
  return S_OK;
}

STDMETHODIMP CHxExtractor::putref_ActiveConnection(IDispatch* connection) {
  // A null connection is refused, so this call cannot clear the connection.
  if (!connection) return E_INVALIDARG;
  return platform::com::Boundary([&]() -> HRESULT {
    try {
      // Cleared first, so an object that is not an ADO connection leaves none.
      m_engine.m_connection = nullptr;
      _Connection* cn = nullptr;
      if (SUCCEEDED(connection->QueryInterface(__uuidof(_Connection), reinterpret_cast<void**>(&cn))) && cn)
        m_engine.m_connection = _ConnectionPtr(cn, false);
      return S_OK;
    } catch (const _com_error&) {
      return E_FAIL;
    }
  });
}

STDMETHODIMP CHxExtractor::Init() {
  return platform::com::Boundary([&]() -> HRESULT {
    m_engine.Init();
    return S_OK;
  });
}

STDMETHODIMP CHxExtractor::AddParam(const wchar_t* name, VARIANT value) {
  if (!name) return E_INVALIDARG;
  return platform::com::Boundary([&]() -> HRESULT {
    // The value is converted through ValueText, so a type it does not convert is stored as an
    // empty string.
    return m_engine.AddParamString(name, CDOMExtractor::ValueText(value));
  });
}

STDMETHODIMP CHxExtractor::AddParamString(const wchar_t* name, const wchar_t* value) {
  if (!name) return E_INVALIDARG;
  return platform::com::Boundary([&]() -> HRESULT {
    // A null value is stored as an empty string.
    return m_engine.AddParamString(name, value ? value : L"");
  });
}

STDMETHODIMP CHxExtractor::get_XMLDefinition(VARIANT*) { return E_NOTIMPL; }

STDMETHODIMP CHxExtractor::put_XMLDefinition(VARIANT definition) {
  // Both are cleared before anything else, so a failed set leaves no definition rather than the
  // previous one.
  m_definition = nullptr;
  m_plan = nullptr;
  return platform::com::Boundary([&]() -> HRESULT {
    try {
      if (definition.vt == VT_BSTR) {
        const std::wstring_view text(definition.bstrVal ? definition.bstrVal : L"",
                                     definition.bstrVal ? SysStringLen(definition.bstrVal) : 0);
        // Exactly the same text, already prepared by any extractor in the process, reuses its plan
        // without parsing.
        m_plan = CDOMExtractor::Remembered(text);
        if (m_plan) return S_OK;
        IXMLDOMDocumentPtr document;
        Check(document.CreateInstance(__uuidof(DOMDocument40), nullptr, kAnyContext));
        // A synchronous load, so loadXML returns only once the text is parsed.
        document->Putasync(VARIANT_FALSE);
        if (document->loadXML(definition.bstrVal) != VARIANT_FALSE) {
          // A text read whole is kept as its plan (a text that cannot be read is read again at
          // every run, and fails there as it did).
          try {
            m_plan = CDOMExtractor::Prepare(document);
            // Only plans of texts that loaded are remembered.
            CDOMExtractor::Remember(text, m_plan);
            return S_OK;
          } catch (const _com_error&) {
            m_plan = nullptr;  // the run reads the document, and fails there
          } catch (const std::exception&) {
            m_plan = nullptr;  // out of memory: likewise
          }
        }
        // The document is kept for Run, which prepares it again at each GetData.
        m_definition = document;
        return S_OK;
      }
      if (definition.vt == VT_DISPATCH) {
        if (!definition.pdispVal) return E_INVALIDARG;
        // The smart pointer queries IXMLDOMDocument; an object without it raises E_NOINTERFACE,
        // which the catch below turns into E_FAIL.
        IXMLDOMDocumentPtr document(definition.pdispVal);
        if (!document) _com_issue_error(E_NOINTERFACE);
        // A document object is prepared anew at each run and never cached, so changes made to it
        // between runs are seen.
        m_definition = document;
        return S_OK;
      }
      return E_INVALIDARG;
    } catch (const _com_error&) {
      m_definition = nullptr;
      m_plan = nullptr;
      return E_FAIL;
    }
  });
}

// Runs the definition and returns the new output.
STDMETHODIMP CHxExtractor::GetData(hxWsResultType type, VARIANT* result) { return _GetData(type, result, true); }

STDMETHODIMP CHxExtractor::GetBufferedData(hxWsResultType type, VARIANT* result) {
  // Returns the last run's output without running again.
  return _GetData(type, result, false);
}

STDMETHODIMP CHxExtractor::get_CreateLog(short* on) {
  if (!on) return E_INVALIDARG;
  *on = m_engine.m_createLog ? -1 : 0;
  return S_OK;
}

STDMETHODIMP CHxExtractor::put_CreateLog(short on) {
  // Takes effect at the next Log call; turning it on also turns off the marked path for data nodes
  // run after it.
  m_engine.m_createLog = on != 0;
  return S_OK;
}

STDMETHODIMP CHxExtractor::SaveLog(const wchar_t* path) {
  // With logging off nothing is saved, and S_FALSE tells so.
  if (!m_engine.m_createLog) return S_FALSE;
  return platform::com::Boundary([&]() -> HRESULT {
    try {
      // Creates an empty log if no line was written; an existing file is overwritten, and a null
      // path is passed as an empty one.
      m_engine.LogStream()->SaveToFile(_bstr_t(path ? path : L""), adSaveCreateOverWrite);
      return S_OK;
    } catch (const _com_error&) {
      return E_FAIL;
    }
  });
}

HRESULT CHxExtractor::_GetData(hxWsResultType type, VARIANT* result, bool run) {
  if (!result) return E_INVALIDARG;
  return platform::com::Boundary([&]() -> HRESULT {
    if (run) {
      if (m_plan) {
        // The plan path calls Begin here, while Run(document) calls it itself; both clear the
        // output and check the connection first.
        m_engine.Begin();
        m_engine.Run(*m_plan);
      } else {
        // Neither a plan nor a document: no definition was set, or the last set failed.
        if (!m_definition) return E_FAIL;
        m_engine.Run(m_definition);
      }
    }
    if (type == hxWsResultText) {
      _bstr_t output = m_engine.Output();
      VariantClear(result);
      result->vt = VT_BSTR;
      // Ownership of the BSTR passes to the VARIANT.
      result->bstrVal = output.Detach();
      return S_OK;
    }
    if (type == hxWsResultDocument) {
      IXMLDOMDocumentPtr document;
      if (result->vt == VT_DISPATCH && result->pdispVal) {
        // A document passed in result is filled in place, after its dispatch pointer is queried
        // for IXMLDOMDocument.
        document = result->pdispVal;
        if (!document) return E_NOINTERFACE;
      } else {
        if (FAILED(document.CreateInstance(__uuidof(DOMDocument40), nullptr, kAnyContext)) || !document) return E_FAIL;
        IDispatch* dispatch = nullptr;
        if (FAILED(document->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
          return E_FAIL;
        // The old content of result is freed; result then holds the new document's IDispatch
        // reference.
        VariantClear(result);
        result->vt = VT_DISPATCH;
        result->pdispVal = dispatch;
      }
      // The load result is not checked; S_OK is returned either way.
      document->loadXML(m_engine.Output());
      return S_OK;
    }
    // Any other result type is refused.
    return E_INVALIDARG;
  });
}
