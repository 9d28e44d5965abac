/* Where vantrel's sibling programs are. */
#include "doc/sibling_program.h"

#include <limits.h>
#include <unistd.h>

#include <cstring>

std::string sibling_own_directory() {
  char path[PATH_MAX];
  // One byte is held back for the terminating NUL, which readlink does not write.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  path[n] = 0;
  char *slash = strrchr(path, '/');
  if (!slash) return std::string();
  *slash = 0;
  return path;
}

std::vector<std::string> sibling_candidates(const std::string &name) {
  std::string dir = sibling_own_directory();
  if (dir.empty()) return {};
  // With dir "/usr/bin" and name "x", the candidates are "/usr/bin/x", then
  // "/usr/bin/../libexec/vantrel/x".
  return {dir + "/" + name, dir + "/../libexec/vantrel/" + name};
}

std::string sibling_program(const std::string &name) {
  for (const std::string &path : sibling_candidates(name))
    if (access(path.c_str(), X_OK) == 0) return path;
  return std::string();
}
