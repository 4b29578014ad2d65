// Finding a literal in wide text: two of its characters, chosen for being rare in text, are
// tested sixteen positions at a time, and only where both are in place is the whole literal
// compared. Each character of a literal may stand in two forms (its two cases).
#pragma once

#include <cstddef>
#include <cstdint>

namespace regex {
namespace detail {

class literal_trie;

// One character of a literal as the scan tests it: at offset `off`, either form.
struct scan_probe {
    size_t off;
    wchar_t a, b;
};

// The first i in [from, last] where base[i + p.off] is one of p's forms and likewise for q; last
// + 1 when there is none. base[last + max(p.off, q.off)] must be readable.
size_t scan_pair(const wchar_t* base, size_t from, size_t last, scan_probe p, scan_probe q);

// Up to four ranges of characters: c is in range k when c - lo[k] <= span[k] (unsigned).
struct char_ranges {
    static constexpr unsigned max = 4;
    unsigned count = 0;
    uint32_t lo[max] = {0, 0, 0, 0};
    uint32_t span[max] = {0, 0, 0, 0};
};

// The first i in [from, to) where base[i] is in one of the ranges; to when there is none.
size_t scan_ranges(const wchar_t* base, size_t from, size_t to, const char_ranges& r);

// The ranges of the characters outside `in` (ranges sorted and apart, as [first, last] pairs),
// when they are at most four; false when they are more.
bool complement_ranges(const uint32_t (*in)[2], unsigned n, char_ranges& out);

// The pairs of characters a match can begin with, for patterns whose first two characters say
// more than the first alone (a list of words, a capital letter before a small one). Characters
// from 127 up share one entry, so a pair that holds one is only a candidate.
class pair_table {
public:
    void add(uint32_t a, uint32_t b) {
        const uint32_t i = clamp(a) * 128 + clamp(b);
        m_bits[i >> 5] |= 1u << (i & 31);
    }
    // A match may be the character a alone: a pair that begins with it is a candidate, and so is
    // a at the end of the text.
    void add_single(uint32_t a) {
        for (uint32_t b = 0; b < 128; ++b) add(a, b);
        m_single[clamp(a) >> 5] |= 1u << (clamp(a) & 31);
    }
    // For a list of words (find_word): the first three characters of each word, hashed into
    // `bits` (kTripleWords words, zeroed), which the table then holds. A word of one or two
    // characters is added with every character that can follow it.
    static constexpr size_t kTripleWords = 65536 / 32;
    void hold_triples(uint32_t* bits) { m_triples = bits; }
    void add_triple(uint32_t a, uint32_t b, uint32_t c) {
        const uint32_t h = triple(a, b, c);
        m_triples[h >> 5] |= 1u << (h & 31);
    }
    static uint32_t triple(uint32_t a, uint32_t b, uint32_t c) { return (clamp(a) << 9) ^ (clamp(b) << 4) ^ clamp(c); }
    // Whether a match can begin at p (p < end).
    bool candidate(const wchar_t* p, const wchar_t* end) const {
        const uint32_t a = clamp(static_cast<uint32_t>(p[0]));
        if (p + 1 == end) return (m_single[a >> 5] >> (a & 31)) & 1u;
        const uint32_t i = a * 128 + clamp(static_cast<uint32_t>(p[1]));
        return (m_bits[i >> 5] >> (i & 31)) & 1u;
    }
    // The first i in [from, n) where a match can begin; n when there is none.
    size_t find(const wchar_t* base, size_t from, size_t n) const;
    // For a pattern that is a list of words (the trie's, whose pairs the table holds): the first
    // i in [from, n) where one of the words begins; n when there is none. In prose the pairs a
    // long list begins with are frequent and most begin none of its words: each is looked up in
    // the trie as the scan finds it.
    size_t find_word(const wchar_t* base, size_t from, size_t n, const literal_trie& words) const;

private:
    static uint32_t clamp(uint32_t c) { return c < 127 ? c : 127; }
    uint32_t m_bits[128 * 128 / 32] = {};
    uint32_t m_single[4] = {};
    uint32_t* m_triples = nullptr;
};

// How common a character is in the text of web pages and descriptions: 0 rare to 7 very common.
unsigned char_commonness(wchar_t c);

// A literal of len characters in one form (`other` null) or in two forms per character, its
// probes placed on its two rarest characters.
class literal_finder {
public:
    literal_finder() = default;
    literal_finder(const wchar_t* forms, const wchar_t* other, size_t len);

    size_t length() const { return m_len; }
    // How common its rarest character is (see char_commonness).
    unsigned commonness() const;
    // The first occurrence starting in [from, to - length()], or `to` when none.
    size_t find(const wchar_t* base, size_t from, size_t to) const;
    bool matches_at(const wchar_t* at) const {
        for (size_t i = 0; i < m_len; ++i)
            if (at[i] != m_forms[i] && (!m_other || at[i] != m_other[i])) return false;
        return true;
    }

private:
    const wchar_t* m_forms = nullptr;
    const wchar_t* m_other = nullptr;
    size_t m_len = 0;
    scan_probe m_p{0, 0, 0}, m_q{0, 0, 0};
};

}  // namespace detail
}  // namespace regex
