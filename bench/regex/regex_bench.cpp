// Speed of the pattern engine beside PCRE2 (interpreter and JIT, 32-bit code units), RE2 (UTF-8,
// converted once outside the timing) and Boost.Regex. Run: build/release/bin/regex_bench
// [search] [hostile] [substitute] (every part when none is named).
//
// search: each engine counts the non-overlapping matches of a pattern in about 1 MB of
//   generated HTML, then in a 1 MB page of the corpus's auction descriptions (patterns compiled
//   outside the timing); the counts are compared. Figures are the median CPU time of five runs,
//   the engines interleaved run by run. The two texts weigh the engines differently: in the
//   generated HTML almost every word is one of the 306 words' first ones, so an engine that pays
//   for each match (RE2 starts its automaton again) is slow there, while in the descriptions
//   matches are few and what counts is the cost of each position a match could begin at.
// hostile: patterns that backtrack without end on the subject given; each engine runs in a child
//   process stopped after 10 s. An engine's own limit (PCRE2's match limit, this engine's step
//   budget) is reported as such.
// substitute: global substitution of every tag in 1 MB and 4 MB of the same HTML, beside
//   pcre2_substitute; time per MB (linear when the two sizes agree), 60 s limit per run.
#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>
#include <poll.h>
#include <re2/re2.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/regex.hpp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/cpu_time.h"
#include "bench/html/corpus_page.h"
#include "bench/usage.h"
#include "shared/regex/rpattern.h"

namespace {

volatile size_t g_sink;

const wchar_t* const kTextWords[] = {L"aukcja", L"Kraków", L"telefon", L"gwarancja", L"nowy", L"zestaw",
                                     L"Gdańsk", L"wysyłka", L"kolor", L"running", L"testing", L"Polska",
                                     L"cena", L"zł", L"sprzedam", L"Warszawa", L"opis", L"stan"};

// Appends randomly chosen fragments until the text holds at least `target` wide characters, then
// closes the body, so the result slightly exceeds `target`. With the fixed seed, every call with
// the same target yields the same text. Several fragments feed particular workloads: table cells
// with " zł" prices, scripts, `<b>` words and prose with no tags.
std::wstring make_html(size_t target) {
    std::mt19937 rng(42);
    // Each call draws one of the 18 text words with rng() % 18.
    auto word = [&] { return std::wstring(kTextWords[rng() % std::size(kTextWords)]); };
    std::wstring h = L"<html><head><title>Opis</title><style>p{color:red}</style></head><body>\n";
    int n = 0;
    while (h.size() < target) {
        // Six fragment kinds are drawn equally often. The default case is plain prose with no
        // markup.
        switch (rng() % 6) {
            case 0: h += L"<p class=\"x\">" + word() + L" <b>" + word() + L"</b> " + word() + L"</p>\n"; break;
            case 1: h += L"<table><tr><td>" + word() + L"</td><td>" + std::to_wstring(rng() % 1000) + L" zł</td></tr></table>\n"; break;
            // n grows with each script, so every script's variable name differs.
            case 2: h += L"<script type=\"text/javascript\">var a" + std::to_wstring(n++) + L" = '" + word() + L"';</script>\n"; break;
            case 3: h += L"<div style=\"font-size:12px\"><i>" + word() + L"</i> &amp; " + word() + L"<br/></div>\n"; break;
            case 4: h += L"<ul><li>" + word() + L"</li><li>" + word() + L" " + word() + L"</li></ul>\n"; break;
            default: h += word() + L" " + word() + L" " + word() + L". "; break;
        }
    }
    return h + L"</body></html>\n";
}

// 306 words: the words of the text and 288 more made of syllables, some sharing the text words'
// beginnings, as a list of goods or places would.
std::wstring word_alternation() {
    static const wchar_t* syl[] = {L"ka", L"ro", L"mi", L"te", L"lu", L"sze", L"no", L"wa", L"pe", L"zy", L"do", L"bi"};
    std::wstring p;
    // The first word gets no leading '|' because p is still empty; 18 text words plus 288 made
    // words give the 306 alternatives.
    for (const wchar_t* w : kTextWords) p += std::wstring(p.empty() ? L"" : L"|") + w;
    // Each made word is three syllables picked by i%12, (i/12)%12 and (i/144+i)%12. For example,
    // i=1 gives "ro"+"ka"+"ro" = "rokaro", and i=13 gives "rororo".
    for (int i = 0; i < 288; ++i) p += std::wstring(L"|") + syl[i % 12] + syl[(i / 12) % 12] + syl[(i / 144 + i) % 12];
    return p;
}

// Encodes each wchar_t as one code point of 1 to 4 UTF-8 bytes, with no surrogate handling. This
// relies on wchar_t holding whole code points. For example, 'ł' (0x142) is below 0x800, so it
// becomes 0xC0|5 = 0xC5, then 0x80|2 = 0x82.
std::string utf8(const std::wstring& w) {
    std::string s;
    for (wchar_t wc : w) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c < 0x80) s += char(c);
        else if (c < 0x800) { s += char(0xC0 | (c >> 6)); s += char(0x80 | (c & 63)); }
        else if (c < 0x10000) { s += char(0xE0 | (c >> 12)); s += char(0x80 | ((c >> 6) & 63)); s += char(0x80 | (c & 63)); }
        else { s += char(0xF0 | (c >> 18)); s += char(0x80 | ((c >> 12) & 63)); s += char(0x80 | ((c >> 6) & 63)); s += char(0x80 | (c & 63)); }
    }
    return s;
}

// Reinterprets the wide string's buffer as PCRE2 32-bit code units, matching PCRE2_CODE_UNIT_WIDTH
// 32. The pointer lives only as long as `s`.
PCRE2_SPTR32 sptr(const std::wstring& s) { return reinterpret_cast<PCRE2_SPTR32>(s.c_str()); }

// A compiled PCRE2 pattern, interpreted or with the JIT.
struct pcre {
    // Stays null when compilation fails or when JIT compilation was asked for and failed. Callers
    // test `re` to tell whether this engine is available.
    pcre2_code* re = nullptr;
    pcre2_match_data* md = nullptr;
    pcre(const std::wstring& pat, bool nocase, bool jit) {
        int err;
        PCRE2_SIZE off;
        // UTF mode, caseless when asked; the error code and offset are not reported.
        re = pcre2_compile(sptr(pat), pat.size(), PCRE2_UTF | (nocase ? PCRE2_CASELESS : 0), &err, &off, nullptr);
        if (re && jit && pcre2_jit_compile(re, PCRE2_JIT_COMPLETE) != 0) {
            pcre2_code_free(re);
            re = nullptr;
        }
        // Match data is sized from the pattern's capture count and is created only for a compiled
        // pattern.
        if (re) md = pcre2_match_data_create_from_pattern(re, nullptr);
    }
    ~pcre() {
        if (md) pcre2_match_data_free(md);
        if (re) pcre2_code_free(re);
    }
    // >0 match, 0 no match, <0 PCRE2's error (match limit and the like).
    int match(const std::wstring& text, size_t pos) const {
        // Subjects are not checked for UTF validity. The default match context applies, so PCRE2's
        // default match limit governs backtracking. pcre2_match uses the JIT code whenever JIT
        // compilation succeeded.
        int rc = pcre2_match(re, sptr(text), text.size(), pos, PCRE2_NO_UTF_CHECK, md, nullptr);
        return rc == PCRE2_ERROR_NOMATCH ? 0 : rc;
    }
    // Counts non-overlapping matches by restarting each search where the last match ended. The
    // first non-match or error ends the count, and errors are not reported.
    size_t count(const std::wstring& text) const {
        size_t n = 0, pos = 0;
        // `pos <= size` lets an empty match at the very end be counted.
        while (pos <= text.size() && match(text, pos) > 0) {
            PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
            ++n;
            // After an empty match, the search moves one unit past it so it cannot find the same
            // empty match forever. For example, ov = {5,5} gives pos = 6.
            pos = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
        }
        return n;
    }
};

struct workload {
    const char* name;
    std::wstring pattern;
    unsigned flags;  // ours; NOCASE also for the others
    // False for patterns RE2 does not accept (back-references, look-behind); its column then shows
    // n/a.
    bool re2_ok;
};

// A negative time means the engine did not run and prints "n/a"; other values print as
// milliseconds in nine columns.
std::string cell(double ms) {
    char b[32];
    if (ms < 0)
        std::snprintf(b, sizeof b, "%9s", "n/a");
    else
        std::snprintf(b, sizeof b, "%9.2f", ms);
    return b;
}
// Prints ours divided by the other engine. A "-" appears when ours is unavailable or the other
// time is n/a or zero; for example, 3.0 against 6.0 prints "0.50x".
std::string ratio(double a, double b) {
    char buf[32];
    if (a < 0 || b <= 0)
        std::snprintf(buf, sizeof buf, "%8s", "-");
    else
        std::snprintf(buf, sizeof buf, "%7.2fx", a / b);
    return buf;
}

void search_part(const char* what, const std::wstring& text) {
    // RE2 works on UTF-8, so the text is converted once here, outside every timed run.
    const std::string text8 = utf8(text);
    std::printf("search: %zu characters of %s; ms per count of all matches (median CPU time of 5 runs)\n\n",
                text.size(), what);
    const std::vector<workload> loads = {
        {"literal", L"</table>", 0, true},
        {"literal nocase", L"WARSZAWA", regex::NOCASE, true},
        {"set", L"[a-z]+ing", 0, true},
        {"alternation", L"Polska|Warszawa|Kraków|Gdańsk", 0, true},
        {"tag with attrs", L"<[a-z]+[^>]*>", 0, true},
        {"back-reference", L"<([a-z]+)>[^<]*</\\1>", 0, false},
        {"look-behind", L"(?<=<b>)\\w+", 0, false},
        {"lazy span", L"<script.*?</script>", 0, true},
        {"lazy span nocase", L"<SCRIPT[^>]*>.*?</SCRIPT>", regex::NOCASE, true},
        {"capitalised word", L"\\b[A-Z]\\w+\\b", 0, true},
        {"price", L"[0-9]+ zł", 0, true},
        {"capital, number", L"[A-Z][a-z]+ [0-9]+", 0, true},
        {"class literal", L"[Zz]ł", 0, true},
        {"negated run", L"[^<>]{300,}", 0, true},
        {"classes literal", L"[hH][rR][eE][fF]=\"[^\"]*\"", 0, true},
        {"Polish initial", L"[ąćęłńóśźż][a-z]*", 0, true},
        {"306 words", word_alternation(), 0, true},
        {"306 words nocase", word_alternation(), regex::NOCASE, true},
    };
    // Column order must follow the `engines` vector below. The ratios read ms[2], ms[3] and ms[4]
    // by position.
    std::printf("%-17s %9s %9s %9s %9s %9s %9s  %8s %8s %8s\n", "workload", "ours", "ours safe", "pcre2", "pcre2 jit",
                "re2", "boost", "/pcre2", "/jit", "/re2");
    for (const workload& w : loads) {
        // This engine's NOCASE flag also decides PCRE2's CASELESS, Boost's icase and RE2's case
        // sensitivity.
        const bool nocase = (w.flags & regex::NOCASE) != 0;
        regex::rpattern ours(w.pattern, w.flags, regex::MODE_DEFAULT);
        // The same pattern is compiled twice, in the default and the safe mode, to give two
        // columns.
        regex::rpattern safe(w.pattern, w.flags, regex::MODE_SAFE);
        pcre interp(w.pattern, nocase, false), jit(w.pattern, nocase, true);
        boost::wregex bre(w.pattern, nocase ? boost::regex::perl | boost::regex::icase : boost::regex::perl);
        RE2::Options o;
        o.set_case_sensitive(!nocase);
        // Raises RE2's memory budget to 256 << 20 bytes (256 MiB).
        o.set_max_mem(256 << 20);
        RE2 re(utf8(w.pattern), o);
        using counter = std::function<size_t()>;
        // Each counter returns the number of matches, or size_t(-1) when that engine cannot run
        // the workload.
        std::vector<std::pair<const char*, counter>> engines = {
            {"ours", [&] { return ours.count(text.begin(), text.end()); }},
            {"ours safe", [&] { return safe.count(text.begin(), text.end()); }},
            {"pcre2", [&] { return interp.count(text); }},
            {"pcre2 jit", [&] { return jit.re ? jit.count(text) : size_t(-1); }},
            {"re2",
             [&] {
                 if (!w.re2_ok || !re.ok()) return size_t(-1);
                 size_t n = 0;
                 re2::StringPiece in(text8);
                 while (RE2::FindAndConsume(&in, re)) ++n;
                 return n;
             }},
            {"boost",
             [&] {
                 size_t n = 0;
                 // A default-constructed iterator is the end; the iterator steps through
                 // successive matches in the wide text.
                 for (boost::wsregex_iterator it(text.begin(), text.end(), bre), end; it != end; ++it) ++n;
                 return n;
             }},
        };
        std::vector<std::vector<double>> t(engines.size());
        std::vector<size_t> counts(engines.size());
        // Every run times all engines in turn, so slow drifts of the machine fall on all engines
        // instead of on one.
        for (int run = 0; run < 5; ++run)
            for (size_t e = 0; e < engines.size(); ++e) {
                size_t n = 0;
                double s = bench::cpu_seconds([&] { n = engines[e].second(); });
                counts[e] = n;
                // -1 marks an unavailable engine; the same engine is unavailable in every run, so
                // checking v[0] below is enough.
                t[e].push_back(n == size_t(-1) ? -1 : s);
            }
        std::vector<double> ms;
        // Median of the five CPU times, converted from seconds to milliseconds.
        for (auto& v : t) ms.push_back(v[0] < 0 ? -1 : bench::median(v) * 1e3);
        std::printf("%-17s", w.name);
        for (double m : ms) std::printf(" %s", cell(m).c_str());
        std::printf("  %s %s %s\n", ratio(ms[0], ms[2]).c_str(), ratio(ms[0], ms[3]).c_str(), ratio(ms[0], ms[4]).c_str());
        std::string differ;
        // Compares every other engine's count, including ours in safe mode, with ours in default
        // mode. Unavailable engines are skipped, and a line appears only when some count differs.
        for (size_t e = 1; e < engines.size(); ++e)
            if (counts[e] != size_t(-1) && counts[e] != counts[0])
                differ += std::string(" ") + engines[e].first + " " + std::to_string(counts[e]);
        if (!differ.empty()) std::printf("    counts: ours %zu,%s\n", counts[0], differ.c_str());
        std::fflush(stdout);
    }
    std::printf("\n/pcre2, /jit, /re2: ours relative to that engine (below 1: ours is faster). "
                "\\w and \\b are Unicode here, ASCII in PCRE2 and RE2.\n\n");
}

// What an engine answered in a child process: its CPU time and answer, or that it was stopped.
struct limited_run {
    // True only when the child sent its answer before the limit.
    bool done = false;
    double ms = 0;
    std::string answer;
    std::string text() const {
        char b[200];
        if (done)
            std::snprintf(b, sizeof b, "%10.2f ms  %s", ms, answer.c_str());
        else
            std::snprintf(b, sizeof b, "%10s     %s", "-", answer.c_str());
        return b;
    }
};

// Runs f in a child process stopped after `limit` seconds; f's answer and CPU time come back
// through a pipe.
limited_run limited(const std::function<std::string()>& f, int limit) {
    // Output already printed appears before a wait of up to `limit` seconds, and the child
    // inherits an empty stdio buffer.
    std::fflush(stdout);
    limited_run r;
    int fd[2];
    // When no pipe can be made, the run counts as not done and prints the failure as its answer.
    if (pipe(fd) != 0) {
        r.answer = "pipe failed";
        return r;
    }
    pid_t pid = fork();
    // Child: times its own CPU use of f and sends "milliseconds answer" in one write. _exit skips
    // the destructors and stdio flushing it would share with the parent.
    if (pid == 0) {
        close(fd[0]);
        double t0 = bench::cpu_now();
        std::string answer = f();
        char buf[200];
        int n = std::snprintf(buf, sizeof buf, "%.6f %s", (bench::cpu_now() - t0) * 1e3, answer.c_str());
        if (write(fd[1], buf, size_t(n)) < 0) _exit(1);
        _exit(0);
    }
    // The parent keeps only the read end, so the pipe reports end of file once the child's end is
    // closed.
    close(fd[1]);
    pollfd p{fd[0], POLLIN, 0};
    // Waits up to limit * 1000 ms. If the child ends without writing, read returns 0 and the run
    // counts as not done.
    if (poll(&p, 1, limit * 1000) > 0) {
        char buf[200];
        ssize_t n = read(fd[0], buf, sizeof buf - 1);
        if (n > 0) {
            buf[n] = 0;
            char* rest = nullptr;
            r.ms = std::strtod(buf, &rest);
            // strtod stops at the space after the number, and the answer starts one character
            // later. For example, "12.345678 match" gives ms 12.345678 and answer "match".
            r.answer = rest && *rest ? rest + 1 : "";
            r.done = true;
        }
    }
    if (!r.done) {
        // A backtracking engine cannot be interrupted from inside, so the child is killed
        // outright.
        kill(pid, SIGKILL);
        r.answer = "over " + std::to_string(limit) + " s: stopped by the benchmark";
    }
    // Reaps the child both after an answer and after the kill.
    waitpid(pid, nullptr, 0);
    close(fd[0]);
    return r;
}

std::string ours_answer(const regex::rpattern& p, const std::wstring& subject) {
    regex::match_results r;
    try {
        bool ok = p.match(subject, r);
        // A result cut short by the step budget is reported as giving up, whatever `ok` says.
        if (r.cut_short()) return "gave up (no match reported)";
        return ok ? "match" : "no match";
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

void hostile_part() {
    std::wstring fields = L"P";
    // "P,pole1,…,pole39" makes 40 fields. The only capital P is the first character, so (.*,){8}P
    // has no match.
    for (int i = 1; i < 40; ++i) fields += L",pole" + std::to_wstring(i);
    std::wstring tag = L"<";
    while (tag.size() < 1000) tag += L"a title=\"x y\" b='z' ";
    const struct {
        const char* name;
        std::wstring pattern, subject;
    } cases[] = {
        {"(a+)+b on 28 a's then cb", L"(a+)+b", std::wstring(28, L'a') + L"cb"},
        {"(.*,){8}P on 40 fields", L"(.*,){8}P", fields},
        {"unclosed tag, 1000 chars", L"<([^>]|\"[^\"]*\")*>", tag},
    };
    std::printf("\nhostile patterns: CPU time and answer of each engine (10 s limit per run)\n");
    for (const auto& c : cases) {
        std::printf("%s:\n", c.name);
        // Default flags and mode.
        regex::rpattern ours(c.pattern);
        std::printf("  %-10s %s\n", "ours", limited([&] { return ours_answer(ours, c.subject); }, 10).text().c_str());
        for (bool jit : {false, true}) {
            pcre p(c.pattern, false, jit);
            std::printf("  %-10s %s\n", jit ? "pcre2 jit" : "pcre2", limited([&] {
                int rc = p.match(c.subject, 0);
                if (rc > 0) return std::string("match");
                if (rc == 0) return std::string("no match");
                // PCRE2's default match limit surfaces as this error code and is reported by name.
                if (rc == PCRE2_ERROR_MATCHLIMIT) return std::string("match limit");
                return "error " + std::to_string(rc);
            }, 10).text().c_str());
        }
        RE2 re(utf8(c.pattern));
        std::string s8 = utf8(c.subject);
        std::printf("  %-10s %s\n", "re2", limited([&] {
            // PartialMatch searches anywhere in the subject.
            return std::string(RE2::PartialMatch(s8, re) ? "match" : "no match");
        }, 10).text().c_str());
    }
}

void substitute_part() {
    std::printf("\nglobal substitution of every tag (\"<[^>]*>\" by \" \"): ms per MB (replacements), 60 s limit\n");
    std::printf("%-6s %22s %22s %22s\n", "size", "ours", "pcre2_substitute", "pcre2_substitute jit");
    const std::wstring pattern = L"<[^>]*>", repl = L" ";
    // Sizes in MiB; mb << 20 is the target in wide characters.
    for (size_t mb : {1, 4}) {
        const std::wstring text = make_html(mb << 20);
        // Uses the real length, which slightly exceeds the target, so the per-MB figures divide by
        // the size actually searched.
        const double mbs = double(text.size()) / (1 << 20);
        regex::rpattern ours(pattern, repl, regex::GLOBAL);
        pcre interp(pattern, false, false), jit(pattern, false, true);
        std::printf("%zu MB  ", mb);
        limited_run a = limited([&] {
            // The copy is made before t0, so only the substitution itself is timed.
            std::wstring s = text;
            regex::subst_results r;
            double t0 = bench::cpu_now();
            size_t n = ours.substitute(s, r);
            char b[64];
            std::snprintf(b, sizeof b, "%.1f (%zu)", (bench::cpu_now() - t0) * 1e3 / mbs, n);
            return std::string(b);
        }, 60);
        // When the run was stopped, the answer holds the "over 60 s" message instead of a time.
        std::printf(" %22s", a.answer.c_str());
        for (const pcre* p : {&interp, &jit}) {
            limited_run b = limited([&] {
                // Each replacement turns a tag of at least two characters into one space, so the
                // output never exceeds the input, and twice its length is ample.
                std::vector<PCRE2_UCHAR32> out(text.size() * 2);
                PCRE2_SIZE len = out.size();
                double t0 = bench::cpu_now();
                // No match data or context is given, so PCRE2 supplies its own. The return is the
                // number of substitutions, or a negative error code printed as is.
                int n = pcre2_substitute(p->re, sptr(text), text.size(), 0, PCRE2_SUBSTITUTE_GLOBAL, nullptr, nullptr,
                                         sptr(repl), repl.size(), out.data(), &len);
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.1f (%d)", (bench::cpu_now() - t0) * 1e3 / mbs, n);
                return std::string(buf);
            }, 60);
            std::printf(" %22s", b.answer.c_str());
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::AskedForHelp(argc, argv,
                            "usage: regex_bench [search] [hostile] [substitute] [--text FILE]\n"
                            "  the pattern engine beside PCRE2, RE2 and Boost.Regex (every part when none is named)\n"
                            "  --text FILE: the search workloads also over the first MB of FILE (UTF-8), such as a page\n"
                            "  or a text a probe used\n"))
      return 0;
    std::string textFile;
    // With no arguments all parts run. Naming any part runs only the named ones, so "--text FILE"
    // alone runs only the search over that file.
    bool all = argc < 2, search = all, hostile = all, subst = all;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "search") == 0)
            search = true;
        else if (std::strcmp(argv[i], "hostile") == 0)
            hostile = true;
        else if (std::strcmp(argv[i], "substitute") == 0)
            subst = true;
        else if (std::strcmp(argv[i], "--text") == 0 && i + 1 < argc)
            textFile = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [search] [hostile] [substitute] [--text FILE]\n", argv[0]);
            return 2;
        }
    }
    if (search) {
        search_part("generated HTML", make_html(1 << 20));
        // A page of corpus pieces capped at 1 << 20 bytes, widened before the search.
        const std::string page = bench::MakePage(bench::CorpusPieces(VANTOR_HTML_CORPUS_DIR), 1 << 20);
        search_part("auction descriptions", vantor::html::testing::WidenBytes(page));
    }
    if (!textFile.empty()) {
        std::string bytes = vantor::html::testing::ReadFile(textFile);
        // An empty file is treated the same as one that cannot be read.
        if (bytes.empty()) {
            std::fprintf(stderr, "regex_bench: cannot read %s\n", textFile.c_str());
            return 1;
        }
        // Only the first 1,048,576 bytes are searched.
        bytes.resize(std::min(bytes.size(), size_t(1) << 20));
        search_part(textFile.c_str(), vantor::html::testing::WidenBytes(bytes));
    }
    if (hostile) hostile_part();
    if (subst) substitute_part();
    return 0;
}
