/*
 * Test helpers that read a whole file and widen its bytes. WidenBytes decodes UTF-8 one sequence
 * at a time. When a sequence is cut short, malformed, overlong, a surrogate or above U+10FFFF, it
 * emits the lead byte alone as one character and resumes at the next byte.
 */
#include "shared/regex/html/tests/conversions.h"

#include <fstream>

namespace vantor::html::testing {

std::wstring WidenBytes(const std::string& bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    char32_t v = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
    // All n continuation bytes must lie inside the input. For a plain ASCII byte n is 0, and the
    // added 1 keeps the test true.
    bool ok = n >= 0 && i + n < bytes.size() + (n == 0 ? 1 : 0);
    for (int k = 1; ok && k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(bytes[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      v = (v << 6) | (d & 0x3F);
    }
    if (ok && n > 0 && (v < 0x80 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(wchar_t(c));
      ++i;
      continue;
    }
    out.push_back(wchar_t(v));
    i += n + 1;
  }
  return out;
}

std::string ReadFile(const std::string& path) {
  // read whole into a string of its size: no growing copies of a large page
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::string bytes(size_t(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), std::streamsize(bytes.size()));
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

}  // namespace vantor::html::testing
