/*
 * Dialogs that report on a batch of work. CHxSummaryDlg assembles its grid, title, help topic,
 * icon and summary text from overridable parts when its controls are subclassed, and sets which
 * controls stretch or move on resize. CHxSimpleSummaryDlg supplies an in-memory recordset of Id,
 * Obiekt and Wynik that AddRecord fills, reloading the grid once the grid exists. It also lets
 * callers rename columns and set the help topic. CProgressDlg turns a running count against a
 * total into a percentage on a 0 to 100 progress bar.
 */
#include "shared/controls/hxsummarydlg.h"

#include <algorithm>

#include "shared/hxinstance.h"
#include "shared/hxlog.h"

const wchar_t kIddSummaryDlg[] = L"IDD_SUMMARY_DLG";

namespace {

// The columns of the simple summary: the id hidden, then the object and the result.
const FlgColumnInfo kSummaryColumns[3] = {
    {L"Id", L"Id", nullptr, nullptr, nullptr, 0, kFlgColHidden},
    {L"Obiekt", L"Obiekt", nullptr, nullptr, nullptr, 5, 0},
    {L"Wynik", L"Wynik", nullptr, nullptr, nullptr, 20, 0},
};

// A text cut to `size` characters.
_variant_t CutTo(const wchar_t* text, LONG size) {
  CString value = text ? text : L"";
  // The value is cut to the length the field was declared with; text at or under that length
  // passes unchanged, and null becomes empty.
  if (value.GetLength() > size) value = value.Left(static_cast<int>(size));
  return _variant_t(value.GetString());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CHxSummaryDlg

CHxSummaryDlg::CHxSummaryDlg(CWnd* parent) : CFlgDialog(kIddSummaryDlg, parent) {
  SetWindowColorControl(IDC_BAND);
  // The host skin is applied only when CHxInstance gives one.
  if (IFlgSkinPtr skin = CHxInstance::GetSkin()) SetSkin(skin);
}

FlgListInfo CHxSummaryDlg::ListInfo() {
  FlgListInfo info;
  info.name = GridName();
  info.title = GridName();
  // The key names the hidden Id column, which CHxSimpleSummaryDlg numbers uniquely from 1.
  info.key = L"Id";
  return info;
}

void CHxSummaryDlg::SetupGrid() {
  // The configuration, title and recordset are set before the grid is attached to IDC_LIST. A
  // _com_error raised here is handled by SubclassControls.
  m_list.SetConfig(ListInfo(), ColInfo(), ColCount());
  m_list.SetTitle(GridName());
  m_list.SetRecordset(Recordset());
  m_list.AttachToControl(this, IDC_LIST);
}

LONG CHxSummaryDlg::RecordCount() {
  _RecordsetPtr rs = Recordset();
  // Returns 0 both for a missing recordset and for a count that cannot be read.
  if (rs == nullptr) return 0;
  try {
    return rs->GetRecordCount();
  } catch (const _com_error&) {
    return 0;
  }
}

void CHxSummaryDlg::SubclassControls() {
  try {
    SetupGrid();
  } catch (const _com_error&) {
    // The list stays empty; the rest of the dialog still shows.
    if (!::GetDlgItem(m_hWnd, IDC_LIST) || !m_list.Grid().m_hWnd) m_list.AttachToControl(this, IDC_LIST);
  }
  SetWindowText(WindowText());
  CFlgDialog::SetHelpTopic(HelpTopic());
  HWND icon = ::GetDlgItem(m_hWnd, IDC_ICON);
  // Icon() names a system icon loaded with a null instance; a null name hides the icon control
  // instead.
  if (LPCWSTR resource = Icon()) {
    if (icon) ::SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, resource)), 0);
  } else if (icon) {
    ::ShowWindow(icon, SW_HIDE);
  }
  HWND summary = ::GetDlgItem(m_hWnd, IDC_SUMMARY);
  const CString text = SummaryText();
  if (summary) {
    // An empty summary hides its control rather than leaving a blank gap.
    if (text.IsEmpty())
      ::ShowWindow(summary, SW_HIDE);
    else
      ::SetWindowTextW(summary, text.GetString());
  }
}

void CHxSummaryDlg::AddFlexConstraints() {
  AddFlexConstraint(IDC_LIST, kFlexGrowRight | kFlexGrowDown);
  // The list grows with the dialog while the three buttons keep their place at the bottom right.
  for (UINT id : {IDOK, IDCANCEL, IDHELP}) AddFlexConstraint(id, kFlexMoveRight | kFlexMoveDown);
}

// ---------------------------------------------------------------------------------------------
// CHxSimpleSummaryDlg

CHxSimpleSummaryDlg::CHxSimpleSummaryDlg(CWnd* parent) : CHxSummaryDlg(parent) {
  IUnknown* raw = nullptr;
  // Any failure to create or run the ADO recordset raises a _com_error out of the constructor, and
  // so does a missing _Recordset interface.
  HRESULT hr = CoCreateInstance(__uuidof(::Recordset), nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                __uuidof(IUnknown), reinterpret_cast<void**>(&raw));
  if (FAILED(hr)) _com_issue_error(hr);
  IUnknownPtr object(raw, false);
  hr = OleRun(object);
  if (FAILED(hr)) _com_issue_error(hr);
  m_rs = object;
  if (m_rs == nullptr) _com_issue_error(E_NOINTERFACE);
  m_rs->Fields->Append(L"Id", adInteger, 4, adFldIsNullable);
  m_rs->Fields->Append(L"Obiekt", adVarWChar, kObjectSize, adFldIsNullable);
  m_rs->Fields->Append(L"Wynik", adVarWChar, kResultSize, adFldIsNullable);
  // The three fields are appended before Open with no source, making a disconnected in-memory
  // recordset, because a fabricated recordset takes new fields only while closed.
  m_rs->Open(vtMissing, vtMissing, adOpenUnspecified, adLockUnspecified, adCmdUnspecified);
}

void CHxSimpleSummaryDlg::AddRecord(const wchar_t* object, const wchar_t* result) {
  m_rs->AddNew();
  // Ids count from 1. m_lastId advances only after Update, so a call that raises leaves the next
  // record with the same id.
  m_rs->Fields->GetItem(L"Id")->PutValue(_variant_t(m_lastId + 1));
  m_rs->Fields->GetItem(L"Obiekt")->PutValue(CutTo(object, kObjectSize));
  m_rs->Fields->GetItem(L"Wynik")->PutValue(CutTo(result, kResultSize));
  m_rs->Update();
  ++m_lastId;
  // The grid reloads only once its window exists; records added earlier show when the grid is set
  // up.
  if (m_list.Grid().m_hWnd) m_list.Reload();
}

void CHxSimpleSummaryDlg::AddRecord(const wchar_t* object, LONG hr) {
  // Non-negative results are written as Ok; failures are written as hxFormatError's text.
  if (hr >= 0) {
    AddRecord(object, L"Ok");
    return;
  }
  const CString text = hxFormatError(hr);
  AddRecord(object, text.GetString());
}

void CHxSimpleSummaryDlg::SetHelpTopic(const wchar_t* topic) {
  m_helpTopic = topic ? topic : L"";
  CFlgDialog::SetHelpTopic(m_helpTopic);
}

void CHxSimpleSummaryDlg::CopyColumns() {
  // The columns are copied once, so captions changed by SetColumnName are not overwritten later.
  if (m_columnsCopied) return;
  for (int i = 0; i < 3; ++i) m_columns[i] = kSummaryColumns[i];
  m_columnsCopied = true;
}

const FlgColumnInfo* CHxSimpleSummaryDlg::ColInfo() {
  CopyColumns();
  return m_columns;
}

void CHxSimpleSummaryDlg::SetColumnName(UINT column, const wchar_t* caption) {
  // Only columns 0 to 2 exist, and any other index is ignored; a null caption shows as empty.
  if (column > 2) return;
  CopyColumns();
  m_captions.emplace_back(caption ? caption : L"");
  m_columns[column].caption = m_captions.back().GetString();
}

LPCWSTR CHxSimpleSummaryDlg::Icon() {
  // An icon set explicitly wins; otherwise m_ok picks the information icon or the error icon.
  if (m_icon) return m_icon;
  return m_ok ? IDI_INFORMATION : IDI_HAND;
}

// ---------------------------------------------------------------------------------------------
// CProgressDlg

CProgressDlg::CProgressDlg(CWnd* parent) : CFlgDialog(kIddProgressDlg, parent) {}

void CProgressDlg::SubclassControls() {
  // The bar is subclassed only when the dialog has the control; without it, progress calls only
  // count.
  if (HWND bar = ::GetDlgItem(m_hWnd, IDC_PROGRESS)) m_progress.SubclassWindow(bar);
}

void CProgressDlg::Init(DWORD total) {
  m_total = total;
  m_done = 0;
  if (m_progress.m_hWnd) {
    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);
  }
  if (m_hWnd) {
    SetWindowText(L"Postęp operacji");
    RedrawWindow();
  }
}

void CProgressDlg::IncProgressAll(DWORD n) {
  m_done += n;
  if (!m_progress.m_hWnd) return;
  // Whole percent of the sum, counted exactly (29 of 100 is 29, not 28.999...).
  const unsigned long long percent = m_total == 0 ? 0 : std::min<unsigned long long>(m_done * 100 / m_total, 100);
  m_progress.SetPos(static_cast<int>(percent));
}

void CProgressDlg::SetStatus(const CString& status) {
  if (m_hWnd) SetDlgItemText(IDC_STATUS, status);
}

// Returns 0 until the bar has been subclassed.
int CProgressDlg::GetPos() const { return m_progress.m_hWnd ? m_progress.GetPos() : 0; }
