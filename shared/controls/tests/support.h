#pragma once
// What the controls' tests share: a top-level window that records the commands it gets, a
// memory canvas, colour comparison with a tolerance, and the window layer and clock reset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <vector>

#include "platform/gui/afxwin.h"
#include "platform/gui/headless.h"
#include "platform/gui/input.h"
#include "platform/threads/clock.h"
#include "shared/controls/hximage.h"
#include "testing/host_doubles/host_doubles.h"
#include "testing/pictures/pictures.h"
#include "testing/support/canvas.h"

// Rectangles print as their sides in test messages.
inline void PrintTo(const CRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace controls_test {

// A popup window that records its WM_COMMANDs (wParam, lParam) and answers message 1025.
class Host : public CWnd {
 public:
  bool Make(int width = 400, int height = 300) {
    return CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, CRect(50, 50, 50 + width, 50 + height), nullptr, 0) != FALSE;
  }
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message == WM_COMMAND) commands.push_back({wParam, lParam});
    if (message == WM_USER + 1) {
      ++asked;
      if (result) *result = answer;
      return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
  }
  BOOL OnEraseBkgnd(CDC* dc) override {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, RGB(255, 255, 255));
    return TRUE;
  }
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  int asked = 0;
  LRESULT answer = 1;
};

using testutil::Canvas;

inline bool Near(COLORREF a, COLORREF b, int tolerance = 2) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// How far the picture's thumbnail is from libjpeg's own reduced decode of the JPEG it was made
// from, and where.
inline testpictures::Difference ThumbnailDifference(CHalvexImage& picture, const std::string& jpeg) {
  const std::vector<Gdiplus::ARGB>& pixels = picture.Picture()->Pixels();
  const int w = picture.ThumbWidth(), h = picture.ThumbHeight();
  if (pixels.size() != static_cast<size_t>(w) * h) return {256, -1, -1};
  return testpictures::LargestDifference(testpictures::LibjpegReference(jpeg, w, h), w, h, [&](int x, int y) {
    return static_cast<unsigned>(pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF);
  });
}

// How many pixels of the picture's thumbnail, drawn in a cell whose top-left corner is at
// (left, top) of what `shown` reads, are not the thumbnail's own (its top-left pixel, where the
// frame's corners join, is not counted).
inline int ThumbnailPixelsNotShown(CHalvexImage& picture, int left, int top,
                                   const std::function<COLORREF(int, int)>& shown) {
  const std::vector<Gdiplus::ARGB>& pixels = picture.Picture()->Pixels();
  const int w = picture.ThumbWidth(), h = picture.ThumbHeight();
  if (pixels.size() != static_cast<size_t>(w) * h) return w * h;
  int changed = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = shown(left + picture.ThumbX() + x, top + picture.ThumbY() + y);
      const Gdiplus::ARGB p = pixels[static_cast<size_t>(y) * w + x];
      if ((x > 0 || y > 0) && c != RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF)) ++changed;
    }
  return changed;
}

// The data parameters' thumbnail box the host doubles give (number 5000).
inline void SetThumbnailBox(doubles::FakeInstance& instance, LONG cx, LONG cy) {
  _RecordsetPtr rs;
  ASSERT_EQ(rs.CreateInstance(__uuidof(Recordset)), S_OK);
  rs->Fields->Append(L"pd_IR_ThumbnailCX", adInteger, 4, adFldIsNullable);
  rs->Fields->Append(L"pd_IR_ThumbnailCY", adInteger, 4, adFldIsNullable);
  rs->Open(vtMissing, vtMissing, adOpenUnspecified, adLockUnspecified, 0);
  rs->AddNew();
  rs->Fields->GetItem(L"pd_IR_ThumbnailCX")->PutValue(_variant_t(cx));
  rs->Fields->GetItem(L"pd_IR_ThumbnailCY")->PutValue(_variant_t(cy));
  rs->Update();
  instance.numbered[5000] = IUnknownPtr(rs);
}

// Resets the window layer (and a manual clock) around each test.
class Fixture : public ::testing::Test {
 protected:
  void SetUp() override { platform::gui::SetEcho(false); }
  void TearDown() override {
    platform::gui::ResetHeadless();
    platform::clock::UseReal();
  }
};

}  // namespace controls_test
