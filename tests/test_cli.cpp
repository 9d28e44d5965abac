/* The vantrel program end to end: modes, --calc on files and standard
   input, output streams and exit statuses. */
#include <gtest/gtest.h>

#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Outcome = ProgramOutcome;


/* Each test gets its own directory for inputs and captured outputs. */
class Cli : public ProgramTest {
 protected:
  /* The bytes of a fresh worksheet as the program saves it, with the first
     function's equation set to text (empty: left empty). */
  std::string FreshSheet(const std::string &text = "") {
    std::string fresh = Path("fresh.vtws");
    Outcome saved = Run({"--resave", Input("min.vtws", "vers 4 0001\n"), fresh});
    EXPECT_EQ(saved.status, 0) << saved.err;
    std::string bytes = ReadWholeFile(fresh);
    size_t first_text = bytes.find("strn 0 \n", bytes.find("ends 4 func\n"));
    EXPECT_NE(first_text, std::string::npos);
    if (first_text != std::string::npos && !text.empty())
      bytes.replace(first_text, 8, "strn " + std::to_string(text.size()) + " " + text + "\n");
    return bytes;
  }
};

/* ======== Modes ======== */

TEST_F(Cli, VersionPrintsTheVersion) {
  Outcome o = Run({"--version"});
  EXPECT_EQ(o.out, "v0.04\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 0);
}

TEST_F(Cli, HelpListsTheOptionsAndSucceeds) {
  Outcome o = Run({"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("--calc"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("--help"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("--version"), std::string::npos) << o.out;
  EXPECT_EQ(o.err, "");
}

TEST_F(Cli, UnknownModeExitsTwo) {
  for (const char *mode : {"--bogus", "-x", "--calcx"}) {
    Outcome o = Run({mode});
    EXPECT_EQ(o.status, 2) << mode;
    EXPECT_EQ(o.out, "") << mode;
    EXPECT_NE(o.err, "") << mode << ": no message";
  }
}

/* The command-line modes start without the windowing toolkit, and the
   calculator's own modes without the graphics libraries: the dynamic
   loader, asked to list what it loads, never names them. */
TEST_F(Cli, CommandLineModesLoadOnlyWhatTheyUse) {
  std::string text = Input("one.txt", "1+1\n");
  std::string ws = Input("empty.vtws", "vers 4 0001\n");
  const struct {
    std::vector<std::string> args;
    bool graphics;
  } runs[] = {
      {{"--version"}, false},
      {{"--calc", text}, false},
      {{"--glsl", "f", text}, false},
      {{"--calc", "--worksheet", ws, text}, true},
      {{"--render", ws, "-o", Path("out.png"), "--size", "8x8"}, true},
  };
  setenv("LD_DEBUG", "libs", 1);
  for (const auto &run : runs) {
    Outcome o = Run(run.args);
    std::string line;
    for (const std::string &arg : run.args) line += arg + " ";
    SCOPED_TRACE(line);
    EXPECT_NE(o.err.find("calling init"), std::string::npos) << "no loader trace: " << o.err.substr(0, 300);
    EXPECT_EQ(o.err.find("libwx_"), std::string::npos);
    EXPECT_EQ(o.err.find("libgtk"), std::string::npos);
    if (!run.graphics) {
      EXPECT_EQ(o.err.find("libGL"), std::string::npos);
      EXPECT_EQ(o.err.find("libEGL"), std::string::npos);
    }
  }
  unsetenv("LD_DEBUG");
}

/* With no mode, vantrel becomes the desktop application found beside it,
   and with a mode that reads a worksheet, vantrel-worksheet, with the same
   arguments; without the program it says so. */
TEST_F(Cli, OtherModesStartTheirProgramBesideIt) {
  std::filesystem::create_directory(Path("bin"));
  program_ = Path("bin/vantrel");
  std::filesystem::copy_file(VANTREL_BINARY, program_);
  const struct {
    const char *program, *what;
    std::vector<std::string> args;
    std::string out;
  } rows[] = {
      {"vantrel-desktop", "the desktop application", {}, "0 [] []\n"},
      {"vantrel-desktop", "the desktop application", {"my sheet.vtws"}, "1 [my sheet.vtws] []\n"},
      {"vantrel-worksheet", "the worksheet modes", {"--render", "w.vtws", "-o", "o.png"}, "4 [--render] [w.vtws]\n"},
      {"vantrel-worksheet", "the worksheet modes", {"--resave", "a", "b"}, "3 [--resave] [a]\n"},
      {"vantrel-worksheet", "the worksheet modes", {"--calc", "--worksheet", "w.vtws"}, "3 [--calc] [--worksheet]\n"},
      {"vantrel-worksheet", "the worksheet modes", {"--glsl", "f", "--worksheet", "w"}, "4 [--glsl] [f]\n"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.program + std::string(" ") + (row.args.empty() ? "" : row.args[0]));
    std::filesystem::remove(Path(std::string("bin/") + row.program));
    Outcome missing = Run(row.args);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find(std::string("cannot find ") + row.what + " " + row.program), std::string::npos)
        << missing.err;

    std::string stand_in = Input(std::string("bin/") + row.program, "#!/bin/sh\necho \"$# [$1] [$2]\"\nexit 7\n");
    chmod(stand_in.c_str(), 0755);
    Outcome o = Run(row.args);
    EXPECT_EQ(o.out, row.out);
    EXPECT_EQ(o.status, 7);
  }
}

/* The example files run without a message. */
TEST_F(Cli, ExamplesRunCleanly) {
  for (const char *name : {"basics.calc", "complex_and_matrices.calc"}) {
    Outcome o = Run({"--calc", std::string(VANTREL_EXAMPLES) + "/" + name});
    EXPECT_EQ(o.status, 0) << name;
    EXPECT_EQ(o.err, "") << name;
    EXPECT_NE(o.out, "") << name;
  }
}

/* ======== --calc on a file ======== */

struct CalcRow {
  const char *what;
  std::string input;
  std::string out;
  std::string err;
  int status;
};

std::vector<CalcRow> CalcRows() {
  using namespace std::string_literals;
  return {
      {"results on stdout, messages on stderr", "1+1\nq\n2*3\n", "2\n6\n", "Symbol \"q\" not found\n", 0},
      {"last expression fails", "2*3\nq\n", "6\n", "Symbol \"q\" not found\n", 1},
      {"a failing expression followed by a definition", "q\nc=1\n", "", "Symbol \"q\" not found\n", 1},
      {"text without a final line feed", "1+1", "2\n", "", 0},
      {"definition without a final line feed", "c=5", "", "", 0},
      {"use without a final line feed", "c=5\nc*2", "10\n", "", 0},
      {"empty file", "", "", "", 0},
      {"blank lines and comments", "\n# a comment\n\n3 # three\n", "3\n", "", 0},
      {"carriage returns are skipped", "1+1\r\n2*3\r\n", "2\n6\n", "", 0},
      {"standard constants", "pi\ne\nepsilon\na\nb\n", "3.14159\n2.71828\n0.001\n0\n0\n", "", 0},
      {"standard deriv", "deriv(sin,0)\nderiv(cos,0)\n", "1\n0\n", "", 0},
      {"standard functions", "lerp(0,10,0.25)\nclamp(0,1,5)\nmag2(3,4)\nstep(2,1)\nstep(0,1)\n",
       "2.5\n1\n5\n1\n0\n", "", 0},
      {"definitions only", "f(x)=x*2\nc=3\n", "", "", 0},
      {"definitions then uses", "f(x)=x*2\nc=3\nf(c)+1\n", "7\n", "", 0},
      {"function of two parameters", "g(x,y)=x+y\ng(1,2)\n", "3\n", "", 0},
      {"function of three parameters", "h(x,y,z)=x*100+y*10+z\nh(1,2,3)\n", "123\n", "", 0},
      {"bad line then a good expression", "1+\n2+2\n", "4\n", "syntax error, unexpected EOL\n", 0},
      {"good expression then a bad last line", "2+2\n1+\n", "4\n", "syntax error, unexpected EOL\n", 1},
      {"redefinition", "c=1\nc=2\nc\n", "2\n", "", 0},
      {"cyclical definition", "c=c+1\nc\n", "", "Cyclical definition of \"c\"\n", 1},
      {"value forms", "1+2i\n{1,2;3,4}\n1/0\n", "1+2i\n1 2\n3 4\ninf\n", "", 0},
      {"wrong argument count", "g(x)=x\ng(1,2)\n", "",
       "Incorrect number of args to function g. Expected 1, got 2.\n", 1},
      /* A NUL byte would end the engine's text: its line is an error, the others run. */
      {"NUL inside a line", "1+1\n2\0+2\n3*3\n"s, "2\n9\n",
       "line 2: a NUL byte in the line; it is not run\n", 1},
      {"NUL on the first line", "\0q\n5\n"s, "5\n", "line 1: a NUL byte in the line; it is not run\n", 1},
      {"NUL on an unfinished last line", "c=4\nc+1\n\0"s, "5\n",
       "line 3: a NUL byte in the line; it is not run\n", 1},
      {"definitions around NUL lines still count", "c=1\n\0\n\0x\nc+1\n"s, "2\n",
       "line 2: a NUL byte in the line; it is not run\nline 3: a NUL byte in the line; it is not run\n", 1},
  };
}

TEST_F(Cli, CalcFile) {
  for (const CalcRow &row : CalcRows()) {
    std::string file = Input("input.txt", row.input);
    Outcome o = Run({"--calc", file});
    EXPECT_EQ(o.out, row.out) << row.what;
    EXPECT_EQ(o.err, row.err) << row.what;
    EXPECT_EQ(o.status, row.status) << row.what;
  }
}

/* The same texts give the same results through standard input, named
   "-" or not named at all. */
TEST_F(Cli, CalcStandardInput) {
  for (const CalcRow &row : CalcRows()) {
    std::string file = Input("stdin.txt", row.input);
    Outcome dash = Run({"--calc", "-"}, file);
    EXPECT_EQ(dash.out, row.out) << row.what << " (--calc -)";
    EXPECT_EQ(dash.err, row.err) << row.what << " (--calc -)";
    EXPECT_EQ(dash.status, row.status) << row.what << " (--calc -)";
    Outcome bare = Run({"--calc"}, file);
    EXPECT_EQ(bare.out, row.out) << row.what << " (--calc)";
    EXPECT_EQ(bare.err, row.err) << row.what << " (--calc)";
    EXPECT_EQ(bare.status, row.status) << row.what << " (--calc)";
  }
}

/* A named file wins over standard input. */
TEST_F(Cli, NamedFileIsReadNotStandardInput) {
  std::string file = Input("a.txt", "1+1\n");
  std::string other = Input("b.txt", "5*5\n");
  Outcome o = Run({"--calc", file}, other);
  EXPECT_EQ(o.out, "2\n");
  EXPECT_EQ(o.status, 0);
}

TEST_F(Cli, LongInput) {
  std::string text, expected;
  for (int i = 0; i < 40000; i++) {
    text += std::to_string(i) + "+1\n";
    expected += std::to_string(i + 1) + "\n";
  }
  std::string file = Input("long.txt", text);
  Outcome o = Run({"--calc", file});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(o.out == expected) << "output of " << o.out.size() << " bytes differs from the expected "
                                 << expected.size();
  Outcome s = Run({"--calc"}, file);
  EXPECT_EQ(s.status, 0);
  EXPECT_TRUE(s.out == expected) << "through standard input";
}

TEST_F(Cli, SessionFromTheDataDirectory) {
  std::string data = VANTREL_TEST_DATA;
  Outcome o = Run({"--calc", data + "/calc_session.txt"});
  EXPECT_EQ(o.out, ReadWholeFile(data + "/calc_session.out"));
  EXPECT_EQ(o.err, ReadWholeFile(data + "/calc_session.err"));
  EXPECT_EQ(o.status, 0);
}

/* ======== --glsl ======== */

/* Characters that make no token (a tab outside a declaration, "$") are
   echoed on standard error: standard output stays the shader alone, the
   same as for the input without them. When glslangValidator is there, the
   fragment with a main that calls the function also compiles. */
TEST_F(Cli, GlslOutputIsOnlyTheShaderWhateverTheOtherLinesHold) {
  const std::string base = "f(x)=x*2+1\n";
  Outcome clean = Run({"--glsl", "f", Input("clean.txt", base)});
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_NE(clean.out.find("float f ("), std::string::npos) << clean.out;
  ASSERT_EQ(clean.out.find_first_of("$\t"), std::string::npos) << "the shader itself holds neither";
  const struct {
    const char *what;
    std::string before, after; /* lines around the function's */
    std::string echoed;        /* on standard error */
  } rows[] = {
      {"a dollar in an expression line", "", "1$+2\n", "$"},
      {"a tab in an expression line", "", "1+\t2\n", "\t"},
      {"both on a line of their own", "", "$\t\n", "$\t"},
      {"both in another definition", "", "g(x)=x\t*$2\n", "\t$"},
      {"before and after the function", "\t$\n", "$\n", "\t$$"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    std::string text = row.before + base + row.after;
    Outcome o = Run({"--glsl", "f", Input("input.txt", text)});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.find_first_of("$\t"), std::string::npos);
    EXPECT_EQ(o.out, clean.out);
    EXPECT_NE(o.err.find(row.echoed), std::string::npos) << "echoed on standard error: " << o.err;
  }

  if (system("command -v glslangValidator >/dev/null 2>&1") != 0) {
    printf("glslangValidator not installed (Debian package glslang-tools): the shader is not validated\n");
    return;
  }
  Outcome o = Run({"--glsl", "f", Input("mixed.txt", base + "1$+\t2\n")});
  std::string frag = Input("f.frag", "#version 120\n" + o.out + "void main() { gl_FragColor = vec4(f(0.5)); }\n");
  std::string command = "glslangValidator " + frag + " >" + Path("validator.txt") + " 2>&1";
  EXPECT_EQ(system(command.c_str()), 0) << ReadWholeFile(Path("validator.txt"));
}

/* ======== --calc on a pipe ======== */

/* vantrel --calc with both ends on pipes held by the test. */
struct PipedCalc {
  pid_t pid = -1;
  int to = -1;   /* its standard input */
  int from = -1; /* its standard output */
};

PipedCalc StartPipedCalc() {
  PipedCalc p;
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return p;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = VANTREL_BINARY;
  char calc[] = "--calc";
  char *argv[] = {&program[0], calc, nullptr};
  if (posix_spawn(&p.pid, argv[0], &actions, nullptr, argv, environ) != 0) p.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  p.to = in[1];
  p.from = out[0];
  return p;
}

/* Reads until the text read ends with want, or the pipe ends, or nothing
   comes for a minute (a calculator waiting for more input never answers). */
std::string ReadUntil(int fd, const std::string &want) {
  std::string got;
  char buffer[256];
  while (got.size() < want.size() || got.compare(got.size() - want.size(), want.size(), want) != 0) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buffer, (size_t)n);
  }
  return got;
}

/* Each line's result comes out before the next line is written, and the
   input is still open: the calculator reads and answers line by line. */
TEST_F(Cli, CalcAnswersEachLineBeforeTheNextArrives) {
  PipedCalc p = StartPipedCalc();
  ASSERT_GT(p.pid, 0);
  const std::pair<const char *, const char *> exchanges[] = {
      {"1+1\n", "2\n"}, {"c=5\n", ""}, {"c*3\n", "15\n"}, {"q\n3\n", "3\n"},
  };
  std::string all;
  for (const auto &e : exchanges) {
    ASSERT_EQ(write(p.to, e.first, strlen(e.first)), (ssize_t)strlen(e.first));
    std::string got = ReadUntil(p.from, e.second);
    EXPECT_EQ(got, e.second) << "after " << e.first;
  }
  close(p.to);
  EXPECT_EQ(ReadUntil(p.from, "\x01"), "");
  close(p.from);
  int ws = 0;
  while (waitpid(p.pid, &ws, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
}

/* An endless input read by a reader who stops after three results: the
   calculator ends too, whether the broken pipe is a signal or an error. */
TEST_F(Cli, CalcEndsWhenItsReaderGoesAway) {
  for (const char *pipe_signal : {"", "trap '' PIPE; "}) {
    std::string command = std::string(pipe_signal) + "yes 1 | timeout 60 '" + VANTREL_BINARY + "' --calc | head -3";
    program_ = "/bin/sh";
    Outcome o = Run({"-c", command});
    program_ = VANTREL_BINARY;
    EXPECT_EQ(o.out, "1\n1\n1\n") << command;
    EXPECT_EQ(o.status, 0) << command;
  }
}

/* ======== Files that cannot be read ======== */

TEST_F(Cli, MissingFileExitsTwoNamingIt) {
  std::string missing = Path("no_such_file.txt");
  Outcome o = Run({"--calc", missing});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find(missing), std::string::npos) << o.err;
}

TEST_F(Cli, DirectoryExitsTwoNamingIt) {
  Outcome o = Run({"--calc", dir_});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find(dir_), std::string::npos) << o.err;
}

TEST_F(Cli, UnreadableFileExitsTwoNamingIt) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  std::string file = Input("locked.txt", "1+1\n");
  chmod(file.c_str(), 0);
  Outcome o = Run({"--calc", file});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find(file), std::string::npos) << o.err;
}

/* ======== Large pictures and bitmaps ======== */

TEST_F(Cli, RenderRefusesPicturesOverThePixelLimit) {
  std::string ws = Input("empty.vtws", "vers 4 0001\n");
  struct Case {
    const char *size;
    const char *message;
  } cases[] = {
      {"16384x16384", "at most 67108864 pixels"},
      {"8193x8192", "at most 67108864 pixels"},
      {"16385x1", "1 to 16384"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    std::string png = Path("big.png");
    Outcome o = Run({"--render", ws, "-o", png, "--size", c.size});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(png));
  }
}

/* One worksheet record. */
std::string record(const std::string &tag, const std::string &payload) {
  return tag + " " + std::to_string(payload.size()) + " " + payload + (tag == "rawb" ? "" : "\n");
}

/* A PNG signature and header claiming width x height, then the end chunk: no pixels at all. */
std::string png_header_only(uint32_t width, uint32_t height) {
  auto crc = [](const std::string &bytes) {
    uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
  };
  auto be32 = [](uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; i++) s += (char)(unsigned char)(v >> (24 - 8 * i));
    return s;
  };
  auto chunk = [&](const std::string &type, const std::string &body) {
    return be32((uint32_t)body.size()) + type + body + be32(crc(type + body));
  };
  std::string ihdr = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IEND", "");
}

TEST_F(Cli, ResaveKeepsTheBytesOfABitmapTooLargeToLoad) {
  std::string png = png_header_only(20000, 20000);
  std::string ws = record("vers", "0001") + record("labl", "look") + record("sect", "list") + record("intg", "1") +
                   record("intg", "1") + record("intg", "1") + record("intg", "0") + record("sect", "lpnl") +
                   record("intg", "1") + record("strn", "huge") + record("intg", "0") + record("intg", "0") +
                   record("intg", "32") + record("intg", "0") + record("sect", "bmap") + record("strn", "png") +
                   record("rawb", png) + record("ends", "bmap") + record("ends", "lpnl") + record("ends", "list");
  std::string in = Input("huge.vtws", ws);
  std::string once = Path("once.vtws"), twice = Path("twice.vtws");
  Outcome o = Run({"--resave", in, once});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("too large"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("do not decode"), std::string::npos) << o.err;
  std::string saved = ReadWholeFile(once);
  EXPECT_NE(saved.find(record("rawb", png)), std::string::npos) << "the image bytes were lost";
  Outcome again = Run({"--resave", once, twice});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ReadWholeFile(twice), saved);
}

/* ======== Messages of a rendered worksheet ======== */

/* An empty equation draws nothing and says nothing; a broken one still
   says why. */
TEST_F(Cli, RenderReportsBrokenEquationsButNotEmptyOnes) {
  std::string bytes = FreshSheet(), broken = FreshSheet("sin(");
  struct Case {
    const char *title;
    std::string worksheet;
    bool reported;
  } cases[] = {
      {"every equation empty", bytes, false},
      {"y(x) = sin(", broken, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    std::string ws = Input("render.vtws", c.worksheet);
    for (const char *out : {"out.png", "out.svg"}) {
      SCOPED_TRACE(out);
      Outcome o = Run({"--render", ws, "-o", Path(out), "--size", "64x48"});
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.err.find("syntax error, unexpected EOL") != std::string::npos, c.reported) << o.err;
      /* Once, naming the item. */
      if (c.reported) {
        EXPECT_EQ(o.err.rfind("vantrel: Function 0: syntax error", 0), 0u) << o.err;
        EXPECT_EQ(o.err.find("syntax error"), o.err.rfind("syntax error")) << o.err;
      }
    }
  }
}

/* --render to OUT.svg draws the 2D view as vectors, without GL; a 3D
   view is refused with the reason. */
TEST_F(Cli, RenderToSvgDrawsTheCurveAsAPathAndRefuses3D) {
  std::string curve = FreshSheet("0.1/x");
  std::string svg = Path("out.svg");
  Outcome o = Run({"--render", Input("curve.vtws", curve), "-o", svg, "--size", "320x240"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::string text = ReadWholeFile(svg);
  EXPECT_EQ(text.rfind("<?xml", 0), 0u);
  EXPECT_NE(text.find("width=\"320\" height=\"240\""), std::string::npos);
  EXPECT_NE(text.find("<path d=\"M"), std::string::npos) << "the curve";

  /* The view section's mode: 1 is 3D. */
  std::string grap = "sect 4 grap\nintg 1 1\nintg 1 0\n";
  size_t mode = curve.find(grap);
  ASSERT_NE(mode, std::string::npos);
  std::string solid = curve;
  solid.replace(mode, grap.size(), "sect 4 grap\nintg 1 1\nintg 1 1\n");
  std::string refused = Path("3d.svg");
  Outcome three = Run({"--render", Input("solid.vtws", solid), "-o", refused});
  EXPECT_EQ(three.status, 2);
  EXPECT_NE(three.err.find("export a 3D view as PNG"), std::string::npos) << three.err;
  EXPECT_FALSE(std::filesystem::exists(refused));
}

/* ======== Sweeps of a variable ======== */

/* A fresh worksheet whose first function draws y(x) = sin(x*a). */
class CliSweep : public Cli {
 protected:
  std::string Sheet() { return Input("wave.vtws", FreshSheet("sin(x*a)")); }
};

TEST_F(CliSweep, RenderAnimateWritesOneFramePerValue) {
  std::string ws = Sheet();
  std::filesystem::create_directory(Path("frames"));
  Outcome o = Run({"--render", ws, "-o", Path("frames") + "/f%02d-100%%.png", "--animate", "a=0:2", "--frames", "3",
                   "--size", "64x48"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "") << "no progress lines when standard error is no terminal";
  std::vector<std::string> frames;
  for (const char *name : {"f00-100%.png", "f01-100%.png", "f02-100%.png"}) {
    SCOPED_TRACE(name);
    frames.push_back(ReadWholeFile(Path("frames/") + name));
    EXPECT_EQ(frames.back().compare(0, 4, "\x89PNG"), 0);
  }
  EXPECT_NE(frames[0], frames[1]) << "a moved from 0 to 1: the curve changed";
  EXPECT_NE(frames[1], frames[2]);
  EXPECT_FALSE(std::filesystem::exists(Path("frames/f03-100%.png")));

  /* The frames show the values themselves: a one-frame sweep from 1 draws
     the middle frame again. */
  Outcome single = Run({"--render", ws, "-o", Path("frames/mid%d.png"), "--animate", "a=1:3", "--frames", "1",
                        "--size", "64x48"});
  ASSERT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(ReadWholeFile(Path("frames/mid0.png")), frames[1]) << "one frame is drawn at FROM";

  /* Without --animate the output name is a plain name, percent signs and all. */
  Outcome plain = Run({"--render", ws, "-o", Path("frames/plain%d.png"), "--size", "64x48"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_TRUE(std::filesystem::exists(Path("frames/plain%d.png")));
}

TEST_F(CliSweep, RenderAnimateRefusesWhatItCannotDo) {
  std::string ws = Sheet();
  std::filesystem::create_directory(Path("out"));
  const std::string out = Path("out") + "/f%d.png";
  struct Case {
    const char *what;
    std::vector<std::string> args; /* after --render WS */
    const char *message;
  } cases[] = {
      {"no frame number", {"-o", Path("out/f.png"), "--animate", "a=0:1", "--frames", "2"}, "no frame number"},
      {"a printf conversion", {"-o", Path("out/f%s%n.png"), "--animate", "a=0:1", "--frames", "2"},
       "not %d, %0Nd"},
      {"two frame numbers", {"-o", Path("out/%d_%03d.png"), "--animate", "a=0:1", "--frames", "2"},
       "more than one frame number"},
      {"not a variable", {"-o", out, "--animate", "nosuch=0:1", "--frames", "2"}, "\"nosuch\" is not defined"},
      {"a function", {"-o", out, "--animate", "lerp=0:1", "--frames", "2"}, "\"lerp\" is a function"},
      {"a built-in function", {"-o", out, "--animate", "sin=0:1", "--frames", "2"}, "\"sin\" is a built-in function"},
      {"frames that are no pictures", {"-o", Path("out/f%d.jpg"), "--animate", "a=0:1", "--frames", "2"},
       ".png or .svg"},
      {"a malformed range", {"-o", out, "--animate", "a=0..1", "--frames", "2"}, "NAME=FROM:TO"},
      {"no frames", {"-o", out, "--animate", "a=0:1", "--frames", "0"}, "whole number 1 to"},
      {"absurdly many frames", {"-o", out, "--animate", "a=0:1", "--frames", "5000000"}, "whole number 1 to"},
      {"--animate without --frames", {"-o", out, "--animate", "a=0:1"}, "needs --frames"},
      {"--frames without --animate", {"-o", out, "--frames", "3"}, "needs --animate"},
      {"a missing directory", {"-o", Path("nodir/f%d.png"), "--animate", "a=0:1", "--frames", "2"},
       "directory does not exist"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--render", ws};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = Run(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_TRUE(std::filesystem::is_empty(Path("out"))) << "nothing is written";
    EXPECT_FALSE(std::filesystem::exists(Path("nodir"))) << "no directory is made";
  }
}

/* Messages of each frame are told once, naming the first frame that gave
   them; the frames are still drawn. */
TEST_F(CliSweep, RenderAnimateNamesTheFrameOfEachMessageOnce) {
  std::string ws = Input("broken.vtws", FreshSheet("sin(x*q)"));
  Outcome o = Run({"--render", ws, "-o", Path("f%d.png"), "--animate", "a=0:1", "--frames", "3", "--size", "32x24"});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string message = "Symbol \"q\" not found";
  size_t first = o.err.find(message);
  ASSERT_NE(first, std::string::npos) << o.err;
  EXPECT_NE(o.err.rfind("frame 0 (a=0): Function 0: ", first), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("frame 1 "), std::string::npos) << "a repeat is not shown again: " << o.err;
  EXPECT_NE(o.err.find("2 later frames repeated"), std::string::npos) << o.err;
  EXPECT_TRUE(std::filesystem::exists(Path("f2.png")));
}

/* ======== Files written ======== */

/* A worksheet whose view's first range has the given half-width. */
std::string WithHalfWidth(std::string bytes, const char *hex) {
  size_t view = bytes.find("sect 4 grap\n");
  size_t real = bytes.find("real 16 ", bytes.find("real 16 ", view) + 1);
  if (view != std::string::npos && real != std::string::npos) bytes.replace(real + 8, 16, hex);
  return bytes;
}

/* Outputs are replaced whole or not at all, never over the input, in the
   format their suffix names; a failure says why. */
TEST_F(Cli, OutputsAreReplacedWholeNeverOverTheInputInTheirSuffixesFormat) {
  const std::string sheet = FreshSheet("sin(x)");
  const std::string old_picture = "the old picture";
  struct Case {
    const char *what;
    bool size_limit;               /* run under a file size limit of a few blocks */
    std::vector<std::string> args; /* "WS": the worksheet; "@NAME": NAME in the test directory */
    int status;
    std::string err_has;
    const char *kept; /* a file that must keep its bytes (the worksheet's or the old picture's) */
    std::string starts; /* or, on success, what the output starts with */
  } cases[] = {
      {"resave over itself past the size limit", true, {"--resave", "WS", "WS"}, 2, "File too large", "WS", ""},
      {"PNG past the size limit", true, {"--render", "WS", "-o", "@old.png", "--size", "640x480"}, 2,
       "File too large", "old.png", ""},
      {"SVG past the size limit", true, {"--render", "WS", "-o", "@old.svg"}, 2, "File too large", "old.svg", ""},
      {"over the worksheet by a symbolic link", false, {"--render", "WS", "-o", "@link.png"}, 2,
       "is the worksheet", "WS", ""},
      {"over the worksheet by a hard link", false, {"--render", "WS", "-o", "@hard.svg"}, 2, "is the worksheet",
       "WS", ""},
      {"a frame over the worksheet", false,
       {"--render", "WS", "-o", "@hard%d.png", "--animate", "a=0:1", "--frames", "3"}, 2, "is the worksheet", "WS",
       ""},
      {"the worksheet's own name", false, {"--render", "WS", "-o", "WS"}, 2, ".png or .svg", "WS", ""},
      {"an unknown suffix", false, {"--render", "WS", "-o", "@old.jpg"}, 2, ".png or .svg", "old.jpg", ""},
      {"no suffix", false, {"--render", "WS", "-o", "@picture"}, 2, ".png or .svg", nullptr, ""},
      {"SVG in capitals", false, {"--render", "WS", "-o", "@new.SVG"}, 0, "", nullptr, "<?xml"},
      {"PNG in capitals", false, {"--render", "WS", "-o", "@new.Png"}, 0, "", nullptr, "\x89PNG"},
      {"resave over itself", false, {"--resave", "WS", "WS"}, 0, "", nullptr, "vers"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    const std::string ws = Input("sheet.vtws", sheet);
    for (const char *name : {"old.png", "old.svg", "old.jpg"}) Input(name, old_picture);
    std::filesystem::create_symlink(ws, Path("link.png"));
    std::filesystem::create_hard_link(ws, Path("hard.svg"));
    std::filesystem::create_hard_link(ws, Path("hard1.png"));
    std::vector<std::string> args;
    for (const std::string &a : c.args) args.push_back(a == "WS" ? ws : a[0] == '@' ? Path(a.substr(1)) : a);
    Outcome o;
    if (c.size_limit) {
      /* The shell's limit reaches the program; 4 blocks hold the old files but not the new ones. */
      args.insert(args.begin(), {"-c", "ulimit -f 4 && exec \"$0\" \"$@\"", VANTREL_BINARY});
      program_ = "/bin/sh";
      o = Run(args);
      program_ = VANTREL_BINARY;
    } else {
      o = Run(args);
    }
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find(c.err_has), std::string::npos) << o.err;
    if (c.kept) {
      std::string kept = std::string(c.kept) == "WS" ? ws : Path(c.kept);
      EXPECT_EQ(ReadWholeFile(kept), kept == ws ? sheet : old_picture) << kept;
    } else if (c.status == 0) {
      std::string out = args.back();
      EXPECT_EQ(ReadWholeFile(out).rfind(c.starts, 0), 0u) << out;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("hard0.png"))) << "no frame before the check";
    for (const auto &e : std::filesystem::directory_iterator(dir_))
      EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary file is left: " << e.path();
  }
}

/* A range too wide for the drawing's single-precision matrices is refused
   by PNG and SVG alike, with the limit; a wide one that fits is drawn. */
TEST_F(Cli, RangesTooWideAreRefusedAlikeInPngAndSvg) {
  const std::string too_wide = Input("wide.vtws", WithHalfWidth(FreshSheet("x"), "47d2ced32a16a1b1")); /* 1e38 */
  const std::string wide = Input("fits.vtws", WithHalfWidth(FreshSheet("x"), "46293e5939a08cea")); /* 1e30 */
  for (const char *out : {"p.png", "p.svg"}) {
    SCOPED_TRACE(out);
    Outcome refused = Run({"--render", too_wide, "-o", Path(out), "--size", "64x48"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("the x range -1e+38 to 1e+38 is too wide to draw: at most 1.7e+38"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(Path(out)));
    Outcome drawn = Run({"--render", wide, "-o", Path(out), "--size", "64x48"});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
  }
}

}  // namespace
