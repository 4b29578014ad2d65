// File handles, reads with their read-ahead, sizes and positions, the temporary folder.
#include "platform/files/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/machine_lock.h"
#include "testing/support/waits.h"

namespace {

namespace fs = std::filesystem;

// Each test works in its own new folder under /tmp; TearDown also drops injected read errors and
// resets the temporary folder with an empty path, so no test sees another's settings.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather than a
    // pointer to a literal.
    char pattern[] = "/tmp/vantor-files-XXXXXX";
    folder = mkdtemp(pattern);
  }
  void TearDown() override {
    platform::files::ClearReadErrors();
    platform::files::SetTempFolder(L"");
    fs::remove_all(folder);
  }
  std::wstring W(const std::string& s) const { return std::wstring(s.begin(), s.end()); }
  std::string folder;
};

TEST_F(Files, SmallReadsSeeTheWholeFileInOrder) {
  std::string bytes(200000, '\0');
  // Adding i / 256 shifts each 256-byte block, so a read from a wrong offset would not match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
  std::ofstream(folder + "/f.bin", std::ios::binary) << bytes;
  // The folder texts of the system use backslashes.
  const std::wstring path = W(folder) + L"\\f.bin";
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 200000);
  // High is set to 1 first so the check proves GetFileSize writes 0 into it.
  DWORD high = 1;
  EXPECT_EQ(GetFileSize(h, &high), 200000u);
  EXPECT_EQ(high, 0u);
  std::string read;
  char block[512];
  DWORD n = 0;
  while (ReadFile(h, block, 500, &n, nullptr) && n > 0) read.append(block, n);
  EXPECT_EQ(read, bytes);
  // A seek forgets what was read ahead.
  LARGE_INTEGER at{};
  at.QuadPart = 1000;
  ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
  ASSERT_TRUE(ReadFile(h, block, 10, &n, nullptr));
  EXPECT_EQ(std::string(block, n), bytes.substr(1000, 10));
  // After reading 10 bytes at 1000 the position is 1010, so -5 from the current position gives
  // 1005.
  at.QuadPart = -5;
  LARGE_INTEGER now{};
  ASSERT_TRUE(SetFilePointerEx(h, at, &now, FILE_CURRENT));
  EXPECT_EQ(now.QuadPart, 1005);
  at.QuadPart = -20000;
  EXPECT_FALSE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
  EXPECT_TRUE(CloseHandle(h));
  // The handle is already closed, so closing it again and reading through it both fail.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_FALSE(ReadFile(h, block, 10, &n, nullptr));
}

TEST_F(Files, WritingCreatingAndDeleting) {
  const std::wstring path = W(folder + "/nowy.txt");
  EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  // The text's UTF-8 encoding is 10 bytes (z and a one each, the four accented letters two each),
  // so this writes it without a terminator.
  ASSERT_TRUE(WriteFile(h, "zażółć", 10, &written, nullptr));
  EXPECT_EQ(written, 10u);
  CloseHandle(h);
  // CREATE_NEW refuses a file that exists.
  EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(fs::file_size(folder + "/nowy.txt"), 10u);
  EXPECT_TRUE(DeleteFileW(path.c_str()));
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  // A folder, a null or an empty path is no file.
  EXPECT_EQ(CreateFileW(W(folder).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileW(L"", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST_F(Files, AnInjectedReadErrorFailsAtItsOffset) {
  std::ofstream(folder + "/f.bin", std::ios::binary) << std::string(100000, 'x');
  const std::wstring path = W(folder + "/f.bin");
  // The first read covers bytes 0 to 50000; the second asks for 50000 to 100000 but stops at
  // 70000, giving 20000 bytes and false.
  platform::files::InjectReadError(path, 70000);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<char> buffer(50000);
  DWORD n = 0;
  EXPECT_TRUE(ReadFile(h, buffer.data(), 50000, &n, nullptr));
  EXPECT_EQ(n, 50000u);
  EXPECT_FALSE(ReadFile(h, buffer.data(), 50000, &n, nullptr));
  EXPECT_EQ(n, 20000u);
  CloseHandle(h);
}

TEST_F(Files, TheTemporaryFolderFollowsAFixedRule) {
  wchar_t buffer[MAX_PATH] = {};
  // The default is "/tmp/", 5 characters without the terminator.
  EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 5u);
  EXPECT_STREQ(buffer, L"/tmp/");
  platform::files::SetTempFolder(W(folder));
  const DWORD n = GetTempPathW(MAX_PATH, buffer);
  EXPECT_EQ(std::wstring(buffer), W(folder) + L"/");
  EXPECT_EQ(n, folder.size() + 1);
  wchar_t small[4];
  // With too small a buffer the length needed includes the terminator, one more than the length
  // returned on success.
  EXPECT_EQ(GetTempPathW(4, small), n + 1);   // the length needed
  EXPECT_EQ(platform::files::NativePath(L"a\\b/c"), "a/b/c");
}

// A machine lock has one holder at a time, another object of this process included, and is let
// go when its holder lets go or ends, however it ends.
TEST_F(Files, AMachineLockHasOneHolderUntilItLetsGoOrEnds) {
  using platform::files::MachineLock;
  // The folder's name makes the lock name unique to this run.
  const std::wstring name = L"files-test " + std::wstring(folder.begin(), folder.end());
  {
    MachineLock first(name), second(name), other(name + L" 2");
    ASSERT_EQ(first.TryLock(), MachineLock::kTaken);
    EXPECT_EQ(first.TryLock(), MachineLock::kTaken);  // held already
    // Second opens its own file, and flock on another open file conflicts even within one process.
    EXPECT_EQ(second.TryLock(), MachineLock::kBusy);
    EXPECT_EQ(other.TryLock(), MachineLock::kTaken);
    EXPECT_EQ(first.Path(), second.Path());
    EXPECT_NE(first.Path(), other.Path());
    first.Unlock();
    EXPECT_EQ(second.TryLock(), MachineLock::kTaken);
  }
  // A holder killed with its lock: the lock is free again.
  int held[2];
  // The child writes the byte only after taking the lock, so the parent never checks before the
  // child holds it.
  ASSERT_EQ(pipe(held), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    MachineLock lock(name);
    if (lock.TryLock() != MachineLock::kTaken || write(held[1], "h", 1) != 1) _exit(1);
    // pause keeps the child alive, holding the lock, until it is killed.
    pause();
    _exit(0);
  }
  // The child is then the pipe's only writer.
  close(held[1]);
  char byte = 0;
  ASSERT_TRUE(testutil::ReadFor(held[0], &byte, 1, 60000));
  MachineLock lock(name);
  EXPECT_EQ(lock.TryLock(), MachineLock::kBusy);
  kill(child, SIGKILL);
  // The lock is tried again only after the child has been waited for, so its descriptor is surely
  // closed.
  EXPECT_EQ(testutil::AwaitExit(child, 60000), -1);
  close(held[0]);
  EXPECT_EQ(lock.TryLock(), MachineLock::kTaken);
}

}  // namespace
