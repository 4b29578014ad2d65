// Makes N JPEG photographs of 4000 x 3000 (12 MP; N = 100 unless given as the first argument),
// then:
//   thumbnails: CHalvexImage from each file (placement in the parameters' box, the photograph
//     decoded at the JPEG decoder's reduced scale, a GDI+ thumbnail) beside the best direct way to
//     the same thumbnail: Magick++ told the size it needs ("jpeg:size", so that libjpeg decodes
//     at the same reduced scale) and averaging the picture down to the thumbnail's size; R rounds
//     in turn (R = 5 unless given as the second argument), the ratio of each (the aim: at most
//     1.0) and their least, median and largest;
//   fitting:    hxAdjustImageToLength(resize, not exact, maxSide 1600, 100 KB) beside Magick++
//     reading, resizing with the Catmull-Rom filter and searching the JPEG quality the same way
//     (the aim: within 1.3x of Magick++).
// Times are the process's CPU time (the decoders run on one thread either way).
#include <Magick++.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/cpu_time.h"
#include "bench/usage.h"
#include "host/host.h"
#include "shared/controls/hximage.h"
#include "shared/hxinstance.h"
#include "testing/pictures/pictures.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000, kMaxSide = 1600, kMaxBytes = 100000;

// The thumbnail's size in the box as the list's cell places it, for a picture of that size.
void Placement(LONG boxWidth, LONG boxHeight, int iw, int ih, int& w, int& h) {
  Gdiplus::Bitmap picture(iw, ih);
  int x = 0, y = 0;
  CHalvexImage::CalcThumbnailSize(&picture, boxWidth, boxHeight, w, h, x, y, nullptr);
}

// The best direct way to the cell's thumbnail: the decoder told the size wanted, so that it
// decodes at the smallest reduced scale at least that large, then the box average to it.
void MagickThumbnail(const std::string& path, int w, int h) {
  Magick::Image picture;
  picture.defineValue("jpeg", "size", std::to_string(w) + "x" + std::to_string(h));
  picture.read(path);
  Magick::Geometry size(static_cast<size_t>(w), static_cast<size_t>(h));
  size.aspect(true);
  picture.scale(size);
  if (picture.columns() != static_cast<size_t>(w) || picture.rows() != static_cast<size_t>(h)) std::abort();
}

// Scaled as without exact (the first step of 100, 75, 50, 45 ... 5 percent within a tenth of
// maxSide), then the quality searched from 50 as hxAdjustImageToLength searches it.
size_t MagickFit(const std::string& bytes) {
  Magick::Image picture;
  picture.read(Magick::Blob(bytes.data(), bytes.size()));
  const long long w = static_cast<long long>(picture.columns()), h = static_cast<long long>(picture.rows());
  const long long longer = w > h ? w : h;
  long long target = kMaxSide;
  for (int p : {100, 75, 50, 45, 40, 35, 30, 25, 20, 15, 10, 5}) {
    const long long c = longer * p / 100;
    if (std::llabs(c - kMaxSide) <= kMaxSide / 10) {
      target = c;
      break;
    }
  }
  const long long nw = w > h ? target : w * target / h;
  Magick::Geometry size(static_cast<size_t>(nw), static_cast<size_t>(h * nw / w));
  size.aspect(true);
  picture.filterType(Magick::CatromFilter);
  picture.resize(size);
  picture.strip();
  picture.magick("JPEG");
  int lo = 0, hi = 100;
  for (;;) {
    const int quality = (lo + hi) / 2;
    if (quality <= 0) return 0;
    Magick::Image copy = picture;
    copy.quality(static_cast<size_t>(quality));
    Magick::Blob out;
    copy.write(&out);
    const bool fits = out.length() <= static_cast<size_t>(kMaxBytes);
    if (fits) lo = quality;
    else hi = quality;
    if (fits && hi - lo <= 1) return out.length();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (bench::AskedForHelp(argc, argv,
                          "usage: bench_images [N [ROUNDS]]\n"
                          "  thumbnails and fitted images of N photographs of 12 MP (100 unless given), timed in\n"
                          "  ROUNDS rounds in turn beside Magick++ told the size it needs (5 unless given)\n"))
    return 0;
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  Magick::InitializeMagick(nullptr);
  char folderTemplate[] = "/tmp/vantor-bench-images-XXXXXX";
  if (!mkdtemp(folderTemplate)) return 1;
  const std::string folder = folderTemplate;
  CoInitialize(nullptr);
  int status = 0;
  {
    host::Host host(std::wstring(folder.begin(), folder.end()) + L"/bench.db");
    CHxInstance::SetInstance(host.Instance());

    std::printf("making %d JPEG photographs of %d x %d...\n", count, kWidth, kHeight);
    std::vector<std::string> paths, photos;
    for (int i = 0; i < count; ++i) {
      photos.push_back(testpictures::Photo("JPEG", kWidth, kHeight, 90, static_cast<unsigned>(i + 1)));
      paths.push_back(folder + "/photo" + std::to_string(i) + ".jpg");
      std::ofstream(paths.back(), std::ios::binary) << photos.back();
    }
    LONG boxWidth = 0, boxHeight = 0;
    CImgTools::GetDefaultImageSize(boxWidth, boxHeight);
    int w = 0, h = 0;
    Placement(boxWidth, boxHeight, kWidth, kHeight, w, h);

    std::vector<double> ratios;
    int cells = 0;
    for (int round = 0; round < rounds; ++round) {
      double start = bench::cpu_now();
      cells = 0;
      for (const std::string& path : paths) {
        CHalvexImage image(std::wstring(path.begin(), path.end()).c_str());
        cells += image.Picture() && image.ThumbWidth() == w && image.ThumbHeight() == h ? 1 : 0;
      }
      const double ours = bench::cpu_now() - start;
      start = bench::cpu_now();
      for (const std::string& path : paths) MagickThumbnail(path, w, h);
      const double direct = bench::cpu_now() - start;
      ratios.push_back(ours / direct);
      std::printf("thumbnails of %d x %d, round %d: CHalvexImage %.2f s (%d cells), Magick++ told the size %.2f s: "
                  "ratio %.2f\n",
                  w, h, round + 1, ours, cells, direct, ratios.back());
    }
    std::printf("thumbnails: ratio least %.2f, median %.2f, largest %.2f (aim: at most 1.0)\n",
                *std::min_element(ratios.begin(), ratios.end()), bench::median(ratios),
                *std::max_element(ratios.begin(), ratios.end()));

    double start = bench::cpu_now();
    int fitted = 0;
    for (const std::string& bytes : photos) {
      IStreamPtr result = hxAdjustImageToLength(testpictures::StreamOf(bytes), true, false, kMaxSide, kMaxBytes);
      fitted += result ? 1 : 0;
    }
    const double oursFit = bench::cpu_now() - start;
    start = bench::cpu_now();
    int fittedDirect = 0;
    for (const std::string& bytes : photos) fittedDirect += MagickFit(bytes) ? 1 : 0;
    const double directFit = bench::cpu_now() - start;

    std::printf("fitting into %d bytes: hxAdjustImageToLength %.2f s (%d fitted), Magick++ %.2f s (%d): ratio %.2fx\n",
                kMaxBytes, oursFit, fitted, directFit, fittedDirect, oursFit / directFit);
    std::printf("aim of the fitting: within 1.3x\n");
    if (cells != count || fitted != count) status = 1;
    CHxInstance::SetInstance(nullptr);
    for (const std::string& path : paths) std::remove(path.c_str());
  }
  CoUninitialize();
  std::string db = folder + "/bench.db";
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((db + suffix).c_str());
  rmdir(folder.c_str());
  return status;
}
