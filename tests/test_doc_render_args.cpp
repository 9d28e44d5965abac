/* The arguments of --render and --resave read without touching a file:
   one table of command lines, what each gives or the message it refuses
   with. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/render_args.h"

namespace {

// Each row is handed to render_args_parse as it would follow --render. An accepted row must give
// w.vtws as its input, wherever it stands, and 800 x 600 when no --size is given. The output's
// extension is matched whatever its case, so p.PNG and p.sVg pass. A refused row either finds
// error_has in the message or expects an empty message for the usage text.
TEST(RenderArgs, CommandLinesGiveTheirSettingsOrSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args; /* after --render */
    bool ok;
    PictureFormat format; /* when ok */
    int width, height;    /* when ok */
    // Left empty in the rows that stand for a bare or malformed command line, such as no output,
    // two inputs or -o with no path.
    std::string error_has; /* when refused; empty: the usage text */
  } cases[] = {
      {{"w.vtws", "-o", "p.png"}, true, PictureFormat::kPng, 800, 600, ""},
      {{"-o", "p.PNG", "--size", "30x20", "w.vtws"}, true, PictureFormat::kPng, 30, 20, ""},
      {{"w.vtws", "-o", "p.svg"}, true, PictureFormat::kSvg, 800, 600, ""},
      {{"w.vtws", "-o", "p.sVg"}, true, PictureFormat::kSvg, 800, 600, ""},
      {{"w.vtws", "-o", "f%03d.png", "--animate", "a=0:1", "--frames", "4"}, true, PictureFormat::kPng, 800, 600, ""},
      {{"w.vtws", "-o", "p.jpg"}, false, {}, 0, 0, ".png or .svg"},
      {{"w.vtws", "-o", "png"}, false, {}, 0, 0, ".png or .svg"},
      {{"w.vtws", "-o", ""}, false, {}, 0, 0, ".png or .svg"},
      {{"w.vtws", "-o", "f%d.svg", "--animate", "a=0:1", "--frames", "2"}, false, {}, 0, 0, "PNG frames"},
      {{"w.vtws", "-o", "f%d.png.txt", "--animate", "a=0:1", "--frames", "2"}, false, {}, 0, 0, ".png or .svg"},
      {{"w.vtws", "-o", "p.png", "--size", "0x5"}, false, {}, 0, 0, "each side 1 to"},
      {{"w.vtws", "-o", "p.png", "--size", "16384x16384"}, false, {}, 0, 0, "pixels"},
      {{"w.vtws", "-o", "p.png", "--animate"}, false, {}, 0, 0, "needs a value"},
      {{"w.vtws", "-o", "p%d.png", "--animate", "a=0:1", "--animate", "b=0:1"}, false, {}, 0, 0, "twice"},
      {{"w.vtws", "-o", "p.png", "--frames", "2"}, false, {}, 0, 0, "needs --animate"},
      {{"w.vtws", "-o", "p%d.png", "--animate", "a=0:1"}, false, {}, 0, 0, "needs --frames"},
      {{"w.vtws"}, false, {}, 0, 0, ""},
      {{"-o", "p.png"}, false, {}, 0, 0, ""},
      {{"w.vtws", "other.vtws", "-o", "p.png"}, false, {}, 0, 0, ""},
      {{"w.vtws", "-o"}, false, {}, 0, 0, ""},
      {{}, false, {}, 0, 0, ""},
  };
  for (const Case &c : cases) {
    std::string line;
    // The arguments joined by spaces name the failing row, for example "w.vtws -o p.png --size 0x5
    // ".
    for (const std::string &a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    RenderArgs a;
    // Seeded with a non-empty value so that a row expecting the usage text passes only when the
    // parser itself clears the message to "".
    std::string error = "unset";
    ASSERT_EQ(render_args_parse(c.args, &a, &error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(a.input, "w.vtws");
      EXPECT_EQ(a.format, c.format);
      EXPECT_EQ(a.width, c.width);
      EXPECT_EQ(a.height, c.height);
    } else if (c.error_has.empty()) {
      // An empty message is how a refusal asks for the usage text rather than a specific reason.
      EXPECT_EQ(error, "") << "the usage is shown";
    } else {
      EXPECT_NE(error.find(c.error_has), std::string::npos) << error;
    }
  }
}

// resave_args_parse takes exactly two positional paths, in then out, and the same path for both is
// allowed; zero, one or three arguments are refused.
TEST(RenderArgs, ResaveTakesExactlyAnInputAndAnOutput) {
  std::string in, out, error;
  EXPECT_TRUE(resave_args_parse({"a.vtws", "a.vtws"}, &in, &out, &error));
  EXPECT_EQ(in, "a.vtws");
  EXPECT_EQ(out, "a.vtws");
  // The argument count in the failure message tells which of the three lists was accepted.
  for (const std::vector<std::string> &args :
       std::vector<std::vector<std::string>>{{}, {"a"}, {"a", "b", "c"}})
    EXPECT_FALSE(resave_args_parse(args, &in, &out, &error)) << args.size();
}

}  // namespace
