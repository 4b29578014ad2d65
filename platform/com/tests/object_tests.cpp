// Error information across calls, _com_error, _com_ptr_t reference counting, class objects
// registered in process, the Global Interface Table and memory streams.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

#include "platform/com/boundary.h"
#include "platform/com/com.h"

namespace {

// A test interface with one method, named by the UUID registered just below so that __uuidof and
// the smart-pointer typedef can find it.
struct ICounter : IUnknown {
  STDMETHOD(Next)(LONG* value) = 0;
};
VANTOR_UUIDOF(ICounter, "6B2F2B57-4B0E-4B61-9E3C-0F1E2D3C4B5A");
_COM_SMARTPTR_TYPEDEF(ICounter, __uuidof(ICounter));

struct IOther : IUnknown {};
VANTOR_UUIDOF(IOther, "6B2F2B57-4B0E-4B61-9E3C-0F1E2D3C4B5B");
_COM_SMARTPTR_TYPEDEF(IOther, __uuidof(IOther));

// Declared only to carry a class UUID; the class objects registered in the Activation test make
// instances under it.
struct CoCounter;
VANTOR_UUIDOF(CoCounter, "6B2F2B57-4B0E-4B61-9E3C-0F1E2D3C4B60");

// Counts the Counter objects alive; tests check that it returns to 0, which proves every reference
// was dropped.
int g_live = 0;

// A counter that fails its second call with error information, as a COM method does.
class Counter final : public ICounter, public ISupportErrorInfo {
 public:
  Counter() { ++g_live; }
  ~Counter() { --g_live; }
  // Answers IUnknown with the ICounter base, so an IUnknown taken from a Counter converts back to
  // the same ICounter pointer; any other interface gets null and E_NOINTERFACE.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == __uuidof(ICounter)) {
      *ppv = static_cast<ICounter*>(this);
    } else if (riid == IID_ISupportErrorInfo) {
      *ppv = static_cast<ISupportErrorInfo*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // n is read before the delete, so the return never touches the freed object.
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs;
    if (!n) delete this;
    return n;
  }
  STDMETHODIMP Next(LONG* value) override {
    // The first call answers 1; every later call reports its description, source and interface on
    // the thread and fails, as a COM method without a boundary does.
    if (++calls > 1) return platform::com::ReportError(E_FAIL, L"Licznik wyczerpany", L"Test.Counter", __uuidof(ICounter));
    *value = calls;
    return S_OK;
  }
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override {
    // Claims error information only for ICounter, which is what _com_issue_errorex asks before it
    // takes the thread's information.
    return riid == __uuidof(ICounter) ? S_OK : S_FALSE;
  }
  ULONG refs = 1;
  LONG calls = 0;
};

HRESULT CreateCounter(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* c = new Counter;
  // QueryInterface adds the caller's reference and Release drops the construction one, so a failed
  // query deletes the object and a successful one leaves exactly one reference.
  HRESULT hr = c->QueryInterface(riid, ppv);
  c->Release();
  return hr;
}

// Calls Next and raises failures the way wrapper methods do.
LONG CallNext(ICounter* c) {
  LONG v = 0;
  HRESULT hr = c->Next(&v);
  // Passing the object and ICounter lets _com_issue_errorex move the information Next left on the
  // thread into the exception.
  if (FAILED(hr)) _com_issue_errorex(hr, c, __uuidof(ICounter));
  return v;
}

}  // namespace

TEST(ErrorInfo, TravelsFromTheFailingCallToTheCatchSite) {
  // With false, the smart pointer takes over the construction reference instead of adding one.
  ICounterPtr counter(new Counter, false);
  EXPECT_EQ(CallNext(counter), 1);
  try {
    // The second call makes Next fail with its description, source and interface set on the
    // thread.
    CallNext(counter);
    FAIL();
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_FAIL);
    EXPECT_EQ(e.Description(), _bstr_t(L"Licznik wyczerpany"));
    EXPECT_EQ(e.Source(), _bstr_t(L"Test.Counter"));
    EXPECT_EQ(e.GUID(), __uuidof(ICounter));
    _com_error copy = e;  // copies share the error information
    EXPECT_EQ(copy.Description(), e.Description());
  }
  // The slot was emptied by the catch path.
  IErrorInfo* left = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE);
  EXPECT_EQ(left, nullptr);
}

TEST(ErrorInfo, GetClearsTheSlotAndThreadsAreSeparate) {
  platform::com::ReportError(E_FAIL, L"first");
  // The new thread starts with an empty slot and reports into its own, which its ErrorSlot
  // releases when the thread ends; the main thread's "first" is untouched.
  std::thread other([] {
    IErrorInfo* info = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
    platform::com::ReportError(E_FAIL, L"other thread");
  });
  other.join();
  IErrorInfo* info = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR text = nullptr;
  info->GetDescription(&text);
  EXPECT_STREQ(text, L"first");
  SysFreeString(text);
  info->Release();
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);

  // An object that does not claim error information for the interface gets none attached.
  platform::com::ReportError(E_FAIL, L"stale");
  ICounterPtr counter(new Counter, false);
  try {
    // Counter answers S_FALSE for IOther, so the exception gets no information and "stale" stays
    // on the thread, which the last line clears.
    _com_issue_errorex(E_FAIL, counter, __uuidof(IOther));
  } catch (const _com_error& e) {
    EXPECT_EQ(e.ErrorInfo(), nullptr);
    EXPECT_EQ(e.Description().length(), 0u);
  }
  SetErrorInfo(0, nullptr);
}

// What the error boundary answers for each kind of failure, with error information left on the
// thread by an earlier failure: only the failure's own information is there afterwards.
TEST(ErrorBoundary, AnswersEachKindOfFailureWithItsOwnInformationOnly) {
  struct Row {
    const char* name;
    std::function<HRESULT()> work;
    HRESULT answer;
    const wchar_t* description;  // null: no error information on the thread
    const wchar_t* source;
    GUID iid;
  };
  // Used only by the standard-exception row: the boundary names this source and interface in the
  // information it builds from the exception's text.
  const platform::com::ErrorOrigin origin{L"Test.Boundary", __uuidof(IOther)};
  const Row rows[] = {
      {"a raised error keeps its information",
       [] () -> HRESULT { platform::com::Raise(E_INVALIDARG, L"Zła wartość", L"Test.Counter", __uuidof(ICounter)); },
       E_INVALIDARG, L"Zła wartość", L"Test.Counter", __uuidof(ICounter)},
      {"a COM error without information",
       [] () -> HRESULT { _com_issue_error(DISP_E_OVERFLOW); }, DISP_E_OVERFLOW, nullptr, nullptr, GUID_NULL},
      {"allocation failure", [] () -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY, nullptr, nullptr, GUID_NULL},
      {"a standard exception's text",
       [] () -> HRESULT { throw std::runtime_error("plik zniknął"); }, E_FAIL, L"plik zniknął", L"Test.Boundary",
       __uuidof(IOther)},
      {"anything else", [] () -> HRESULT { throw 42; }, E_UNEXPECTED, nullptr, nullptr, GUID_NULL},
      {"the work's own success keeps the caller's information", [] { return S_FALSE; }, S_FALSE, L"stale", nullptr,
       GUID_NULL},
      {"the work's own failure without information", [] { return E_FAIL; }, E_FAIL, nullptr, nullptr, GUID_NULL},
      {"the work's own failure with its information",
       [] { return platform::com::ReportError(E_ACCESSDENIED, L"Brak uprawnień", L"Test.Counter"); }, E_ACCESSDENIED,
       L"Brak uprawnień", L"Test.Counter", GUID_NULL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts with an earlier failure's information on the thread, so every row also
    // checks whether that survives.
    platform::com::ReportError(E_FAIL, L"stale");
    EXPECT_EQ(platform::com::Boundary(row.work, origin), row.answer);
    IErrorInfo* raw = nullptr;
    const HRESULT got = GetErrorInfo(0, &raw);
    // Takes over the reference GetErrorInfo handed out; it stays null when the slot was empty.
    IErrorInfoPtr info(raw, false);
    if (!row.description) {
      EXPECT_EQ(got, S_FALSE);
      continue;
    }
    ASSERT_EQ(got, S_OK);
    BSTR text = nullptr;
    info->GetDescription(&text);
    EXPECT_EQ(_bstr_t(text, false), _bstr_t(row.description));
    // Rows whose information has no source stop after the description.
    if (!row.source) continue;
    BSTR source = nullptr;
    info->GetSource(&source);
    EXPECT_EQ(_bstr_t(source, false), _bstr_t(row.source));
    GUID iid = GUID_NULL;
    info->GetGUID(&iid);
    EXPECT_EQ(iid, row.iid);
  }
  SetErrorInfo(0, nullptr);
  // Work that returns nothing answers S_OK.
  EXPECT_EQ(platform::com::Boundary([] {}), S_OK);
}

// A raise carries its information in the exception and leaves it on the thread; a failed call's
// information left on the thread travels the same way.
TEST(ErrorBoundary, RaisesCarryTheInformationInTheExceptionAndOnTheThread) {
  // Returns a copy of the raised exception, or an S_OK one when nothing is raised; copies share
  // the error information by reference.
  const auto raised = [](const std::function<void()>& raise) {
    try {
      raise();
    } catch (const _com_error& e) {
      return e;
    }
    return _com_error(S_OK);
  };
  const _com_error own = raised([] { platform::com::Raise(E_ACCESSDENIED, L"Brak uprawnień", L"Test.Counter"); });
  EXPECT_EQ(own.Error(), E_ACCESSDENIED);
  EXPECT_EQ(own.Description(), _bstr_t(L"Brak uprawnień"));
  EXPECT_EQ(own.Source(), _bstr_t(L"Test.Counter"));
  // Replaces the information Raise left on the thread, so only the failed call's explanation is
  // there to travel.
  platform::com::ReportError(E_FAIL, L"odmowa zapisu");
  const _com_error passed = raised([] { platform::com::RaiseWithThreadInfo(E_FAIL); });
  EXPECT_EQ(passed.Description(), _bstr_t(L"odmowa zapisu"));
  IErrorInfo* raw = nullptr;
  // The raise left its information on the thread as well as in the exception.
  ASSERT_EQ(GetErrorInfo(0, &raw), S_OK);
  IErrorInfoPtr left(raw, false);
  BSTR text = nullptr;
  left->GetDescription(&text);
  EXPECT_EQ(_bstr_t(text, false), _bstr_t(L"odmowa zapisu"));
}

// A callee's explanation reaches the caller of its caller through Check and the boundaries; a
// callee that fails without one never lends an earlier failure's explanation to its failure.
TEST(ErrorBoundary, ChecksCarryTheCalleesOwnExplanationUpTwoLevels) {
  // Raise sets the description on the thread, and the inner boundary answers E_INVALIDARG with it
  // left there.
  const auto describedFailure = [] {
    return platform::com::Boundary([] { platform::com::Raise(E_INVALIDARG, L"Konto nie ma loginu", L"Test.Account"); });
  };
  // Both bare callees leave the thread empty: one raises without information, the other returns a
  // code, and each boundary drops the "stale" it set aside because the answer is a failure.
  const auto bareFailure = [] { return platform::com::Boundary([] { _com_issue_error(E_ABORT); }); };
  const auto bareCode = [] { return platform::com::Boundary([]() -> HRESULT { return E_ABORT; }); };
  // The middle level: its boundary sets the thread's information aside, Check raises the callee's
  // code with whatever the callee left, and the boundary answers that again.
  const auto caller = [](const std::function<HRESULT()>& callee) {
    return platform::com::Boundary([&] { platform::com::Check(callee()); });
  };
  struct Row {
    const char* name;
    std::function<HRESULT()> callee;
    HRESULT code;
    const wchar_t* description;
  };
  const Row rows[] = {
      {"a described failure", describedFailure, E_INVALIDARG, L"Konto nie ma loginu"},
      {"a raise without information", bareFailure, E_ABORT, nullptr},
      {"a failure code without information", bareCode, E_ABORT, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // An earlier failure, handled, left its explanation on the thread.
    platform::com::ReportError(E_FAIL, L"stale");
    try {
      // The outer Check turns the caller's answer into an exception carrying what is then on the
      // thread, two levels above where it was made.
      platform::com::Check(caller(row.callee));
      ADD_FAILURE() << "no failure raised";
    } catch (const _com_error& e) {
      EXPECT_EQ(e.Error(), row.code);
      if (row.description) EXPECT_EQ(e.Description(), _bstr_t(row.description));
      else EXPECT_EQ(e.ErrorInfo(), nullptr);
    }
  }
  SetErrorInfo(0, nullptr);
  // A success raises nothing and leaves the caller's information where it was.
  platform::com::ReportError(E_FAIL, L"odmowa");
  // Neither boundary sets anything and both succeed, so each gives back what it set aside and
  // "odmowa" is on the thread again.
  EXPECT_NO_THROW(platform::com::Check(caller([] { return platform::com::Boundary([] {}); })));
  IErrorInfo* raw = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &raw), S_OK);
  IErrorInfoPtr kept(raw, false);
  BSTR text = nullptr;
  kept->GetDescription(&text);
  EXPECT_EQ(_bstr_t(text, false), _bstr_t(L"odmowa"));
}

TEST(ComError, MessagesAndWCodes) {
  _com_error e(E_NOINTERFACE);
  // A code in the table answers its text; E_NOINTERFACE lies outside the dispatch range, so its
  // WCode is 0.
  EXPECT_STREQ(e.ErrorMessage(), L"No such interface supported");
  EXPECT_EQ(e.WCode(), 0);
  _com_error custom(static_cast<HRESULT>(0x80040F19));
  // 0x80040F19 minus 0x80040200 is 0x0D19, which is 3353, the number in the message.
  EXPECT_EQ(custom.WCode(), 0x0D19);
  EXPECT_STREQ(custom.ErrorMessage(), L"IDispatch error #3353");
  EXPECT_EQ(_com_error::WCodeToHRESULT(0x0D19), static_cast<HRESULT>(0x80040F19));
  _com_error odd(static_cast<HRESULT>(0x80990001));
  // This code is outside the dispatch range and not in the table, so the hex form is used.
  EXPECT_STREQ(odd.ErrorMessage(), L"Unknown error 0x80990001");
}

TEST(ComPtr, ReferenceCountingAndQueryOnAssignment) {
  auto* raw = new Counter;  // refs 1
  {
    // Constructing from a raw pointer adds a reference, unlike the false form used elsewhere.
    ICounterPtr a(raw);  // AddRef: 2
    EXPECT_EQ(raw->refs, 2u);
    ICounterPtr b = a;
    EXPECT_EQ(raw->refs, 3u);
    // Converting between interfaces goes through QueryInterface, which adds one; the conversion
    // back below adds another, making 5 until b is cleared.
    IUnknownPtr unk(a);  // QueryInterface
    EXPECT_EQ(raw->refs, 4u);
    ICounterPtr back(unk);
    EXPECT_EQ(back, a);
    // A missing interface leaves the pointer null without raising.
    IOtherPtr none(a);
    EXPECT_TRUE(!none);
    EXPECT_EQ(none, nullptr);
    b = nullptr;
    EXPECT_EQ(raw->refs, 4u);
    // Detach hands out the reference without releasing it and Attach takes it back without adding
    // one, so the count stays 4 across both.
    ICounter* detached = back.Detach();
    EXPECT_EQ(raw->refs, 4u);
    back.Attach(detached);
    // & on a smart pointer yields the address of its interface pointer, here null because b was
    // cleared.
    ICounter** slot = &b;
    EXPECT_EQ(*slot, nullptr);
  }
  // a, unk and back release their three references at the end of the scope, leaving the
  // construction one.
  EXPECT_EQ(raw->refs, 1u);
  raw->Release();
  EXPECT_EQ(g_live, 0);

  ICounterPtr empty;
  // Calling through a null smart pointer raises _com_error rather than dereferencing null.
  EXPECT_THROW(empty->Next(nullptr), _com_error);
  ICounterPtr fromNull = NULL;
  EXPECT_TRUE(fromNull == nullptr);
  EXPECT_TRUE(empty == NULL);
}

TEST(Activation, RegisteredClassObjectsWinAndRevokeWorks) {
  CoInitialize(nullptr);
  ICounterPtr p;
  // Nothing is registered yet for this class, so creation fails with the registry code.
  EXPECT_EQ(p.CreateInstance(__uuidof(CoCounter)), REGDB_E_CLASSNOTREG);
  IClassFactory* factory = platform::com::NewClassFactory(CreateCounter);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(__uuidof(CoCounter), factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  // The registration keeps its own reference, so the factory lives on after this Release, as the
  // next creation shows.
  factory->Release();
  ASSERT_EQ(p.CreateInstance(__uuidof(CoCounter), nullptr, CLSCTX_ALL), S_OK);
  EXPECT_EQ(CallNext(p), 1);
  // The constructor from a class ID creates a new object, so the two pointers differ.
  ICounterPtr second(__uuidof(CoCounter));
  EXPECT_NE(p, second);

  IUnknown* unk = nullptr;
  ASSERT_EQ(CoCreateInstance(__uuidof(CoCounter), nullptr, 0x17, IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
  EXPECT_EQ(OleRun(unk), S_OK);
  unk->Release();
  // CreateCounter's QueryInterface refuses IOther, and that E_NOINTERFACE is what creation
  // answers.
  EXPECT_EQ(CoCreateInstance(__uuidof(CoCounter), nullptr, CLSCTX_ALL, __uuidof(IOther), reinterpret_cast<void**>(&unk)),
            E_NOINTERFACE);

  // A newer registration of the class is the one used; revoked, the older one is again.
  IClassFactory* failing = platform::com::NewClassFactory(
      [](IUnknown*, REFIID, void** ppv) -> HRESULT {
        *ppv = nullptr;
        return E_OUTOFMEMORY;
      });
  DWORD newer = 0;
  ASSERT_EQ(CoRegisterClassObject(__uuidof(CoCounter), failing, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &newer), S_OK);
  failing->Release();
  ICounterPtr fromNewer;
  // The newer factory is the one asked, and its failure code comes back unchanged.
  EXPECT_EQ(fromNewer.CreateInstance(__uuidof(CoCounter)), E_OUTOFMEMORY);
  ASSERT_EQ(CoRevokeClassObject(newer), S_OK);
  EXPECT_EQ(fromNewer.CreateInstance(__uuidof(CoCounter)), S_OK);
  fromNewer = nullptr;

  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  // A cookie works once; revoking it a second time is rejected.
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  // With both registrations revoked, the constructor finds no class and raises.
  EXPECT_THROW(ICounterPtr(__uuidof(CoCounter)), _com_error);
  p = nullptr;
  second = nullptr;
  // Every Counter made in this test is gone once the last pointers are cleared.
  EXPECT_EQ(g_live, 0);
  CoUninitialize();
}

TEST(GlobalInterfaceTable, RegisterGetRevoke) {
  IGlobalInterfaceTablePtr git;
  ASSERT_EQ(git.CreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, 0x17), S_OK);
  auto* raw = new Counter;
  DWORD cookie = 0;
  ASSERT_EQ(git->RegisterInterfaceInGlobal(static_cast<ICounter*>(raw), __uuidof(ICounter), &cookie), S_OK);
  raw->Release();  // the table keeps it alive
  EXPECT_EQ(g_live, 1);
  ICounterPtr fetched;
  ASSERT_EQ(git->GetInterfaceFromGlobal(cookie, __uuidof(ICounter), reinterpret_cast<void**>(&fetched)), S_OK);
  EXPECT_EQ(CallNext(fetched), 1);
  fetched = nullptr;
  ASSERT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
  // Revoking drops the table's reference, the last one left, so the Counter is deleted.
  EXPECT_EQ(g_live, 0);
  // A revoked cookie answers E_INVALIDARG.
  EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, __uuidof(ICounter), reinterpret_cast<void**>(&fetched)), E_INVALIDARG);
}

TEST(MemoryStream, ReadWriteSeekCloneAndHandle) {
  IStreamPtr stream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  ULONG n = 0;
  ASSERT_EQ(stream->Write("hello world", 11, &n), S_OK);
  EXPECT_EQ(n, 11u);
  LARGE_INTEGER to{};
  to.QuadPart = 6;
  ULARGE_INTEGER pos{};
  ASSERT_EQ(stream->Seek(to, STREAM_SEEK_SET, &pos), S_OK);
  IStreamPtr clone;
  // The clone starts at the stream's position, 6, so it reads only the last five bytes even though
  // 16 are asked for.
  ASSERT_EQ(stream->Clone(&clone), S_OK);
  char buf[16] = {};
  ASSERT_EQ(clone->Read(buf, sizeof buf, &n), S_OK);
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(buf, "world");
  to.QuadPart = -1;
  // A negative absolute position is refused.
  EXPECT_EQ(stream->Seek(to, STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);

  // Writing past the end fills the gap with zeros.
  to.QuadPart = 2;
  // Two bytes past the 11-byte end is position 13; the write there makes the size 14, with bytes
  // 11 and 12 zero.
  stream->Seek(to, STREAM_SEEK_END, &pos);
  stream->Write("!", 1, &n);
  STATSTG st;
  ASSERT_EQ(stream->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 14u);
  HGLOBAL h = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(stream, &h), S_OK);
  EXPECT_EQ(GlobalSize(h), 14u);
  const char* bytes = static_cast<const char*>(GlobalLock(h));
  EXPECT_EQ(bytes[11], '\0');
  EXPECT_EQ(bytes[13], '!');
  GlobalUnlock(h);
  ULARGE_INTEGER size{};
  size.QuadPart = 5;
  // SetSize shrinks the stream to its first five bytes.
  ASSERT_EQ(stream->SetSize(size), S_OK);
  stream->Stat(&st, STATFLAG_NONAME);
  EXPECT_EQ(st.cbSize.QuadPart, 5u);
}

TEST(MemoryStream, OverAnExistingBlockAndCopyTo) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(h), "abcd", 4);
  GlobalUnlock(h);
  {
    IStreamPtr source;
    ASSERT_EQ(CreateStreamOnHGlobal(h, FALSE, &source), S_OK);  // the block stays ours
    IStreamPtr target;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &target), S_OK);
    ULARGE_INTEGER all{}, read{}, written{};
    all.QuadPart = 100;
    // Asks for 100 bytes; only the 4 the source holds are copied, and both counts report 4.
    ASSERT_EQ(source->CopyTo(target, all, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 4u);
    EXPECT_EQ(written.QuadPart, 4u);
    char buf[8] = {};
    ULONG n = 0;
    EXPECT_EQ(source->Read(buf, sizeof buf, &n), S_OK);  // at the end: nothing, not an error
    EXPECT_EQ(n, 0u);
    LARGE_INTEGER zero{};
    target->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(target->Read(buf, sizeof buf, &n), S_OK);
    // buf was zeroed and is 8 bytes long, so the 4 bytes read are followed by a null.
    EXPECT_STREQ(buf, "abcd");
    ISequentialStream* seq = nullptr;
    ASSERT_EQ(target->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&seq)), S_OK);
    seq->Release();
  }
  // The stream was made with FALSE, so ending it left the block intact with its size; GlobalFree
  // answers null on success.
  EXPECT_EQ(GlobalSize(h), 4u);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

namespace {
// The same UUID as ICounter, written without braces.
const IID kCounterIid = platform::com::GuidFromText("6B2F2B57-4B0E-4B61-9E3C-0F1E2D3C4B5A");
}  // namespace

TEST(ComPtr, ExplicitIidArgumentIsUsed) {
  using ExplicitPtr = _com_ptr_t<_com_IIID<ICounter, &kCounterIid>>;
  // The explicit-IID smart pointer answers the very object it was given, while ICounterPtr's IID
  // has the same value.
  EXPECT_EQ(&ExplicitPtr::GetIID(), &kCounterIid);
  EXPECT_EQ(ICounterPtr::GetIID(), kCounterIid);
  ExplicitPtr p(static_cast<ICounter*>(new Counter), false);
  IUnknownPtr unk(p);
  ExplicitPtr back(unk);
  // After the round trip through IUnknown, both hold the same ICounter pointer.
  EXPECT_TRUE(back == p);
}
