/*
 * Draws the pictures of a picture list and handles the GDI+ work around them. There are two kinds
 * of picture: a placeholder that shows a crossed box with its name, and a GDI+ thumbnail with a
 * gradient frame and a caption. CHalvexImage reads its box lazily through Width and Height, and
 * Place turns that box into the stored thumbnail and caption rectangles that _Draw later paints
 * at. CImgTools starts GDI+ for each object and reads the decoder list once, on first need.
 * hxAdjustImageToLength makes its own CImgTools so that GDI+ is running while it decodes, scales
 * and re-encodes a stream as JPEG within a byte budget.
 */
#include "shared/controls/hximage.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "framework/interfaces.h"
#include "shared/filetools.h"
#include "shared/hxcheck.h"
#include "shared/hxhelpers.h"

namespace {

// These are the frame's gradient end colors: the shadow side runs from kShadow to kWhite, and the
// lit side runs from kWhite to kLight.
constexpr COLORREF kShadow = 0x808080;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kLight = 0xC8C8C8;

// The thumbnail box from the data parameters; raises what fails.
void ReadThumbnailBox(LONG& cx, LONG& cy) {
  IFlgInstancePtr instance = hx::Instance();
  IUnknown* raw = nullptr;
  const HRESULT hr = instance->GetObjectByNumber(5000, &raw);
  // The returned reference is attached without AddRef before hx::Check runs, so it is still
  // released when Check raises for a failed call.
  IUnknownPtr object(raw, false);
  hx::Check(hr);
  if (!object) _com_issue_error(E_POINTER);
  // Asking for the recordset interface yields null when the object lacks it, and that case is
  // raised as E_NOINTERFACE.
  _RecordsetPtr params(object);
  if (!params) _com_issue_error(E_NOINTERFACE);
  FieldsPtr fields = params->GetFields();
  // Each value is converted through int, so a field that cannot become a number raises a
  // _com_error to the caller; cx may already be set when reading cy fails.
  cx = static_cast<LONG>(static_cast<int>(fields->GetItem(_variant_t(L"pd_IR_ThumbnailCX"))->GetValue()));
  cy = static_cast<LONG>(static_cast<int>(fields->GetItem(_variant_t(L"pd_IR_ThumbnailCY"))->GetValue()));
}

}  // namespace

// Returns null when the instance lacks the application-services interface or gives no repository
// object; a failing GetImageRepository raises through hx::Check.
IHxImageRepositoryPtr hx::ImageRepository() {
  IHxAppServicesPtr services(hx::Instance());
  if (!services) return nullptr;
  IUnknown* raw = nullptr;
  hx::Check(services->GetImageRepository(&raw));
  IUnknownPtr object(raw, false);
  if (!object) return nullptr;
  return IHxImageRepositoryPtr(object);
}

// --- CHxImage

void CHxImage::Draw(CDC& dc, const CRect& rect, bool selected) {
  // The rect is filled first, then outlined with a null brush so the fill stays, then crossed
  // corner to corner as the placeholder's mark.
  dc.FillSolidRect(&rect, selected ? static_cast<COLORREF>(0xD2E6C8) : GetSysColor(COLOR_WINDOW));
  {
    CObjectDC brush(dc.m_hDC, GetStockObject(NULL_BRUSH));
    dc.Rectangle(&rect);
  }
  dc.MoveTo(rect.left, rect.top);
  dc.LineTo(rect.right, rect.bottom);
  dc.MoveTo(rect.right, rect.top);
  dc.LineTo(rect.left, rect.bottom);
  CObjectDC font(dc.m_hDC, GetStockObject(ANSI_VAR_FONT));
  CBkModeDC mode(dc.m_hDC, TRANSPARENT);
  CRect text = rect;
  // The name is centred on one line across the whole rect, over the cross, and ends in an ellipsis
  // when too long; DT_NOPREFIX keeps an ampersand literal.
  DrawTextW(dc.m_hDC, m_name.GetString(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// --- CHalvexImage

CHalvexImage::CHalvexImage(const wchar_t* path) : m_name(path ? path : L"") {
  // Any std::exception raised while decoding leaves no picture and reports OutOfMemory as the load
  // status.
  try {
    // The picture is decoded no larger than the thumbnail of its placement needs; its own size
    // and the file's are kept for the caption.
    Gdiplus::Status status = Gdiplus::Ok;
    // The decoder calls this with the picture's own size. It records the originals, places the
    // thumbnail in the current box (reading the box if it is still unknown) and passes back the
    // size to decode at. It returns false for a zero placement, such as a sizeless picture or an
    // unread box.
    auto place = [this](UINT width, UINT height, UINT& thumbWidth, UINT& thumbHeight) {
      m_originalWidth = static_cast<LONG>(width);
      m_originalHeight = static_cast<LONG>(height);
      Place(width, height, Width(), Height(), m_thumbWidth, m_thumbHeight, m_thumbX, m_thumbY, &m_caption);
      thumbWidth = static_cast<UINT>(m_thumbWidth);
      thumbHeight = static_cast<UINT>(m_thumbHeight);
      return m_thumbWidth > 0 && m_thumbHeight > 0;
    };
    ULONGLONG bytes = 0;
    m_picture.reset(Gdiplus::Image::ThumbnailFromFile(m_name.GetString(), place, &status, &bytes));
    // The byte count is clamped to LONG's maximum, so a file over 0x7FFFFFFF bytes reports that
    // maximum rather than wrapping negative.
    m_originalSize = static_cast<LONG>(std::min<ULONGLONG>(bytes, 0x7FFFFFFF));
    m_status = status;
    // On failure the placement is redone with no picture, which zeroes the thumbnail but still
    // sets the caption rectangle.
    if (status != Gdiplus::Ok) CalcThumbnailSize(nullptr);
  } catch (const std::exception&) {
    m_picture.reset();
    m_status = Gdiplus::OutOfMemory;
  }
}

CHalvexImage::CHalvexImage(const wchar_t* name, IStreamPtr& stream, LONG originalWidth, LONG originalHeight,
                           LONG originalSize)
    : m_name(name ? name : L""),
      m_originalWidth(originalWidth),
      m_originalHeight(originalHeight),
      m_originalSize(originalSize) {
  // InvalidParameter stands for a null stream. Otherwise the decoder's own status replaces it, and
  // the picture is kept only when that status is Ok.
  m_status = Gdiplus::InvalidParameter;
  if (stream) {
    auto picture = std::make_shared<Gdiplus::Image>(static_cast<IStream*>(stream));
    m_status = picture->GetLastStatus();
    if (m_status == Gdiplus::Ok) m_picture = std::move(picture);
  }
  // The placement comes from the whole picture's size, so a failed decode still gets a caption
  // rectangle with a zero thumbnail.
  CalcThumbnailSize(m_picture.get());
}

void CHalvexImage::ReadBox() {
  // The box is read only while a side is unknown. A raised read leaves the fields unchanged, and a
  // read that gives zero or less is tried again on the next Width or Height.
  if (m_boxWidth > 0 && m_boxHeight > 0) return;
  try {
    LONG cx = 0, cy = 0;
    ReadThumbnailBox(cx, cy);
    m_boxWidth = cx;
    m_boxHeight = cy;
  } catch (const _com_error&) {
  }
}

int CHalvexImage::Width() {
  if (m_boxWidth <= 0) ReadBox();
  return m_boxWidth;
}

int CHalvexImage::Height() {
  if (m_boxHeight <= 0) ReadBox();
  return m_boxHeight;
}

void CHalvexImage::CalcThumbnailSize(Gdiplus::Image* image, LONG boxWidth, LONG boxHeight, int& width, int& height,
                                     int& x, int& y, CRect* caption) {
  Place(image ? image->GetWidth() : 0, image ? image->GetHeight() : 0, boxWidth, boxHeight, width, height, x, y,
        caption);
}

void CHalvexImage::Place(UINT imageWidth, UINT imageHeight, LONG boxWidth, LONG boxHeight, int& width, int& height,
                         int& x, int& y, CRect* caption) {
  // The picture area is 70% of the box height (a) by 90% of its width (b), inset by the margin m
  // at the left and top. The caption starts 10 pixels below that area and runs to the box bottom.
  // For a 400 x 300 box, a = 210, b = 360, m = 20, and the caption is (0, 240, 400, 300).
  const long long a = static_cast<long long>(boxHeight) * 7 / 10;
  const long long b = static_cast<long long>(boxWidth) * 9 / 10;
  const long long m = (boxWidth - b) / 2;
  if (caption) *caption = CRect(0, static_cast<int>(m + a + 10), boxWidth, boxHeight);
  // The sizes are widened to 64 bits so that products such as a * iw cannot overflow int for large
  // pictures.
  const long long iw = imageWidth, ih = imageHeight;
  // The caption is set before this check, so a missing or sizeless picture still gets its caption
  // rectangle.
  if (iw <= 0 || ih <= 0) {
    width = height = x = y = 0;
    return;
  }
  long long w, h;
  // The picture fills the height when the width then fits, and fills the width otherwise; the
  // division truncates and the picture is centred in the area. In a 360 x 210 area, 480 x 640
  // becomes 157 x 210 at (121, 20), and 1000 x 500 becomes 360 x 180 at (20, 35).
  if (a * iw / ih < b) {
    w = a * iw / ih;
    h = a;
  } else {
    w = b;
    h = b * ih / iw;
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  x = static_cast<int>(m + (b - w) / 2);
  y = static_cast<int>(m + (a - h) / 2);
}

void CHalvexImage::CalcThumbnailSize(Gdiplus::Image* image) {
  CalcThumbnailSize(image, Width(), Height(), m_thumbWidth, m_thumbHeight, m_thumbX, m_thumbY, &m_caption);
}

// Painting goes into a memory bitmap first, with _Draw working in the bitmap's own 0-based
// coordinates. The result is copied to the DC's origin, not to rect's corner.
void CHalvexImage::Draw(CDC& dc, const CRect& rect, bool selected) {
  const int w = rect.Width(), h = rect.Height();
  if (w <= 0 || h <= 0) return;
  CDC memory;
  if (!memory.CreateCompatibleDC(&dc)) return;
  CBitmap bitmap;
  if (!bitmap.CreateCompatibleBitmap(&dc, w, h)) return;
  CBitmap* old = memory.SelectObject(&bitmap);
  _Draw(memory, CRect(0, 0, w, h), selected);
  dc.BitBlt(0, 0, w, h, &memory, 0, 0, SRCCOPY);
  // The old bitmap is selected back before bitmap is destroyed, because a bitmap still selected
  // into a DC cannot be deleted.
  memory.SelectObject(old);
}

CString CHalvexImage::Caption() const {
  // A path shows its file's name.
  const int slash = std::max(m_name.ReverseFind(L'/'), m_name.ReverseFind(L'\\'));
  CString caption;
  // The size uses 1024 bytes to the KB; for example, 2970 bytes shows as 2.9 KB.
  caption.Format(L"%ls\n%ld x %ld (%.1f KB)", m_name.Mid(slash + 1).GetString(), m_originalWidth, m_originalHeight,
                 m_originalSize / 1024.0);
  return caption;
}

void CHalvexImage::_Draw(CDC& dc, const CRect& rect, bool selected) {
  dc.FillSolidRect(&rect, GetSysColor(COLOR_WINDOW));
  if (selected) {
    // The selection outline is one pixel wide, inset 3 pixels, and drawn with a null brush so the
    // background stays.
    CRect outline = rect;
    outline.DeflateRect(3, 3);
    CPen pen(PS_SOLID, 1, GetSysColor(COLOR_ACTIVECAPTION));
    CObjectDC penScope(dc, pen);
    CObjectDC brush(dc.m_hDC, GetStockObject(NULL_BRUSH));
    dc.Rectangle(&outline);
  }
  if (m_picture) {
    // The stored placement is box-relative and is offset by rect's corner. The frame strips lie
    // outside the thumbnail: 3 pixels below and to the right, 4 above and to the left.
    const int x = rect.left + m_thumbX, y = rect.top + m_thumbY, w = m_thumbWidth, h = m_thumbHeight;
    {
      // The Graphics object is scoped so that it is destroyed, ending its drawing on the DC,
      // before the GDI gradient fills draw on the same DC.
      Gdiplus::Graphics graphics(dc.m_hDC);
      graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
      graphics.DrawImage(m_picture.get(), x, y, w, h);
    }
    // The frame: a shadow below and right, a light edge above and left, joined at the corners.
    RECT below{x, y + h, x + w, y + h + 3};
    hxFillGradientRect(dc.m_hDC, &below, kShadow, kWhite, 1);
    RECT right{x + w, y, x + w + 3, y + h};
    hxFillGradientRect(dc.m_hDC, &right, kShadow, kWhite, 0);
    RECT above{x, y - 4, x + w, y};
    hxFillGradientRect(dc.m_hDC, &above, kWhite, kLight, 1);
    RECT left{x - 4, y, x, y + h};
    hxFillGradientRect(dc.m_hDC, &left, kWhite, kLight, 0);
    // Bottom right (3 x 3), top right (3 x 4), bottom left (4 x 3), top left (4 x 4): each from
    // the shadow at the picture's corner to white outside.
    hxFillGradientTriangle(dc.m_hDC, CPoint(x + w, y + h), CPoint(x + w + 3, y + h), CPoint(x + w, y + h + 3), kShadow,
                           kWhite, kWhite);
    // This is the outer half of the bottom-right 3 x 3 square, all white, so the two triangles
    // together cover the whole corner.
    hxFillGradientTriangle(dc.m_hDC, CPoint(x + w + 3, y + h), CPoint(x + w, y + h + 3),
                           CPoint(x + w + 3, y + h + 3), kWhite, kWhite, kWhite);
    hxFillGradientTriangle(dc.m_hDC, CPoint(x + w, y), CPoint(x + w + 3, y), CPoint(x + w, y - 4), kShadow, kWhite,
                           kWhite);
    hxFillGradientTriangle(dc.m_hDC, CPoint(x, y + h), CPoint(x - 4, y + h), CPoint(x, y + h + 3), kShadow, kWhite,
                           kWhite);
    hxFillGradientTriangle(dc.m_hDC, CPoint(x, y), CPoint(x - 4, y), CPoint(x, y - 4), kShadow, kWhite, kWhite);
  }
  const CString caption = Caption();
  CObjectDC font(dc.m_hDC, GetStockObject(ANSI_VAR_FONT));
  CBkModeDC mode(dc.m_hDC, TRANSPARENT);
  CTextColorDC color(dc.m_hDC, selected ? 0x00000E : 0x000008);
  // The caption rectangle is box-relative too, so it is moved by rect's corner just like the
  // thumbnail.
  CRect text = m_caption;
  text.OffsetRect(rect.left, rect.top);
  DrawTextW(dc.m_hDC, caption.GetString(), -1, &text, DT_CENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// --- CImgTools

const wchar_t* const CImgTools::g_aMIMEs[3] = {L"image/jpeg", L"image/gif", L"image/png"};

// GDI+ starts in the initializer list. m_startupInput and m_token are declared before
// m_startupStatus, so they exist before GdiplusStartup uses them.
CImgTools::CImgTools() : m_startupStatus(Gdiplus::GdiplusStartup(&m_token, &m_startupInput, nullptr)) {}

CImgTools::~CImgTools() {
  // Shutdown is paired only with a successful startup, whose token it needs.
  if (m_startupStatus == Gdiplus::Ok) Gdiplus::GdiplusShutdown(m_token);
}

bool CImgTools::ReadDecoders() {
  // The list is read once per object. A failed read leaves m_decoders null, so the next call tries
  // again.
  if (m_decoders) return true;
  UINT count = 0, size = 0;
  if (Gdiplus::GetImageDecodersSize(&count, &size) != Gdiplus::Ok || count == 0 || size == 0) return false;
  // One buffer of size bytes holds the ImageCodecInfo array and the strings it points into. Every
  // codec pointer handed out stays valid only while this object lives.
  auto buffer = std::make_unique<BYTE[]>(size);
  if (Gdiplus::GetImageDecoders(count, size, reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.get())) != Gdiplus::Ok)
    return false;
  m_decoders = std::move(buffer);
  m_decoderCount = count;
  return true;
}

// The image's raw format GUID is matched against each decoder's FormatID; the result points into
// m_decoders.
const Gdiplus::ImageCodecInfo* CImgTools::DecoderOf(Gdiplus::Image* image) {
  if (!image || !ReadDecoders()) return nullptr;
  GUID format{};
  if (image->GetRawFormat(&format) != Gdiplus::Ok) return nullptr;
  const auto* codecs = reinterpret_cast<const Gdiplus::ImageCodecInfo*>(m_decoders.get());
  for (UINT i = 0; i < m_decoderCount; ++i)
    if (codecs[i].FormatID == format) return &codecs[i];
  return nullptr;
}

bool CImgTools::MakeFiltersListForCFileDialog(CString& out) {
  CString extensions;
  const bool read = ReadDecoders();
  // Every decoder's extension list is joined with semicolons into the "all handled files" entry.
  // The fixed JPEG, GIF and PNG entries and the all-files entry are the same either way.
  if (read) {
    const auto* codecs = reinterpret_cast<const Gdiplus::ImageCodecInfo*>(m_decoders.get());
    for (UINT i = 0; i < m_decoderCount; ++i) {
      if (!extensions.IsEmpty()) extensions += L";";
      extensions += codecs[i].FilenameExtension;
    }
  } else {
    extensions = L"*.JPG;*.JPEG;*.JPE;*.JFIF;*.GIF;*.PNG";
  }
  out.Format(L"Pliki JPEG (*.JPG;*.JPEG;*.JPE;*.JFIF)|*.JPG;*.JPEG;*.JPE;*.JFIF|Pliki GIF (*.GIF)|*.GIF|"
             L"Pliki PNG (*.PNG)|*.PNG|Wszystkie obsługiwane pliki|%s|Wszystkie pliki(*.*)|*.*|",
             extensions.GetString());
  return read;
}

CString CImgTools::GetHandledImagesFilter() {
  // A temporary CImgTools starts GDI+ only for this call.
  CImgTools tools;
  CString out;
  tools.MakeFiltersListForCFileDialog(out);
  return out;
}

bool CImgTools::GetDefaultCodecInfo(GUID& clsid) {
  if (!ReadDecoders()) return false;
  // The scan repeats on every call until a JPEG decoder is found. Until then the null GUID is
  // returned with true.
  if (m_jpegClsid == GUID_NULL) {
    const auto* codecs = reinterpret_cast<const Gdiplus::ImageCodecInfo*>(m_decoders.get());
    for (UINT i = 0; i < m_decoderCount; ++i)
      if (codecs[i].MimeType && _wcsicmp(codecs[i].MimeType, L"image/jpeg") == 0) {
        m_jpegClsid = codecs[i].Clsid;
        break;
      }
  }
  clsid = m_jpegClsid;
  return true;
}

bool CImgTools::IsImgTypeSupported(Gdiplus::Image* image) {
  const Gdiplus::ImageCodecInfo* decoder = DecoderOf(image);
  if (!decoder || !decoder->MimeType) return false;
  // Only the JPEG, GIF and PNG MIME types count, compared without regard to case; other formats
  // the decoders can read return false.
  for (const wchar_t* mime : g_aMIMEs)
    if (_wcsicmp(decoder->MimeType, mime) == 0) return true;
  return false;
}

bool CImgTools::GetCodecCLSIDForImage(Gdiplus::Image* image, GUID& clsid) {
  const Gdiplus::ImageCodecInfo* decoder = DecoderOf(image);
  if (!decoder) return false;
  clsid = decoder->Clsid;
  return true;
}

LONG CImgTools::GetDefaultImageSize(LONG& cx, LONG& cy) {
  try {
    // Returns 0 on success and the HRESULT of a raised _com_error on failure; in that case cx and
    // cy may be partly set.
    ReadThumbnailBox(cx, cy);
    return 0;
  } catch (const _com_error& e) {
    return e.Error();
  }
}

bool CImgTools::GetTmpFileNameForImageEx(Gdiplus::Image* image, CString& out, bool nameOnly) {
  const Gdiplus::ImageCodecInfo* decoder = DecoderOf(image);
  if (!decoder || !decoder->FormatDescription) return false;
  return CHxFileTools::GetGUIDTempFile(decoder->FormatDescription, out, nameOnly ? 12 : 255);
}

// --- fitting into a byte budget

namespace {

// The JPEG encoder's CLSID, looked up once per process; false when there is none.
bool JpegEncoder(CLSID& clsid) {
  // The static cache is guarded by the mutex, so concurrent callers share one scan. A failed scan
  // leaves found false and is retried on the next call.
  static std::mutex mutex;
  static bool found = false;
  static CLSID cached{};
  std::lock_guard<std::mutex> lock(mutex);
  if (!found) {
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || count == 0) return false;
    std::vector<BYTE> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i)
      if (codecs[i].MimeType && _wcsicmp(codecs[i].MimeType, L"image/jpeg") == 0) {
        cached = codecs[i].Clsid;
        found = true;
        break;
      }
    if (!found) return false;
  }
  clsid = cached;
  return true;
}

// The scales the longer side is tried at without exact, in percent.
constexpr int kSteps[] = {100, 75, 50, 45, 40, 35, 30, 25, 20, 15, 10, 5};

// The new width and height for the picture, or false when it keeps its size.
bool NewSize(LONG width, LONG height, bool exact, int maxSide, LONG& newWidth, LONG& newHeight) {
  // Returns false only when the longer side is below maxSide; a side equal to maxSide still gets
  // new sizes.
  const bool landscape = width > height;
  const long long longer = landscape ? width : height;
  if (longer < maxSide) return false;
  long long target = maxSide;
  if (!exact) {
    // The first step within a tenth of maxSide; when none lands, maxSide itself.
    for (int p : kSteps) {
      const long long c = longer * p / 100;
      if (std::llabs(c - maxSide) <= maxSide / 10) {
        target = c;
        break;
      }
    }
  }
  if (landscape) {
    newWidth = static_cast<LONG>(target);
    // The other side scales in proportion and truncates; for example, 2000 x 1500 to a width of
    // 800 gives a height of 1500 * 800 / 2000 = 600.
    newHeight = static_cast<LONG>(static_cast<long long>(height) * target / width);
  } else {
    newHeight = static_cast<LONG>(target);
    newWidth = static_cast<LONG>(static_cast<long long>(width) * target / height);
  }
  return true;
}

IStreamPtr NewMemoryStream() {
  IStream* raw = nullptr;
  // A null HGLOBAL makes the stream allocate its own memory, and TRUE frees that memory when the
  // stream is released.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &raw)) || !raw) return nullptr;
  return IStreamPtr(raw, false);
}

ULONGLONG StreamSize(IStream* stream) {
  STATSTG stat{};
  // ~0 marks a failed Stat. Callers check for it, and a budget comparison never treats it as
  // fitting.
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return ~0ull;
  return stat.cbSize.QuadPart;
}

void Rewind(IStream* stream) {
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

}  // namespace

IStreamPtr hxAdjustImageToLength(IStreamPtr picture, bool resize, bool exact, int maxSide, int maxBytes) {
  try {
    if (!picture || maxBytes <= 0) return nullptr;
    if (resize && maxSide <= 0) return nullptr;
    // The stream is rewound so that the size check and the Bitmap decode read from its start, and
    // so that a returned input is positioned at its start.
    Rewind(picture);
    const ULONGLONG size = StreamSize(picture);
    if (size == ~0ull) return nullptr;
    // Only a strictly smaller stream is returned as it is; one exactly maxBytes long is
    // re-encoded.
    if (size < static_cast<ULONGLONG>(maxBytes)) return picture;

    // tools is declared before image, so it is destroyed after image and every GDI+ object used
    // here.
    CImgTools tools;   // GDI+ started for the work
    if (!tools.Valid()) return nullptr;
    std::unique_ptr<Gdiplus::Image> image(new Gdiplus::Bitmap(static_cast<IStream*>(picture)));
    if (image->GetLastStatus() != Gdiplus::Ok) return nullptr;
    CLSID jpeg{};
    if (!JpegEncoder(jpeg)) return nullptr;

    LONG newWidth = 0, newHeight = 0;
    const LONG width = static_cast<LONG>(image->GetWidth()), height = static_cast<LONG>(image->GetHeight());
    if (resize && NewSize(width, height, exact, maxSide, newWidth, newHeight)) {
      // The drawn height is derived from newWidth for both orientations, so it can differ from
      // NewSize's height by truncation. For example, 3 x 1000 to a height of 800 draws 2 x 666.
      // Both sides stay at least 1.
      const LONG redrawnHeight =
          std::max<LONG>(1, static_cast<LONG>(static_cast<long long>(height) * newWidth / width));
      newWidth = std::max<LONG>(1, newWidth);
      auto redrawn = std::make_unique<Gdiplus::Bitmap>(newWidth, redrawnHeight, Gdiplus::PixelFormat32bppARGB);
      if (redrawn->GetLastStatus() != Gdiplus::Ok) return nullptr;
      // The scaled bitmap keeps the source's resolution.
      redrawn->SetResolution(image->GetHorizontalResolution(), image->GetVerticalResolution());
      Gdiplus::Graphics graphics(redrawn.get());
      graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
      if (graphics.DrawImage(image.get(), 0, 0, newWidth, redrawnHeight) != Gdiplus::Ok) return nullptr;
      image = std::move(redrawn);
    }

    // Binary search of the JPEG quality, starting at 50.
    int lo = 0, hi = 100;
    while (true) {
      // Starting from 0 to 100, quality 50 is tried first; a fit raises lo and a miss lowers hi.
      // The loop returns a fitting encode once hi - lo is at most 1. If only qualities up to 30
      // fit, the tries are 50, 25, 37, 31, 28, 29, 30, and quality 30 is returned.
      const int quality = (lo + hi) / 2;
      // Quality 0 is never tried. When even quality 1 misses, hi falls to 1, the next quality is
      // 0, and the result is null.
      if (quality <= 0) return nullptr;
      IStreamPtr encoded = NewMemoryStream();
      if (!encoded) return nullptr;
      ULONG value = static_cast<ULONG>(quality);
      Gdiplus::EncoderParameters params{};
      params.Count = 1;
      params.Parameter[0].Guid = Gdiplus::EncoderQuality;
      params.Parameter[0].NumberOfValues = 1;
      params.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
      params.Parameter[0].Value = &value;
      if (image->Save(encoded, &jpeg, &params) != Gdiplus::Ok) return nullptr;
      const bool fits = StreamSize(encoded) <= static_cast<ULONGLONG>(maxBytes);
      if (fits) lo = quality;
      else hi = quality;
      if (fits && hi - lo <= 1) {
        Rewind(encoded);
        return encoded;
      }
    }
  } catch (const std::exception&) {
    return nullptr;
  } catch (const _com_error&) {
    return nullptr;
  }
}

// --- CImaRepositoryTransStatus

CImaRepositoryTransStatus::CImaRepositoryTransStatus() {
  try {
    // When the repository is missing or beginning fails, m_status stays 0; the destructor still
    // ends with that value if it finds a repository.
    if (IHxImageRepositoryPtr repository = hx::ImageRepository()) hx::Check(repository->BeginTransaction(&m_status));
  } catch (const _com_error&) {
  }
}

CImaRepositoryTransStatus::~CImaRepositoryTransStatus() {
  try {
    // EndTransaction's result is not checked, and a raised _com_error is caught so the destructor
    // never throws it.
    if (IHxImageRepositoryPtr repository = hx::ImageRepository()) repository->EndTransaction(m_status);
  } catch (const _com_error&) {
  }
}
