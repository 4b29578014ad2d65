// Photographs encoded and decoded by libjpeg directly: the reference the picture layer's JPEG
// decoding, reduced thumbnails and fitting are compared with.
#include <cstddef>
#include <cstdio>
// (jpeglib.h needs size_t and FILE declared before it.)
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include "testing/pictures/pictures.h"

namespace testpictures {
namespace {

// libjpeg's errors jump back to the call that set `jump`; nothing with a destructor lives between.
struct Errors {
  // libjpeg's error manager; Watch replaces its exit and message hooks.
  jpeg_error_mgr manager{};
  std::jmp_buf jump{};
};

// Replaces libjpeg's default error_exit, which ends the process. It finds the Errors through
// client_data and returns to the caller's setjmp with 1, where the struct is destroyed and false
// returned.
[[noreturn]] void Fail(j_common_ptr info) { std::longjmp(static_cast<Errors*>(info->client_data)->jump, 1); }
// Drops warnings and trace messages instead of printing them.
void Quiet(j_common_ptr, int) {}

// Called before jpeg_create_compress/decompress, which keep err and client_data while clearing the
// rest of the struct.
void Watch(jpeg_common_struct& info, Errors& errors) {
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = Fail;
  errors.manager.emit_message = Quiet;
  info.client_data = &errors;
}

// The shape's picture, row by row: red grows downwards, green across, blue along the diagonal.
void Row(const JpegShape& shape, int y, unsigned char* out) {
  for (int x = 0; x < shape.width; ++x) {
    // Each channel stays within 0..255. For a height of 640, red is 40 at y 0, 130 at y 320 and
    // 219 at the last row. Green runs from 220 down to above 40, and blue stays below 200.
    out[x * 3] = static_cast<unsigned char>(40 + y * 180 / shape.height);
    out[x * 3 + 1] = static_cast<unsigned char>(220 - x * 180 / shape.width);
    out[x * 3 + 2] = static_cast<unsigned char>(60 + (x + y) * 140 / (shape.width + shape.height));
  }
}

// `row` is the caller's buffer of width * 3 bytes, reused for every scanline. jpeg_mem_dest
// allocates *data with malloc, so the caller frees it, even after a failure.
bool Compress(const JpegShape& shape, unsigned char** data, unsigned long* size, std::vector<unsigned char>& row) {
  jpeg_compress_struct info{};
  Errors errors;
  Watch(*reinterpret_cast<jpeg_common_struct*>(&info), errors);
  // Reached a second time, with nonzero, when Fail jumps back.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, data, size);
  info.image_width = static_cast<JDIMENSION>(shape.width);
  info.image_height = static_cast<JDIMENSION>(shape.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // TRUE limits the quantisation tables to baseline values.
  jpeg_set_quality(&info, 90, TRUE);
  // The defaults sample chroma at half each way (4:2:0); full sampling is 4:4:4.
  if (!shape.subsampled) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
  if (shape.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, so each row is generated just before it is
  // written.
  while (info.next_scanline < info.image_height) {
    Row(shape, static_cast<int>(info.next_scanline), row.data());
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// The picture's size (its header only when `out` is null) or its rows at scale eighths/8; false
// when it does not decode.
bool Decompress(const std::string& jpeg, int eighths, int& width, int& height, Rgb* out) {
  jpeg_decompress_struct info{};
  Errors errors;
  Watch(*reinterpret_cast<jpeg_common_struct*>(&info), errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  width = static_cast<int>(info.image_width);
  height = static_cast<int>(info.image_height);
  if (out) {
    // libjpeg rounds scaled sizes up: 4000 x 3000 at 3/8 gives 1500 x 1125, and 1000 at 3/8 gives
    // 375.
    info.scale_num = static_cast<unsigned>(eighths);
    info.scale_denom = 8;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out->width = static_cast<int>(info.output_width);
    out->height = static_cast<int>(info.output_height);
    // The output size is known only after jpeg_start_decompress, so the buffer is sized here.
    out->bytes.resize(static_cast<size_t>(out->width) * out->height * 3);
    while (info.output_scanline < info.output_height) {
      // Each scanline is read straight into its place in `bytes`.
      JSAMPROW r = out->bytes.data() + static_cast<size_t>(info.output_scanline) * out->width * 3;
      jpeg_read_scanlines(&info, &r, 1);
    }
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

// For example, {480, 640, true, false} gives "480x640 progressive 4:4:4".
std::string JpegShape::Name() const {
  return std::to_string(width) + "x" + std::to_string(height) + (progressive ? " progressive" : " baseline") +
         (subsampled ? " 4:2:0" : " 4:4:4");
}

const std::vector<JpegShape>& JpegShapes() {
  static const std::vector<JpegShape> shapes = [] {
    std::vector<JpegShape> out;
    // Width and height pairs; 6 sizes times 2 encodings times 2 samplings make 24 shapes, baseline
    // before progressive and 4:2:0 first.
    const int sizes[][2] = {{480, 640}, {1200, 1600}, {3000, 4000}, {1000, 1000}, {640, 480}, {4000, 3000}};
    for (const auto& s : sizes)
      for (bool progressive : {false, true})
        for (bool subsampled : {true, false}) out.push_back({s[0], s[1], progressive, subsampled});
    return out;
  }();
  return shapes;
}

// The mutex guards both the map and the encoding. An empty entry is one not yet made, or one that
// failed and is tried again on the next call. Returned references stay valid because std::map does
// not move its nodes.
const std::string& ShapeJpeg(const JpegShape& shape) {
  static std::mutex mutex;
  static std::map<std::tuple<int, int, bool, bool>, std::string> made;
  std::lock_guard<std::mutex> lock(mutex);
  std::string& bytes = made[{shape.width, shape.height, shape.progressive, shape.subsampled}];
  if (bytes.empty()) {
    std::vector<unsigned char> row(static_cast<size_t>(shape.width) * 3);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    if (Compress(shape, &data, &size, row)) bytes.assign(reinterpret_cast<const char*>(data), size);
    // Freed in every case, since the destination may have allocated before a failure.
    std::free(data);
  }
  return bytes;
}

Rgb LibjpegDecode(const std::string& jpeg, int eighths) {
  Rgb out;
  int w = 0, h = 0;
  // A scale outside 1..8 gives an empty Rgb, like a failed decode.
  if (eighths < 1 || eighths > 8 || !Decompress(jpeg, eighths, w, h, &out)) return Rgb{};
  return out;
}

Rgb LibjpegReference(const std::string& jpeg, int width, int height) {
  int w = 0, h = 0;
  if (!Decompress(jpeg, 8, w, h, nullptr)) return Rgb{};
  // Rounds up like libjpeg's scaled sizes.
  auto side = [](int full, int m) { return (full * m + 7) / 8; };
  int m = 1;
  while (m < 8 && (side(w, m) < width || side(h, m) < height)) ++m;
  return LibjpegDecode(jpeg, m);
}

Difference LargestDifference(const Rgb& reference, int width, int height, const std::function<unsigned(int, int)>& at) {
  Difference d;
  // 256 exceeds any real difference of a channel, at most 255.
  if (reference.width == 0 || width <= 0 || height <= 0) {
    d.largest = 256;
    return d;
  }
  auto ref = [&reference](int x, int y, int channel) {
    // Clamping repeats the border pixels for neighbours outside the reference.
    x = std::clamp(x, 0, reference.width - 1);
    y = std::clamp(y, 0, reference.height - 1);
    return static_cast<double>(reference.bytes[(static_cast<size_t>(y) * reference.width + x) * 3 + channel]);
  };
  // A reference 500 wide read for 480 gives sx = 1.0417, so pixel 0's centre falls at fx = 0.0208.
  const double sx = static_cast<double>(reference.width) / width, sy = static_cast<double>(reference.height) / height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The reference at the pixel's centre, between its four nearest pixels.
      const double fx = (x + 0.5) * sx - 0.5, fy = (y + 0.5) * sy - 0.5;
      // Uses floor, not truncation, because fx goes negative when enlarging. With sx = 0.5, fx =
      // -0.25 gives x0 = -1 and ax = 0.75; clamping then reads column 0 for both neighbours.
      const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
      const double ax = fx - x0, ay = fy - y0;
      const unsigned got = at(x, y);
      for (int c = 0; c < 3; ++c) {
        const double want = (ref(x0, y0, c) * (1 - ax) + ref(x0 + 1, y0, c) * ax) * (1 - ay) +
                            (ref(x0, y0 + 1, c) * (1 - ax) + ref(x0 + 1, y0 + 1, c) * ax) * ay;
        // Channel 0 is bits 16..23 (red), 1 is bits 8..15 (green) and 2 is bits 0..7 (blue).
        const int value = static_cast<int>((got >> (16 - 8 * c)) & 0xFF);
        const int diff = static_cast<int>(std::lround(std::abs(value - want)));
        // Strictly greater, so the first place the largest difference is met is kept.
        if (diff > d.largest) {
          d.largest = diff;
          d.x = x;
          d.y = y;
        }
      }
    }
  return d;
}

}  // namespace testpictures
