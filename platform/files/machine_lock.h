#pragma once
// A lock that the processes of this machine share by a name: an advisory lock (flock) of an empty
// file in the machine's lock folder ("/run/lock", else the temporary folder), the file named by a
// digest of the name. One holder at a time (another MachineLock of the same name in this process
// is another holder); the system lets go of it when its holder ends, however it ends, so a name
// that nobody holds tells that no living process does.
#include <string>

namespace platform::files {

class MachineLock {
 public:
  explicit MachineLock(const std::wstring& name);
  ~MachineLock() { Unlock(); }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

  enum Result { kTaken, kBusy, kUnavailable };
  // Takes the lock without waiting: taken (or held already), busy (another holder has it), or
  // unavailable (its file cannot be opened or locked: a lock folder that cannot be written; then
  // nobody on the machine can tell who holds it).
  Result TryLock();
  void Unlock();
  bool Held() const { return fd_ >= 0; }
  // The lock's file.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace platform::files
