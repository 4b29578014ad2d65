// Pages of auction descriptions for the benchmarks: the corpus's generated descriptions (bodies
// only) repeated to a size, as one page.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/regex/html/tests/conversions.h"

namespace bench {

// The bodies of the corpus's generated pages, in the order of their names; the page in
// windows-1250 and the broken-markup page (whose unclosed comment makes the text tools skip the
// rest of a page) are left out.
inline std::vector<std::string> CorpusPieces(const std::filesystem::path& corpus) {
  std::vector<std::string> pieces;
  for (const auto& e : std::filesystem::recursive_directory_iterator(corpus / "generated")) {
    const auto name = e.path().filename();
    if (e.path().extension() != ".html" || name == "cp1250-page.html" || name == "broken-markup.html") continue;
    std::string body = vantor::html::testing::ReadFile(e.path().string());
    size_t b = body.find("<BODY"), end = body.find("</BODY>");
    if (b != std::string::npos && end != std::string::npos) body = body.substr(b, end - b);
    pieces.push_back(body);
  }
  std::sort(pieces.begin(), pieces.end());
  return pieces;
}

// The pieces repeated up to `bytes` of UTF-8, as one page.
inline std::string MakePage(const std::vector<std::string>& pieces, size_t bytes) {
  std::string page = "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">"
                     "<title>Aukcja</title><style>td { color: #333 }</style></head><body>\n";
  const std::string tail = "</body></html>\n";
  for (size_t i = 0; page.size() + tail.size() < bytes; ++i) {
    const std::string& p = pieces[i % pieces.size()];
    page.append(p, 0, std::min(p.size(), bytes - tail.size() - page.size()));
  }
  return page + tail;
}

}  // namespace bench
