// File, URL and MD5 tools.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/base/utf8.h"
#include "platform/files/files.h"
#include "shared/filetools.h"

namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/vantor-filetools-XXXXXX";
    m_path = mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(m_path); }
  std::string File(const std::string& name, const std::string& bytes) const {
    const std::string path = m_path + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

std::wstring Wide(const std::string& s) { return platform::utf8::ToWide(s); }
std::string Text(const CString& s) { return platform::utf8::FromWide(s.GetString()); }

std::string Bytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string BufferMd5(const std::string& bytes) {
  CString hex;
  CMD5::GetMD5(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), hex);
  return Text(hex);
}

// A stream that reads from bytes and fails once `failAt` bytes were read.
class FailingStream final : public platform::com::ComObject<IStream> {
 public:
  FailingStream(std::string bytes, size_t failAt) : m_bytes(std::move(bytes)), m_failAt(failAt) {}
  STDMETHODIMP Read(void* out, ULONG size, ULONG* read) override {
    if (m_failAt < m_bytes.size() && m_position >= m_failAt) return E_FAIL;
    const size_t n = std::min<size_t>({size, m_bytes.size() - m_position, m_failAt - m_position});
    std::memcpy(out, m_bytes.data() + m_position, n);
    m_position += n;
    if (read) *read = static_cast<ULONG>(n);
    return n < size ? S_FALSE : S_OK;
  }
  STDMETHODIMP Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    if (origin != STREAM_SEEK_SET) return E_NOTIMPL;
    m_position = static_cast<size_t>(move.QuadPart);
    if (position) position->QuadPart = m_position;
    return S_OK;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

 private:
  std::string m_bytes;
  size_t m_failAt;
  size_t m_position = 0;
};

std::string StreamBytes(IStreamPtr& stream) {
  LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  std::string out;
  char buffer[4096];
  ULONG read = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) out.append(buffer, read);
  return out;
}

// --- MD5

TEST(Md5, PublishedVectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [message, digest] : vectors) EXPECT_EQ(BufferMd5(message), digest) << message;

  // In steps: the same digest however the message is cut.
  CMD5::CTX ctx;
  ASSERT_TRUE(CMD5::StartCalcMD5(ctx));
  const std::string message = "message digest";
  for (char c : message) EXPECT_TRUE(CMD5::CalcMD5Buf(ctx, reinterpret_cast<const BYTE*>(&c), 1));
  CString hex;
  ASSERT_TRUE(CMD5::EndCalcMD5(ctx, hex));
  EXPECT_EQ(Text(hex), "f96b697d7cb7938d525a2f31aaf161d0");
  // A state never started gives nothing.
  CMD5::CTX unstarted;
  CString none;
  EXPECT_FALSE(CMD5::EndCalcMD5(unstarted, none));
  EXPECT_FALSE(CMD5::CalcMD5Buf(unstarted, reinterpret_cast<const BYTE*>("a"), 1));
}

TEST(Md5, BufferFileAndStreamAgreeAroundTheirBlockSizes) {
  TempFolder folder;
  for (size_t size : {0, 1, 511, 512, 513, 1024, 1537, 49999, 50000, 50001, 99999, 100000, 100001, 150512}) {
    const std::string bytes = Bytes(size, static_cast<unsigned>(size));
    std::string name = std::to_string(size);
    name.insert(name.begin(), 'f');
    const std::string path = folder.File(name, bytes);
    const std::string expected = BufferMd5(bytes);
    CString fromFile;
    ASSERT_TRUE(CMD5::GetMD5(Wide(path).c_str(), fromFile)) << size;
    EXPECT_EQ(Text(fromFile), expected) << size;

    IStreamPtr stream;
    CString streamed;
    ASSERT_TRUE(CHxFileTools::StreamFromFileWithMD5(stream, Wide(path).c_str(), streamed)) << size;
    EXPECT_EQ(Text(streamed), expected) << size;
    ASSERT_TRUE(stream);
    // The stream is left at its end and holds the file.
    LARGE_INTEGER none{};
    ULARGE_INTEGER at{};
    stream->Seek(none, STREAM_SEEK_CUR, &at);
    EXPECT_EQ(at.QuadPart, size);
    CString fromStream;
    ASSERT_TRUE(CMD5::GetMD5(stream, fromStream));
    EXPECT_EQ(Text(fromStream), expected) << size;
    EXPECT_EQ(StreamBytes(stream), bytes) << size;
  }
}

TEST(Md5, AGivenStreamIsResizedToTheFile) {
  TempFolder folder;
  const std::string bytes = Bytes(70000, 7);
  const std::string path = folder.File("f", bytes);
  IStream* raw = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &raw), S_OK);
  IStreamPtr stream(raw, false);
  const std::string old(200000, 'x');
  ULONG written = 0;
  stream->Write(old.data(), static_cast<ULONG>(old.size()), &written);
  CString md5;
  ASSERT_TRUE(CHxFileTools::StreamFromFileWithMD5(stream, Wide(path).c_str(), md5));
  EXPECT_EQ(StreamBytes(stream), bytes);
  EXPECT_EQ(Text(md5), BufferMd5(bytes));
}

TEST(Md5, UnreadableFilesAndStreamsGiveFalse) {
  TempFolder folder;
  CString hex = L"unchanged";
  EXPECT_FALSE(CMD5::GetMD5(static_cast<const wchar_t*>(nullptr), hex));
  EXPECT_FALSE(CMD5::GetMD5(Wide(folder.Path() + "/missing").c_str(), hex));
  EXPECT_FALSE(CMD5::GetMD5(Wide(folder.Path()).c_str(), hex));   // a folder
  IStreamPtr none;
  EXPECT_FALSE(CMD5::GetMD5(none, hex));
  IStreamPtr stream;
  CString md5 = L"x";
  EXPECT_FALSE(CHxFileTools::StreamFromFileWithMD5(stream, Wide(folder.Path() + "/missing").c_str(), md5));
  EXPECT_FALSE(stream);
  EXPECT_TRUE(md5.IsEmpty());
  // A null buffer is the empty message.
  CMD5::GetMD5(nullptr, 10, hex);
  EXPECT_EQ(Text(hex), "d41d8cd98f00b204e9800998ecf8427e");
}

// A read error in the middle of a file is a failure, not the digest of the part before it.
TEST(Md5, AReadErrorMidFileFails) {
  TempFolder folder;
  const std::string path = folder.File("f", Bytes(200000, 3));
  platform::files::InjectReadError(Wide(path), 120000);
  CString hex;
  EXPECT_FALSE(CMD5::GetMD5(Wide(path).c_str(), hex));
  IStreamPtr stream;
  CString md5;
  EXPECT_FALSE(CHxFileTools::StreamFromFileWithMD5(stream, Wide(path).c_str(), md5));
  EXPECT_TRUE(md5.IsEmpty());
  EXPECT_FALSE(stream);
  platform::files::ClearReadErrors();
  EXPECT_TRUE(CMD5::GetMD5(Wide(path).c_str(), hex));

  IStreamPtr failing(new FailingStream(Bytes(5000, 4), 3000), false);
  EXPECT_FALSE(CMD5::GetMD5(failing, hex));
  IStreamPtr whole(new FailingStream(Bytes(5000, 4), 5000), false);
  // Failing only past the end: the whole stream was read.
  EXPECT_TRUE(CMD5::GetMD5(whole, hex));
  EXPECT_EQ(Text(hex), BufferMd5(Bytes(5000, 4)));
}

// --- auction numbers in text

TEST(ZnajdzAukcje, FindsTheNumbersOneAfterAnother) {
  CString number = L"stale";
  const wchar_t* text = L"Aukcje 1234567, 89 i koniec";
  const wchar_t* next = CHxAutoMsg::ZnajdzAukcje(text, number);
  EXPECT_STREQ(number, L"1234567");
  EXPECT_STREQ(next, L", 89 i koniec");
  next = CHxAutoMsg::ZnajdzAukcje(next, number);
  EXPECT_STREQ(number, L"89");
  EXPECT_STREQ(next, L" i koniec");
  next = CHxAutoMsg::ZnajdzAukcje(next, number);
  EXPECT_TRUE(number.IsEmpty());
  EXPECT_EQ(*next, L'\0');
  EXPECT_EQ(next, text + std::wcslen(text));

  EXPECT_EQ(CHxAutoMsg::ZnajdzAukcje(nullptr, number), nullptr);
  EXPECT_TRUE(number.IsEmpty());
  const wchar_t* digitsToTheEnd = L"nr 42";
  EXPECT_EQ(CHxAutoMsg::ZnajdzAukcje(digitsToTheEnd, number), digitsToTheEnd + 5);
  EXPECT_STREQ(number, L"42");
}

// --- file names and paths

TEST(FileTools, NamesFoldersAndTemporaryFiles) {
  EXPECT_STREQ(CHxFileTools::GetNameFromPath(L"C:\\Dane\\Zdjęcia\\lampa.jpg"), L"lampa");
  EXPECT_STREQ(CHxFileTools::GetNameFromPath(L"/tmp/archiwum.tar.gz"), L"archiwum.tar");
  EXPECT_STREQ(CHxFileTools::GetNameFromPath(L"bez_rozszerzenia"), L"bez_rozszerzenia");
  EXPECT_STREQ(CHxFileTools::GetNameFromPath(nullptr), L"");

  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::wstring exe = Wide(self);
  EXPECT_EQ(std::wstring(CHxFileTools::GetAppPath(CHxFileTools::afModuleFile)), exe);
  const std::wstring scripts = exe.substr(0, exe.rfind(L'/') + 1) + L"Skrypty\\Wzorzec\\";
  EXPECT_EQ(std::wstring(CHxFileTools::GetAppPath(CHxFileTools::afTemplateScripts)), scripts);
  EXPECT_TRUE(CHxFileTools::GetAppPath(static_cast<CHxFileTools::AppFolders>(7)).IsEmpty());

  TempFolder folder;
  platform::files::SetTempFolder(Wide(folder.Path()));
  CString a, b;
  ASSERT_TRUE(CHxFileTools::GetGUIDTempFile(L"jpg", a, 2 | 4 | 8));
  ASSERT_TRUE(CHxFileTools::GetGUIDTempFile(L"jpg", b, 2 | 4 | 8));
  EXPECT_NE(a, b);
  const std::wstring path(a.GetString());
  EXPECT_EQ(path.substr(0, folder.Path().size() + 1), Wide(folder.Path() + "/"));
  EXPECT_EQ(path.size(), folder.Path().size() + 1 + 36 + 4);
  EXPECT_EQ(path.substr(path.size() - 4), L".jpg");
  // Name and extension only: a bare GUID name (no braces) with the extension.
  CString bare;
  ASSERT_TRUE(CHxFileTools::GetGUIDTempFile(L".png", bare, 4 | 8));
  EXPECT_EQ(bare.GetLength(), 36 + 4);
  EXPECT_EQ(bare.Find(L'/'), -1);
  EXPECT_EQ(bare.Find(L'{'), -1);
  EXPECT_EQ(bare.Right(4), CString(L".png"));
  // No drive part here: bit 1 alone gives nothing; the folder alone is the folder.
  CString drive = L"x";
  ASSERT_TRUE(CHxFileTools::GetGUIDTempFile(L"jpg", drive, 1));
  EXPECT_TRUE(drive.IsEmpty());
  CString dir;
  ASSERT_TRUE(CHxFileTools::GetGUIDTempFile(L"jpg", dir, 2));
  EXPECT_EQ(std::wstring(dir.GetString()), Wide(folder.Path() + "/"));
  platform::files::SetTempFolder(L"");

  CString name;
  ASSERT_TRUE(CHxFileTools::GetGUIDTempFileName(L"html", name));
  EXPECT_EQ(name.GetLength(), 36 + 5);
  EXPECT_EQ(name.Right(5), CString(L".html"));
  ASSERT_TRUE(CHxFileTools::GetGUIDTempFileName(L".html", name));
  EXPECT_EQ(name.GetLength(), 36 + 5);
  EXPECT_EQ(name.Find(L".."), -1);
}

// --- web and FTP addresses

TEST(UrlTools, FixingKeepsAnySchemeOfHttpAndPutsTheTypesOneBeforeOthers) {
  CString url = L"https://sklep.example/aukcje";
  EXPECT_TRUE(CHxURLTools::FixHtmlUrl(url, CHxURLTools::rtHttp));
  EXPECT_STREQ(url, L"https://sklep.example/aukcje");
  url = L"  sklep.example  ";
  EXPECT_TRUE(CHxURLTools::FixHtmlUrl(url, CHxURLTools::rtHttp));
  EXPECT_STREQ(url, L"http://sklep.example");
  url = L"sklep.example";
  EXPECT_TRUE(CHxURLTools::FixHtmlUrl(url, CHxURLTools::rtHttps));
  EXPECT_STREQ(url, L"https://sklep.example");
  url = L"HTTP://Sklep.example";
  EXPECT_TRUE(CHxURLTools::FixHtmlUrl(url, CHxURLTools::rtHttps));
  EXPECT_STREQ(url, L"HTTP://Sklep.example");
  url = L"sklep.example";
  EXPECT_TRUE(CHxURLTools::FixHtmlUrl(url, static_cast<CHxURLTools::eResourceType>(5)));
  EXPECT_STREQ(url, L"sklep.example");
  url = L"";
  EXPECT_FALSE(CHxURLTools::FixHtmlUrl(url, CHxURLTools::rtHttp));
  url = L"   ";
  EXPECT_FALSE(CHxURLTools::FixHtmlUrl(url, CHxURLTools::rtHttp));
}

TEST(UrlTools, PreparingParsesWithTheTextsOwnScheme) {
  CUrl url;
  ASSERT_TRUE(CHxURLTools::PrepareHttpURL(L"https://sklep.example/a", url));
  EXPECT_EQ(url.GetScheme(), ATL_URL_SCHEME_HTTPS);
  EXPECT_STREQ(url.GetHostName(), L"sklep.example");
  EXPECT_EQ(url.GetPortNumber(), 443);
  ASSERT_TRUE(CHxURLTools::PrepareHttpURL(L"HTTPS://Sklep.example", url));
  EXPECT_STREQ(url.GetHostName(), L"Sklep.example");
  ASSERT_TRUE(CHxURLTools::PrepareHttpURL(L"sklep.example:8080/x?y=1", url));
  EXPECT_EQ(url.GetScheme(), ATL_URL_SCHEME_HTTP);
  EXPECT_EQ(url.GetPortNumber(), 8080);
  EXPECT_STREQ(url.GetUrlPath(), L"/x");
  EXPECT_STREQ(url.GetExtraInfo(), L"?y=1");
  ASSERT_TRUE(CHxURLTools::PrepareFtpURL(L"FTP://pliki.example", url));
  EXPECT_EQ(url.GetScheme(), ATL_URL_SCHEME_FTP);
  EXPECT_STREQ(url.GetHostName(), L"pliki.example");
  ASSERT_TRUE(CHxURLTools::PrepareFtpURL(L"pliki.example", url));
  EXPECT_EQ(url.GetPortNumber(), 21);

  EXPECT_TRUE(CHxURLTools::IsValidHttpURL(L"https://sklep.example"));
  EXPECT_TRUE(CHxURLTools::IsValidHttpURL(L"sklep.example"));
  EXPECT_FALSE(CHxURLTools::IsValidHttpURL(L""));
  EXPECT_FALSE(CHxURLTools::IsValidHttpURL(L"http://"));
  EXPECT_FALSE(CHxURLTools::IsValidHttpURL(L"sklep example"));
  EXPECT_FALSE(CHxURLTools::IsValidHttpURL(L"sklep.example:99999"));
  EXPECT_TRUE(CHxURLTools::IsValidFtpURL(L"ftp://pliki.example"));
  // A huge text is refused (the host is too long), not a crash.
  EXPECT_FALSE(CHxURLTools::IsValidHttpURL(CString(std::wstring(1 << 20, L'a').c_str())));
}

TEST(UrlTools, RebuildingGivesTheSameAddress) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"http://h.example/a.php?x=1", L"http://h.example/a.php?x=1"},
      {L"http://h.example?x=1", L"http://h.example?x=1"},
      {L"http://h.example/katalog", L"http://h.example/katalog/"},
      {L"http://h.example", L"http://h.example/"},
      {L"https://h.example:443/a/", L"https://h.example/a/"},
      {L"http://h.example:8080/a#kotwica", L"http://h.example:8080/a#kotwica"},
      {L"ftp://jan:tajne@pliki.example/pub", L"ftp://jan:tajne@pliki.example/pub/"},
      {L"ftp://jan@pliki.example/", L"ftp://jan@pliki.example/"},
  };
  for (const auto& [in, out] : cases) {
    CUrl url;
    ASSERT_TRUE(url.CrackUrl(in)) << in;
    CString text;
    EXPECT_TRUE(CHxURLTools::CUrlToCString(url, text));
    EXPECT_STREQ(text, out) << in;
  }
  // Trailing blanks of the path go.
  CUrl url;
  url.SetScheme(ATL_URL_SCHEME_HTTP);
  url.SetPortNumber(80);
  url.SetHostName(L"h.example");
  url.SetUrlPath(L"/a  ");
  CString text;
  CHxURLTools::CUrlToCString(url, text);
  EXPECT_STREQ(text, L"http://h.example/a/");
}

}  // namespace
