/* Starting a sibling program of vantrel: the toolkit and the graphics
   libraries live in their own executables, so the engine's modes load neither. */
#include "app/sibling_exec.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "doc/sibling_program.h"

int sibling_exec(const char *name, const char *what, int argc, char **argv) {
  std::string dir = sibling_own_directory();
  if (dir.empty()) {
    fprintf(stderr, "vantrel: cannot find %s: /proc/self/exe: %s\n", what, strerror(errno));
    return 2;
  }
  const std::vector<std::string> candidates = sibling_candidates(name);
  std::vector<char *> args(argv, argv + argc);
  args.push_back(nullptr);
  for (const std::string &path : candidates) {
    if (access(path.c_str(), X_OK) != 0) continue;
    args[0] = const_cast<char *>(path.c_str());
    execv(path.c_str(), args.data());
    /* Found but it would not start: say so rather than try the next. */
    fprintf(stderr, "vantrel: cannot start %s %s: %s\n", what, path.c_str(), strerror(errno));
    return 2;
  }
  fprintf(stderr, "vantrel: cannot find %s %s in %s or %s/../libexec/vantrel\n", what, name, dir.c_str(),
          dir.c_str());
  return 2;
}
