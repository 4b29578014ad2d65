#include "platform/files/machine_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/base/utf8.h"

namespace platform::files {
namespace {

// The machine's folder for lock files: shared by every user and not private to a service (a
// service's own temporary folder would hide its locks from the user's programs).
std::string LockFolder() {
  for (const char* folder : {"/run/lock", "/tmp"})
    if (::access(folder, W_OK | X_OK) == 0) return folder;
  return "/tmp";
}

// FNV-1a, 64 bits: the same digest in every process and build.
std::uint64_t Digest(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Opens the lock file, making it when missing; every user of the machine may open it (for a lock
// only reading is needed). A file another user made is opened without O_CREAT, which a sticky
// folder refuses for files of others.
int OpenLockFile(const std::string& path) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::fchmod(fd, 0644);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

MachineLock::MachineLock(const std::wstring& name) {
  char file[64];
  std::snprintf(file, sizeof file, "/vantor-%016llx.lock",
                static_cast<unsigned long long>(Digest(platform::utf8::FromWide(name))));
  path_ = LockFolder() + file;
}

MachineLock::Result MachineLock::TryLock() {
  if (fd_ >= 0) return kTaken;
  const int fd = OpenLockFile(path_);
  if (fd < 0) return kUnavailable;
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? kBusy : kUnavailable;
  }
  fd_ = fd;
  return kTaken;
}

void MachineLock::Unlock() {
  if (fd_ < 0) return;
  ::close(fd_);  // lets go of the lock; the file stays (removing it would let two holders in)
  fd_ = -1;
}

}  // namespace platform::files
