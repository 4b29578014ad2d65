// The URL parser.
#include "platform/strings/url.h"

#include <gtest/gtest.h>

namespace {

TEST(Url, CracksEveryPart) {
  CUrl url;
  ASSERT_TRUE(url.CrackUrl(L"https://jan:tajne@sklep.example:8443/a/b.php?x=1&y=2#dol"));
  EXPECT_EQ(url.GetScheme(), ATL_URL_SCHEME_HTTPS);
  EXPECT_STREQ(url.GetSchemeName(), L"https");
  EXPECT_STREQ(url.GetUserName(), L"jan");
  EXPECT_STREQ(url.GetPassword(), L"tajne");
  EXPECT_STREQ(url.GetHostName(), L"sklep.example");
  EXPECT_EQ(url.GetPortNumber(), 8443);
  EXPECT_STREQ(url.GetUrlPath(), L"/a/b.php");
  EXPECT_STREQ(url.GetExtraInfo(), L"?x=1&y=2#dol");

  ASSERT_TRUE(url.CrackUrl(L"FTP://pliki.example"));
  EXPECT_EQ(url.GetScheme(), ATL_URL_SCHEME_FTP);
  EXPECT_EQ(url.GetPortNumber(), 21);
  EXPECT_STREQ(url.GetUrlPath(), L"");
  ASSERT_TRUE(url.CrackUrl(L"http://[::1]:8080/x"));
  EXPECT_STREQ(url.GetHostName(), L"[::1]");
  EXPECT_EQ(url.GetPortNumber(), 8080);
  ASSERT_TRUE(url.CrackUrl(L"mailto:sprzedawca@sklep.example"));
  EXPECT_EQ(url.GetScheme(), ATL_URL_SCHEME_MAILTO);
  EXPECT_STREQ(url.GetHostName(), L"");
  EXPECT_STREQ(url.GetUrlPath(), L"sprzedawca@sklep.example");
  ASSERT_TRUE(url.CrackUrl(L"gopher://stary.example"));
  EXPECT_EQ(url.GetPortNumber(), 70);
  ASSERT_TRUE(url.CrackUrl(L"nowy+x://h"));
  EXPECT_EQ(url.GetScheme(), ATL_URL_SCHEME_UNKNOWN);
  EXPECT_EQ(url.GetPortNumber(), ATL_URL_INVALID_PORT_NUMBER);
}

TEST(Url, RefusesWhatIsNoAddressAndStaysEmpty) {
  CUrl url;
  ASSERT_TRUE(url.CrackUrl(L"http://ok.example/"));
  for (const wchar_t* bad : {L"", L"bez schematu", L"://h", L"1http://h", L"http://h:0/", L"http://h:65536/",
                             L"http://h:8o/", L"http://h ost/", L"http://h<x>/", L"http://h\\x/"}) {
    EXPECT_FALSE(url.CrackUrl(bad)) << bad;
    EXPECT_STREQ(url.GetHostName(), L"");
    EXPECT_EQ(url.GetScheme(), ATL_URL_SCHEME_UNKNOWN);
  }
  EXPECT_FALSE(url.CrackUrl(nullptr));
  EXPECT_FALSE(url.CrackUrl((L"http://" + std::wstring(256, L'a')).c_str()));
  EXPECT_TRUE(url.CrackUrl((L"http://" + std::wstring(255, L'a') + L"/" + std::wstring(100000, L'p')).c_str()));
  EXPECT_EQ(url.GetUrlPathLength(), 100001u);
}

TEST(Url, SettersKeepSchemeAndNameTogether) {
  CUrl url;
  EXPECT_TRUE(url.SetScheme(ATL_URL_SCHEME_HTTP));
  EXPECT_STREQ(url.GetSchemeName(), L"http");
  EXPECT_FALSE(url.SetScheme(static_cast<ATL_URL_SCHEME>(42)));
  EXPECT_TRUE(url.SetSchemeName(L"HTTPS"));
  EXPECT_EQ(url.GetScheme(), ATL_URL_SCHEME_HTTPS);
  EXPECT_EQ(CUrl::DefaultPort(ATL_URL_SCHEME_HTTPS), 443);
  EXPECT_EQ(CUrl::DefaultPort(ATL_URL_SCHEME_FILE), ATL_URL_INVALID_PORT_NUMBER);
  EXPECT_FALSE(url.SetHostName(std::wstring(300, L'h').c_str()));
  EXPECT_FALSE(url.SetUserName(nullptr));
}

}  // namespace
