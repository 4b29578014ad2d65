/*
 * Finds where a match can begin in wide text. It can look for two probed characters of a literal
 * (scan_pair), for characters in up to four ranges (scan_ranges), or for leading character pairs
 * held in a bit table (pair_table::find and find_word). On x86-64 with a GCC-compatible compiler,
 * each search takes an AVX2 path when has_avx2 reports support at run time. Each AVX2 path leaves
 * its tail, or the positions it stopped short of, to the same scalar test, so both paths return
 * the same position. literal_finder puts its probes on the literal's rarest characters by
 * char_commonness, scans with scan_pair and confirms each hit with matches_at.
 */
#include "shared/regex/regex_scan.h"

#include "shared/regex/regex_trie.h"

#include <cstring>
#include <cwchar>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace regex {
namespace detail {

namespace {

// P and Q are base already shifted by the probes' offsets, so index i tests base[i + p.off] and
// base[i + q.off].
bool in_pair(const wchar_t* P, const wchar_t* Q, size_t i, const scan_probe& p, const scan_probe& q) {
    return (P[i] == p.a || P[i] == p.b) && (Q[i] == q.a || Q[i] == q.b);
}

bool in_ranges(wchar_t c, const char_ranges& r) {
    // The unsigned subtraction tests both bounds at once: with lo 0x61 and span 25, 'z' gives 25
    // and is in, while '`' wraps to 0xFFFFFFFF and is out.
    for (unsigned k = 0; k < r.count; ++k)
        if (uint32_t(c) - r.lo[k] <= r.span[k]) return true;
    return false;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen positions a step with AVX2, on processors that have it.

// Unsigned a <= b in each lane.
__attribute__((target("avx2"))) inline __m256i le_u32(__m256i a, __m256i b) {
    // AVX2 has no unsigned 32-bit compare, but min(a, b) equals a exactly when a <= b.
    return _mm256_cmpeq_epi32(_mm256_min_epu32(a, b), a);
}

// Each true lane is all ones, so its sign bit is set: lo fills mask bits 0 to 7 and hi bits 8 to
// 15, and ctz of the mask is the first hit's offset in the block of sixteen.
__attribute__((target("avx2"))) inline unsigned mask_of(__m256i lo, __m256i hi) {
    return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(lo))) |
           unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(hi))) << 8;
}

// The lanes of eight positions where both probes are in place.
__attribute__((target("avx2"))) inline __m256i pair_lanes(const wchar_t* P, const wchar_t* Q, size_t at,
                                                          const __m256i (&forms)[4]) {
    // Each 32-bit lane holds one wchar_t, so eight consecutive positions are loaded unaligned from
    // each probe's shifted base.
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + at));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Q + at));
    return _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi32(a, forms[0]), _mm256_cmpeq_epi32(a, forms[1])),
                            _mm256_or_si256(_mm256_cmpeq_epi32(b, forms[2]), _mm256_cmpeq_epi32(b, forms[3])));
}

__attribute__((target("avx2"))) size_t scan_pair_avx2(const wchar_t* base, size_t i, size_t last, scan_probe p,
                                                      scan_probe q) {
    const __m256i forms[4] = {_mm256_set1_epi32(p.a), _mm256_set1_epi32(p.b), _mm256_set1_epi32(q.a),
                              _mm256_set1_epi32(q.b)};
    const wchar_t* P = base + p.off;
    const wchar_t* Q = base + q.off;
    // The block i..i+15 is taken only while i + 15 <= last, so no lane reads past what the scalar
    // loop would read.
    for (; i + 16 <= last + 1; i += 16)
        if (unsigned m = mask_of(pair_lanes(P, Q, i, forms), pair_lanes(P, Q, i + 8, forms)))
            return i + unsigned(__builtin_ctz(m));
    for (; i <= last; ++i)
        if (in_pair(P, Q, i, p, q)) return i;
    // last + 1 means no position in [i, last] has both probes in place.
    return last + 1;
}

// The lanes of eight positions whose character is in one of the N ranges.
template <unsigned N>
__attribute__((target("avx2"))) inline __m256i range_lanes(const wchar_t* at, const __m256i (&lo)[N],
                                                           const __m256i (&span)[N]) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    // This is the same wraparound test as in_ranges, done in each lane and ORed over the N ranges.
    __m256i m = le_u32(_mm256_sub_epi32(v, lo[0]), span[0]);
    for (unsigned k = 1; k < N; ++k) m = _mm256_or_si256(m, le_u32(_mm256_sub_epi32(v, lo[k]), span[k]));
    return m;
}

template <unsigned N>
__attribute__((target("avx2"))) size_t scan_ranges_avx2(const wchar_t* base, size_t i, size_t to,
                                                        const char_ranges& r) {
    __m256i lo[N], span[N];
    for (unsigned k = 0; k < N; ++k) {
        // The int casts only fit set1's parameter type; the 32 bits are kept as they are.
        lo[k] = _mm256_set1_epi32(int(r.lo[k]));
        span[k] = _mm256_set1_epi32(int(r.span[k]));
    }
    for (; i + 16 <= to; i += 16)
        if (unsigned m = mask_of(range_lanes<N>(base + i, lo, span), range_lanes<N>(base + i + 8, lo, span)))
            return i + unsigned(__builtin_ctz(m));
    for (; i < to; ++i)
        if (in_ranges(base[i], r)) return i;
    return to;
}

// Looks for a pair of the table's bits at base + i, eight positions a step, while the pairs stay
// within [0, last + 1]: true with i at the first one found, else false with i where it stopped.
__attribute__((target("avx2"))) bool scan_pairs_avx2(const uint32_t* bits, const wchar_t* base, size_t& i,
                                                     size_t last) {
    const __m256i top = _mm256_set1_epi32(127), low5 = _mm256_set1_epi32(31), one = _mm256_set1_epi32(1);
    // Lane 7 reads base[i + 8], and i + 8 <= last = n - 1 keeps it inside the text. On false, i is
    // the first position not yet tested, and the caller's scalar loop resumes there.
    for (; i + 8 <= last; i += 8) {
        const __m256i a = _mm256_min_epu32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + i)), top);
        const __m256i b = _mm256_min_epu32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + i + 1)), top);
        // Characters are clamped to 127 as pair_table::clamp does, so a * 128 + b indexes the
        // 16384-bit table: word at >> 5, bit at & 31.
        const __m256i at = _mm256_add_epi32(_mm256_slli_epi32(a, 7), b);
        const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(bits), _mm256_srli_epi32(at, 5), 4);
        const __m256i hit = _mm256_and_si256(_mm256_srlv_epi32(words, _mm256_and_si256(at, low5)), one);
        if (unsigned m = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(hit, one))))) {
            // ctz gives the lowest lane with a hit, which is the earliest position.
            i += unsigned(__builtin_ctz(m));
            return true;
        }
    }
    return false;
}

// As scan_pairs_avx2, but a pair found is taken only where one of the trie's words begins, all
// the pairs of a step taken from the one step's mask: true with i at the first word.
// With the triples of the words' first three characters (pair_table::triple), the third
// character is tested too, in the same step, while the triples stay within [0, last + 1].
__attribute__((target("avx2"))) bool scan_pairs_words_avx2(const uint32_t* bits, const uint32_t* triples,
                                                           const wchar_t* base, size_t& i, size_t last, size_t n,
                                                           const literal_trie& trie) {
    const __m256i top = _mm256_set1_epi32(127), low5 = _mm256_set1_epi32(31), one = _mm256_set1_epi32(1);
    // The third character of lane 7 is base[i + 9], so the block runs only while that stays at or
    // below last.
    for (; i + 9 <= last; i += 8) {
        const __m256i a = _mm256_min_epu32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + i)), top);
        const __m256i b = _mm256_min_epu32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + i + 1)), top);
        const __m256i c = _mm256_min_epu32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + i + 2)), top);
        const __m256i at = _mm256_add_epi32(_mm256_slli_epi32(a, 7), b);
        const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(bits), _mm256_srli_epi32(at, 5), 4);
        __m256i hit = _mm256_and_si256(_mm256_srlv_epi32(words, _mm256_and_si256(at, low5)), one);
        // This repeats pair_table::triple on the clamped values. Its bits stay below 1 << 16,
        // inside the kTripleWords * 32 bits of the table.
        const __m256i h = _mm256_xor_si256(_mm256_xor_si256(_mm256_slli_epi32(a, 9), _mm256_slli_epi32(b, 4)), c);
        const __m256i third = _mm256_i32gather_epi32(reinterpret_cast<const int*>(triples), _mm256_srli_epi32(h, 5), 4);
        // hit is 0 or 1 in each lane, so only bit 0 of the shifted triple word counts.
        hit = _mm256_and_si256(hit, _mm256_srlv_epi32(third, _mm256_and_si256(h, low5)));
        // Candidates are checked lowest lane first, with m &= m - 1 dropping each one. The first
        // lane the trie confirms is therefore the earliest word start in the block.
        for (unsigned m = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(hit, one)))); m;
             m &= m - 1) {
            const size_t k = i + unsigned(__builtin_ctz(m));
            if (trie.matches_at(base + k, base + n)) {
                i = k;
                return true;
            }
        }
    }
    return false;
}

// Evaluated once, at static initialisation.
const bool has_avx2 = __builtin_cpu_supports("avx2");
#else
constexpr bool has_avx2 = false;
#endif

}  // namespace

size_t scan_pair(const wchar_t* base, size_t i, size_t last, scan_probe p, scan_probe q) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (has_avx2) return scan_pair_avx2(base, i, last, p, q);
#endif
    const wchar_t* P = base + p.off;
    const wchar_t* Q = base + q.off;
    for (; i <= last; ++i)
        if (in_pair(P, Q, i, p, q)) return i;
    return last + 1;
}

size_t scan_ranges(const wchar_t* base, size_t i, size_t to, const char_ranges& r) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (has_avx2) {
        // A count of 0 falls through to the scalar loop, which then finds nothing and returns to.
        switch (r.count) {
            case 1: return scan_ranges_avx2<1>(base, i, to, r);
            case 2: return scan_ranges_avx2<2>(base, i, to, r);
            case 3: return scan_ranges_avx2<3>(base, i, to, r);
            case 4: return scan_ranges_avx2<4>(base, i, to, r);
            default: break;
        }
    }
#endif
    for (; i < to; ++i)
        if (in_ranges(base[i], r)) return i;
    return to;
}

// Walks the sorted ranges, emitting the gap before each one. For the single range [0x30, 0x39], it
// gives lo 0 with span 0x2F, and lo 0x3A with span 0xFFFFFFC5. On a fifth gap it returns false,
// with out already partly filled.
bool complement_ranges(const uint32_t (*in)[2], unsigned n, char_ranges& out) {
    out.count = 0;
    // next is 64-bit so that a range ending at 0xFFFFFFFF makes next 2^32, which leaves the final
    // gap empty.
    uint64_t next = 0;  // the first character not yet placed
    auto gap = [&](uint64_t first, uint64_t last) {
        if (first > last) return true;
        if (out.count == char_ranges::max) return false;
        out.lo[out.count] = static_cast<uint32_t>(first);
        out.span[out.count] = static_cast<uint32_t>(last - first);
        ++out.count;
        return true;
    };
    for (unsigned i = 0; i < n; ++i) {
        // Testing in[i][0] > next first keeps in[i][0] - 1 from underflowing when a range starts
        // at 0.
        if (in[i][0] > next && !gap(next, in[i][0] - 1)) return false;
        next = uint64_t(in[i][1]) + 1;
    }
    return gap(next, 0xFFFFFFFFu);
}

size_t pair_table::find(const wchar_t* base, size_t i, size_t n) const {
    // This also covers empty text, so the n - 1 below cannot wrap.
    if (i >= n) return n;
#if defined(__x86_64__) && defined(__GNUC__)
    // (the last position, whose pair would reach past the text, is left to the loop below)
    if (has_avx2 && scan_pairs_avx2(m_bits, base, i, n - 1)) return i;
#endif
    // The scalar loop picks up where the AVX2 scan stopped, including the last position, which
    // candidate checks against m_single.
    for (; i < n; ++i)
        if (candidate(base + i, base + n)) return i;
    return n;
}

size_t pair_table::find_word(const wchar_t* base, size_t i, size_t n, const literal_trie& words) const {
    if (i >= n) return n;
#if defined(__x86_64__) && defined(__GNUC__)
    // (the last two positions, whose triples would reach past the text, are left to the loop below)
    if (has_avx2 && m_triples && scan_pairs_words_avx2(m_bits, m_triples, base, i, n - 1, n, words)) return i;
#endif
    // This path tests no triples: the pair table and the trie walk decide.
    for (; i < n; ++i)
        if (candidate(base + i, base + n) && words.matches_at(base + i, base + n)) return i;
    return n;
}

namespace {

// char_commonness below 128, as a table.
struct commonness_table {
    unsigned char of[128];
    constexpr commonness_table() : of() {
        // Later loops overwrite earlier ones: letters start at 3 and some are moved to 5 or 6.
        // Other ASCII characters keep 2.
        for (int c = 0; c < 128; ++c) of[c] = 2;
        for (int c = '0'; c <= '9'; ++c) of[c] = 3;
        for (int c = 'a'; c <= 'z'; ++c) of[c] = 3;
        for (const char* p = "lcdmuphwyzkbg"; *p; ++p) of[int(*p)] = 5;
        for (const char* p = "eaoinrst"; *p; ++p) of[int(*p)] = 6;
        for (const char* p = "<>/\"="; *p; ++p) of[int(*p)] = 6;
        for (const char* p = "\n.,;"; *p; ++p) of[int(*p)] = 4;
        of[int(' ')] = 7;
    }
};
constexpr commonness_table commonness;

}  // namespace

// The c >= 0 test matters where wchar_t is signed. Any character from 128 up counts as rare (0).
unsigned char_commonness(wchar_t c) { return c >= 0 && c < 128 ? commonness.of[c] : 0; }

literal_finder::literal_finder(const wchar_t* forms, const wchar_t* other, size_t len)
    : m_forms(forms), m_other(other), m_len(len) {
    auto commonness = [&](size_t i) {
        // A position counts as common as the more common of its two forms.
        unsigned a = char_commonness(forms[i]), b = other ? char_commonness(other[i]) : a;
        return a > b ? a : b;
    };
    // the two rarest positions, the earlier one first when they tie
    size_t first = 0;
    // The strict < keeps the earlier position on a tie.
    for (size_t i = 1; i < len; ++i)
        if (commonness(i) < commonness(first)) first = i;
    // second == first means not chosen yet. For a one-character literal it stays so, and both
    // probes test the same position.
    size_t second = first;
    for (size_t i = 0; i < len; ++i)
        if (i != first && (second == first || commonness(i) < commonness(second))) second = i;
    // A single-form literal gives probes whose two forms are equal.
    auto probe = [&](size_t i) { return scan_probe{i, forms[i], other ? other[i] : forms[i]}; };
    m_p = probe(first);
    m_q = probe(second);
}

// m_p sits on the rarest position, so its commonness is the literal's.
unsigned literal_finder::commonness() const {
    const unsigned a = char_commonness(m_p.a), b = char_commonness(m_p.b);
    return a > b ? a : b;
}

size_t literal_finder::find(const wchar_t* base, size_t from, size_t to) const {
    // Starts must lie in [from, to - m_len]. With len 3 and to 10, last is 7; a from of 8 already
    // leaves no room, and this returns to.
    if (m_len == 0 || to < m_len || from > to - m_len) return to;
    const size_t last = to - m_len;
    // A one-character literal with one form needs no pair test: wmemchr over [from, last] finds
    // it.
    if (m_len == 1 && m_p.a == m_p.b) {
        const wchar_t* at = std::wmemchr(base + from, m_p.a, last + 1 - from);
        return at ? size_t(at - base) : to;
    }
    // Both probe offsets are below m_len, so scan_pair reads no further than base[to - 1]. After a
    // probe hit that fails matches_at, the scan resumes at i + 1.
    for (size_t i = scan_pair(base, from, last, m_p, m_q); i <= last; i = scan_pair(base, i + 1, last, m_p, m_q))
        if (matches_at(base + i)) return i;
    return to;
}

}  // namespace detail
}  // namespace regex
