/* Starting the desktop application from the command-line program: the
   toolkit lives in its own executable, so the command-line modes never load it. */
#include "app/desktop_exec.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static const char desktop_name[] = "vantrel-desktop";

/* The directory of this executable, from the kernel (not argv[0], which the
   caller chooses); empty when it cannot be read. */
static std::string own_directory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  path[n] = 0;
  char *slash = strrchr(path, '/');
  if (!slash) return std::string();
  *slash = 0;
  return path;
}

int desktop_exec(int argc, char **argv) {
  std::string dir = own_directory();
  if (dir.empty()) {
    fprintf(stderr, "vantrel: cannot find the desktop application: /proc/self/exe: %s\n", strerror(errno));
    return 2;
  }
  const std::string candidates[] = {dir + "/" + desktop_name, dir + "/../libexec/vantrel/" + desktop_name};
  std::vector<char *> args(argv, argv + argc);
  args.push_back(nullptr);
  for (const std::string &path : candidates) {
    if (access(path.c_str(), X_OK) != 0) continue;
    args[0] = const_cast<char *>(path.c_str());
    execv(path.c_str(), args.data());
    /* Found but it would not start: say so rather than try the next. */
    fprintf(stderr, "vantrel: cannot start the desktop application %s: %s\n", path.c_str(), strerror(errno));
    return 2;
  }
  fprintf(stderr, "vantrel: cannot find the desktop application %s in %s or %s/../libexec/vantrel\n", desktop_name,
          dir.c_str(), dir.c_str());
  return 2;
}
