/* Where the program's installed data is. */
#include "doc/data_paths.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "doc/sibling_program.h"

#ifndef VANTREL_SOURCE_DIR
// When the build sets no tree directories, tree_path gives empty and no tree candidate is added.
#define VANTREL_SOURCE_DIR ""
#endif
#ifndef VANTREL_BUILD_DIR
#define VANTREL_BUILD_DIR ""
#endif

/* The item below an install prefix, and where an uninstalled build has it. */
static const char *installed_part(DataItem item) {
  // Every item other than kManual is looked for as the examples directory.
  return item == DataItem::kManual ? "share/doc/vantrel/index.html" : "share/vantrel/examples";
}

static std::string tree_path(DataItem item) {
  if (item == DataItem::kManual)
    return *VANTREL_BUILD_DIR ? std::string(VANTREL_BUILD_DIR) + "/docs/html/index.html" : std::string();
  return *VANTREL_SOURCE_DIR ? std::string(VANTREL_SOURCE_DIR) + "/examples" : std::string();
}

std::vector<std::string> data_candidates(DataItem item, const std::string &exe_dir) {
  std::vector<std::string> paths;
  // With no executable directory, only the tree candidate can be listed.
  if (!exe_dir.empty()) {
    paths.push_back(exe_dir + "/../" + installed_part(item));
    // One level up covers an executable in PREFIX/bin. Two levels cover PREFIX/libexec/vantrel,
    // where bin/../share becomes libexec/vantrel/../../share.
    paths.push_back(exe_dir + "/../../" + installed_part(item));
  }
  std::string tree = tree_path(item);
  if (!tree.empty()) paths.push_back(tree);
  return paths;
}

std::string data_find(DataItem item, const std::string &exe_dir) {
  for (const std::string &path : data_candidates(item, exe_dir)) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    // A path of the wrong kind is skipped, such as a directory in place of the manual.
    bool fits = item == DataItem::kManual ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
    if (!fits) continue;
    char resolved[PATH_MAX];
    // If realpath fails, the path is still returned, unresolved.
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
  }
  return std::string();
}

std::string data_path(DataItem item) { return data_find(item, sibling_own_directory()); }

std::vector<std::string> data_searched(DataItem item) {
  return data_candidates(item, sibling_own_directory());
}
