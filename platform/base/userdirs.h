#pragma once
// The user's folders by the XDG base-directory rules, and the folders a program makes for itself.
//
// The data folder is $XDG_DATA_HOME, the configuration folder $XDG_CONFIG_HOME, each only when it
// is an absolute path; else $HOME/.local/share and $HOME/.config. The home folder is $HOME when it
// is set and not empty, the account's home from the password database only when it is not.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform::userdirs {

inline std::string Home() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

namespace detail {
inline std::string BaseFolder(const char* variable, const char* underHome) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  return Home() + underHome;
}
}  // namespace detail

// $XDG_DATA_HOME, else ~/.local/share.
inline std::string DataHome() { return detail::BaseFolder("XDG_DATA_HOME", "/.local/share"); }
// $XDG_CONFIG_HOME, else ~/.config.
inline std::string ConfigHome() { return detail::BaseFolder("XDG_CONFIG_HOME", "/.config"); }

// Makes the folder and the missing folders it is in, each that it makes with mode 0700 whatever
// the umask (a folder that exists keeps its mode). False, with errno, when one cannot be made or
// the path names something that is no folder.
inline bool MakeOwnFolders(const std::string& path) {
  if (path.empty()) return true;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeOwnFolders(path.substr(0, slash))) return false;
  if (::mkdir(path.c_str(), 0700) != 0) return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  ::chmod(path.c_str(), 0700);  // the umask may have taken bits away
  return true;
}

}  // namespace platform::userdirs
