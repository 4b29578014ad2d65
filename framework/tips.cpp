// The framework's tip message box, headless: recorded and printed.
#include <cstdio>
#include <mutex>

#include "framework/messages.h"

namespace {
std::mutex g_mutex;
std::vector<zephra::TipRecord> g_tips;
bool g_printed = true;
}  // namespace

// The window handle is ignored and the result is always 1. Null caption and text are recorded as
// empty, and the record is appended under the lock that also guards g_printed.
int TipMsgBox(HWND, const wchar_t* caption, const wchar_t* text, UINT flags) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_tips.push_back({caption ? caption : L"", text ? text : L"", flags});
  if (g_printed) {
    const std::wstring line = zephra::TipLine(g_tips.back());
    std::fputs(static_cast<const char*>(_bstr_t(line.c_str())), stderr);
  }
  return 1;
}

namespace zephra {
std::wstring TipLine(const TipRecord& tip) {
  std::wstring line = (tip.flags & KD_TIP_ICONERROR) ? L"Błąd: " : L"Informacja: ";
  if (!tip.caption.empty()) line += tip.caption + L": ";
  // The box's own line breaks (CR LF) become the terminal's.
  for (wchar_t c : tip.text)
    if (c != L'\r') line += c;
  while (!line.empty() && (line.back() == L'\n' || line.back() == L' ')) line.pop_back();
  return line + L"\n";
}

std::vector<TipRecord> RecordedTips() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Returns a copy taken under the lock, so callers read it without holding the mutex.
  return g_tips;
}
void ClearTips() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_tips.clear();
}
void SetTipsPrinted(bool printed) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_printed = printed;
}
}  // namespace zephra
