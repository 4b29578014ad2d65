/*
 * A recordset-backed list grid and the container that configures and feeds it. CListCnt turns its
 * list and column settings into a SELECT, opens it through the data factory and passes the
 * recordset to its CBaseGrid. Load caches one bookmark and one key value per record, so every
 * later row index maps to a record by seeking to its bookmark. The grid draws and handles its own
 * window and reports current-row and selection changes to its parent. It also answers the
 * CGX-style row/column queries through the visible columns.
 */
#include "framework/listcnt.h"

#include <algorithm>

#include "platform/com/boundary.h"
#include "platform/strings/locale.h"

namespace {

// Only the signed and unsigned integer variant types count. Floating, currency and decimal ids
// therefore take SameId's text path.
bool IsInteger(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
      return true;
    default:
      return false;
  }
}

// Two ids are the same when both are integers of equal value (whatever their widths), or both
// have the same text.
bool SameId(const _variant_t& a, const _variant_t& b) {
  // Empty or null ids never match anything, including each other. That covers rows read without a
  // key field. For example, VT_I4 5 and VT_I8 5 compare as integers and match. VT_I4 5 and the
  // text "5" are both converted to text and also match.
  if (a.vt == VT_EMPTY || a.vt == VT_NULL || b.vt == VT_EMPTY || b.vt == VT_NULL) return false;
  if (IsInteger(a.vt) && IsInteger(b.vt)) {
    _variant_t x, y;
    if (FAILED(VariantChangeType(&x, &a, 0, VT_I8)) || FAILED(VariantChangeType(&y, &b, 0, VT_I8))) return false;
    return x.llVal == y.llVal;
  }
  _variant_t x, y;
  if (FAILED(VariantChangeType(&x, &a, 0, VT_BSTR)) || FAILED(VariantChangeType(&y, &b, 0, VT_BSTR))) return false;
  return _bstr_t(x.bstrVal) == _bstr_t(y.bstrVal);
}

// The registered class only needs default handling; the CWnd created on it routes messages to
// CBaseGrid::WindowProc.
LRESULT GridProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(h, message, wParam, lParam); }

void RegisterGridClass() {
  // The function-local static makes registration run once per process, however many grids are
  // created.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = GridProc;
    wc.lpszClassName = kFlgGridClass;
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to reach the grid at all.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&wc);
    return true;
  }();
  (void)registered;
}

// The recordset's field of that name; null when it has none.
FieldPtr FieldNamed(const _RecordsetPtr& rs, const wchar_t* name) {
  Field* raw = nullptr;
  // A missing field makes get_Item fail, which gives null rather than an exception.
  if (FAILED(rs->GetFields()->get_Item(_variant_t(name), &raw))) return nullptr;
  // The false argument adopts the reference get_Item returned instead of adding another.
  return FieldPtr(raw, false);
}

// The high bit of GetKeyState is set while the key is down.
bool KeyHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// The caption of `value` in a "value=caption" choice list; false when no line has that value.
bool ChoiceCaption(const CString& choices, const CString& value, CString& caption) {
  // Each line is cut at '\n' with a trailing '\r' dropped, so CRLF lists work. Only the text
  // before the first '=' is compared. For "A=Active\r\nI=Inactive" and value "I", the caption is
  // "Inactive". Using <= also tests the last line when it has no newline. An empty list yields one
  // empty line, which has no '=' and so gives false.
  int start = 0;
  while (start <= choices.GetLength()) {
    int end = choices.Find(L'\n', start);
    if (end < 0) end = choices.GetLength();
    CString line = choices.Mid(start, end - start);
    line.TrimRight(L'\r');
    const int equals = line.Find(L'=');
    if (equals >= 0 && line.Left(equals) == value) {
      caption = line.Mid(equals + 1);
      return true;
    }
    start = end + 1;
  }
  return false;
}

// The user's decimal separator (the locale table's, "," when it gives none).
CString UserDecimal() {
  wchar_t separator[8] = {};
  // GetLocaleInfoW returns 0 on failure; an empty separator is also replaced.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) <= 0 || !separator[0]) return CString(L",");
  return CString(separator);
}

}  // namespace

// The cell value comes from `value` when given, else from the style. With no choice list it is
// shown as is. Otherwise it is mapped to its caption, and FALSE with empty text means no line has
// that value.
BOOL CGXControl::GetControlText(CString& text, ROWCOL, ROWCOL, LPCWSTR value, const CGXStyle& style) {
  const CString shown = value ? CString(value) : style.GetValue();
  if (style.GetChoiceList().IsEmpty()) {
    text = shown;
    return TRUE;
  }
  text.Empty();
  return ChoiceCaption(style.GetChoiceList(), shown, text) ? TRUE : FALSE;
}

namespace {

}  // namespace

// Null and integer-resource pointers both read as empty text, so columns whose field is a resource
// id count as naming no field.
LPCWSTR FlgColumnText(LPCWSTR text) { return !text || IS_INTRESOURCE(text) ? L"" : text; }

namespace {
// A column the grid shows: not hidden, and naming a field (an empty record shows nothing).
bool IsShown(const FlgColumnInfo& c) { return !(c.flags & kFlgColHidden) && *FlgColumnText(c.field); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// CBaseGrid

CBaseGrid::~CBaseGrid() {
  // The window may already be gone, for example when the parent destroyed its children first.
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CBaseGrid::CreateGrid(CWnd* parent, UINT id, const RECT& rect) {
  RegisterGridClass();
  // The class must be registered before CreateEx can name it.
  if (!CreateEx(WS_EX_CLIENTEDGE, kFlgGridClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id)) return FALSE;
  if (parent) {
    // SetFont with FALSE skips the redraw; the window is about to paint anyway.
    if (CFont* font = parent->GetFont()) SetFont(font, FALSE);
  }
  EnsureVisible();
  return TRUE;
}

// The columns are copied, so the caller's array need not outlive the call. Cached least widths and
// the sort column refer to the old columns and are reset.
void CBaseGrid::SetColumns(const FlgColumnInfo* columns, int count) {
  m_columns.clear();
  if (columns && count > 0) m_columns.assign(columns, columns + count);
  m_least.clear();
  m_sortColumn = -1;
  m_sortDescending = false;
  if (m_hWnd) Invalidate();
}

// Field names match case-insensitively; the first match wins.
int CBaseGrid::FindColumn(const wchar_t* field) const {
  if (!field) return -1;
  for (size_t i = 0; i < m_columns.size(); ++i) {
    const wchar_t* f = FlgColumnText(m_columns[i].field);
    if (_wcsicmp(f, field) == 0) return static_cast<int>(i);
  }
  return -1;
}

// m_rows and m_ids are filled in step, so index i in both is the same record. An id stays empty
// when no key is set or the recordset lacks the key field. The loop leaves the cursor at EOF;
// callers re-seat it with Position.
void CBaseGrid::ReadRows() {
  m_rows.clear();
  m_ids.clear();
  if (m_rs == nullptr) return;
  const LONG state = m_rs->State;
  if (!(state & adStateOpen)) return;
  // EOF and BOF together mean an empty recordset, on which MoveFirst would fail.
  if (m_rs->adoEOF && m_rs->BOF) return;
  m_rs->MoveFirst();
  while (!m_rs->adoEOF) {
    m_rows.push_back(m_rs->Bookmark);
    _variant_t id;
    if (!m_key.IsEmpty()) {
      if (FieldPtr field = FieldNamed(m_rs, m_key)) id = field->GetValue();
    }
    m_ids.push_back(id);
    m_rs->MoveNext();
  }
}

void CBaseGrid::Load(const _RecordsetPtr& rs, const wchar_t* key) {
  // The current id is taken before the rows are cleared, so the same record can be current again
  // after a reload or re-sort.
  const _variant_t previous = GetID();
  m_least.clear();
  m_rs = rs;
  m_key = key ? key : L"";
  m_rows.clear();
  m_ids.clear();
  m_selected.clear();
  m_current = -1;
  try {
    if (m_rs != nullptr && m_sortColumn >= 0 && m_sortColumn < GetColumnCount()) {
      const FlgColumnInfo& c = m_columns[static_cast<size_t>(m_sortColumn)];
      CString order = m_sortDescending ? FlgColumnText(c.sortDesc) : FlgColumnText(c.sortAsc);
      // Without a sort text the field name is used, with " DESC" appended when descending.
      if (order.IsEmpty()) order.Format(m_sortDescending ? L"%s DESC" : L"%s", FlgColumnText(c.field));
      m_rs->Sort = _bstr_t(static_cast<const wchar_t*>(order));
    }
    ReadRows();
  } catch (const _com_error&) {
    // On a COM error the grid is left empty and consistent, listeners are told, and the error is
    // rethrown to the caller.
    m_rows.clear();
    m_ids.clear();
    m_selected.clear();
    m_current = -1;
    if (m_hWnd) Invalidate();
    Notify(kFlgListRowChanged);
    Notify(kFlgListSelChanged);
    throw;
  }
  m_selected.assign(m_rows.size(), false);
  // When the previous record is not found, the first row becomes current; an empty list has no
  // current row.
  int row = m_rows.empty() ? -1 : 0;
  for (size_t i = 0; i < m_ids.size(); ++i) {
    if (SameId(m_ids[i], previous)) {
      row = static_cast<int>(i);
      break;
    }
  }
  m_current = row;
  if (row >= 0) {
    m_selected[static_cast<size_t>(row)] = true;
    Position(row);
  }
  // Fewer rows may leave the old scroll position past the last page.
  if (m_top > TopRowLimit()) m_top = TopRowLimit();
  EnsureVisible();
  if (m_hWnd) Invalidate();
  Notify(kFlgListRowChanged);
  Notify(kFlgListSelChanged);
}

// A const method that still moves the shared recordset cursor. Callers that read another row put
// it back on m_current afterwards.
bool CBaseGrid::Position(int row) const {
  if (m_rs == nullptr || row < 0 || row >= GetRowCount()) return false;
  try {
    m_rs->Bookmark = m_rows[static_cast<size_t>(row)];
    return true;
  } catch (const _com_error&) {
    return false;
  }
}

BOOL CBaseGrid::SetCurrentRow(int row) {
  if (row < 0 || row >= GetRowCount()) return FALSE;
  // Selection listeners are told only when the selection was not already this row alone.
  const bool selectionChanges = GetSelectedCount() != 1 || !m_selected[static_cast<size_t>(row)];
  std::fill(m_selected.begin(), m_selected.end(), false);
  m_selected[static_cast<size_t>(row)] = true;
  ChangeCurrent(row, false);
  if (selectionChanges) Notify(kFlgListSelChanged);
  return TRUE;
}

// The recordset cursor follows the current row. notifyAlways sends the row notification even when
// the index is unchanged.
void CBaseGrid::ChangeCurrent(int row, bool notifyAlways) {
  const bool changed = row != m_current;
  m_current = row;
  Position(row);
  EnsureVisible();
  if (m_hWnd) Invalidate();
  if (changed || notifyAlways) Notify(kFlgListRowChanged);
}

_variant_t CBaseGrid::GetID() const { return GetRowID(m_current); }

_variant_t CBaseGrid::GetRowID(int row) const {
  if (row < 0 || row >= GetRowCount()) return _variant_t();
  return m_ids[static_cast<size_t>(row)];
}

// Reads seek the row's bookmark and then restore the cursor to the current row on every path,
// including a missing field or a failed read.
BOOL CBaseGrid::GetValue(int row, const wchar_t* field, _variant_t& value) const {
  value.Clear();
  if (!field || !Position(row)) return FALSE;
  FieldPtr f = FieldNamed(m_rs, field);
  if (!f) {
    Position(m_current);
    return FALSE;
  }
  bool ok = true;
  try {
    value = f->GetValue();
  } catch (const _com_error&) {
    ok = false;
  }
  Position(m_current);
  return ok ? TRUE : FALSE;
}

// Raw text of a cell: empty for unknown columns, failed reads, empty or null values. Check columns
// give "1" or "0".
CString CBaseGrid::GetCellText(int row, int column) const {
  if (column < 0 || column >= GetColumnCount()) return CString();
  const FlgColumnInfo& c = m_columns[static_cast<size_t>(column)];
  _variant_t v;
  if (!GetValue(row, FlgColumnText(c.field), v)) return CString();
  if (v.vt == VT_EMPTY || v.vt == VT_NULL) return CString();
  if (c.flags & kFlgColCheck) {
    _variant_t b;
    if (FAILED(VariantChangeType(&b, &v, 0, VT_BOOL))) return CString();
    return b.boolVal ? CString(L"1") : CString(L"0");
  }
  _variant_t text;
  if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) return CString();
  return CString(text.bstrVal ? text.bstrVal : L"");
}

CString CBaseGrid::GetDisplayText(int row, int column) const {
  CString text = GetCellText(row, column);
  if (column < 0 || column >= GetColumnCount() || text.IsEmpty()) return text;
  const FlgColumnInfo& c = m_columns[static_cast<size_t>(column)];
  // An amount's text "12.50" becomes "12,50" when the user's separator is a comma.
  if (c.fieldType == kFlgFieldAmount) {
    text.Replace(L".", UserDecimal());
  } else if (c.fieldType == kFlgFieldChoice) {
    CString caption;
    // A value with no caption in the choice list shows as empty.
    text = ChoiceCaption(FlgColumnText(c.choices), text, caption) ? caption : CString();
  }
  return text;
}

// Grid columns are the shown columns only, so this count can be less than GetColumnCount.
ROWCOL CBaseGrid::GetColCount() const {
  ROWCOL count = 0;
  for (const FlgColumnInfo& c : m_columns)
    if (IsShown(c)) ++count;
  return count;
}

// Column numbers are 1-based over shown columns only; 0 is the row-header column. With columns
// [shown, hidden, shown], col 2 gives configuration index 2.
int CBaseGrid::GetCfgIndexForColumn(ROWCOL col) const {
  if (col == 0) return -1;
  ROWCOL shown = 0;
  for (size_t i = 0; i < m_columns.size(); ++i) {
    if (!IsShown(m_columns[i])) continue;
    if (++shown == col) return static_cast<int>(i);
  }
  return -1;
}

// Row 0 is the caption row, and grid row n maps to list row n - 1.
CString CBaseGrid::GetValueRowCol(ROWCOL row, ROWCOL col) {
  const int index = GetCfgIndexForColumn(col);
  if (index < 0) return CString();
  if (row == 0) return FlgColumnText(m_columns[static_cast<size_t>(index)].caption);
  if (row > static_cast<ROWCOL>(GetRowCount())) return CString();
  // The value as the cell holds it: a choice cell its value, an amount with the user's separator.
  const FlgColumnInfo& c = m_columns[static_cast<size_t>(index)];
  // A choice cell returns its raw value; the choice list set in ComposeStyleRowCol lets
  // GetControlText turn it into the caption.
  if (c.fieldType == kFlgFieldChoice) return GetCellText(static_cast<int>(row) - 1, index);
  return GetDisplayText(static_cast<int>(row) - 1, index);
}

void CBaseGrid::ComposeStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle* style) {
  if (!style) return;
  *style = CGXStyle();
  style->SetValue(GetValueRowCol(row, col));
  const int index = GetCfgIndexForColumn(col);
  // Only data rows get the choice list, so captions in row 0 are never mapped.
  if (index >= 0 && row > 0 && m_columns[static_cast<size_t>(index)].fieldType == kFlgFieldChoice)
    style->SetChoiceList(FlgColumnText(m_columns[static_cast<size_t>(index)].choices));
}

CGXControl* CBaseGrid::GetControl(ROWCOL, ROWCOL) {
  // One stateless control serves every cell.
  static CGXControl control;
  return &control;
}

int CBaseGrid::GetSelectedCount() const {
  return static_cast<int>(std::count(m_selected.begin(), m_selected.end(), true));
}

bool CBaseGrid::IsRowSelected(int row) const {
  return row >= 0 && row < static_cast<int>(m_selected.size()) && m_selected[static_cast<size_t>(row)];
}

void CBaseGrid::SelectRow(int row, bool selected) {
  if (row < 0 || row >= static_cast<int>(m_selected.size())) return;
  if (m_selected[static_cast<size_t>(row)] == selected) return;
  m_selected[static_cast<size_t>(row)] = selected;
  if (m_hWnd) Invalidate();
  Notify(kFlgListSelChanged);
}

void CBaseGrid::SelectAllRows() {
  // When every row is already selected, nothing is redrawn or sent.
  if (std::all_of(m_selected.begin(), m_selected.end(), [](bool s) { return s; })) return;
  std::fill(m_selected.begin(), m_selected.end(), true);
  if (m_hWnd) Invalidate();
  Notify(kFlgListSelChanged);
}

// A matching id becomes the only selected row and the current row. Ids that never match, such as
// empty ones, give FALSE.
BOOL CBaseGrid::MoveToId(const _variant_t& id) {
  for (size_t i = 0; i < m_ids.size(); ++i)
    if (SameId(m_ids[i], id)) return SetCurrentRow(static_cast<int>(i));
  return FALSE;
}

// The row is removed from all three parallel vectors together. Only the first matching row is
// removed.
BOOL CBaseGrid::RemoveRow(const _variant_t& id) {
  for (size_t i = 0; i < m_ids.size(); ++i) {
    if (!SameId(m_ids[i], id)) continue;
    const int row = static_cast<int>(i);
    const bool wasSelected = m_selected[i];
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(i));
    m_ids.erase(m_ids.begin() + static_cast<std::ptrdiff_t>(i));
    m_selected.erase(m_selected.begin() + static_cast<std::ptrdiff_t>(i));
    if (m_top > TopRowLimit()) m_top = TopRowLimit();
    if (row == m_current) {
      // The next row (else the one before) becomes current.
      m_current = -1;
      // When the last of five rows is removed while current, index 4 equals the new count 4, so
      // row 3 becomes current.
      const int next = row < GetRowCount() ? row : row - 1;
      if (next >= 0) {
        m_selected[static_cast<size_t>(next)] = true;
        ChangeCurrent(next, true);
      } else {
        if (m_hWnd) Invalidate();
        Notify(kFlgListRowChanged);
      }
      Notify(kFlgListSelChanged);
    } else {
      // Rows after the removed one shift down by one, so a later current index must too.
      if (row < m_current) --m_current;
      Position(m_current);
      if (m_hWnd) Invalidate();
      if (wasSelected) Notify(kFlgListSelChanged);
    }
    return TRUE;
  }
  return FALSE;
}

void CBaseGrid::SortByColumn(int column, bool descending) {
  if (column < 0 || column >= GetColumnCount()) return;
  m_sortColumn = column;
  m_sortDescending = descending;
  // Reloading the same recordset applies the new sort and keeps the current record through Load.
  Load(m_rs, m_key);
}

void CBaseGrid::Notify(UINT message) const {
  // Nothing is sent before the window exists or after it is destroyed.
  if (!m_hWnd || !IsWindow(m_hWnd)) return;
  HWND parent = ::GetParent(m_hWnd);
  if (!parent) return;
  ::SendMessageW(parent, message, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(m_container));
}

void CBaseGrid::NotifyCommand(UINT code) const {
  // Commands are sent only when a row is current, so the parent can act on GetID.
  if (!m_hWnd || m_current < 0) return;
  HWND parent = ::GetParent(m_hWnd);
  if (!parent) return;
  NMHDR header{};
  header.hwndFrom = m_hWnd;
  header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
  header.code = code;
  ::SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// --- layout

// The rows whose values a column's least width is measured over.
constexpr int kMeasuredRows = 200;

// Widths are measured once and cached until SetColumns or Load clears them. With no window the
// result is empty, and ColumnWidths then treats every least width as 0.
const std::vector<int>& CBaseGrid::LeastWidths() const {
  if (!m_least.empty() || !m_hWnd) return m_least;
  m_least.assign(m_columns.size(), 0);
  CClientDC dc(const_cast<CBaseGrid*>(this));
  HGDIOBJ oldFont = nullptr;
  if (CFont* font = GetFont()) oldFont = dc.SelectObject(static_cast<HGDIOBJ>(*font));
  const int rows = std::min(GetRowCount(), kMeasuredRows);
  for (int i = 0; i < GetColumnCount(); ++i) {
    const FlgColumnInfo& c = m_columns[static_cast<size_t>(i)];
    if (!IsShown(c)) continue;
    const CString shortCaption = FlgColumnText(c.shortCaption);
    const CString caption = shortCaption.IsEmpty() ? CString(FlgColumnText(c.caption)) : shortCaption;
    int least = dc.GetTextExtent(caption).cx;
    // Check columns are measured against the 11-pixel box OnPaint draws, not against cell text.
    if (c.flags & kFlgColCheck) least = std::max(least, 11);
    else
      for (int row = 0; row < rows; ++row) least = std::max(least, static_cast<int>(dc.GetTextExtent(GetDisplayText(row, i)).cx));
    m_least[static_cast<size_t>(i)] = least + 8;   // the cells' margins and a little air
  }
  if (oldFont) dc.SelectObject(oldFont);
  return m_least;
}

std::vector<int> CBaseGrid::ColumnWidths(int clientWidth) const {
  const std::vector<int>& least = LeastWidths();
  std::vector<int> widths(m_columns.size(), 0);
  std::vector<bool> fixed(m_columns.size(), false);
  // Columns whose share is below their least take the least, as long as there is room for it;
  // the others share what is left by their relative widths.
  for (bool changed = true; changed;) {
    // Each pass either fixes one more column at its least width and starts over, or fixes none and
    // ends. The loop therefore stops after at most one pass per column.
    changed = false;
    int room = clientWidth, weight = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
      if (!IsShown(m_columns[i])) continue;
      if (fixed[i]) room -= widths[i];
      else weight += std::max(m_columns[i].width, 1);
    }
    if (weight == 0) break;
    // Edges come from cumulative weight, so rounding never adds up and the last free column ends
    // exactly at `room`. For client width 300, weights 1, 1, 2 and least widths 50, 120, 40, the
    // first pass gives 75 to the middle column. That is below 120, so it is fixed at 120. The
    // second pass splits the remaining 180 into 60 and 120.
    int sum = 0, x = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
      if (!IsShown(m_columns[i]) || fixed[i]) continue;
      // A width of zero or less still weighs 1, so such columns get a share.
      sum += std::max(m_columns[i].width, 1);
      const int right = std::max(room, 0) * sum / weight;
      widths[i] = right - x;
      x = right;
      const int need = i < least.size() ? least[i] : 0;
      // A least width larger than the remaining room is not forced; the column keeps its smaller
      // share.
      if (widths[i] < need && need <= room) {
        widths[i] = need;
        fixed[i] = true;
        changed = true;
        break;
      }
    }
  }
  return widths;
}

CRect CBaseGrid::ColumnRect(int column) const {
  if (!m_hWnd || column < 0 || column >= GetColumnCount()) return CRect();
  if (!IsShown(m_columns[static_cast<size_t>(column)])) return CRect();
  CRect client;
  GetClientRect(client);
  const std::vector<int> widths = ColumnWidths(client.Width());
  int x = 0;
  // Hidden columns have width 0, so adding every earlier column gives the visible left edge.
  for (int i = 0; i < column; ++i) x += widths[static_cast<size_t>(i)];
  return CRect(x, 0, x + widths[static_cast<size_t>(column)], client.bottom);
}

CRect CBaseGrid::RowRect(int row) const {
  if (!m_hWnd) return CRect();
  CRect client;
  GetClientRect(client);
  // Rows above the scroll position get a negative top, and OnPaint starts at m_top to skip them.
  const int top = kHeaderHeight + (row - m_top) * kRowHeight;
  return CRect(0, top, client.right, top + kRowHeight);
}

int CBaseGrid::RowAt(CPoint point) const {
  if (point.y < kHeaderHeight) return -1;
  // Clicks below the last row give -1.
  const int row = m_top + (point.y - kHeaderHeight) / kRowHeight;
  return row < GetRowCount() ? row : -1;
}

int CBaseGrid::TopRowLimit() const {
  if (!m_hWnd) return 0;
  CRect client;
  GetClientRect(client);
  // At least one row counts as visible, even in a window shorter than the header. With 50 rows and
  // 10 visible, the top row can be at most 40.
  const int visible = std::max(1, (client.Height() - kHeaderHeight) / kRowHeight);
  return std::max(0, GetRowCount() - visible);
}

void CBaseGrid::EnsureVisible() {
  if (!m_hWnd || m_current < 0) return;
  CRect client;
  GetClientRect(client);
  const int visible = std::max(1, (client.Height() - kHeaderHeight) / kRowHeight);
  // The view scrolls the least distance that brings the current row into view.
  if (m_current < m_top) m_top = m_current;
  if (m_current >= m_top + visible) m_top = m_current - visible + 1;
}

// --- input

LRESULT CBaseGrid::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Without this, a dialog would take arrow keys, Enter and Delete for its own navigation before
    // OnKey saw them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTALLKEYS;
    case WM_LBUTTONDOWN:
      SetFocus();
      OnClick(CPoint(lParam), static_cast<UINT>(wParam));
      return 0;
    case WM_LBUTTONDBLCLK: {
      const int row = RowAt(CPoint(lParam));
      if (row >= 0) {
        // A double-click first makes its row current, so the edit command applies to that row.
        if (row != m_current) SetCurrentRow(row);
        NotifyCommand(kFlgListEditNotify);
      }
      return 0;
    }
    case WM_KEYDOWN:
      OnKey(static_cast<UINT>(wParam));
      return 0;
    case WM_SIZE:
      // A taller window lowers TopRowLimit, which can drop the scroll position to fill the space.
      if (m_top > TopRowLimit()) m_top = TopRowLimit();
      EnsureVisible();
      Invalidate();
      break;
    default: break;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

void CBaseGrid::OnClick(CPoint point, UINT flags) {
  if (point.y < kHeaderHeight) {
    for (int i = 0; i < GetColumnCount(); ++i) {
      const CRect r = ColumnRect(i);
      if (!r.IsRectEmpty() && point.x >= r.left && point.x < r.right) {
        // Clicking the column already sorted ascending sorts it descending; any other click sorts
        // ascending.
        SortByColumn(i, m_sortColumn == i && !m_sortDescending);
        return;
      }
    }
    return;
  }
  const int row = RowAt(point);
  if (row < 0) return;
  // Both the message flags and the live key state are tested. Control-click toggles one row and
  // makes it current.
  if ((flags & MK_CONTROL) || KeyHeld(VK_CONTROL)) {
    const bool was = IsRowSelected(row);
    m_selected[static_cast<size_t>(row)] = !was;
    ChangeCurrent(row, false);
    Notify(kFlgListSelChanged);
  } else if (((flags & MK_SHIFT) || KeyHeld(VK_SHIFT)) && m_current >= 0) {
    // Shift-click selects every row between the current row and the clicked one, inclusive, and
    // clears the rest.
    const int from = std::min(row, m_current);
    const int to = std::max(row, m_current);
    for (int i = 0; i < GetRowCount(); ++i) m_selected[static_cast<size_t>(i)] = i >= from && i <= to;
    ChangeCurrent(row, false);
    Notify(kFlgListSelChanged);
  } else {
    SetCurrentRow(row);
  }
}

void CBaseGrid::OnKey(UINT key) {
  constexpr UINT kPrior = 0x21, kNext = 0x22, kEnd = 0x23, kHome = 0x24, kUp = 0x26, kDown = 0x28;
  if (key == VK_RETURN) {
    NotifyCommand(kFlgListEditNotify);
    return;
  }
  if (key == VK_DELETE) {
    NotifyCommand(kFlgListDeleteNotify);
    return;
  }
  if (key == 'A' && KeyHeld(VK_CONTROL)) {
    SelectAllRows();
    return;
  }
  if (key == 'P' && KeyHeld(VK_CONTROL)) {
    if (m_container && m_container->GetPrinter()) {
      const HRESULT hr = m_container->PrintList();
      if (FAILED(hr)) {
        CString text;
        text.Format(L"Nie można wydrukować listy (błąd 0x%08X).", static_cast<unsigned>(hr));
        ::MessageBoxW(m_hWnd, text, L"Drukowanie", MB_OK | MB_ICONERROR);
      }
    }
    return;
  }
  // Navigation keys do nothing in an empty list.
  const int count = GetRowCount();
  if (count == 0) return;
  CRect client;
  if (m_hWnd) GetClientRect(client);
  // A page is one screenful of rows and never less than one row.
  const int page = std::max(1, (client.Height() - kHeaderHeight) / kRowHeight);
  int row = m_current;
  switch (key) {
    case kUp: row = row <= 0 ? 0 : row - 1; break;
    // With no current row, Down goes to the first row.
    case kDown: row = row < 0 ? 0 : std::min(count - 1, row + 1); break;
    case kHome: row = 0; break;
    case kEnd: row = count - 1; break;
    case kPrior: row = std::max(0, row - page); break;
    case kNext: row = std::min(count - 1, std::max(row, 0) + page); break;
    default: return;
  }
  SetCurrentRow(row);
}

// --- painting

void CBaseGrid::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(client);
  dc.FillSolidRect(client, GetSysColor(COLOR_WINDOW));
  HGDIOBJ oldFont = nullptr;
  if (CFont* font = GetFont()) oldFont = dc.SelectObject(static_cast<HGDIOBJ>(*font));
  dc.SetBkMode(TRANSPARENT);
  // The grid pen stays selected for the row lines. The check box pens are swapped in and out
  // around it.
  CPen grid(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
  CPen dark(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  CPen* oldPen = dc.SelectObject(&grid);

  // Captions.
  CRect header(0, 0, client.right, kHeaderHeight);
  dc.FillSolidRect(header, GetSysColor(COLOR_BTNFACE));
  for (int i = 0; i < GetColumnCount(); ++i) {
    CRect r = ColumnRect(i);
    if (r.IsRectEmpty()) continue;
    r.bottom = kHeaderHeight;
    dc.Draw3dRect(r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    const FlgColumnInfo& c = m_columns[static_cast<size_t>(i)];
    CString caption = FlgColumnText(c.caption);
    CRect text = r;
    text.DeflateRect(3, 0);
    const CString shortCaption = FlgColumnText(c.shortCaption);
    // The short caption replaces the full caption only when the full one does not fit.
    if (!shortCaption.IsEmpty() && dc.GetTextExtent(caption).cx > text.Width()) caption = shortCaption;
    if (i == m_sortColumn) caption += m_sortDescending ? L" \u25BC" : L" \u25B2";
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    dc.DrawText(caption, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }

  // Rows.
  for (int row = m_top; row < GetRowCount(); ++row) {
    const CRect line = RowRect(row);
    // Painting stops at the first row that starts below the client area.
    if (line.top >= client.bottom) break;
    const bool selected = IsRowSelected(row);
    if (selected) dc.FillSolidRect(line, GetSysColor(COLOR_HIGHLIGHT));
    dc.SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    for (int i = 0; i < GetColumnCount(); ++i) {
      CRect cell = ColumnRect(i);
      if (cell.IsRectEmpty()) continue;
      cell.top = line.top;
      cell.bottom = line.bottom;
      const CString text = GetDisplayText(row, i);
      if (m_columns[static_cast<size_t>(i)].flags & kFlgColCheck) {
        const int size = 11;
        // The 11-pixel box is centred in the cell.
        CRect box(cell.CenterPoint().x - size / 2, cell.CenterPoint().y - size / 2, 0, 0);
        box.right = box.left + size;
        box.bottom = box.top + size;
        dc.FillSolidRect(box, GetSysColor(COLOR_WINDOW));
        dc.SelectObject(&dark);
        dc.MoveTo(box.left, box.top);
        dc.LineTo(box.right - 1, box.top);
        dc.LineTo(box.right - 1, box.bottom - 1);
        dc.LineTo(box.left, box.bottom - 1);
        dc.LineTo(box.left, box.top);
        if (text == L"1") {
          CPen mark(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
          dc.SelectObject(&mark);
          // The tick is drawn twice, one pixel lower the second time, to make a two-pixel stroke.
          for (int d = 0; d < 2; ++d) {
            dc.MoveTo(box.left + 2, box.top + 4 + d);
            dc.LineTo(box.left + 4, box.top + 6 + d);
            dc.LineTo(box.left + 9, box.top + 1 + d);
          }
          // The grid pen is reselected before `mark` is destroyed at the end of the block, so the
          // DC never holds a deleted pen.
          dc.SelectObject(&grid);
        }
        dc.SelectObject(&grid);
      } else {
        CRect t = cell;
        t.DeflateRect(3, 0);
        dc.DrawText(text, t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
      }
    }
    dc.MoveTo(0, line.bottom - 1);
    dc.LineTo(client.right, line.bottom - 1);
    // The focus rectangle is drawn only while the grid has focus.
    if (row == m_current && GetFocus() == this) dc.DrawFocusRect(line);
  }
  dc.SelectObject(oldPen);
  if (oldFont) dc.SelectObject(oldFont);
}

// ---------------------------------------------------------------------------------------------
// CListCnt

CListCnt::CListCnt() { m_grid.SetContainer(this); }

CListCnt::~CListCnt() = default;

// Setting the columns resets the grid's sort and width cache, but its rows stay until the next
// Load.
void CListCnt::SetConfig(const FlgListInfo& list, const FlgColumnInfo* columns, int count) {
  m_list = list;
  m_grid.SetColumns(columns, count);
}

void CListCnt::SetConfig(const FlgListInfo& list, const FlgColumnInfo* columns, int count, IFlgDataFactory* factory) {
  SetConfig(list, columns, count);
  m_factory = factory;
}

const FlgColumnInfo* CListCnt::GetColumnConfig(int index) const {
  // Indexes cover every configured column, hidden ones included.
  if (index < 0 || index >= m_grid.GetColumnCount()) return nullptr;
  return &m_grid.GetColumn(index);
}

void CListCnt::SetUserFilter(const wchar_t* filter) { m_filter = filter ? filter : L""; }

void CListCnt::SetUserFilter(const wchar_t* filter, LONG argument) {
  m_filter.Empty();
  if (!filter) return;
  CString formatted;
  // The filter is treated as a message format with `argument` as its insert. When formatting
  // reports failure, the filter text is kept as given.
  if (formatted.FormatMessage(filter, argument))
    m_filter = formatted;
  else
    m_filter = filter;
}

CString CListCnt::BuildSql() const {
  // A list with no table builds no SQL, so Requery then does nothing.
  if (m_list.table.IsEmpty()) return CString();
  CString fields;
  for (int i = 0; i < m_grid.GetColumnCount(); ++i) {
    const CString field = FlgColumnText(m_grid.GetColumn(i).field);
    if (field.IsEmpty()) continue;
    if (!fields.IsEmpty()) fields += L", ";
    fields += field;
  }
  // With no column naming a field, every column is selected.
  if (fields.IsEmpty()) fields = L"*";
  CString sql;
  sql.Format(L"SELECT %s FROM %s", fields.GetString(), m_list.table.GetString());
  const CString main = m_list.alias.IsEmpty() ? m_list.table : m_list.alias;
  if (!m_list.alias.IsEmpty()) sql += L" AS " + m_list.alias;
  for (const FlgJoinInfo& join : m_list.joins) {
    const CString alias = join.alias.IsEmpty() ? join.table : join.alias;
    CString part;
    part.Format(L" LEFT JOIN %s", join.table.GetString());
    if (!join.alias.IsEmpty()) part += L" AS " + join.alias;
    // A join's key is a column of the joined table, and its column is a column of the main table.
    // For example, table Orders aliased o with a join to Customers c on Id/CustomerId gives "...
    // FROM Orders AS o LEFT JOIN Customers AS c ON c.Id = o.CustomerId".
    part += L" ON " + alias + L"." + join.key + L" = " + main + L"." + join.column;
    sql += part;
  }
  // The filter is appended to the WHERE clause exactly as stored.
  if (!m_filter.IsEmpty()) sql += L" WHERE " + m_filter;
  return sql;
}

void CListCnt::Requery() {
  const CString sql = BuildSql();
  if (sql.IsEmpty()) return;
  // A configured table without a data factory is reported as a COM error of E_POINTER.
  if (m_factory == nullptr) _com_issue_error(E_POINTER);
  IDispatch* raw = nullptr;
  HRESULT hr = m_factory->GetDbConnection(&raw);
  platform::com::Check(hr);
  // The connection reference returned by the factory is adopted, not added to.
  IDispatchPtr connection(raw, false);
  _RecordsetPtr rs;
  hr = OpenRS(rs, connection, sql);
  platform::com::Check(hr);
  SetRecordset(rs);
}

void CListCnt::SetRecordset(const _RecordsetPtr& rs) {
  m_rs = rs;
  // The list's key names the field whose values become the row ids.
  m_grid.Load(m_rs, m_list.key);
}

BOOL CListCnt::AttachToControl(CWnd* parent, UINT id) {
  if (!parent || !parent->m_hWnd) return FALSE;
  // The placeholder is a dialog item whose place and id the grid takes over.
  HWND placeholder = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  if (!placeholder) return FALSE;
  CRect rect;
  ::GetWindowRect(placeholder, rect);
  // GetWindowRect gives screen coordinates, and the child must be created in parent client
  // coordinates.
  parent->ScreenToClient(rect);
  if (m_grid.m_hWnd) m_grid.DestroyWindow();
  ::SetWindowLongW(placeholder, GWL_ID, 0);
  if (!m_grid.CreateGrid(parent, id, rect)) {
    ::SetWindowLongW(placeholder, GWL_ID, static_cast<LONG>(id));
    return FALSE;
  }
  ::SetWindowPos(m_grid.m_hWnd, placeholder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ::DestroyWindow(placeholder);
  // The rows read before the window existed are shown now; the parent hears of the current row.
  m_grid.Invalidate();
  ::SendMessageW(parent->m_hWnd, kFlgListRowChanged, id, reinterpret_cast<LPARAM>(this));
  ::SendMessageW(parent->m_hWnd, kFlgListSelChanged, id, reinterpret_cast<LPARAM>(this));
  // The data is queried only after the window exists, so Load can scroll and paint against a real
  // client area.
  if (m_factory != nullptr && !m_list.table.IsEmpty()) Requery();
  return TRUE;
}

HRESULT CListCnt::GetCurrentValue(const wchar_t* name, _variant_t& value) const {
  // E_FAIL means no current row. DISP_E_MEMBERNOTFOUND covers both a missing field and a failed
  // read.
  if (m_grid.GetCurrentRow() < 0) return E_FAIL;
  return m_grid.GetValue(m_grid.GetCurrentRow(), name, value) ? S_OK : DISP_E_MEMBERNOTFOUND;
}
