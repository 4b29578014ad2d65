#pragma once
// Pictures for tests and benchmarks, as encoded bytes.
#include <functional>
#include <string>
#include <vector>

#include "platform/com/com.h"

namespace testpictures {

// A picture of `width` x `height` in the format ("JPEG", "PNG", "GIF", "BMP", "TIFF"): its left
// half red, its right half blue, its bottom row green (for finding edges after scaling).
std::string Quadrants(const char* format, int width, int height, int quality = 90);
// A photograph-like picture (smooth gradients with fine noise), for byte budgets.
std::string Photo(const char* format, int width, int height, int quality = 92, unsigned seed = 1);
// The photograph-like picture as a JPEG of a kind: "gray" (one component), "cmyk" (four),
// "progressive"; any other kind a plain one.
std::string PhotoJpeg(int width, int height, const std::string& kind);
// A JPEG with a comment and an EXIF-like profile holding `marker`.
std::string JpegWithMetadata(int width, int height, const std::string& marker);
// A PNG whose header says `width` x `height` with one tiny compressed row after it.
std::string PngHeaderOnly(unsigned width, unsigned height);
// A valid 8-bit greyscale PNG of one value, written without an encoder (any size).
std::string GrayPng(unsigned width, unsigned height, unsigned char value);
// A GIF of `frames` frames of 1 x 1 pixel.
std::string ManyFrameGif(int frames);
// A stream over the bytes, at its start.
IStreamPtr StreamOf(const std::string& bytes);
// The whole stream's bytes (it is rewound first and left at its end).
std::string BytesOf(IStream* stream);
// The size, format ("JPEG" ...) and quality Magick++ reads from encoded bytes.
struct Decoded {
  size_t width = 0, height = 0;
  std::string format;
  size_t quality = 0;
  bool ok = false;
};
Decoded Inspect(const std::string& bytes);
// The colour of the decoded picture's pixel (0x00RRGGBB).
unsigned PixelOf(const std::string& bytes, size_t x, size_t y);

// --- photographs made and read by libjpeg directly, the reference for the picture layer's JPEGs

// A photograph's shape and encoding.
struct JpegShape {
  int width, height;
  bool progressive;
  bool subsampled;   // chroma at half each way (4:2:0), else in full (4:4:4)
  std::string Name() const;
};
// Portraits, landscapes and a square from 0.3 to 12 megapixels, each baseline and progressive,
// with 4:2:0 and with 4:4:4 chroma.
const std::vector<JpegShape>& JpegShapes();
// The shape's photograph, smooth (red grows downwards, green falls across, blue along the
// diagonal), encoded by libjpeg at quality 90; made once per process.
const std::string& ShapeJpeg(const JpegShape& shape);
// Decoded RGB rows.
struct Rgb {
  int width = 0, height = 0;
  std::vector<unsigned char> bytes;
};
// libjpeg's own decode of a JPEG at scale eighths/8; empty when it does not decode.
Rgb LibjpegDecode(const std::string& jpeg, int eighths = 8);
// The reference for a picture of width x height made from a JPEG: libjpeg's decode at the smallest
// scale of eighths whose sides are at least those.
Rgb LibjpegReference(const std::string& jpeg, int width, int height);
// The largest difference of a channel between a width x height picture, whose pixel (x, y) is
// at(x, y) as 0x00RRGGBB, and the reference read at the same place (between its four nearest
// pixels), and where it is; 256 for an empty reference.
struct Difference {
  int largest = 0;
  int x = -1, y = -1;
};
Difference LargestDifference(const Rgb& reference, int width, int height, const std::function<unsigned(int, int)>& at);

}  // namespace testpictures
