// `vantor thumbnail FILE OUT.png`: a picture file's cell of the picture list, in the data
// parameters' thumbnail box, saved as PNG; `vantor fit-image FILE MAXBYTES OUT [--max-side N]
// [--exact]`: the picture re-encoded as JPEG within a byte budget.
#include <fstream>
#include <iterator>
#include <string>

#include "host/command.h"
#include "platform/gui/headless.h"
#include "shared/controls/hximage.h"

namespace {

// Why a picture is refused for its size: the decoder's bound.
std::wstring TooLarge(const std::wstring& file) {
  // The pixel bound is shifted right by 20, so it is shown in whole units of 1,048,576 pixels,
  // rounded down. For example, a bound of 3,145,728 pixels reads as 3.
  return L"obraz " + file + L" jest za duży (najwyżej " +
         host::Count(Gdiplus::MaxPictureSide(), L"piksel", L"piksele", L"pikseli") + L" na bok i " +
         host::Count(Gdiplus::MaxPicturePixels() >> 20, L"megapiksel", L"megapiksele", L"megapikseli") + L")";
}

// Both paths pass RefuseIrregularFile before anything is read. The cell's size comes from the
// CHalvexImage's box, not from the picture. The cell is drawn into a memory bitmap, copied pixel
// by pixel into a platform image, and saved as PNG. A picture that does not decode still yields a
// PNG with the caption only, but the exit status is 1.
int Thumbnail(host::CommandContext& context) {
  if (context.args.size() != 2) {
    host::Write(stderr, L"vantor: użycie: vantor thumbnail PLIK WYNIK.png\n");
    return 2;
  }
  for (const std::string& path : context.args)
    if (const int refused = host::RefuseIrregularFile(path)) return refused;
  const std::wstring file = host::Widen(context.args[0]), out = host::Widen(context.args[1]);
  // Readability is checked before the image object is built, so an unreadable path gets its own
  // message and exit 1 instead of a caption-only cell.
  if (!std::ifstream(context.args[0], std::ios::binary)) {
    host::Write(stderr, L"vantor: nie można odczytać pliku " + file + L"\n");
    return 1;
  }
  CHalvexImage picture(file.c_str());
  const int width = picture.Width(), height = picture.Height();
  // These are the box's dimensions. Zero or less means there is no thumbnail size to draw into.
  if (width <= 0 || height <= 0) {
    host::Write(stderr, L"vantor: parametry danych nie podają rozmiaru miniatury (pd_IR_ThumbnailCX, pd_IR_ThumbnailCY)\n");
    return 1;
  }
  CDC dc;
  CBitmap bitmap;
  if (!dc.CreateCompatibleDC(nullptr) || !bitmap.CreateCompatibleBitmap(&dc, width, height)) {
    host::Write(stderr, L"vantor: nie można utworzyć obrazu miniatury\n");
    return 1;
  }
  // The bitmap must be selected for Draw and GetPixel to work on it. The previous object is put
  // back after the copy, before the bitmap and DC go out of scope.
  CBitmap* old = dc.SelectObject(&bitmap);
  picture.Draw(dc, CRect(0, 0, width, height), false);
  platform::gui::Image image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.SetPixel(x, y, dc.GetPixel(x, y));
  dc.SelectObject(old);
  if (!image.SavePng(out)) {
    host::Write(stderr, L"vantor: nie można zapisać pliku " + out + L"\n");
    return 1;
  }
  // The PNG is already saved at this point. An OutOfMemory load status is reported as the
  // decoder's size bound; any other failure is reported as an unsupported format.
  if (!picture.Picture())
    host::Write(stderr, L"vantor: " +
                            (picture.LoadStatus() == Gdiplus::OutOfMemory ? TooLarge(file)
                                                                          : L"plik " + file + L" nie jest obsługiwanym obrazem") +
                            L"; zapisano sam podpis\n");
  host::Write(stdout, L"Zapisano miniaturę " + std::to_wstring(picture.ThumbWidth()) + L" x " +
                          std::to_wstring(picture.ThumbHeight()) + L" w polu " + std::to_wstring(width) + L" x " +
                          std::to_wstring(height) + L" w pliku " + out + L"\n");
  return picture.Picture() ? 0 : 1;
}

// Reads a picture file for fitting: its size is checked against the decoder's bound and its kind
// by its first bytes before the rest is read (a device or a huge file is never read whole). 0, or
// the exit status with the message written.
int ReadPicture(const std::string& path, const std::wstring& file, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    host::Write(stderr, L"vantor: nie można odczytać pliku " + file + L"\n");
    return 1;
  }
  const auto tooLarge = [&file] {
    host::Write(stderr, L"vantor: plik " + file + L" jest za duży na obraz (najwyżej " +
                            host::Count(Gdiplus::kMaxPictureBytes, L"bajt", L"bajty", L"bajtów") + L")\n");
    return 1;
  };
  // The size comes from seeking to the end. Only a positive size is checked, because tellg can
  // give -1 or 0 for devices and pipes. Those are bounded by the read loop below instead.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size > 0 && static_cast<ULONGLONG>(size) > Gdiplus::kMaxPictureBytes) return tooLarge();
  // Seeking to the end may set stream flags, and they must be cleared before the seek back to the
  // start can succeed.
  in.clear();
  in.seekg(0, std::ios::beg);
  char head[32];
  in.read(head, sizeof head);
  const size_t got = static_cast<size_t>(in.gcount());
  // A file shorter than 32 bytes passes only the count it really read.
  if (!Gdiplus::IsPictureHeader(reinterpret_cast<const BYTE*>(head), got)) {
    host::Write(stderr, L"vantor: plik " + file + L" nie jest obrazem (JPEG, GIF, PNG, BMP ani TIFF)\n");
    return 1;
  }
  bytes.assign(head, got);
  char chunk[65536];
  // The last read fails on a partial chunk but leaves gcount above zero, so that tail is still
  // appended. For example, 70,000 bytes after a 32-byte head are read as 65,536 and then 4,432.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<size_t>(in.gcount()));
    // The bound is checked as the buffer grows, so a source with no known size stops at most one
    // chunk past the limit.
    if (bytes.size() > Gdiplus::kMaxPictureBytes) return tooLarge();
  }
  // Reaching the end sets eof and fail, which is normal here. Only bad marks a real read error.
  if (in.bad()) {
    host::Write(stderr, L"vantor: nie można odczytać pliku " + file + L"\n");
    return 1;
  }
  return 0;
}

// Why a picture was not fitted: it does not decode, it does not encode as JPEG, or even the
// lowest quality is over the limit.
std::wstring WhyNotFitted(const IStreamPtr& source, const std::wstring& file, LONG maxBytes) {
  // The source is rewound, since the fitting call may have left it anywhere. It is then decoded
  // again to classify the failure, and a save at quality 0 is attempted into a scratch stream. If
  // that save succeeds, the only reason left is the byte limit.
  LARGE_INTEGER zero{};
  source->Seek(zero, STREAM_SEEK_SET, nullptr);
  Gdiplus::Image decoded(static_cast<IStream*>(source));
  if (decoded.GetLastStatus() == Gdiplus::OutOfMemory) return TooLarge(file);
  if (decoded.GetLastStatus() != Gdiplus::Ok)
    return L"plik " + file + L" nie jest obrazem, który można odczytać (stan " +
           std::to_wstring(static_cast<int>(decoded.GetLastStatus())) + L")";
  CLSID jpeg = GUID_NULL;
  CImgTools tools;
  IStream* raw = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &raw);
  IStreamPtr encoded(raw, false);
  ULONG lowest = 0;
  Gdiplus::EncoderParameters quality{1, {{Gdiplus::EncoderQuality, 1, Gdiplus::EncoderParameterValueTypeLong, &lowest}}};
  // A missing JPEG codec, a null codec id or no scratch stream is reported as GenericError,
  // without attempting a save.
  const Gdiplus::Status saved = tools.GetDefaultCodecInfo(jpeg) && jpeg != GUID_NULL && encoded
                                    ? decoded.Save(encoded, &jpeg, &quality)
                                    : Gdiplus::GenericError;
  if (saved != Gdiplus::Ok)
    return L"obrazu " + file + L" nie można zapisać jako JPEG (stan " + std::to_wstring(static_cast<int>(saved)) + L")";
  return L"obrazu " + file + L" nie da się zmieścić w " + std::to_wstring(maxBytes) +
         L" bajtach nawet przy najniższej jakości";
}

int FitImage(host::CommandContext& context) {
  const wchar_t* usage = L"vantor: użycie: vantor fit-image PLIK MAKS_BAJTÓW WYNIK [--max-side N] [--exact]\n";
  std::vector<std::string> words;
  LONG maxSide = 0;
  bool resize = false, exact = false;
  // Options may appear anywhere among the arguments. --max-side consumes the next argument as its
  // value, and the remaining words are positional.
  for (size_t i = 0; i < context.args.size(); ++i) {
    const std::string& a = context.args[i];
    if (a == "--exact") {
      exact = true;
    } else if (a == "--max-side") {
      if (i + 1 >= context.args.size() || !host::ParsePositive(context.args[i + 1], maxSide)) {
        host::Write(stderr, L"vantor: --max-side wymaga liczby dodatniej\n");
        return 2;
      }
      resize = true;
      ++i;
    } else {
      words.push_back(a);
    }
  }
  LONG maxBytes = 0;
  if (words.size() != 3) {
    host::Write(stderr, usage);
    return 2;
  }
  if (!host::ParsePositive(words[1], maxBytes)) {
    host::Write(stderr, L"vantor: MAKS_BAJTÓW musi być liczbą dodatnią\n");
    return 2;
  }
  // --exact only makes sense together with a target side, so it is refused without --max-side.
  if (exact && !resize) {
    host::Write(stderr, L"vantor: --exact wymaga --max-side\n");
    return 2;
  }
  for (const std::string& path : {words[0], words[2]})
    if (const int refused = host::RefuseIrregularFile(path)) return refused;
  const std::wstring file = host::Widen(words[0]), out = host::Widen(words[2]);
  std::string bytes;
  if (const int refused = ReadPicture(words[0], file, bytes)) return refused;
  IStream* raw = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &raw);
  IStreamPtr source(raw, false);
  ULONG written = 0;
  if (!bytes.empty()) source->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  // A null result means no encoding fitted. A result identical to the source means the original
  // already fits and is written unchanged.
  IStreamPtr result =
      hxAdjustImageToLength(source, resize, exact, static_cast<int>(maxSide), static_cast<int>(maxBytes));
  if (!result) {
    host::Write(stderr, L"vantor: " + WhyNotFitted(source, file, maxBytes) + L"\n");
    return 1;
  }
  const bool same = result.GetInterfacePtr() == source.GetInterfacePtr();
  std::string encoded;
  LARGE_INTEGER zero{};
  // The result stream is rewound so it can be read from the start. Reading stops at the first
  // failed or empty read.
  result->Seek(zero, STREAM_SEEK_SET, nullptr);
  char chunk[65536];
  for (ULONG got = 0; SUCCEEDED(result->Read(chunk, sizeof chunk, &got)) && got > 0;) encoded.append(chunk, got);
  std::ofstream target(words[2], std::ios::binary | std::ios::trunc);
  if (!target || !target.write(encoded.data(), static_cast<std::streamsize>(encoded.size()))) {
    host::Write(stderr, L"vantor: nie można zapisać pliku " + out + L"\n");
    return 1;
  }
  target.close();
  // The written file is opened again only to report its dimensions. If it fails to decode, only
  // the dimensions are left out of the message.
  Gdiplus::Image check(out.c_str());
  std::wstring size;
  if (check.GetLastStatus() == Gdiplus::Ok)
    size = L", " + std::to_wstring(check.GetWidth()) + L" x " + std::to_wstring(check.GetHeight());
  host::Write(stdout, std::wstring(same ? L"Plik mieści się w limicie; zapisano go bez zmian" : L"Zapisano JPEG") +
                          L" (" + host::Count(encoded.size(), L"bajt", L"bajty", L"bajtów") + size + L") w pliku " + out + L"\n");
  return 0;
}

// These null-terminated lists are handed to the command registration: --max-side takes a value,
// while --exact stands alone.
const char* const kFitOptions[] = {"--max-side", nullptr};
const char* const kFitSwitches[] = {"--exact", nullptr};

}  // namespace

VANTOR_COMMAND(.name = "thumbnail",
               .usage = L"  thumbnail PLIK WYNIK.png  komórka listy zdjęć z miniaturą obrazu (pole z parametrów danych)\n",
               .order = 52, .run = Thumbnail, .maxArgs = 2);
VANTOR_COMMAND(.name = "fit-image",
               .usage = L"  fit-image PLIK MAKS_BAJTÓW WYNIK [--max-side N] [--exact]\n"
                        L"                     obraz jako JPEG w limicie bajtów (z --max-side: najpierw przeskalowany)\n",
               .order = 53, .run = FitImage, .maxArgs = 3, .options = kFitOptions, .switches = kFitSwitches);
