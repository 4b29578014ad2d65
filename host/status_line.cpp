/*
 * Keeps one status line at the cursor's row of a stream, rewriting it in place behind an erase
 * sequence and limiting redraws by the tick clock. Set stores the text and draws it or defers it,
 * Hide erases it, and Show redraws it when absent or stale. A process-wide pointer names the
 * current line for other output to hide and show around.
 */
#include "host/status_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/base/utf8.h"
#include "platform/threads/clock.h"

namespace host {
namespace {

// Back to the line's start and erase to its end.
constexpr char kErase[] = "\r\x1b[K";

StatusLine* g_current = nullptr;

}  // namespace

StatusLine::StatusLine(FILE* stream, std::size_t columns) : m_stream(stream), m_columns(columns) {}

StatusLine::~StatusLine() {
  Hide();
  // Clears the current pointer only when it names this line, so no dangling pointer is left.
  if (g_current == this) g_current = nullptr;
}

std::unique_ptr<StatusLine> StatusLine::ForTerminal(FILE* stream) {
  const int fd = fileno(stream);
  if (fd < 0 || !isatty(fd)) return nullptr;
  winsize size{};
  // Falls back to 80 columns when the size query fails or reports zero.
  const std::size_t columns = ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  return std::make_unique<StatusLine>(stream, columns);
}

void StatusLine::Set(const std::wstring& text, bool now) {
  const bool due = now || !m_drawn || GetTickCount64() - m_drawnAt >= kRedrawMs;
  // Unchanged text still redraws once a deferred change is due: if text is drawn at tick 1000 and
  // changed at 1200, a Set at 1250 draws it.
  if (text == m_text && !(m_pending && due)) return;
  m_text = text;
  if (due) Draw();
  else m_pending = true;
}

void StatusLine::Hide() {
  if (!m_shown) return;
  Put(kErase);
  m_shown = false;
}

void StatusLine::Show() {
  if (!m_shown || m_pending) Draw();
}

void StatusLine::Put(const std::string& bytes) {
  std::fputs(bytes.c_str(), m_stream);
  std::fflush(m_stream);
}

void StatusLine::Draw() {
  m_pending = false;
  if (m_text.empty()) {
    Hide();
    return;
  }
  // One column fewer keeps the terminal from wrapping: with 26 columns, 25 wide characters are cut
  // before the UTF-8 conversion.
  const std::size_t width = m_columns > 1 ? m_columns - 1 : 1;
  Put(kErase + platform::utf8::FromWide(m_text.substr(0, width)));
  m_shown = true;
  m_drawn = true;
  m_drawnAt = GetTickCount64();
}

StatusLine* CurrentStatusLine() { return g_current; }

void SetCurrentStatusLine(StatusLine* line) { g_current = line; }

}  // namespace host
