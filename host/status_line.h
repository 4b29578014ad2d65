#pragma once
// The status line that the program keeps at the foot of its output on a terminal while its jobs
// run, so that a long job is never silent: one line rewritten in place ("\r" and an erase to the
// line's end) as what it tells changes, at most every quarter of a second (at once when it names
// something new). Every other line of the output is written above it: the status line is taken
// away before the line and drawn again after it. Off a terminal there is none.
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/base/wintypes.h"

namespace host {

class StatusLine {
 public:
  // The quarter of a second between two drawings of a changing line.
  static constexpr ULONGLONG kRedrawMs = 250;

  // A line drawn on `stream`, at most `columns` characters wide (one fewer are written, so that
  // the terminal never wraps it).
  StatusLine(FILE* stream, std::size_t columns);
  ~StatusLine();  // takes the line away
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  // The status line for `stream` when it is a terminal (as wide as the terminal), or null.
  static std::unique_ptr<StatusLine> ForTerminal(FILE* stream);

  // What the line tells (empty: nothing). It is drawn now when `now`, when it was never drawn, or
  // when the last drawing is a quarter of a second old (by the platform's tick count); otherwise
  // with the next change or line after that.
  void Set(const std::wstring& text, bool now = false);
  // Before another line of the output is written (on any stream that shows on the same
  // terminal): the status line goes away.
  void Hide();
  // After a whole line was written: the status line comes back, up to date.
  void Show();

 private:
  void Put(const std::string& bytes);
  void Draw();

  FILE* m_stream;
  std::size_t m_columns;
  std::wstring m_text;
  bool m_shown = false;   // on the terminal now
  bool m_drawn = false;   // drawn at least once
  bool m_pending = false; // changed since it was drawn
  ULONGLONG m_drawnAt = 0;
};

// The status line of the program's output while one is kept, or null: what the program writes
// takes it away first and, after a whole line, draws it again.
StatusLine* CurrentStatusLine();
void SetCurrentStatusLine(StatusLine* line);

}  // namespace host
