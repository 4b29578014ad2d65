// The SAX writer with string output and the SAX attribute list.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/boundary.h"
#include "platform/xml/internal.h"

namespace platform::xml {
namespace {

// Builds XML text from SAX content-handler calls and holds attribute lists for those calls. Writer
// takes startDocument, startElement, characters and endElement calls. It checks element and
// attribute names and that each end tag matches the element open, then appends markup to a
// ChunkedText that get_output copies into a BSTR and put_output clears. A start tag stays open
// until the next call chooses between ">" and "/>". An Attributes object collects attribute
// records; the writer reads its vector directly through IAttributeAccess, and copies any other
// IVBSAXAttributes by qName and value.
struct Attribute {
  std::wstring uri, localName, qName, type, value;
};

// The attribute list behind an IVBSAXAttributes of this library.
struct IAttributeAccess : IUnknown {
  // Returns a reference to the object's own vector, usable while that object lives and is not
  // changed.
  virtual const std::vector<Attribute>& Items() = 0;
};
// Gives IAttributeAccess the identifier that Writer asks for and Attributes answers to in
// QueryInterface.
VANTOR_UUIDOF(IAttributeAccess, "0D3C7A52-91E4-4F6B-A8D2-5E17B3C94F60");

// A null BSTR gives an empty text; the length comes from SysStringLen, so embedded nulls are kept.
std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// A null pointer or a null BSTR gives an empty view; the view points into the caller's string and
// is valid only during the call.
std::wstring_view View(BSTR* b) { return b && *b ? std::wstring_view(*b, SysStringLen(*b)) : std::wstring_view(); }
// An element's qualified name, else its local name.
std::wstring_view Name(BSTR* qName, BSTR* localName) {
  const std::wstring_view name = View(qName);
  return name.empty() ? View(localName) : name;
}

// The ranges of name-start characters; the colon is left out because IsQName treats it separately.
bool NameStart(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Adds digits, '-', '.', the middle dot and the combining ranges, which may follow but not begin a
// name.
bool NameChar(wchar_t c) {
  return NameStart(c) || c == L'-' || c == L'.' || (c >= L'0' && c <= L'9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// An XML name with at most one colon, neither first nor last.
bool IsQName(std::wstring_view name) {
  // True where the next character begins a name part: at the start and right after the colon.
  bool start = true;
  int colons = 0;
  for (wchar_t c : name) {
    if (c == L':') {
      // A colon first, or a second colon, is rejected: ":a" fails at once, and "a:b:c" fails at
      // its second colon.
      if (start || ++colons > 1) return false;
      start = true;
      continue;
    }
    if (start ? !NameStart(c) : !NameChar(c)) return false;
    start = false;
  }
  // Rejects the empty name and a name ending in a colon: for "a:" the loop ends with start still
  // true.
  return !name.empty() && !start;
}

// The writer's text, kept in chunks so that a long output never moves what it holds. The chunks
// of a text cleared go to the thread's spares, up to kSpares of them, for the next text to write
// into: memory fresh from the system costs more than the writing.
class ChunkedText {
 public:
  ChunkedText() = default;
  ChunkedText(const ChunkedText&) = delete;
  ChunkedText& operator=(const ChunkedText&) = delete;
  ~ChunkedText() { Clear(); }
  void Append(std::wstring_view text) {
    Room(text.size()).append(text);
    size_ += text.size();
  }
  void Append(size_t count, wchar_t c) {
    Room(count).append(count, c);
    size_ += count;
  }
  void Append(wchar_t c) {
    Room(1).push_back(c);
    ++size_;
  }
  bool Empty() const { return size_ == 0; }
  // Returns L'\0' when nothing has been written, which NewLine reads as "not after a line break".
  wchar_t Back() const { return chunks_.empty() || chunks_.back().empty() ? L'\0' : chunks_.back().back(); }
  void Clear() {
    std::vector<std::wstring>& spares = Spares();
    for (std::wstring& chunk : chunks_) {
      // Chunks that grew to 2 * kChunk or more, from a single large append, are dropped instead of
      // kept as spares.
      if (spares.size() >= kSpares || chunk.capacity() >= 2 * kChunk) continue;
      chunk.clear();
      spares.push_back(std::move(chunk));
    }
    chunks_.clear();
    size_ = 0;
  }
  HRESULT CopyTo(BSTR* out) const {
    // Allocates exactly size_ characters, then copies the chunks in order to fill them.
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(nullptr, static_cast<UINT>(size_));
    if (!*out) return E_OUTOFMEMORY;
    wchar_t* at = *out;
    for (const std::wstring& chunk : chunks_) at = std::copy(chunk.begin(), chunk.end(), at);
    return S_OK;
  }

 private:
  // A regular chunk holds 65536 characters.
  static constexpr size_t kChunk = 1u << 16;
  static constexpr size_t kSpares = 64;  // 16 MB
  static std::vector<std::wstring>& Spares() {
    thread_local std::vector<std::wstring> spares;
    return spares;
  }
  // Gives the last chunk when count more characters fit within its capacity; otherwise it opens a
  // new chunk. For example, with 100 characters of room left and 300 to append, a new chunk is
  // opened and the 100 stay unused. A spare is taken only when count is at most kChunk; a larger
  // text gets a chunk reserved to its own size.
  std::wstring& Room(size_t count) {
    if (chunks_.empty() || chunks_.back().size() + count > chunks_.back().capacity()) {
      std::vector<std::wstring>& spares = Spares();
      if (count <= kChunk && !spares.empty()) {
        chunks_.push_back(std::move(spares.back()));
        spares.pop_back();
      } else {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(count, kChunk));
      }
    }
    return chunks_.back();
  }
  std::vector<std::wstring> chunks_;
  // The total number of characters across all chunks; CopyTo allocates this many and Empty tests
  // it.
  size_t size_ = 0;
};

// Writes the runs between special characters with one Append each: "a<b" goes out as "a", "&lt;",
// "b". The double quote is escaped only in attribute values, because the writer puts those between
// double quotes.
void AppendEscaped(ChunkedText& out, std::wstring_view text, bool attribute) {
  size_t plain = 0;  // the start of the run of characters that need no escape
  auto flush = [&](size_t end) {
    if (end > plain) out.Append(text.substr(plain, end - plain));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t* entity = nullptr;
    switch (text[i]) {
      case L'&': entity = L"&amp;"; break;
      case L'<': entity = L"&lt;"; break;
      case L'>': entity = L"&gt;"; break;
      case L'"':
        if (attribute) entity = L"&quot;";
        break;
      default: break;
    }
    if (!entity) continue;
    flush(i);
    out.Append(std::wstring_view(entity));
    plain = i + 1;
  }
  flush(text.size());
}

class Writer final : public Object<IMXWriter, IVBSAXContentHandler> {
 public:
  // ---- IMXWriter
  STDMETHODIMP put_output(VARIANT destination) override {
    // Only an empty or string destination is accepted; either one starts a new text.
    if (destination.vt != VT_EMPTY && destination.vt != VT_BSTR)
      return Fail(E_INVALIDARG, L"the writer writes to a string only", __uuidof(IMXWriter));
    // Clears the text and the open depth but keeps the names held in open_, so that startElement
    // can skip checking a name seen in the same place before.
    Reset();
    return S_OK;
  }
  STDMETHODIMP get_output(VARIANT* destination) override {
    if (!destination) return E_POINTER;
    // Copies the whole text written so far and leaves it in place, so further calls keep appending
    // to it.
    return platform::com::Boundary([&]() -> HRESULT {
      VariantInit(destination);
      destination->vt = VT_BSTR;
      return out_.CopyTo(&destination->bstrVal);
    }, {kXmlSource, __uuidof(IMXWriter)});
  }
  STDMETHODIMP get_encoding(BSTR* encoding) override { return PutText(encoding, L"UTF-16"); }
  STDMETHODIMP put_indent(VARIANT_BOOL indent) override {
    indent_ = indent != VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP get_indent(VARIANT_BOOL* indent) override { return Flag(indent, indent_); }
  STDMETHODIMP put_standalone(VARIANT_BOOL standalone) override {
    standalone_ = standalone != VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP get_standalone(VARIANT_BOOL* standalone) override { return Flag(standalone, standalone_); }
  STDMETHODIMP put_omitXMLDeclaration(VARIANT_BOOL omit) override {
    omitDeclaration_ = omit != VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP get_omitXMLDeclaration(VARIANT_BOOL* omit) override { return Flag(omit, omitDeclaration_); }
  STDMETHODIMP raw_flush() override { return S_OK; }

  // ---- IVBSAXContentHandler
  STDMETHODIMP raw_startDocument() override {
    return platform::com::Boundary([&]() -> HRESULT {
      if (!omitDeclaration_) {
        // The declaration ends with CRLF, so the first indented start tag adds no line break of
        // its own, because NewLine sees '\n' last.
        out_.Append(L"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"");
        out_.Append(standalone_ ? L"yes" : L"no");
        out_.Append(L"\"?>\r\n");
      }
      return S_OK;
    }, {kXmlSource, __uuidof(IVBSAXContentHandler)});
  }
  STDMETHODIMP raw_endDocument() override { return S_OK; }
  STDMETHODIMP raw_startElement(BSTR* namespaceUri, BSTR* localName, BSTR* qName,
                                IVBSAXAttributes* attributes) override {
    return platform::com::Boundary([&]() -> HRESULT {
      const std::wstring_view name = Name(qName, localName);
      // A name that its element's place held before was checked then.
      const bool known = depth_ < open_.size() && open_[depth_] == name;
      // Only the element name is checked here; attribute names are checked below. Every check
      // comes before the first Append, so a rejected call leaves the text unchanged.
      if (!known && !IsQName(name))
        return Fail(E_INVALIDARG, L"not an XML element name: \"" + std::wstring(name) + L"\"", __uuidof(IVBSAXContentHandler));
      std::vector<Attribute> copied;
      const std::vector<Attribute>* list = &copied;
      if (attributes) {
        IAttributeAccess* access = nullptr;
        // Attributes of this library are read in place through IAttributeAccess; any other
        // implementation is copied into copied.
        if (SUCCEEDED(attributes->QueryInterface(__uuidof(IAttributeAccess), reinterpret_cast<void**>(&access))) && access) {
          list = &access->Items();
          access->Release();  // the list object outlives this call: the caller holds it
        } else {
          // Only qName and value are copied, which are all that the name checks and the output
          // use.
          HRESULT hr = CopyAttributes(attributes, copied);
          if (FAILED(hr)) return hr;
        }
      }
      for (size_t i = 0; i < list->size(); ++i) {
        const std::wstring& an = (*list)[i].qName.empty() ? (*list)[i].localName : (*list)[i].qName;
        if (!IsQName(an))
          return Fail(E_INVALIDARG, L"not an XML attribute name: \"" + an + L"\"", __uuidof(IVBSAXContentHandler));
        // Compares each attribute name with every earlier one, so n attributes take n(n-1)/2
        // comparisons.
        for (size_t k = 0; k < i; ++k) {
          const std::wstring& other = (*list)[k].qName.empty() ? (*list)[k].localName : (*list)[k].qName;
          if (other == an)
            return Fail(E_INVALIDARG, L"attribute \"" + an + L"\" given twice for element \"" + std::wstring(name) + L"\"",
                        __uuidof(IVBSAXContentHandler));
        }
      }
      // Closes the parent's start tag with ">", because the parent now has content.
      CloseStartTag();
      // After character data no line break or tab is added, so text content is written exactly as
      // given. With indenting, <a> holding <b> gives "<a>", CRLF, a tab, and then "<b".
      if (indent_ && !afterText_) NewLine(depth_);
      out_.Append(L'<');
      out_.Append(name);
      for (const Attribute& a : *list) {
        out_.Append(L' ');
        out_.Append(a.qName.empty() ? a.localName : a.qName);
        out_.Append(L"=\"");
        AppendEscaped(out_, a.value, true);
        out_.Append(L'"');
      }
      // A new depth adds a slot; a slot holding a different name is overwritten, and a slot with
      // the same name is left as it was.
      if (depth_ == open_.size()) open_.emplace_back(name);
      else if (!known) open_[depth_].assign(name);
      ++depth_;
      // The tag is left without its ">" so that an endElement coming right after can close it as
      // "/>".
      startOpen_ = true;
      afterText_ = false;
      return S_OK;
    }, {kXmlSource, __uuidof(IVBSAXContentHandler)});
  }
  STDMETHODIMP raw_endElement(BSTR* namespaceUri, BSTR* localName, BSTR* qName) override {
    return platform::com::Boundary([&]() -> HRESULT {
      const std::wstring_view name = Name(qName, localName);
      // The name must equal the innermost open element; with nothing open every end is rejected.
      if (depth_ == 0 || open_[depth_ - 1] != name)
        return Fail(E_INVALIDARG, L"the element \"" + std::wstring(name) + L"\" being ended is not the one open",
                    __uuidof(IVBSAXContentHandler));
      --depth_;
      // An element with no content since its start is written as "<a/>"; otherwise a separate end
      // tag is written, on its own line when indenting and not after text.
      if (startOpen_) {
        out_.Append(L"/>");
        startOpen_ = false;
      } else {
        if (indent_ && !afterText_) NewLine(depth_);
        out_.Append(L"</");
        out_.Append(name);
        out_.Append(L'>');
      }
      afterText_ = false;
      return S_OK;
    }, {kXmlSource, __uuidof(IVBSAXContentHandler)});
  }
  STDMETHODIMP raw_characters(BSTR* chars) override {
    return platform::com::Boundary([&]() -> HRESULT {
      const std::wstring_view text = chars && *chars ? std::wstring_view(*chars, SysStringLen(*chars)) : std::wstring_view();
      // Empty text writes nothing and does not close the start tag, so the element can still end
      // as "/>".
      if (text.empty()) return S_OK;
      CloseStartTag();
      AppendEscaped(out_, text, false);
      afterText_ = true;
      return S_OK;
    }, {kXmlSource, __uuidof(IVBSAXContentHandler)});
  }

 protected:
  void* Find(REFIID riid) override {
    // IUnknown and IDispatch both resolve through the IMXWriter base.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(IMXWriter)) return static_cast<IMXWriter*>(this);
    if (riid == __uuidof(IVBSAXContentHandler)) return static_cast<IVBSAXContentHandler*>(this);
    return nullptr;
  }

 private:
  static HRESULT Flag(VARIANT_BOOL* out, bool value) {
    if (!out) return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // Each BSTR is freed before the HRESULT is checked, so a failed getValue also frees the qName
  // already read.
  static HRESULT CopyAttributes(IVBSAXAttributes* attributes, std::vector<Attribute>& out) {
    int count = 0;
    HRESULT hr = attributes->get_length(&count);
    if (FAILED(hr)) return hr;
    for (int i = 0; i < count; ++i) {
      BSTR qName = nullptr, value = nullptr;
      hr = attributes->raw_getQName(i, &qName);
      if (SUCCEEDED(hr)) hr = attributes->raw_getValue(i, &value);
      Attribute a;
      a.qName = Text(qName);
      a.value = Text(value);
      SysFreeString(qName);
      SysFreeString(value);
      if (FAILED(hr)) return hr;
      out.push_back(std::move(a));
    }
    return S_OK;
  }
  void Reset() {
    out_.Clear();
    depth_ = 0;
    startOpen_ = false;
    afterText_ = false;
  }
  void CloseStartTag() {
    if (!startOpen_) return;
    out_.Append(L'>');
    startOpen_ = false;
  }
  // Starts a new line unless the text is empty or already ends in '\n', then indents with one tab
  // per level of depth.
  void NewLine(size_t depth) {
    if (!out_.Empty() && out_.Back() != L'\n') out_.Append(L"\r\n");
    if (depth) out_.Append(depth, L'\t');
  }

  ChunkedText out_;
  // The names of the elements open, the first depth_ of them; the places after keep the names
  // last held there.
  std::vector<std::wstring> open_;
  // The number of elements open; it counts into open_, which may hold more names.
  size_t depth_ = 0;
  bool startOpen_ = false;  // the last start tag still takes attributes' closing ">" or "/>"
  bool afterText_ = false;  // the last thing written was character data
  bool indent_ = false;
  bool standalone_ = false;
  bool omitDeclaration_ = false;
};

class Attributes final : public Object<IMXAttributes, IVBSAXAttributes, IAttributeAccess> {
 public:
  // The writer reads this vector in place during startElement instead of copying it.
  const std::vector<Attribute>& Items() override { return items_; }

  // ---- IMXAttributes
  STDMETHODIMP raw_addAttribute(BSTR uri, BSTR localName, BSTR qName, BSTR type, BSTR value) override {
    return platform::com::Boundary([&]() -> HRESULT {
      // Appends in call order with no duplicate check; the writer rejects duplicate names when the
      // list is used.
      items_.push_back(Attribute{Text(uri), Text(localName), Text(qName), Text(type), Text(value)});
      return S_OK;
    }, {kXmlSource, __uuidof(IMXAttributes)});
  }
  STDMETHODIMP raw_clear() override {
    items_.clear();
    return S_OK;
  }

  // ---- IVBSAXAttributes
  STDMETHODIMP get_length(int* length) override {
    if (!length) return E_POINTER;
    *length = static_cast<int>(items_.size());
    return S_OK;
  }
  STDMETHODIMP raw_getURI(int index, BSTR* out) override { return Field(index, &Attribute::uri, out); }
  STDMETHODIMP raw_getLocalName(int index, BSTR* out) override { return Field(index, &Attribute::localName, out); }
  STDMETHODIMP raw_getQName(int index, BSTR* out) override { return Field(index, &Attribute::qName, out); }
  STDMETHODIMP raw_getValue(int index, BSTR* out) override { return Field(index, &Attribute::value, out); }
  STDMETHODIMP raw_getValueFromQName(BSTR qName, BSTR* out) override {
    const std::wstring wanted = Text(qName);
    // Compares qName exactly and returns the first match; localName is not searched.
    for (const Attribute& a : items_)
      if (a.qName == wanted) return PutText(out, a.value);
    return Fail(E_INVALIDARG, L"no attribute \"" + wanted + L"\"", __uuidof(IVBSAXAttributes));
  }

 protected:
  void* Find(REFIID riid) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(IMXAttributes))
      return static_cast<IMXAttributes*>(this);
    if (riid == __uuidof(IVBSAXAttributes)) return static_cast<IVBSAXAttributes*>(this);
    if (riid == __uuidof(IAttributeAccess)) return static_cast<IAttributeAccess*>(this);
    return nullptr;
  }

 private:
  // Shared by the four getters: the pointer to member selects which text of the indexed record is
  // returned, and an index outside 0 to size-1 fails with E_INVALIDARG.
  HRESULT Field(int index, std::wstring Attribute::*member, BSTR* out) {
    if (index < 0 || static_cast<size_t>(index) >= items_.size())
      return Fail(E_INVALIDARG, L"attribute index out of range", __uuidof(IVBSAXAttributes));
    return PutText(out, items_[static_cast<size_t>(index)].*member);
  }

  std::vector<Attribute> items_;
};

}  // namespace

// Both factories construct their object through CreateObject, passing outer and the requested
// interface through unchanged.
HRESULT CreateWriter(IUnknown* outer, REFIID riid, void** ppv) { return CreateObject<Writer>(outer, riid, ppv); }
HRESULT CreateAttributes(IUnknown* outer, REFIID riid, void** ppv) { return CreateObject<Attributes>(outer, riid, ppv); }

}  // namespace platform::xml
