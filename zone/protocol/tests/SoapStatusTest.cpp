#include <gtest/gtest.h>
#include <stdsoap2.h>

#include <set>
#include <string>

#include "framework/messages.h"
#include "zone/protocol/SoapStatus.h"

using namespace vorlen::soapstatus;

namespace {

// The status numbers the service's clients know, each beside the linked runtime's name for it.
struct Classic {
  int runtime;
  int classic;
  const char* name;
};
constexpr Classic kClassic[] = {
    {SOAP_EOF, -1, "end of file"},
    {SOAP_OK, 0, "success"},
    {SOAP_CLI_FAULT, 1, "client fault"},
    {SOAP_SVR_FAULT, 2, "server fault"},
    {SOAP_TAG_MISMATCH, 3, "tag mismatch"},
    {SOAP_TYPE, 4, "type"},
    {SOAP_SYNTAX_ERROR, 5, "XML syntax error"},
    {SOAP_NO_TAG, 6, "no tag"},
    {SOAP_MUSTUNDERSTAND, 8, "must understand"},
    {SOAP_FAULT, 12, "SOAP fault"},
    {SOAP_EOM, 15, "out of memory"},
    {SOAP_TCP_ERROR, 21, "TCP error"},
    {SOAP_HTTP_ERROR, 22, "HTTP error"},
    {SOAP_SSL_ERROR, 23, "SSL error"},
    {SOAP_VERSIONMISMATCH, 32, "version mismatch"},
    {SOAP_PLUGIN_ERROR, 33, "plug-in error"},
    {SOAP_LENGTH, 38, "length"},
};

}  // namespace

// Each pair both ways: a pair wrong in both directions would still round-trip.
TEST(SoapStatus, EachClassicNumberAndItsRuntimeStatus) {
  for (const auto& c : kClassic) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToLegacySoapStatus(c.runtime), c.classic);
    EXPECT_EQ(FromLegacySoapStatus(c.classic), c.runtime);
  }
  // The named constants are the same numbers.
  EXPECT_EQ(kEof, -1);
  EXPECT_EQ(kTagMismatch, 3);
  EXPECT_EQ(kSyntaxError, 5);
  EXPECT_EQ(kFault, 12);
  EXPECT_EQ(kOutOfMemory, 15);
  EXPECT_EQ(kHttpError, 22);
  EXPECT_EQ(kVersionMismatch, 32);
  EXPECT_EQ(kPluginError, 33);
  EXPECT_EQ(kLength, 38);
}

TEST(SoapStatus, StatusesTheClassicRuntimeDidNotHaveTakeTheNearestOne) {
  EXPECT_EQ(ToLegacySoapStatus(SOAP_NO_DATA), kEof);
  EXPECT_EQ(ToLegacySoapStatus(SOAP_ERR), kEof);
  EXPECT_EQ(ToLegacySoapStatus(SOAP_UTF_ERROR), kSyntaxError);
  EXPECT_EQ(ToLegacySoapStatus(SOAP_LEVEL), kSyntaxError);
  EXPECT_EQ(ToLegacySoapStatus(SOAP_END_TAG), kTagMismatch);
  EXPECT_EQ(ToLegacySoapStatus(SOAP_MOE), kOutOfMemory);
  EXPECT_EQ(ToLegacySoapStatus(SOAP_HDR), kHttpError);
  EXPECT_EQ(ToLegacySoapStatus(404), 404);
  EXPECT_EQ(ToLegacySoapStatus(500), 500);
}

TEST(SoapStatus, EveryRuntimeStatusBelowHttpMapsIntoTheClassicRange) {
  for (int s = -1; s <= SOAP_ERR; ++s) {
    if (s > SOAP_END_TAG && s < SOAP_ERR) continue;  // unassigned
    int legacy = ToLegacySoapStatus(s);
    EXPECT_GE(legacy, -1) << s;
    EXPECT_LE(legacy, kFdExceeded) << s;
  }
}

// The seller-zone codes: 0x80044502 plus each status of the SOAP runtime, and the service's named
// faults. Each has a text of its own ending with CR LF, so the server's message follows on a line
// of its own.
TEST(MessageLibrary, SellerZoneTextsNameTheirStatusAndEndTheLine) {
  namespace st = vorlen::soapstatus;
  CKdSmartMessage messages(L"Error.dll");
  auto text = [&](unsigned code) {
    return std::wstring(messages.FormatMessage(static_cast<HRESULT>(code), 1045).GetString());
  };
  auto status = [](int number) { return 0x80044502u + static_cast<unsigned>(number); };
  std::set<std::wstring> seen;
  for (int number = st::kEof; number <= st::kFdExceeded; ++number) {
    const std::wstring t = text(status(number));
    ASSERT_GE(t.size(), 3u) << number;
    EXPECT_EQ(t.substr(t.size() - 2), L"\r\n") << number;
    EXPECT_EQ(t.find(L"\r\n"), t.size() - 2) << number;
    EXPECT_TRUE(seen.insert(t).second) << "the same text twice, status " << number;
  }
  for (unsigned code = 0x80044593u; code <= 0x800445A0u; ++code) {
    if (code == 0x80044594u) continue;
    const std::wstring t = text(code);
    ASSERT_GE(t.size(), 3u) << std::hex << code;
    EXPECT_EQ(t.substr(t.size() - 2), L"\r\n") << std::hex << code;
  }
  // Each text says what its status is.
  EXPECT_NE(text(status(st::kEof)).find(L"przerwane"), std::wstring::npos);
  EXPECT_NE(text(status(st::kClientFault)).find(L"klienta"), std::wstring::npos);
  EXPECT_NE(text(status(st::kServerFault)).find(L"serwera"), std::wstring::npos);
  EXPECT_NE(text(status(st::kSyntaxError)).find(L"XML"), std::wstring::npos);
  EXPECT_NE(text(status(st::kFault)).find(L"zwróciła błąd"), std::wstring::npos);
  EXPECT_NE(text(status(st::kHttpError)).find(L"HTTP"), std::wstring::npos);
  EXPECT_NE(text(status(st::kSslError)).find(L"SSL"), std::wstring::npos);
  EXPECT_NE(text(status(st::kZlibError)).find(L"rozpakowania"), std::wstring::npos);
  EXPECT_NE(text(status(st::kLength)).find(L"zbyt duża"), std::wstring::npos);
  EXPECT_EQ(text(0x80044518u), text(status(st::kHttpError)));
  EXPECT_EQ(text(0x8004450Eu), text(status(st::kFault)));
  // The cancel is no service text: it ends without a line break.
  EXPECT_STREQ(messages.FormatMessage(static_cast<HRESULT>(0x800445A1u), 1045),
               L"Synchronizacja została przerwana przez użytkownika.");
}
