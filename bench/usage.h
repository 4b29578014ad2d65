// Every benchmark answers --help (or -h) with its usage on the standard output and exit status 0.
#pragma once

#include <cstdio>
#include <cstring>

namespace bench {

// Whether the program's words ask for its usage; prints `usage` when they do.
inline bool AskedForHelp(int argc, char** argv, const char* usage) {
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(usage, stdout);
      return true;
    }
  return false;
}

}  // namespace bench
