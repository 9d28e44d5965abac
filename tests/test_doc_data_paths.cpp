/* Installed data is found relative to the executable, from bin/ and from
   libexec/vantrel/, before the trees of the build; a moved install works. */
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "doc/data_paths.h"

namespace {

std::string Real(const std::string &path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

class DataPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrel_data_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { system(("rm -rf '" + root_ + "'").c_str()); }

  void MakeDirs(const std::string &rel) { system(("mkdir -p '" + root_ + "/" + rel + "'").c_str()); }
  void MakeFile(const std::string &rel) {
    FILE *f = fopen((root_ + "/" + rel).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("<html></html>\n", f);
    fclose(f);
  }
  /* A prefix with the manual and the examples installed. */
  void Install(const std::string &prefix) {
    MakeDirs(prefix + "/bin");
    MakeDirs(prefix + "/libexec/vantrel");
    MakeDirs(prefix + "/share/vantrel/examples");
    MakeDirs(prefix + "/share/doc/vantrel");
    MakeFile(prefix + "/share/doc/vantrel/index.html");
  }

  std::string root_;
};

TEST_F(DataPaths, InstalledDataIsFoundFromEitherProgramDirectory) {
  Install("usr");
  const struct {
    const char *exe_dir;
  } cases[] = {{"usr/bin"}, {"usr/libexec/vantrel"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.exe_dir);
    std::string exe_dir = root_ + "/" + c.exe_dir;
    EXPECT_EQ(data_find(DataItem::kManual, exe_dir), Real(root_ + "/usr/share/doc/vantrel/index.html"));
    EXPECT_EQ(data_find(DataItem::kExamples, exe_dir), Real(root_ + "/usr/share/vantrel/examples"));
  }
}

TEST_F(DataPaths, AMovedInstallFindsItsOwnData) {
  Install("first");
  ASSERT_EQ(rename((root_ + "/first").c_str(), (root_ + "/moved").c_str()), 0);
  std::string found = data_find(DataItem::kExamples, root_ + "/moved/bin");
  EXPECT_EQ(found, Real(root_ + "/moved/share/vantrel/examples"));
  EXPECT_EQ(found.find(".."), std::string::npos);
}

TEST_F(DataPaths, WithoutAnInstallTheSourceTreeServes) {
  /* A program in a build directory: nothing installed beside it. */
  MakeDirs("build");
  for (const std::string &exe_dir : {root_ + "/build", std::string()}) {
    SCOPED_TRACE(exe_dir);
    EXPECT_EQ(data_find(DataItem::kExamples, exe_dir), Real(VANTREL_EXAMPLES));
  }
}

TEST_F(DataPaths, AnEntryOfTheWrongKindIsPassedOver) {
  /* A directory where the manual page should be, a file where the
     examples directory should be: neither is taken for the item. */
  MakeDirs("usr/bin");
  MakeDirs("usr/share/doc/vantrel/index.html");
  MakeDirs("usr/share/vantrel");
  MakeFile("usr/share/vantrel/examples");
  std::string exe_dir = root_ + "/usr/bin";
  EXPECT_NE(data_find(DataItem::kManual, exe_dir), Real(root_ + "/usr/share/doc/vantrel/index.html"));
  EXPECT_EQ(data_find(DataItem::kExamples, exe_dir), Real(VANTREL_EXAMPLES));
}

} // namespace
