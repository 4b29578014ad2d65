// The controls of the host's main window with sample contents, which `vantor dialog` renders
// (`vantor dialog CHxButton buttons.png`).
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/gallery.h"
#include "shared/controls/hxappbar.h"
#include "shared/controls/hxbutton.h"
#include "shared/controls/hximagelist.h"
#include "shared/controls/hxpictureview.h"
#include "shared/controls/hxpanel.h"
#include "shared/controls/hxtask.h"
#include "platform/files/files.h"
#include "platform/strings/convert.h"
#include "shared/filetools.h"
#include "shared/hxhelpers.h"

namespace {

// A plain window holding the sample's controls; they go before it does.
class SampleFrame : public CWnd, public CHxBkgnd {
 public:
  // The panel tree is released first, then the child controls, all while the frame's own window
  // object is still alive.
  ~SampleFrame() override {
    panels.reset();
    children.clear();
  }
  // A visible top-level popup at 0,0 with no parent. Returns true when CreateEx reports success.
  bool Make(const wchar_t* caption, int width, int height) {
    return CreateEx(0, nullptr, caption, WS_POPUP | WS_VISIBLE, CRect(0, 0, width, height), nullptr, 0) != FALSE;
  }
  template <class T>
  T* Add(std::unique_ptr<T> child) {
    T* raw = child.get();
    children.push_back(std::move(child));
    return raw;
  }
  // The background: a plain face, or the application bar's gradient.
  void DrawBkgnd(CDC* dc, CWnd*, CRect* rect) override {
    CRect r;
    // Uses the rectangle a caller passes, otherwise the whole client area.
    if (rect) r = *rect;
    else GetClientRect(&r);
    if (gradient) hxFillGradientRect(dc->m_hDC, &r, RGB(38, 84, 160), RGB(10, 36, 106), GRADIENT_FILL_RECT_V);
    else dc->FillSolidRect(&r, face);
  }
  BOOL OnEraseBkgnd(CDC* dc) override {
    DrawBkgnd(dc, this, nullptr);
    // Returning TRUE tells Windows the background is already erased.
    return TRUE;
  }
  // The button face is the default. Samples that need another background overwrite it before
  // showing.
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  bool gradient = false;
  std::vector<std::unique_ptr<CWnd>> children;
  std::unique_ptr<CHxWndPanel> panels;
};

std::unique_ptr<CWnd> Buttons() {
  auto frame = std::make_unique<SampleFrame>();
  if (!frame->Make(L"CHxButton", 250, 44)) return nullptr;
  auto* save = frame->Add(std::make_unique<CHxButton>());
  save->Create(L"Zapisz", CRect(8, 8, 118, 36), frame.get(), 1);
  auto* chosen = frame->Add(std::make_unique<CHxButton>());
  chosen->Create(L"Wybrany", CRect(130, 8, 240, 36), frame.get(), 2);
  // Puts the second button in its selected state, so the sample shows both looks side by side.
  chosen->Select2(true);
  return frame;
}

std::unique_ptr<CWnd> Tabs() {
  auto frame = std::make_unique<SampleFrame>();
  if (!frame->Make(L"CHxTabCtrlButton", 360, 34)) return nullptr;
  frame->face = GetSysColor(COLOR_WINDOW);
  int x = 4;
  const wchar_t* texts[] = {L"Aukcje", L"Transakcje", L"Klienci"};
  for (int i = 0; i < 3; ++i) {
    auto* tab = frame->Add(std::make_unique<CHxTabCtrlButton>());
    tab->SetLineColor(RGB(122, 150, 223));
    if (i == 0) tab->Select2(true);
    if (i == 2) tab->SetMaxState();   // under the pointer: fully highlighted
    // Each tab is created 10 pixels wide first, because SizeOfContent is asked of the created
    // control. It is then resized to its content plus 10. For content 60 wide, the tab is 70 wide
    // and the next starts 72 further on, leaving a 2-pixel gap.
    tab->Create(texts[i], CRect(x, 4, x + 10, 30), frame.get(), 10 + i);
    const CSize size = tab->SizeOfContent();
    tab->MoveWindow(x, 4, size.cx + 10, 26);
    x += size.cx + 12;
  }
  return frame;
}

std::unique_ptr<CWnd> AppBar() {
  auto frame = std::make_unique<SampleFrame>();
  if (!frame->Make(L"CHxAppBar", 330, 40)) return nullptr;
  frame->gradient = true;
  auto* caption = frame->Add(std::make_unique<CHxAppBarStatic>());
  // Pointing the item's background at the frame lets it draw the frame's gradient behind its text.
  caption->m_bkgnd.SetParentBkgnd(frame.get());
  caption->m_item.SetBold(true);
  caption->m_item.SetFontHeight(12);
  caption->CreateEx(0, nullptr, L"Vantor", WS_CHILD | WS_VISIBLE, CRect(6, 6, 96, 34), frame.get(), 1);
  const wchar_t* texts[] = {L"Aukcje", L"Transakcje"};
  for (int i = 0; i < 2; ++i) {
    auto* button = frame->Add(std::make_unique<CHxAppBarButton>());
    button->m_bkgnd.SetParentBkgnd(frame.get());
    button->m_item.SetHorzAligment(1);
    button->m_item.SetBold(i == 0);
    if (i == 0) button->SetMaxState();   // the highlighted one
    // For i = 0 and 1 the buttons span x 104–204 and 214–314, 10 pixels apart.
    button->Create(texts[i], CRect(104 + 110 * i, 6, 204 + 110 * i, 34), frame.get(), 2 + i);
  }
  return frame;
}

CHxTaskControl* Link(CHxTaskPanel& panel, int id, CHxTask::HxTaskEnum task) {
  auto* link = new CHxTaskControl(id);
  link->SetDimensions(240, 18);
  // The emphasis comes from the task kind, so some links stand out and others do not.
  link->SetEmph(CHxTask::Emphasize(task));
  panel.AddElement(link);
  return link;
}

CHxTaskPanel* Group(CHxWndPanel& root, int id, COLORREF face) {
  auto* panel = new CHxTaskPanel(id);
  panel->SetSizingToContent(true);
  panel->SetMarginBottom(8);
  // The header's id is ten times the group's: 10 for group 1 and 20 for group 2. These do not
  // clash with link ids 11–14 and 21–22.
  auto* header = new CHxTaskGroup(id * 10);
  header->SetDimensions(240, 20);
  header->SetBkgndColor(face);
  header->SetTextColor(RGB(10, 36, 106));
  // The header is added first, so it is element 0, which TaskPanel relies on when naming the
  // groups.
  panel->AddElement(header);
  root.AddElement(panel);
  return panel;
}

std::unique_ptr<CWnd> TaskPanel() {
  auto frame = std::make_unique<SampleFrame>();
  if (!frame->Make(L"CHxTaskPanel", 260, 150)) return nullptr;
  frame->face = GetSysColor(COLOR_WINDOW);
  frame->panels = std::make_unique<CHxWndPanel>();
  CHxWndPanel& root = *frame->panels;
  root.SetSizingToContent(true);
  root.SetRc(CRect(10, 10, 10, 10));
  const COLORREF band = RGB(214, 223, 247);
  CHxTaskPanel* first = Group(root, 1, band);
  const CHxTask::HxTaskEnum tasks[] = {CHxTask::htPostComments, CHxTask::htCreatePackage, CHxTask::htPrintDocuments,
                                       CHxTask::htShowTransaction};
  std::vector<CHxTaskControl*> links;
  for (int i = 0; i < 4; ++i) links.push_back(Link(*first, 11 + i, tasks[i]));
  CHxTaskPanel* second = Group(root, 2, band);
  Link(*second, 21, CHxTask::htHelp);
  Link(*second, 22, CHxTask::htChangeSettings);
  // The windows exist only after Create, so the captions and link texts can only be set after
  // this.
  if (!root.Create(frame.get())) return nullptr;
  SetWindowTextW(first->GetElement(0)->GetHWND(), L"Zadania transakcji");
  SetWindowTextW(second->GetElement(0)->GetHWND(), L"Inne zadania (zwinięte)");
  for (int i = 0; i < 4; ++i) {
    CString text = CHxTask::GetDescr(tasks[i]);
    // A task that has a shortcut gets it appended in parentheses.
    if (const wchar_t* shortcut = CHxTask::GetShortcut(tasks[i])) text += CString(L" (") + shortcut + L")";
    links[i]->SetWindowText(text);
  }
  // The third link is disabled to show the inactive look.
  links[2]->SetEnabled(false);
  root.ComputeLayout();
  root.ApplyLayout();
  // The second group is collapsed only after layout has been computed and applied to the full
  // content.
  second->SwitchTasksVisible();
  return frame;
}

// A picture of a sunset over a field: sky from deep blue to orange, a sun, a green ground.
IStreamPtr SamplePicture(int width, int height, int variant) {
  // BMP rows are padded to a multiple of 4 bytes: width 640 gives 1920, and width 3 gives 9
  // rounded up to 12.
  const int stride = (width * 3 + 3) & ~3;
  // 54 bytes are the 14-byte file header plus the 40-byte info header, followed by the pixel rows.
  std::string bytes(54 + static_cast<size_t>(stride) * height, '\0');
  auto put32 = [&](size_t at, unsigned v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  bytes[0] = 'B', bytes[1] = 'M';
  put32(2, static_cast<unsigned>(bytes.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<unsigned>(width));
  put32(22, static_cast<unsigned>(height));
  // One plane, 24 bits per pixel, no compression, with the remaining header fields left at zero.
  bytes[26] = 1, bytes[28] = 24;
  // Variant 0, 1 and 2 put the horizon at 55%, 65% and 75% of the height. For 640×400 with variant
  // 1, the horizon is at 260 and the sun is centred at (288, 210) with radius 44.
  const int horizon = height * (55 + 10 * variant) / 100;
  const int sunX = width * (25 + 20 * variant) / 100, sunY = horizon - height / 8, sunR = height / 9;
  for (int y = 0; y < height; ++y) {
    // A positive height makes the bitmap bottom-up, so picture row y is stored at row height-1-y.
    const size_t row = 54 + static_cast<size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      int r, g, b;
      if (y < horizon) {
        // t runs from 0 at the top toward 255 at the horizon. max(1, …) avoids division by zero
        // when the horizon row is 0.
        const int t = y * 255 / std::max(1, horizon);
        r = 30 + t * 200 / 255, g = 40 + t * 90 / 255, b = 120 - t * 80 / 255;
        const int dx = x - sunX, dy = y - sunY;
        if (dx * dx + dy * dy <= sunR * sunR) r = 255, g = 220, b = 90;
      } else {
        const int t = (y - horizon) * 255 / std::max(1, height - horizon);
        r = 40 + 30 * variant, g = 140 - t * 60 / 255, b = 50;
      }
      // Pixels are stored blue, green, red.
      bytes[row + x * 3] = static_cast<char>(b);
      bytes[row + x * 3 + 1] = static_cast<char>(g);
      bytes[row + x * 3 + 2] = static_cast<char>(r);
    }
  }
  IStream* raw = nullptr;
  // TRUE lets the stream free its memory when it is released.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &raw)) || !raw) return nullptr;
  IStreamPtr stream(raw, false);
  ULONG written = 0;
  stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  LARGE_INTEGER zero{};
  // Rewinds the stream so a reader starts at the header, not after the written data.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

// The picture list over the pictures of a folder: four photographs written as JPEG files into a
// new folder of the temporary folder, shown as the list's thumbnails under their files' names
// (the folder is removed again).
std::unique_ptr<CWnd> PictureList() {
  auto frame = std::make_unique<SampleFrame>();
  if (!frame->Make(L"CImageListCtrl", 420, 160)) return nullptr;
  auto* list = frame->Add(std::make_unique<CImageListCtrl>());
  if (!list->Create(WS_VISIBLE, CRect(0, 0, 420, 160), frame.get(), 1)) return nullptr;
  list->SetMode(CImageListCtrl::lmHorizontal);
  CImgTools tools;
  CLSID jpeg{};
  tools.GetDefaultCodecInfo(jpeg);
  CString folder;
  std::error_code error;
  // create_directory returns false when the folder already exists or cannot be made, and the error
  // goes into error rather than being thrown.
  if (!CHxFileTools::GetGUIDTempFile(L"", folder, 2 | 4) ||
      !std::filesystem::create_directory(platform::WideToUtf8(folder.GetString()), error))
    return nullptr;
  const struct {
    int width, height;
    const wchar_t* name;
  } photos[] = {{640, 480, L"krajobraz.jpg"}, {480, 640, L"portret.jpg"}, {800, 450, L"panorama.jpg"},
                {600, 600, L"kwadrat.jpg"}};
  for (int i = 0; i < 4; ++i) {
    const CString path = folder + L"/" + photos[i].name;
    // Variants 0, 1, 2, 0 vary the four pictures.
    IStreamPtr source = SamplePicture(photos[i].width, photos[i].height, i % 3);
    // A picture that cannot be made or saved is skipped, so the list may hold fewer than four.
    if (!source) continue;
    Gdiplus::Bitmap picture(static_cast<IStream*>(source));
    if (picture.Save(path.GetString(), &jpeg) != Gdiplus::Ok) continue;
    list->AddImage(new CHalvexImage(path.GetString()));
  }
  std::filesystem::remove_all(platform::WideToUtf8(folder.GetString()), error);
  list->Init();
  // The second picture is selected only when there are at least two.
  if (list->InnerImageList().size() > 1) list->Select(*std::next(list->InnerImageList().begin()));
  return frame;
}

// The preview of a photograph, modeless for the picture.
class SamplePreview : public CHxGdiplusPictureViewDlg {
 public:
  explicit SamplePreview(std::unique_ptr<Gdiplus::Bitmap> bitmap)
      : CHxGdiplusPictureViewDlg(bitmap.get(), L"zachod.jpg - 640 x 400 (48.2 KB)"), m_bitmap(std::move(bitmap)) {}

 private:
  std::unique_ptr<Gdiplus::Bitmap> m_bitmap;
};

std::unique_ptr<CWnd> PicturePreview() {
  IStreamPtr source = SamplePicture(640, 400, 1);
  if (!source) return nullptr;
  auto dialog = std::make_unique<SamplePreview>(std::make_unique<Gdiplus::Bitmap>(static_cast<IStream*>(source)));
  // Created as a modeless dialog and then shown, so it can be returned like the other samples.
  if (!dialog->Create(kIddBmpView)) return nullptr;
  dialog->ShowWindow(SW_SHOW);
  return dialog;
}

// Three state pictures of the skin's strips: a paid transaction, a sent one, an open page.
std::unique_ptr<CWnd> StatePictures() {
  auto frame = std::make_unique<SampleFrame>();
  if (!frame->Make(L"CStatePicture", 100, 32)) return nullptr;
  frame->face = GetSysColor(COLOR_WINDOW);
  const struct {
    DWORD strip;
    int frames, current;
    const wchar_t* tip;
  } states[] = {{500, 3, 1, L"Opłacona"}, {501, 4, 2, L"Wysłana"}, {502, 2, 1, L"Strona otwarta"}};
  for (int i = 0; i < 3; ++i) {
    auto* picture = frame->Add(std::make_unique<CStatePicture>());
    if (!picture->Create(CRect(6 + 30 * i, 4, 30 + 30 * i, 28), frame.get(), 1 + i)) return nullptr;
    // Each strip is cut into the given number of frames, and one frame is shown with its tip.
    picture->SetBitmap(states[i].strip, states[i].frames);
    picture->SetCurrBitmap(states[i].current, states[i].tip);
  }
  return frame;
}

}  // namespace

// Each registration pairs a sample name, a description and the function that builds the window.
VANTOR_DIALOG_SAMPLE(L"CHxButton", L"Vantor", L"przyciski z podświetleniem: zwykły i wybrany (CHxButton)", Buttons);
VANTOR_DIALOG_SAMPLE(L"CHxTabCtrlButton", L"Vantor", L"zakładki: wybrana, zwykła i pod wskaźnikiem (CHxTabCtrlButton)", Tabs);
VANTOR_DIALOG_SAMPLE(L"CHxAppBar", L"Vantor",
                     L"pasek aplikacji: podpis i dwa przyciski na gradiencie, jeden podświetlony (CHxAppBarButton)",
                     AppBar);
VANTOR_DIALOG_SAMPLE(L"CHxTaskPanel", L"Vantor",
                     L"panel zadań: dwie grupy, druga zwinięta; zadanie wyróżnione i nieaktywne (CHxTaskPanel)",
                     TaskPanel);
VANTOR_DIALOG_SAMPLE(L"CImageListCtrl", L"Vantor",
                     L"lista zdjęć aukcji: miniatury zdjęć z folderu w jednym wierszu, drugie wybrane (CImageListCtrl)",
                     PictureList);
VANTOR_DIALOG_SAMPLE(L"IDD_BMP_VIEW", L"Vantor", L"podgląd zdjęcia w pełnym rozmiarze (CHxGdiplusPictureViewDlg)",
                     PicturePreview);
VANTOR_DIALOG_SAMPLE(L"CStatePicture", L"Vantor",
                     L"obrazki stanu z pasków skórki: opłacona, wysłana, strona otwarta (CStatePicture)", StatePictures);
