/*
 * Character classification, case mapping and set membership for the regex engine, all taken from
 * one locale that is created once and shared by every call. Code points below 256 are classified
 * and case-mapped once into tables, and larger ones ask the locale on each call. charset_builder
 * gathers a set's bits for 0-255, its ranges above 255, its classes and its nested sets. finalize
 * sorts and joins the ranges, folds the classes into the bits and precomputes the answers below
 * 256, so test_char needs one lookup there while test_wide does the full test.
 */
#include "shared/regex/regex_charset.h"

#include <algorithm>
#include <locale.h>
#include <wctype.h>

namespace regex {
namespace detail {

namespace {

// The fixed locale: Unicode rules, independent of the process locale. Falls back to the
// portable "C" locale (ASCII rules) when the C library has no UTF-8 locale built in.
locale_t fixed_locale() {
    // Built on the first call and then shared. Static-local initialisation runs once even when
    // several threads arrive together.
    static locale_t loc = [] {
        locale_t l = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l) l = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

// Code points past the Unicode range get an empty mask, so they belong to no class.
uint16_t classify(uint32_t c) {
    if (c > 0x10FFFF) return 0;
    locale_t l = fixed_locale();
    wint_t w = static_cast<wint_t>(c);
    uint16_t m = 0;
    if (iswupper_l(w, l)) m |= CT_UPPER;
    if (iswlower_l(w, l)) m |= CT_LOWER;
    // This bit is the part of CT_ALPHA beyond upper and lower case, so a caseless letter still
    // counts as alphabetic.
    if (iswalpha_l(w, l)) m |= 0x100;
    if (iswdigit_l(w, l)) m |= CT_DIGIT;
    if (iswspace_l(w, l)) m |= CT_SPACE;
    if (iswpunct_l(w, l)) m |= CT_PUNCT;
    if (iswcntrl_l(w, l)) m |= CT_CNTRL;
    if (iswblank_l(w, l)) m |= CT_BLANK;
    if (iswxdigit_l(w, l)) m |= CT_XDIGIT;
    return m;
}

// Classification and single-byte case partners for 0-255, computed once on first use through
// tables().
struct low_tables {
    uint16_t ctype[256];
    uint8_t upper[256];
    uint8_t lower[256];
    low_tables() {
        locale_t l = fixed_locale();
        for (uint32_t c = 0; c < 256; ++c) {
            ctype[c] = classify(c);
            uint32_t u = static_cast<uint32_t>(towupper_l(static_cast<wint_t>(c), l));
            uint32_t lo = static_cast<uint32_t>(towlower_l(static_cast<wint_t>(c), l));
            // A case partner outside 0-255 is not kept. The character maps to itself instead, as
            // the single-byte rules require.
            upper[c] = static_cast<uint8_t>(u < 256 ? u : c);
            lower[c] = static_cast<uint8_t>(lo < 256 ? lo : c);
        }
    }
};

const low_tables& tables() {
    static const low_tables t;
    return t;
}

}  // namespace

// Characters below 256 cost one table lookup, and larger ones ask the locale each time.
uint16_t ctype_of(uint32_t c) { return c < 256 ? tables().ctype[c] : classify(c); }

uint32_t to_upper(uint32_t c) {
    // ASCII is mapped directly without touching the locale. Values past U+10FFFF come back
    // unchanged.
    if (c < 128) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    if (c > 0x10FFFF) return c;
    return static_cast<uint32_t>(towupper_l(static_cast<wint_t>(c), fixed_locale()));
}

uint32_t to_lower(uint32_t c) {
    if (c < 128) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c > 0x10FFFF) return c;
    return static_cast<uint32_t>(towlower_l(static_cast<wint_t>(c), fixed_locale()));
}

uint8_t sb_upper(uint8_t c) { return tables().upper[c]; }
uint8_t sb_lower(uint8_t c) { return tables().lower[c]; }
bool is_space(uint32_t c) { return (ctype_of(c) & CT_SPACE) != 0; }

// ---- membership ----

bool charset::in_ranges(uint32_t c) const {
    // first range whose last is not below c
    unsigned lo = 0, hi = nranges;
    // Binary search over the sorted, joined ranges that finalize leaves. It stops at the first
    // range whose last is at least c.
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (ranges[mid].last < c)
            lo = mid + 1;
        else
            hi = mid;
    }
    // c is a member only when that range also begins at or before it. Example: ranges
    // {256,300},{400,500} and c = 350 land on the second range, whose first is 400, so the result
    // is false.
    return lo < nranges && ranges[lo].first <= c;
}

bool charset::extras(uint32_t c, bool nocase) const {
    // A negated class such as [:^digit:] admits every character that lacks the class.
    for (unsigned i = 0; i < nneg; ++i)
        if (!is_ctype(c, neg_classes[i])) return true;
    for (unsigned i = 0; i < nnested; ++i)
        if (nocase ? nested[i]->test_char_nocase(c) : nested[i]->test_char(c)) return true;
    return false;
}

bool charset::test_wide(uint32_t c, bool nocase) const {
    bool ans;
    // Characters above 255 are tested against the ranges here. Their case folding was not applied
    // at build time, so upper, lower and the character itself are each tried.
    if (c > 255) {
        if (nocase) {
            uint32_t u = to_upper(c);
            if (in_ranges(u)) return !negated;
            uint32_t l = to_lower(c);
            if (l != u && in_ranges(l)) return !negated;
            if (c != u && c != l && in_ranges(c)) return !negated;
        } else if (in_ranges(c)) {
            return !negated;
        }
        ans = class_mask != 0 && is_ctype(c, class_mask);
    } else {
        // Below 256, bits already hold folded case partners (from add_char) and the classes folded
        // in by finalize.
        ans = bit(c);
    }
    // Negated classes and nested sets are consulted only when the cheaper tests failed. The
    // negation is applied once, at the end.
    if (!ans && !no_extras) ans = extras(c, nocase);
    return ans != negated;
}

unsigned charset::few(wchar_t (&out)[2], bool nocase) const {
    // (a case-insensitive test of a character above 255 goes through its case partners)
    if (negated || class_mask || !no_extras || (nocase && nranges)) return 0;
    unsigned n = 0;
    auto take = [&](uint32_t c) {
        if (n == 2) return false;
        out[n++] = static_cast<wchar_t>(c);
        return true;
    };
    // The precomputed answers for 0-255 already include case folding when nocase is set.
    const uint32_t* below = nocase ? low_nocase : low;
    for (uint32_t c = 0; c < 256; ++c)
        if (((below[c >> 5] >> (c & 31)) & 1u) && !take(c)) return 0;
    // A 64-bit counter, so that a range ending at 0xFFFFFFFF cannot wrap the loop. A third
    // character makes take fail, and the result is 0.
    for (unsigned i = 0; i < nranges; ++i)
        for (uint64_t c = ranges[i].first; c <= ranges[i].last; ++c)
            if (!take(static_cast<uint32_t>(c))) return 0;
    return n;
}

// ---- building ----

void charset_builder::add_char(uint32_t c, bool nocase) {
    // Wide characters become one-character ranges, and their case is handled at test time by
    // test_wide.
    if (c > 255) {
        ranges.push_back({c, c});
        return;
    }
    // Case partners below 256 are set here, so tests of 0-255 need no folding later.
    if (nocase) {
        set_bit(sb_upper(static_cast<uint8_t>(c)));
        set_bit(sb_lower(static_cast<uint8_t>(c)));
        set_bit(c);
    } else {
        set_bit(c);
    }
}

void charset_builder::add_range(uint32_t first, uint32_t last, bool nocase) {
    if (last < first) throw bad_regexpr("invalid range specified in character set");
    // The part of a range within 0-255 goes into the bits and the rest becomes a range starting at
    // 256 or above. Example: add_range(200, 300) sets 200..255 and pushes {256, 300}.
    if (first <= 255) {
        uint32_t top = last < 255 ? last : 255;
        for (uint32_t c = first; c <= top; ++c) add_char(c, nocase);
    }
    if (last > 255) ranges.push_back({first > 256 ? first : 256, last});
}

// A plain set is unioned field by field. A negated set with classes or nested sets is kept whole
// as a nested set, tested on its own. A negated set of only bits and ranges is complemented here.
void charset_builder::merge(const charset& other) {
    if (!other.negated) {
        for (int i = 0; i < 8; ++i) bits[i] |= other.bits[i];
        ranges.insert(ranges.end(), other.ranges, other.ranges + other.nranges);
        class_mask |= other.class_mask;
        neg_classes.insert(neg_classes.end(), other.neg_classes, other.neg_classes + other.nneg);
        nested.insert(nested.end(), other.nested, other.nested + other.nnested);
    } else if (other.class_mask || other.nneg || other.nnested) {
        nested.push_back(&other);
    } else {
        // Complement of the ranges above 255, which finalize left sorted and joined. Example:
        // ranges {{300,400}} give {256,299} and {401,0xFFFFFFFF}.
        for (int i = 0; i < 8; ++i) bits[i] |= ~other.bits[i];
        uint32_t bound = 255;
        for (unsigned i = 0; i < other.nranges; ++i) {
            const char_range& r = other.ranges[i];
            if (r.first > bound + 1) ranges.push_back({bound + 1, r.first - 1});
            if (r.last > bound) bound = r.last;
            // Once a range reaches the top there is no gap left after it, and bound + 1 would
            // wrap.
            if (bound == 0xFFFFFFFFu) break;
        }
        if (bound != 0xFFFFFFFFu) ranges.push_back({bound + 1, 0xFFFFFFFFu});
    }
}

const charset* charset_builder::finalize(node_arena* arena) {
    // Sorted by first, then last, so joining below needs a single pass.
    std::stable_sort(ranges.begin(), ranges.end(), [](const char_range& a, const char_range& b) {
        return a.first != b.first ? a.first < b.first : a.last < b.last;
    });
    std::vector<char_range> merged;
    for (const char_range& r : ranges) {
        // Overlapping or touching ranges are joined, for example {256,300} and {301,400} become
        // {256,400}. The 0xFFFFFFFF check stops last + 1 from wrapping to 0.
        if (!merged.empty() && (merged.back().last == 0xFFFFFFFFu || merged.back().last + 1 >= r.first)) {
            if (r.last > merged.back().last) merged.back().last = r.last;
        } else {
            merged.push_back(r);
        }
    }
    // Classes are folded into the bits for 0-255. Only characters above 255 consult class_mask at
    // test time.
    if (class_mask)
        for (uint32_t c = 0; c < 256; ++c)
            if (is_ctype(c, class_mask)) set_bit(c);

    // Without an arena the set and its lists go on the heap, as the built-in sets do.
    charset* cs = arena ? arena->make<charset>() : new charset();
    cs->negated = negated;
    std::copy(bits, bits + 8, cs->bits);
    cs->class_mask = class_mask;
    auto place = [arena](auto const& v) {
        using T = typename std::decay_t<decltype(v)>::value_type;
        if (v.empty()) return static_cast<T*>(nullptr);
        T* p = arena ? static_cast<T*>(arena->allocate(sizeof(T) * v.size())) : new T[v.size()];
        std::copy(v.begin(), v.end(), p);
        return p;
    };
    cs->ranges = place(merged);
    cs->nranges = static_cast<unsigned>(merged.size());
    cs->neg_classes = place(neg_classes);
    cs->nneg = static_cast<unsigned>(neg_classes.size());
    cs->nested = place(nested);
    cs->nnested = static_cast<unsigned>(nested.size());
    // When there are neither negated classes nor nested sets, test_wide can skip extras.
    cs->no_extras = neg_classes.empty() && nested.empty();
    // Both tables are filled by the full test once every field is set. Below 256 they differ only
    // through nested sets, because case folding is already in the bits.
    for (uint32_t c = 0; c < 256; ++c) {
        if (cs->test_wide(c, false)) cs->low[c >> 5] |= 1u << (c & 31);
        if (cs->test_wide(c, true)) cs->low_nocase[c >> 5] |= 1u << (c & 31);
    }
    return cs;
}

// Built together on the first call. The array is indexed by intrinsic_kind, whose order the defs
// table follows.
const charset& intrinsic_charset(intrinsic_kind k) {
    static const charset* sets[6] = {};
    static const bool built = [] {
        struct def {
            bool neg;
            uint16_t mask;
            const char* extra;
        };
        const def defs[6] = {{false, CT_ALNUM, "_"}, {false, CT_DIGIT, ""}, {false, CT_SPACE, ""},
                             {true, CT_ALNUM, "_"},  {true, CT_DIGIT, ""},  {true, CT_SPACE, ""}};
        for (int i = 0; i < 6; ++i) {
            charset_builder b;
            b.negated = defs[i].neg;
            b.class_mask = defs[i].mask;
            // \w and \W also take the underscore on top of the alphanumeric class.
            for (const char* p = defs[i].extra; *p; ++p) b.set_bit(static_cast<unsigned char>(*p));
            sets[i] = b.finalize(nullptr);
        }
        return true;
    }();
    (void)built;
    return *sets[k];
}

}  // namespace detail
}  // namespace regex
