/* File → Export Picture…: the typed size, and pictures drawn by the
   worksheet modes' program exactly as `vantrel --render` draws them. */
#include "doc/document.h"
#include "doc/picture_export.h"
#include "doc/runtime.h"
#include "doc/worksheet.h"
#include "graphlib/offscreen.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <GL/gl.h>
#include <sys/stat.h>

namespace {

// Each row pairs typed text with either the expected size or, when width is 0, a phrase the
// refusal reason must contain. For example "16384x16384" has both sides inside 1 to 16384 and is
// still refused as too large, so the whole picture has a limit beyond the per-side range.
TEST(PictureSize, TypedSizesAreReadOrRefusedWithTheReason) {
  const struct {
    const char *text;
    int width, height; /* 0: refused */
    const char *reason;
  } cases[] = {
      {"800x600", 800, 600, ""},
      {" 1024 X 768 ", 1024, 768, ""},
      {"1x1", 1, 1, ""},
      {"800", 0, 0, "width x height"},
      {"800x600x2", 0, 0, "width x height"},
      {"axb", 0, 0, "width x height"},
      {"0x600", 0, 0, "1 to 16384"},
      {"-5x10", 0, 0, "1 to 16384"},
      {"16385x10", 0, 0, "1 to 16384"},
      {"99999999999999999999x1", 0, 0, "1 to 16384"},
      {"16384x16384", 0, 0, "too large"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    int w = 0, h = 0;
    std::string reason;
    bool ok = picture_size_parse(c.text, &w, &h, &reason);
    // A case counts as accepted exactly when its expected width is nonzero, so the table needs no
    // separate flag.
    EXPECT_EQ(ok, c.width != 0);
    if (ok) {
      EXPECT_EQ(w, c.width);
      EXPECT_EQ(h, c.height);
    } else {
      // Only a substring of the reason is checked, so the wording around it may change. The empty
      // reason of an accepted row is never looked at.
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
  }
}

// Gives each test an open runtime, an empty worksheet, and the path of the vantrel-worksheet
// program that sits in the same directory as VANTREL_BINARY.
class PictureExport : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    calc_stream_buffer_init(&err_);
    RuntimeOptions options;
    // Output and errors share one buffer, err_, which TearDown frees after the runtime is closed.
    options.out = options.err = &err_;
    ASSERT_TRUE(runtime_open(&rt_, options));
    worksheet_init(&ws_);
    program_ = std::filesystem::path(VANTREL_BINARY).parent_path() / "vantrel-worksheet";
    // TMPDIR points into the test's own directory, so the export test can afterwards look there
    // for leftover vantrel-export- files.
    setenv("TMPDIR", Path("").c_str(), 1);
  }
  // Undoes SetUp in reverse order, resetting the worksheet before the runtime closes.
  void TearDown() override {
    unsetenv("TMPDIR");
    ws_ = Worksheet();
    runtime_close(&rt_);
    calc_stream_buffer_free(&err_);
    ProgramTest::TearDown();
  }
  CalcStream err_;
  Runtime rt_;
  Worksheet ws_;
  std::string program_;
};

/* The picture is the command line's, byte for byte, and the temporary
   worksheet is gone afterwards, whatever happened. */
TEST_F(PictureExport, DrawsWhatTheCommandLineDrawsAndLeavesNothingBehind) {
  std::string reason;
  std::string png = Path("out.png"), svg = Path("out.svg");
  // Only the target name differs between the two calls, and the SVG is then checked to start as
  // XML, so the name's extension picks the format.
  ASSERT_TRUE(picture_export(ws_, rt_.engine, program_, png, 64, 48, &reason)) << reason;
  ASSERT_TRUE(picture_export(ws_, rt_.engine, program_, svg, 64, 48, &reason)) << reason;
  std::string sheet = Path("sheet.vtws");
  ASSERT_TRUE(worksheet_save_file(ws_, rt_.engine, sheet.c_str(), &err_));
  // The command line renders the same worksheet, saved to a file, at the same size, and its PNG
  // must equal the exported one byte for byte.
  ProgramOutcome o = Run({"--render", sheet, "-o", Path("cli.png"), "--size", "64x48"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadWholeFile(png), ReadWholeFile(Path("cli.png")));
  EXPECT_EQ(ReadWholeFile(svg).rfind("<?xml", 0), 0u);

  // Three failures, each with its own reason. A target in a missing directory names the path, an
  // empty program path reports that it cannot be found, and a program path with no file behind it
  // reports that it cannot start.
  EXPECT_FALSE(picture_export(ws_, rt_.engine, program_, Path("no/such/dir/x.png"), 64, 48, &reason));
  EXPECT_NE(reason.find("no/such/dir/x.png"), std::string::npos) << reason;
  EXPECT_FALSE(picture_export(ws_, rt_.engine, "", png, 64, 48, &reason));
  EXPECT_NE(reason.find("cannot find vantrel-worksheet"), std::string::npos) << reason;
  EXPECT_FALSE(picture_export(ws_, rt_.engine, Path("missing-program"), png, 64, 48, &reason));
  EXPECT_NE(reason.find("cannot start"), std::string::npos) << reason;

  // Every export above, the failed ones included, must have removed its temporary worksheet from
  // TMPDIR, which is the test directory here.
  for (const auto &entry : std::filesystem::directory_iterator(Path("")))
    EXPECT_EQ(entry.path().string().find("vantrel-export-"), std::string::npos) << entry.path();
}

/* A PNG that cannot be written says why and leaves what was there as it
   was: no half-written file, no device removed, an earlier picture kept. */
TEST_F(PictureExport, FailedPngWritesSayWhyAndLeaveTheTargetAsItWas) {
  std::string reason;
  // Before any offscreen picture is drawn there are no pixels to read back, and the failed write
  // must not create the file.
  EXPECT_FALSE(picture_write_png(Path("early.png"), &reason)) << "no picture drawn yet";
  EXPECT_NE(reason.find("could not be read back"), std::string::npos) << reason;
  EXPECT_FALSE(std::filesystem::exists(Path("early.png")));

  // A 16 by 16 offscreen picture cleared to white gives something to write. A result of 1 from
  // begin means it opened.
  ASSERT_EQ(graph_offscreen_begin(16, 16, nullptr), 1);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  std::string kept = Path("kept.png");
  ASSERT_TRUE(picture_write_png(kept, &reason)) << reason;
  const std::string before = ReadWholeFile(kept);
  struct stat st;
  // /dev/full is used only where it exists as a character device. Elsewhere that row repeats the
  // missing-directory case under another file name.
  const bool have_dev_full = stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode);
  const struct {
    std::string path;
    const char *why;
  } cases[] = {
      {Path("no/such/dir/x.png"), "a missing directory"},
      {Path(""), "a directory"},
      {have_dev_full ? "/dev/full" : Path("no/such/dir/y.png"), "a device that is always full"},
  };
  for (const auto &c : cases) {
    reason.clear();
    EXPECT_FALSE(picture_write_png(c.path, &reason)) << c.why;
    EXPECT_FALSE(reason.empty()) << c.why;
  }
  // The failed write must not have replaced the device with a regular file.
  if (have_dev_full) {
    ASSERT_EQ(stat("/dev/full", &st), 0) << "the device was removed";
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  // None of the failed writes touched the picture written earlier.
  EXPECT_EQ(ReadWholeFile(kept), before);
  graph_offscreen_end();
}

}  // namespace
