// Differential check against PCRE2 (32-bit code units) on the dialect the two engines share:
// the same patterns, flags and subjects must give the same match, the same group offsets and
// the same substitution output. Every case of ours runs in all matching modes and both forms.
//
// Known differences, kept out of the tables on purpose:
// - Look-behind of variable width ("(?<=\d+)") is ours only; PCRE2 10.42 requires every
//   alternative of a look-behind to have a fixed length.
// - "{,n}" means 0 to n here; PCRE2 10.42 takes it as literal text.
// - "\x" reads at most two hex digits here ("\x{...}" is PCRE2's); inside a set it reads every
//   following hex digit.
// - Without flag 0x100 "\n", "\t", "\r", "\f", "\a" stand for the letters; PCRE2 always
//   translates them. The tables set the flag where a case uses them.
// - Classes (\w, \d, \s, POSIX names) follow the full Unicode classification here; PCRE2 without
//   UCP classifies ASCII only. The tables use non-ASCII characters only as literals and for
//   case-insensitive letters, where PCRE2 in UTF mode folds by Unicode as well.
// - "(?R)" is not retried here once it has matched (it acts like an atomic group); PCRE2 backtracks
//   into it. The tables only use recursions whose first match is the one that counts.
// - A "(?i)" in the middle of a group here lasts to the end of that group, as in PCRE2, but an
//   empty "(?:)" builds nothing and "(?#...)" ends at the first ")" in both.
// - "\Q...\E" is one literal that takes no quantifier here ("\Qab\E+" is refused); PCRE2 applies
//   the quantifier to the last character.
// - In multi-line mode "^" matches after a line feed that ends the text here; PCRE2 (like Perl)
//   does not match "^" at the very end after a final line feed.
// - Repetition of a group stops here when two iterations in a row match nothing; PCRE2 stops
//   after one empty iteration. They differ only when a later iteration can match something
//   because of what an empty one captured ("((^\w{0,2}){1,3}?\1|b??)*" on "a").
// - Replacement texts: "$&" here is "$0" in PCRE2; the text before/after the match ("$`", "$'")
//   has no PCRE2 form.
#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <random>

#include "shared/regex/tests/regex_test_util.h"

using namespace regex_test;

namespace {

struct pcre_result {
    bool ok = false;
    outcome o;
};

uint32_t pcre_options(unsigned flags) {
    // Start-of-match optimisations off: PCRE2 10.42 misses the match of "(?:(?=a))-*?a" on "xa"
    // with them on; the comparison is about what matches, not how fast.
    uint32_t o = PCRE2_UTF | PCRE2_NO_START_OPTIMIZE;
    if (flags & regex::NOCASE) o |= PCRE2_CASELESS;
    if (flags & regex::MULTILINE) o |= PCRE2_MULTILINE;
    if (flags & regex::SINGLELINE) o |= PCRE2_DOTALL;
    if (flags & regex::EXTENDED) o |= PCRE2_EXTENDED;
    return o;
}

PCRE2_SPTR32 sptr(const std::wstring& s) { return reinterpret_cast<PCRE2_SPTR32>(s.c_str()); }

pcre2_code* compile(const std::wstring& pat, unsigned flags) {
    int err = 0;
    PCRE2_SIZE off = 0;
    return pcre2_compile(sptr(pat), pat.size(), pcre_options(flags), &err, &off, nullptr);
}

outcome pcre_match(const std::wstring& pat, const std::wstring& subject, unsigned flags) {
    outcome o;
    pcre2_code* re = compile(pat, flags);
    EXPECT_NE(re, nullptr) << "PCRE2 refuses " << narrow(pat);
    if (!re) return o;
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
    int rc = pcre2_match(re, sptr(subject), subject.size(), 0, 0, md, nullptr);
    if (rc > 0) {
        o.matched = true;
        uint32_t n = 0;
        pcre2_pattern_info(re, PCRE2_INFO_CAPTURECOUNT, &n);
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        for (uint32_t i = 0; i <= n; ++i) {
            if (ov[2 * i] == PCRE2_UNSET)
                o.groups.emplace_back(-1, -1);
            else
                o.groups.emplace_back(long(ov[2 * i]), long(ov[2 * i + 1]));
        }
    }
    pcre2_match_data_free(md);
    pcre2_code_free(re);
    return o;
}

std::wstring pcre_subst(const std::wstring& pat, const std::wstring& repl, const std::wstring& subject,
                        unsigned flags) {
    pcre2_code* re = compile(pat, flags);
    EXPECT_NE(re, nullptr) << "PCRE2 refuses " << narrow(pat);
    if (!re) return L"";
    std::vector<PCRE2_UCHAR32> out(subject.size() * 8 + 256);
    PCRE2_SIZE len = out.size();
    uint32_t opts = PCRE2_SUBSTITUTE_EXTENDED | PCRE2_SUBSTITUTE_UNSET_EMPTY;
    if (flags & regex::GLOBAL) opts |= PCRE2_SUBSTITUTE_GLOBAL;
    int rc = pcre2_substitute(re, sptr(subject), subject.size(), 0, opts, nullptr, nullptr, sptr(repl), repl.size(),
                              out.data(), &len);
    pcre2_code_free(re);
    EXPECT_GE(rc, 0) << "PCRE2 substitution failed for " << narrow(pat);
    if (rc < 0) return L"";
    return std::wstring(reinterpret_cast<const wchar_t*>(out.data()), len);
}

struct match_case {
    const wchar_t* pattern;
    unsigned flags;
    const wchar_t* subject;
};

const unsigned I = regex::NOCASE, M = regex::MULTILINE, S = regex::SINGLELINE, X = regex::EXTENDED,
               N = regex::NORMALIZE;

const match_case match_cases[] = {
    // literals, anchors, dot
    {L"abc", 0, L"xxabcxx"},
    {L"ABC", I, L"xxabcxx"},
    {L"^abc", 0, L"abc"},
    {L"^abc", 0, L"xabc"},
    {L"^b", M, L"a\nb"},
    {L"a$", 0, L"a\n"},
    {L"a$", 0, L"a\nb"},
    {L"a$", M, L"a\nb"},
    {L"a\\z", 0, L"a\n"},
    {L"a\\Z", 0, L"a\n"},
    {L"\\Aab", M, L"x\nab"},
    {L"a.c", 0, L"a\nc"},
    {L"a.c", S, L"a\nc"},
    {L"a.c", 0, L"a\rc"},
    {L"\\bfoo\\b", 0, L"a foo."},
    {L"\\bfoo\\b", 0, L"afoo"},
    {L"\\Boo", 0, L"foo"},
    // escapes
    {L"a\\tb\\nc", N, L"a\tb\nc"},
    {L"\\x41\\x62", 0, L"Ab"},
    {L"\\101\\cA", 0, L"A\x01"},
    {L"\\e\\.", 0, L"\x1b."},
    {L"\\Qa.b\\E", 0, L"xa.bbb"},
    // sets and classes
    {L"[a-z]+", 0, L"ABCdef"},
    {L"[a-z]+", I, L"ABCdef"},
    {L"[^<>]+", 0, L"<abc>"},
    {L"[]a]+", 0, L"x]a]"},
    {L"[a-]+", 0, L"x-a-"},
    {L"[\\d.]+", 0, L"v1.25a"},
    {L"[\\D]+", 0, L"12ab3"},
    {L"[\\W]+", 0, L"ab _!?c"},
    {L"[[:alpha:]_]+", 0, L"1ab_c2"},
    {L"[[:^digit:]]+", 0, L"12ab3"},
    {L"[[:upper:]]+", I, L"abC"},
    {L"[[:xdigit:]]+", 0, L"xx1aFg"},
    {L"[[:punct:]]+", 0, L"ab!?.c"},
    {L"[[:space:]]+", 0, L"a \t b"},
    {L"\\w+\\s+\\d+", 0, L"-- abc   42 --"},
    {L"\\S+", 0, L"  ab  "},
    {L"[\\t ]+", N, L"a \t b"},
    {L"\u0105+", I, L"x\u0104\u0105y"},
    {L"[\u0105-\u0107]+", 0, L"a\u0106\u0105b"},
    {L"\U0001F600.", 0, L"x\U0001F600y"},
    // quantifiers
    {L"a*a", 0, L"aaa"},
    {L"a*?b", 0, L"aaab"},
    {L"a+?", 0, L"aaa"},
    {L"a??b", 0, L"ab"},
    {L"a{2}", 0, L"aaaa"},
    {L"a{2,3}", 0, L"aaaa"},
    {L"a{2,}", 0, L"aaaaa"},
    {L"a{2,3}?", 0, L"aaaa"},
    {L"a{0}b", 0, L"ab"},
    {L"<.+>", 0, L"<a><b>"},
    {L"<.+?>", 0, L"<a><b>"},
    {L"x{2", 0, L"xx{2"},
    // groups and back-references
    {L"(a|b)*c", 0, L"ababc"},
    {L"(ab){2,3}", 0, L"abababab"},
    {L"(ab){2,3}?", 0, L"abababab"},
    {L"(a?)*", 0, L"b"},
    {L"(?:x)(y)\\1", 0, L"xyy"},
    {L"(?:a)(?:b)(c)\\1", 0, L"abcc"},
    {L"(ab)\\1*", 0, L"ababab"},
    {L"(a)|(b)", 0, L"b"},
    {L"(?:(a)|b)\\1", 0, L"b"},
    {L"(ab)\\1", I, L"abAB"},
    {L"(\\w+)\\s+\\1", 0, L"the the cat"},
    {L"((a)|b)+", 0, L"ab"},
    {L"(a*)+b", 0, L"aab"},
    {L"(?:(\\d+)|(\\w+))-", 0, L"abc-12-"},
    {L"(a)(?:b(c))?", 0, L"ab"},
    {L"([a-c]*)\\1", 0, L"abcabc"},
    // modifiers and comments
    {L"a(?i)b", 0, L"aB"},
    {L"(?i:a)b", 0, L"AB"},
    {L"(?i:a)b", 0, L"Ab"},
    {L"(?s:.)+", 0, L"a\nb"},
    {L"(?m)^b", 0, L"a\nb"},
    {L" a b  # comment\n c", X, L"abc"},
    {L"a(?#note)b", 0, L"ab"},
    // atomic groups and look-around
    {L"(?>a*)a", 0, L"aaa"},
    {L"(?>ab|a)c", 0, L"abc"},
    {L"(?>a|ab)c", 0, L"abc"},
    {L"(?=ab)a", 0, L"ab"},
    {L"(?!b).", 0, L"ba"},
    {L"\\w+(?=;)", 0, L"ab cd;"},
    {L"(?<=ab)c", 0, L"abc"},
    {L"(?<!a)b", 0, L"ab b"},
    {L"(?<=a|bcd)x", 0, L"bcdx"},
    {L"(?<!ab|b)c", 0, L"xbc"},
    {L"(?<!ab|b)c", 0, L"xac"},
    {L"(?<=<b>)\\w+(?=</b>)", 0, L"<b>bold</b>"},
    {L"(?<=(a))b", 0, L"ab"},
    // conditionals and recursion
    {L"(a)?(?(1)b|c)", 0, L"ab"},
    {L"(a)?(?(1)b|c)", 0, L"c"},
    {L"^(a)?(?(1)b|c)$", 0, L"ac"},
    {L"(?(?=\\d)\\d+|[a-z]+)", 0, L"--42"},
    {L"(?(?=\\d)\\d+|[a-z]+)", 0, L"--ab"},
    {L"(a)?(?(1)b)c", 0, L"c"},
    {L"\\((?:[^()]|(?R))*\\)", 0, L"x(a(b)c)y"},
    {L"x(?:(a)|(?R))*y", 0, L"xxayy"},
    // html-like text
    {L"<script[^>]*>.*?</script>", I, L"a<SCRIPT type=x>var a;</script>b"},
    {L"<br\\s*/?>", I, L"a<BR />b"},
    {L"&#(\\d+);", 0, L"x&#261;y"},
    {L"<([a-z]+)[^>]*>(.*?)</\\1>", I, L"<p class=x>text</P>"},
    // where a match can start: sets and assertions first, literals after a run of one class
    {L"\\b[A-Z]\\w+\\b", 0, L"ala Ma kota, Kot ma Al"},
    {L"\\b[A-Z]\\w+\\b", 0, L"aB cD E"},
    {L"[0-9]+ zł", 0, L"cena 12 z 13  zł 120 zł"},
    {L"[a-z]+ing", 0, L"sing, singing, ring"},
    {L"[a-z]+ing", 0, L"ING ing xing"},
    {L"[a-z]+ING", I, L"ala RUNNING"},
    {L"[a-z]{2,3}ab", 0, L"xyzwab zab abab"},
    {L"\\w*?ab", 0, L"  xxab"},
    {L"(?<=x)[a-c]*cab", 0, L"acab xcab xbcab"},
    {L"[ab]*b\\d", 0, L"aab abb1"},
    {L"\\d+(?=px)", 0, L"12pt 14px"},
    {L"(?:\\s|x)*y", 0, L"  x x q y"},
    {L"\\B[a-z]+", 0, L"ab cd"},
    // sets of one or two characters read as a literal; runs of one class found by a scan
    {L"[Zz]\u0142", 0, L"Zakopane zupa z\u0142 20 Z\u0142 Zl"},
    {L"[Zz]\u0142", I, L"zupa Z\u0141oty"},
    {L"[a][Bb]c", I, L"xAbC abc"},
    {L"[\u0142]+x", I, L"\u0141\u0142x"},
    {L"[hH][rR][eE][fF]=\"[^\"]*\"", 0, L"<a hRef=\"x\"> <a href=x> hasło HREF=\"/aukcja?id=1\" href"},
    {L"[ab][ab]+c", 0, L"abaabbc"},
    {L"x[yY]*z", 0, L"xyYyz"},
    {L"[A-Z][a-z]+ [0-9]+", 0, L"VAT 23, Oferuj\u0119 2 sztuki, Kolor 12, Rozmiar XL 40"},
    {L"[\u0105\u0107\u0119\u0142\u0144\u00f3\u015b\u017a\u017c][a-z]*", 0, L"Zaż\u00f3łć \u0141ódź \u2014 \u20ac świetny ąb"},
    {L"[^<>]{20,}", 0, L"<p>short</p><td>a text of more than twenty characters</td>"},
    {L"[^<>]{20,}", 0, L"<a>nineteen chars..<b>twenty characters.<c>"},
    {L"[^<>]*>", 0, L"abcdefghijklmnopqrstuvwxyz<abc>"},
    {L"[^x]{3,}y", 0, L"aaxaaaaaaaaaaaaaaaaaaaaaaxaay aaay"},
    {L"a*b", 0, L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaacaaab"},
    {L"\u0142*\u00f3", 0, L"\u0142\u0142\u0142\u0142\u0142\u0142\u0142\u0142\u0142\u0142\u0142\u0142\u0142\u0142\u0142\u0142\u0142x\u0142\u00f3"},
    {L".{3,}!", 0, L"ab\ncdefghijklmnopqrstuvwxyz\nabc!"},
    {L"[^a-c]+c", I, L"xyzAxyzxyzxyzxyzxyzxyzxyzC"},
    {L"Polska|Warszawa|zł|z", 0, L"Pol Poz Wars Warszaw zzł Polska"},
    {L"Polska|Warszawa|zł|k", 0, L"Pol Poz Wars Warszaw zk"},
    {L"kraków|gdańsk|ab", I, L"aa Gda\u0143SK KRAKÓW"},
    {L"[A-Z]\\d+", 0, L"AB A B1 C22 x9"},
};

struct subst_case {
    const wchar_t* pattern;
    unsigned flags;
    const wchar_t* ours;
    const wchar_t* theirs;
    const wchar_t* subject;
};

const unsigned G = regex::GLOBAL;

const subst_case subst_cases[] = {
    {L"(\\w+)@(\\w+)", G, L"$2 at $1", L"$2 at $1", L"me@host, you@there"},
    {L"x*", G, L"-", L"-", L"abc"},
    {L"x*", G, L"-", L"-", L"axc"},
    {L"a", 0, L"b", L"b", L"aaa"},
    {L"a|", G, L"[$&]", L"[$0]", L"bab"},
    {L"(\\w+) (\\w+)", G, L"\\u$1 \\U$2\\E!", L"\\u$1 \\U$2\\E!", L"ala ma kota"},
    {L"(\\w+)", G, L"\\L$1", L"\\L$1", L"ALA MA"},
    {L"<[^>]*>", G, L"", L"", L"<p>a<br/>b</p>"},
    {L"<b>", G | I, L"<strong>", L"<strong>", L"<B>x</b><b>"},
    {L"(a)(x)?", G, L"[$2]", L"[$2]", L"aa"},
    {L"^\\s+|\\s+$", G, L"", L"", L"  trim me  "},
    {L"\\s+", G, L" ", L" ", L"a \t\n b   c"},
    {L"&(lt|gt);", G, L"<$1>", L"<$1>", L"&lt;b&gt;"},
};

}  // namespace

TEST(RegexAgainstPcre2, Matches) {
    for (const match_case& c : match_cases) {
        SCOPED_TRACE(narrow(c.pattern) + " on " + narrow(c.subject));
        outcome ours;
        try {
            ours = run(c.pattern, c.subject, c.flags);
        } catch (const regex::bad_regexpr& e) {
            ADD_FAILURE() << "refused: " << e.what();
            continue;
        }
        outcome theirs = pcre_match(c.pattern, c.subject, c.flags);
        EXPECT_EQ(ours, theirs) << "ours: " << describe(ours) << ", PCRE2: " << describe(theirs);
    }
}

TEST(RegexAgainstPcre2, Substitutions) {
    for (const subst_case& c : subst_cases) {
        SCOPED_TRACE(narrow(c.pattern) + " on " + narrow(c.subject));
        std::wstring ours = subst(c.pattern, c.ours, c.subject, c.flags);
        std::wstring theirs = pcre_subst(c.pattern, c.theirs, c.subject, c.flags);
        EXPECT_EQ(ours, theirs);
    }
}

namespace {

// Random patterns over a small alphabet, drawn from the constructs the two engines share.
class pattern_gen {
public:
    explicit pattern_gen(uint32_t seed) : m_rng(seed) {}
    std::wstring pattern() {
        m_groups = 0;
        return alternation(0);
    }
    std::wstring subject(size_t most = 8) {
        std::wstring s;
        size_t n = m_rng() % (most + 1);
        for (size_t i = 0; i < n; ++i) s += L"abc-\nA"[m_rng() % 6];
        if (!s.empty() && s.back() == L'\n') s += L'a';  // see the known difference on "^"
        return s;
    }

private:
    unsigned pick(unsigned n) { return m_rng() % n; }
    std::wstring alternation(int depth) {
        std::wstring s = sequence(depth);
        if (pick(4) == 0) s += L"|" + sequence(depth);
        return s;
    }
    std::wstring sequence(int depth) {
        std::wstring s;
        unsigned n = 1 + pick(3);
        for (unsigned i = 0; i < n; ++i) s += item(depth);
        return s;
    }
    std::wstring quantifier() {
        static const wchar_t* q[] = {L"*", L"+", L"?", L"{0,2}", L"{2}", L"*?", L"+?", L"??", L"{1,3}?", L"{2,}"};
        return pick(3) == 0 ? q[pick(10)] : L"";
    }
    std::wstring item(int depth) {
        unsigned k = pick(depth < 2 ? 16 : 9);
        switch (k) {
            case 0: case 1: case 2: return std::wstring(1, L"abc"[pick(3)]) + quantifier();
            case 3: return L"." + quantifier();
            case 4: {
                static const wchar_t* sets[] = {L"[ab]", L"[^a]", L"[aA]", L"[^-\n]", L"[c]"};
                return sets[pick(5)] + quantifier();
            }
            case 5: return std::wstring(pick(2) ? L"\\w" : L"-") + quantifier();
            case 6: {
                static const wchar_t* a[] = {L"^", L"$", L"\\b", L"\\B", L"(?<=a)", L"(?<!b)", L"(?<=ab|c)"};
                return a[pick(7)];
            }
            case 7: return m_groups ? L"\\" + std::to_wstring(1 + pick(m_groups)) : L"a";
            case 8: return std::wstring(1, L"Aa"[pick(2)]);
            case 9: case 10: case 11: {
                std::wstring body = alternation(depth + 1);
                ++m_groups;
                return L"(" + body + L")" + quantifier();
            }
            case 12: return L"(?:" + alternation(depth + 1) + L")" + quantifier();
            case 13: return L"(?>" + alternation(depth + 1) + L")" + quantifier();
            case 14: return L"(?=" + alternation(depth + 1) + L")";
            default: return L"(?!" + alternation(depth + 1) + L")";
        }
    }
    std::mt19937 m_rng;
    unsigned m_groups = 0;
};

}  // namespace

// Random patterns and subjects, compared with PCRE2 (fixed seed, so the run is repeatable).
TEST(RegexAgainstPcre2, RandomPatterns) {
    pattern_gen gen(20261208);
    int compared = 0, over_budget = 0;
    for (int i = 0; i < 12000; ++i) {
        std::wstring pat = gen.pattern();
        unsigned flags = (i % 3 == 0 ? unsigned(regex::NOCASE) : 0u) | (i % 5 == 0 ? unsigned(regex::MULTILINE) : 0u);
        pcre2_code* re = compile(pat, flags);
        if (!re) continue;  // PCRE2 refuses a few shapes (e.g. a quantified empty look-behind)
        pcre2_code_free(re);
        for (int k = 0; k < 3; ++k) {
            // (the last subject is long enough for the scans that take many characters a step)
            std::wstring subject = gen.subject(k == 2 ? 40 : 8);
            outcome ours;
            try {
                ours = run(pat, subject, flags);
            } catch (const regex::bad_regexpr& e) {
                ADD_FAILURE() << "refused " << narrow(pat) << ": " << e.what();
                break;
            } catch (const regex::search_budget_exceeded&) {
                ++over_budget;  // a pattern that backtracks without end on a longer subject
                continue;
            }
            outcome theirs = pcre_match(pat, subject, flags);
            EXPECT_EQ(ours, theirs) << narrow(pat) << " on \"" << narrow(subject) << "\" flags " << flags
                                    << "\n  ours: " << describe(ours) << "\n  PCRE2: " << describe(theirs);
            ++compared;
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(compared, 30000);
    EXPECT_LT(over_budget, compared / 1000);
}
