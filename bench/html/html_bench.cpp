// Speed of the HTML conversions. Run: build/release/bin/vantor_html_bench [sizes] [shapes] [hostile]
// (every part when none is named), or vantor_html_bench convert MODE FILE (below).
//
// sizes: auction descriptions of 10 KB to 30 MB (the corpus's generated pages repeated as one
//   page), converted to text, without the header and to HTML, beside html2text, w3m -dump and
//   lynx -dump on the same file. The broken-markup page is left out of the repeats: its
//   unclosed comment makes the three tools skip the rest of the page (w3m wrote 18 KB of text
//   for 3 MB of it), and a tool that skips the page does not convert it. Each figure is the median CPU time of its runs (ours in this
//   process, the tools' as child processes), the converters interleaved run by run so that a
//   machine that speeds up or slows down touches all alike. Prints time per MB, each converter's
//   time per MB relative to its 1 MB figure, and ours relative to w3m -dump.
// shapes: each page of the corpus (broken markup included) repeated whole to 1, 10 and 30 MB,
//   converted beside w3m -dump: how the time per MB grows with the size, and ours against w3m.
//   A result of 32 MB or more is memory the C library maps afresh for each call and returns to
//   the kernel when it is freed, where a result of 1 MB reuses memory the process keeps: on a
//   machine that hands freed memory back to its host, faulting it in again costs up to about
//   1 ms per MB of result, which shows as growth of the conversions whose result is as large as
//   the page (to HTML, without the header). The passes' own work grows linearly (see the HTML
//   tests).
//   (Measured on 128 MB after another process ran: small pages about 0.7 ms per MB, huge pages
//   0.15-2 ms per MB, cheap only when the process freed them a moment before; a result, freed by
//   its caller, is therefore reserved without huge-page advice.)
// convert text|noheader|html FILE [TIMES]: one conversion of a file as a whole process (read,
//   widened, converted, written in UTF-8 piece by piece), for farm-bench --vs 'w3m -dump -T
//   text/html FILE'.
// hostile: pages where every tag or reference candidate fails before one distant closing
//   character, at 16k, 40k and 160k characters, beside a normal page of the same sizes: how much
//   the time grows from 16k to 160k, and that growth relative to the normal page's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/cpu_time.h"
#include "bench/html/corpus_page.h"
#include "bench/usage.h"
#include "platform/base/utf8.h"
#include "shared/regex/html/tests/conversions.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vantor::html::testing::ReadFile;
using vantor::html::testing::WidenBytes;
// The conversions as the host calls them; the argument is made before the timing.
#ifdef VANTOR_HTML_WITH_ENGINE
using Text = CString;
CString Plain(const wchar_t* html) { return hxConvertToPlaintext(html); }
CString Header(const wchar_t* html) { return hxRemoveHTMLHeader(html); }
CString HTML(const CString& text) {
  CString html;
  hxConvertToPlainHTML(text, html);
  return html;
}
std::wstring_view View(const CString& s) { return {s.GetString(), size_t(s.GetLength())}; }
#else
using vantor::html::testing::ViaReference;
using Text = std::wstring;
std::wstring Plain(const wchar_t* html) { return ViaReference::Plain(html); }
std::wstring Header(const wchar_t* html) { return ViaReference::Header(html); }
std::wstring HTML(const std::wstring& text) { return ViaReference::ToHTML(text); }
std::wstring_view View(const std::wstring& s) { return s; }
#endif
size_t ToText(const wchar_t* html) { return View(Plain(html)).size(); }
size_t NoHeader(const wchar_t* html) { return View(Header(html)).size(); }
size_t ToHTML(const Text& text) { return View(HTML(text)).size(); }

volatile size_t g_sink;  // keeps the results of timed calls alive
using bench::cpu_seconds;
using bench::median;

// CPU seconds (user and system) of one run of a tool, or -1 when it did not run cleanly; what
// it writes goes to `output`.
double ToolSeconds(const std::vector<std::string>& argv, const std::string& output = "/dev/null") {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  auto sec = [](const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) * 1e-6; };
  return sec(ru.ru_utime) + sec(ru.ru_stime);
}

using bench::MakePage;

std::vector<std::string> CorpusPieces() { return bench::CorpusPieces(VANTOR_HTML_CORPUS_DIR); }

struct Converter {
  std::string name;
  // CPU seconds of one conversion (-1: failed); what it wrote (characters or bytes) in `out`
  std::function<double(const std::wstring&, const fs::path&, size_t& out)> seconds;
};

void Sizes(const std::vector<std::string>& pieces, const fs::path& dir) {
  struct Size {
    const char* label;
    size_t bytes;
  };
  const Size sizes[] = {{"10 KB", 10 << 10}, {"100 KB", 100 << 10}, {"1 MB", 1 << 20},
                        {"3 MB", 3 << 20},   {"10 MB", 10 << 20},   {"30 MB", 30 << 20}};
  auto ours = [](size_t (*f)(const wchar_t*)) {
    return [f](const std::wstring& text, const fs::path&, size_t& out) {
      return cpu_seconds([&] { out = f(text.c_str()); });
    };
  };
  auto toHTML = [](const std::wstring& text, const fs::path&, size_t& out) {
    const Text argument(text.c_str());
    return cpu_seconds([&] { out = ToHTML(argument); });
  };
  auto tool = [&dir](std::vector<std::string> argv) {
    return [argv, &dir](const std::wstring&, const fs::path& file, size_t& out) {
      std::vector<std::string> a = argv;
      a.push_back(file.string());
      const fs::path written = dir / "tool_output.txt";
      double t = ToolSeconds(a, written.string());
      std::error_code ec;
      out = size_t(fs::file_size(written, ec));
      return t;
    };
  };
  const std::vector<Converter> converters = {
      {"to text", ours(ToText)},
      {"no header", ours(NoHeader)},
      {"to HTML", toHTML},
      {"html2text", tool({"html2text", "-utf8"})},
      {"w3m -dump", tool({"w3m", "-dump", "-T", "text/html"})},
      {"lynx -dump", tool({"lynx", "-dump", "-force_html", "-nolist"})},
  };
  const size_t kW3m = 4;

  std::printf("time per MB in ms (median CPU time of the runs; ours in process, the tools as processes)\n");
  std::printf("%-7s", "size");
  for (const auto& c : converters) std::printf(" %11s", c.name.c_str());
  std::printf("\n");
  std::vector<std::vector<double>> perMB(std::size(sizes));
  std::vector<size_t> writtenAt1MB(converters.size());
  for (size_t si = 0; si < std::size(sizes); ++si) {
    const Size& size = sizes[si];
    std::string page = MakePage(pieces, size.bytes);
    fs::path file = dir / ("page_" + std::to_string(size.bytes) + ".html");
    std::ofstream(file, std::ios::binary) << page;
    std::wstring wide = WidenBytes(page);
    double mb = double(page.size()) / (1 << 20);
    const int runs = size.bytes >= (10u << 20) ? 3 : 5;
    std::vector<std::vector<double>> t(converters.size());
    std::vector<size_t> written(converters.size());
    for (int r = 0; r < runs; ++r)
      for (size_t c = 0; c < converters.size(); ++c) t[c].push_back(converters[c].seconds(wide, file, written[c]));
    if (size.bytes == (1u << 20)) writtenAt1MB = written;
    std::printf("%-7s", size.label);
    for (size_t c = 0; c < converters.size(); ++c) {
      bool failed = std::any_of(t[c].begin(), t[c].end(), [](double x) { return x < 0; });
      perMB[si].push_back(failed ? -1 : median(t[c]) / mb);
      if (failed)
        std::printf(" %11s", "failed");
      else
        std::printf(" %11.2f", perMB[si].back() * 1e3);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("\nwritten for the 1 MB page (ours: characters, the tools: bytes), in thousands:\n       ");
  for (size_t c = 0; c < converters.size(); ++c) std::printf(" %11zu", writtenAt1MB[c] / 1000);
  std::printf("\n");
  const size_t kOneMB = 2;
  std::printf("\ntime per MB relative to the 1 MB figure:\n%-7s", "size");
  for (const auto& c : converters) std::printf(" %11s", c.name.c_str());
  std::printf("\n");
  for (size_t si = 0; si < std::size(sizes); ++si) {
    std::printf("%-7s", sizes[si].label);
    for (size_t c = 0; c < converters.size(); ++c) {
      double a = perMB[si][c], b = perMB[kOneMB][c];
      if (a < 0 || b <= 0)
        std::printf(" %11s", "-");
      else
        std::printf(" %11.2f", a / b);
    }
    std::printf("\n");
  }
  std::printf("\nours relative to w3m -dump (below 1: faster):\n%-7s", "size");
  for (size_t c = 0; c < 3; ++c) std::printf(" %11s", converters[c].name.c_str());
  std::printf("\n");
  for (size_t si = 0; si < std::size(sizes); ++si) {
    std::printf("%-7s", sizes[si].label);
    for (size_t c = 0; c < 3; ++c) {
      double w = perMB[si][kW3m];
      if (w <= 0)
        std::printf(" %11s", "-");
      else
        std::printf(" %11.2f", perMB[si][c] / w);
    }
    std::printf("\n");
  }
}

// Each page of the corpus whole, repeated to 1, 10 and 30 MB as one page: time per MB of each
// conversion and of w3m -dump, how it grows with the size (each run's 10 and 30 MB figures
// against the same run's 1 MB figure), and ours against w3m -dump at each size.
void Shapes(const fs::path& dir) {
  const char* const names[] = {"broken-markup",      "entities-polish",   "one-line-page",
                               "scripts-and-styles", "table-description", "word-export"};
  const size_t sizes[] = {1 << 20, 10 << 20, 30 << 20};
  const int runs = 5;
  const char* const conversions[] = {"to text", "no header", "to HTML", "w3m -dump"};
  std::printf("\npages of the corpus repeated to 1, 10 and 30 MB: ms per MB at 1 MB (median CPU time of %d runs);"
              " per MB at 10 and 30 MB relative to 1 MB, run by run, and ours relative to w3m -dump at 1, 10 and"
              " 30 MB: min/median/max of the runs\n",
              runs);
  std::printf("%-19s %-9s %8s  %-17s %-17s  %-17s %-17s %-17s\n", "page", "", "1 MB", "10 MB / 1 MB",
              "30 MB / 1 MB", "/w3m at 1 MB", "/w3m at 10 MB", "/w3m at 30 MB");
  auto spread = [](std::vector<double> v) {
    char b[64];
    if (std::any_of(v.begin(), v.end(), [](double x) { return x < 0; })) return std::string("failed");
    std::sort(v.begin(), v.end());
    std::snprintf(b, sizeof b, "%.2f/%.2f/%.2f", v.front(), median(v), v.back());
    return std::string(b);
  };
  for (const char* name : names) {
    const std::string one = ReadFile((fs::path(VANTOR_HTML_CORPUS_DIR) / "generated" / (std::string(name) + ".html")).string());
    struct Page {
      fs::path file;
      std::wstring wide;
      Text argument;
      double mb;
    };
    std::vector<Page> pages;
    for (size_t bytes : sizes) {
      std::string page;
      page.reserve(bytes + one.size());
      while (page.size() < bytes) page += one;
      Page p{dir / ("shape_" + std::to_string(bytes) + ".html"), WidenBytes(page), Text(), double(page.size()) / (1 << 20)};
      p.argument = Text(p.wide.c_str());
      std::ofstream(p.file, std::ios::binary) << page;
      pages.push_back(std::move(p));
    }
    // perMB[size][conversion][run]
    std::vector<std::vector<std::vector<double>>> perMB(std::size(sizes), std::vector<std::vector<double>>(4));
    for (int r = 0; r < runs; ++r)
      for (size_t si = 0; si < pages.size(); ++si) {
        const Page& p = pages[si];
        perMB[si][0].push_back(cpu_seconds([&] { g_sink = g_sink + ToText(p.wide.c_str()); }) / p.mb);
        perMB[si][1].push_back(cpu_seconds([&] { g_sink = g_sink + NoHeader(p.wide.c_str()); }) / p.mb);
        perMB[si][2].push_back(cpu_seconds([&] { g_sink = g_sink + ToHTML(p.argument); }) / p.mb);
        const double w3m = ToolSeconds({"w3m", "-dump", "-T", "text/html", p.file.string()});
        perMB[si][3].push_back(w3m < 0 ? -1 : w3m / p.mb);
      }
    for (size_t c = 0; c < 4; ++c) {
      std::vector<double> grow10, grow30;
      std::vector<std::vector<double>> vsW3m(std::size(sizes));
      for (int r = 0; r < runs; ++r) {
        grow10.push_back(perMB[1][c][r] / perMB[0][c][r]);
        grow30.push_back(perMB[2][c][r] / perMB[0][c][r]);
        for (size_t si = 0; si < std::size(sizes); ++si) vsW3m[si].push_back(perMB[si][c][r] / perMB[si][3][r]);
      }
      std::printf("%-19s %-9s %8.2f  %-17s %-17s", c == 0 ? name : "", conversions[c], median(perMB[0][c]) * 1e3,
                  spread(grow10).c_str(), spread(grow30).c_str());
      if (c < 3)
        for (auto& v : vsW3m) std::printf("  %-17s", spread(v).c_str());
      std::printf("\n");
      std::fflush(stdout);
    }
  }
}

void Hostile(const std::vector<std::string>& pieces) {
  struct Case {
    const char* name;
    const wchar_t* unit;
    const wchar_t* tail;
    size_t (*convert)(const wchar_t*);
  };
  const Case cases[] = {
      {"\"&b \"... \";\" to text", L"&b ", L";", ToText},
      {"\"a & b \"... \";\" to text", L"a & b ", L";", ToText},
      {"\"<brx \"... \">\" to text", L"<brx ", L">", ToText},
      {"\"</bodyx \"... \">\" no header", L"</bodyx ", L">", NoHeader},
  };
  const size_t lengths[] = {16000, 40000, 160000};
  std::wstring normalText = WidenBytes(MakePage(pieces, 200000));
  auto page = [](const Case& c, size_t n) {
    std::wstring s;
    while (s.size() + wcslen(c.unit) + wcslen(c.tail) <= n) s += c.unit;
    return s + c.tail;
  };
  std::printf("\nhostile pages: ms (median CPU time of 3 runs) at 16k, 40k and 160k characters; growth 16k->160k\n");
  std::printf("%-30s %10s %10s %10s %8s %12s\n", "page", "16k", "40k", "160k", "growth", "vs normal");
  auto row = [&](const char* name, const std::function<std::wstring(size_t)>& make,
                 size_t (*convert)(const wchar_t*), double normalGrowth) {
    std::vector<double> ms;
    for (size_t n : lengths) {
      std::wstring text = make(n);
      std::vector<double> t;
      for (int r = 0; r < 3; ++r) t.push_back(cpu_seconds([&] { g_sink = g_sink + convert(text.c_str()); }));
      ms.push_back(median(t) * 1e3);
    }
    double growth = ms[2] / ms[0];
    std::printf("%-30s %10.3f %10.3f %10.3f %7.1fx", name, ms[0], ms[1], ms[2], growth);
    if (normalGrowth > 0) std::printf(" %11.2fx", growth / normalGrowth);
    std::printf("\n");
    std::fflush(stdout);
    return growth;
  };
  double normal = row("normal page, to text", [&](size_t n) { return normalText.substr(0, n); }, ToText, 0);
  row("normal page, no header", [&](size_t n) { return normalText.substr(0, n); }, NoHeader, 0);
  for (const Case& c : cases) row(c.name, [&](size_t n) { return page(c, n); }, c.convert, normal);
}

// convert: one conversion as a whole process, to be timed from outside beside w3m -dump (farm-bench
// --vs): the file is read and widened (UTF-8; other bytes each as their character), converted
// `times` times, and the last result written to the standard output in UTF-8.
int Convert(const char* mode, const char* path, int times) {
  size_t (*convert)(const wchar_t*) = nullptr;
  if (std::strcmp(mode, "text") == 0)
    convert = ToText;
  else if (std::strcmp(mode, "noheader") == 0)
    convert = NoHeader;
  else if (std::strcmp(mode, "html") != 0)
    return 2;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    std::fprintf(stderr, "vantor_html_bench: cannot read %s\n", path);
    return 1;
  }
  const std::wstring wide = WidenBytes(ReadFile(path));
  const Text argument(wide.c_str());
  Text result;
  for (int i = 0; i < times; ++i)
    result = convert == ToText ? Plain(wide.c_str()) : convert == NoHeader ? Header(wide.c_str()) : HTML(argument);
  // Written in UTF-8 piece by piece: no second copy of the whole result.
  const std::wstring_view view = View(result);
  constexpr size_t kPiece = 1 << 16;
  for (size_t at = 0; at < view.size(); at += kPiece) {
    const std::string utf8 = platform::utf8::FromWide(view.substr(at, kPiece));
    if (std::fwrite(utf8.data(), 1, utf8.size(), stdout) != utf8.size()) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (bench::AskedForHelp(argc, argv,
                          "usage: vantor_html_bench [sizes] [shapes] [hostile]\n"
                          "  the HTML conversions beside html2text, w3m and lynx (every part when none is named)\n"
                          "       vantor_html_bench convert text|noheader|html FILE [TIMES]\n"
                          "  one conversion of FILE (TIMES times), the result in UTF-8 on the standard output:\n"
                          "  the whole process, to be timed beside w3m -dump with farm-bench --vs\n"))
    return 0;
  if (argc >= 4 && std::strcmp(argv[1], "convert") == 0) {
    const int times = argc >= 5 ? std::atoi(argv[4]) : 1;
    if (argc > 5 || times < 1 || Convert(argv[2], argv[3], times) == 2) {
      std::fprintf(stderr, "usage: %s convert text|noheader|html FILE [TIMES]\n", argv[0]);
      return 2;
    }
    return 0;
  }
  bool sizes = argc < 2, hostile = argc < 2, shapes = argc < 2;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "sizes") == 0)
      sizes = true;
    else if (std::strcmp(argv[i], "hostile") == 0)
      hostile = true;
    else if (std::strcmp(argv[i], "shapes") == 0)
      shapes = true;
    else {
      std::fprintf(stderr, "usage: %s [sizes] [shapes] [hostile]\n", argv[0]);
      return 2;
    }
  }
  std::vector<std::string> pieces = CorpusPieces();
  fs::path dir = fs::temp_directory_path() / ("vantor_html_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  if (sizes) Sizes(pieces, dir);
  if (shapes) Shapes(dir);
  if (hostile) Hostile(pieces);
  fs::remove_all(dir);
  return 0;
}
