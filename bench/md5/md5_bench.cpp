// Digests one 256 MB file three ways in one run: CMD5::GetMD5 on the path (512-byte reads),
// CHxFileTools::StreamFromFileWithMD5 (50,000-byte reads copied into a memory stream) and
// OpenSSL's EVP on 4 MB reads of the file. Each is timed as the best of three after a warm-up
// read; the ratios to EVP are printed (the aim: within 1.2x).
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/usage.h"
#include "platform/base/utf8.h"
#include "shared/filetools.h"

namespace {

// MakeFile fills this in 1 MB blocks (2^17 values of 8 bytes = 1,048,576 bytes), so 256 blocks
// give exactly this size and the loop never writes a partial block.
constexpr size_t kFileSize = 256u * 1024 * 1024;
constexpr int kRounds = 3;

// Elapsed wall-clock seconds on the steady clock, so all three figures are wall time, not CPU
// time.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool MakeFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // A fixed seed makes every run write, and therefore digest, the same bytes.
  std::mt19937_64 random(20240506);
  std::vector<unsigned long long> block(1 << 17);
  for (size_t written = 0; written < kFileSize; written += block.size() * sizeof(block[0])) {
    for (auto& v : block) v = random();
    std::fwrite(block.data(), sizeof(block[0]), block.size(), f);
  }
  // A failed flush on close counts as a failed write, so main stops before timing a short file.
  return std::fclose(f) == 0;
}

// Reads until read returns 0 at the end or a negative value on error; either ends the loop. An
// unopenable file yields an empty string, which main counts as disagreement.
std::string EvpDigest(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::string();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  std::vector<unsigned char> buffer(4 << 20);
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    EVP_DigestUpdate(ctx, buffer.data(), static_cast<size_t>(n));
  }
  close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx, digest, &size);
  EVP_MD_CTX_free(ctx);
  std::string hex;
  char two[3];
  // For MD5 `size` is 16, so the result is 32 lowercase hex characters, two per byte.
  for (unsigned i = 0; i < size; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

// Runs `run` kRounds times and keeps the shortest time; starting at 1e9 means the first run always
// replaces it.
template <class F>
double Best(F run) {
  double best = 1e9;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, Seconds(start));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (bench::AskedForHelp(argc, argv,
                          "usage: bench_md5\n  the MD5 of a 256 MB file three ways beside OpenSSL's EVP\n"))
    return 0;
  const std::string path = "/tmp/vantor-bench-md5-" + std::to_string(getpid()) + ".bin";
  if (!MakeFile(path)) {
    std::fprintf(stderr, "bench_md5: cannot write %s\n", path.c_str());
    return 1;
  }
  const std::wstring wide = platform::utf8::ToWide(path);
  std::string evp, tools, streamed;
  // An untimed pass, so the first timed reads come from the page cache rather than the disk; its
  // digest is discarded.
  EvpDigest(path);   // warm the page cache
  const double evpTime = Best([&] { evp = EvpDigest(path); });
  const double toolsTime = Best([&] {
    CString hex;
    CMD5::GetMD5(wide.c_str(), hex);
    tools = platform::utf8::FromWide(hex.GetString());
  });
  const double streamTime = Best([&] {
    IStreamPtr stream;
    CString hex;
    CHxFileTools::StreamFromFileWithMD5(stream, wide.c_str(), hex);
    streamed = platform::utf8::FromWide(hex.GetString());
  });
  std::remove(path.c_str());
  // The emptiness test keeps three empty results, as from an unreadable file, from counting as
  // agreement.
  const bool same = evp == tools && evp == streamed && !evp.empty();
  std::printf("MD5 of 256 MB (best of %d)\n", kRounds);
  std::printf("  OpenSSL EVP, 4 MB reads:           %.3f s\n", evpTime);
  std::printf("  GetMD5(path), 512-byte reads:      %.3f s  ratio %.2fx\n", toolsTime, toolsTime / evpTime);
  std::printf("  StreamFromFileWithMD5, 50,000 B:   %.3f s  ratio %.2fx\n", streamTime, streamTime / evpTime);
  std::printf("  digests %s: %s\n", same ? "agree" : "DIFFER", evp.c_str());
  return same ? 0 : 1;
}
