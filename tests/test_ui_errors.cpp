/* Errors where the user looks: the message line of a failing equation,
   bitmap and slider; the log window's counted repeats, the status bar and
   the log pane; file problems in the info bar and on standard error (also
   for the program started on a bad worksheet, which must stay usable);
   and a broken line in the symbols panel and the console. */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/infobar.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "doc/bytestream.h"
#include "doc/view.h"
#include "equation_panel.h"
#include "events.h"
#include "func_list_panel.h"
#include "func_panel.h"
#include "ids.h"
#include "log_streams.h"
#include "lut_list_panel.h"
#include "lut_panel.h"
#include "main_frame.h"
#include "symbol_win.h"
#include "cli_cal_win.h"
#include "ui_harness.h"
#include "var_list_panel.h"
#include "var_slider_panel.h"

extern char **environ;

namespace {

std::string Utf8(const wxString &s) { return std::string(s.utf8_str()); }

std::string ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

/* Standard error of this process, caught in a file while the object lives. */
class StderrCapture {
 public:
  explicit StderrCapture(const std::string &path) : path_(path) {
    fflush(stderr);
    saved_ = dup(2);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrCapture() { Stop(); }
  std::string Stop() {
    if (saved_ >= 0) {
      fflush(stderr);
      dup2(saved_, 2);
      close(saved_);
      saved_ = -1;
    }
    return ReadFile(path_);
  }

 private:
  std::string path_;
  int saved_ = -1;
};

class Errors : public WxApp {
 protected:
  std::string Write(const std::string &name, const std::string &bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  /* A worksheet saved by the frame, cut inside its function list. */
  std::string CutWorksheet() {
    std::string whole = Path("whole.vtws");
    EXPECT_TRUE(frame_->SaveWorksheet(whole));
    std::string bytes = ReadFile(whole);
    size_t cut = bytes.find("strn 10 Function 0");
    EXPECT_NE(cut, std::string::npos);
    return Write("cut.vtws", bytes.substr(0, cut + 12));
  }

  FuncPanel *Function(int i) { return dynamic_cast<FuncPanel *>(frame_->GetFunctionList()->ItemWindow(i)); }
  void Type(FuncPanel *panel, const char *text) {
    panel->GetEquation(0)->GetTextCtrl()->SetValue(wxString::FromUTF8(text));
    wx_pump();
  }
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::istringstream in(LogText());
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1)); /* no time */
    return lines;
  }
  std::string Status() { return Utf8(frame_->GetStatusBar()->GetStatusText()); }

};

/* {====== Messages at the item */

TEST_F(Errors, AFailingEquationShowsItsMessageUnderItWhileItFails) {
  FuncPanel *panel = Function(0);
  ASSERT_NE(panel, nullptr);
  EquationPanel *eq = panel->GetEquation(0);
  const struct {
    const char *text;
    const char *line;   /* the message line, "" when hidden */
    bool red;
  } steps[] = {
      {"", "", true}, /* a fresh equation is empty: nothing to report */
      {"sin(", "syntax error, unexpected EOL", true},
      {"sin(x", "syntax error, unexpected EOL, expecting ')' or ','", true},
      {"sin(x)", "", false},
      {"{x,x}", "Incorrect return type: real 1x2 row vector", true},
      {"x*q", "Symbol \"q\" not found", true},
      {"x", "", false},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.text);
    Type(panel, step.text);
    EXPECT_EQ(Utf8(eq->GetErrorLine()), step.line);
    EXPECT_EQ(eq->GetErrorCtrl()->IsShown(), *step.line != 0);
    if (*step.line) {
      EXPECT_EQ(Utf8(eq->GetErrorCtrl()->GetToolTipText()).compare(0, strlen(step.line), step.line), 0);
      EXPECT_GT(eq->GetErrorCtrl()->GetSize().y, 0) << "laid out with a height";
    }
    EXPECT_EQ(eq->GetTextCtrl()->GetForegroundColour() == *wxRED, step.red);
  }
  /* One keystroke, one record: the rebuild that follows it does not log
     the same failure a second time. */
  ClearLog();
  Type(panel, "tan(");
  EXPECT_EQ(LogLines(), std::vector<std::string>{"Error: syntax error, unexpected EOL"});

  /* A hidden function still shows what its equation says as it is typed. */
  wxCheckBox *show = dynamic_cast<wxCheckBox *>(panel->FindWindow(ID_FUNC_SHOW));
  ASSERT_NE(show, nullptr);
  show->SetValue(false);
  wx_command(show, wxEVT_CHECKBOX);
  Type(panel, "cos(");
  EXPECT_EQ(Utf8(eq->GetErrorLine()), "syntax error, unexpected EOL");
}

TEST_F(Errors, BitmapAndSliderPanelsSayWhy) {
  LutPanel *bitmap = dynamic_cast<LutPanel *>(frame_->GetBitmapList()->ItemWindow(0));
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(Utf8(bitmap->GetErrorLine()), "");
  EXPECT_FALSE(bitmap->LoadBitmap(Path("missing.png")));
  EXPECT_EQ(Utf8(bitmap->GetErrorLine()).rfind("Failed to open file: " + Path("missing.png"), 0), 0u)
      << Utf8(bitmap->GetErrorLine());
  EXPECT_FALSE(bitmap->LoadBitmap(Write("junk.png", "nope")));
  EXPECT_EQ(Utf8(bitmap->GetErrorLine()), "Failed to load file: " + Path("junk.png"));

  VarSliderPanel *slider = dynamic_cast<VarSliderPanel *>(frame_->GetSliderList()->ItemWindow(0));
  ASSERT_NE(slider, nullptr);
  wxTextCtrl *name = dynamic_cast<wxTextCtrl *>(slider->FindWindow(VarSliderPanel::ID_NAME));
  ASSERT_NE(name, nullptr);
  const struct {
    const char *name;
    const char *line;
  } rows[] = {{"nosuch", "\"nosuch\" is not defined"}, {"lerp", "\"lerp\" is a function"}, {"a", ""}, {"", ""}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    name->SetValue(r.name);
    wx_pump();
    EXPECT_EQ(Utf8(slider->GetErrorLine()).rfind(r.line, 0), 0u) << Utf8(slider->GetErrorLine());
    if (!*r.line) {
      EXPECT_EQ(Utf8(slider->GetErrorLine()), "");
    }
  }
}

/* }====== */

/* A view too wide for the card left the graph empty without a word; the
   window says what the command line says, once. */
TEST_F(Errors, AViewTooWideToDrawSaysSoOnce) {
  GraphViewSettings &view = frame_->GetWorksheet()->view;
  const GraphAxisParam kept = view.params[0];
  ClearLog();
  for (int i = 0; i < 2; i++) {
    view.params[0].centre = 0;
    view.params[0].half_width = 1e38;
    frame_->DoUpdate(UPDATE_VIEW);
    wx_pump();
  }
  const std::string said = "Error: The x range -1e+38 to 1e+38 is too wide to draw: at most 1.7e+38 across";
  EXPECT_EQ(LogLines(), std::vector<std::string>{said});
  view.params[0] = kept;
  frame_->DoUpdate(UPDATE_VIEW);
  wx_pump();
  view.params[0].half_width = 1e38;
  frame_->DoUpdate(UPDATE_VIEW);
  wx_pump();
  EXPECT_EQ(LogLines(), std::vector<std::string>{said + " (\xC3\x97" "2)"}) << "said again once it had been mended";
}

/* {====== The log, the status bar and the log pane */

TEST_F(Errors, RepeatedRecordsCountOnOneLineAndTheNewestErrorIsInTheStatusBar) {
  ClearLog();
  for (int i = 0; i < 12; i++) calc_print(&logErrStream, "syntax error, unexpected EOL\n");
  EXPECT_EQ(LogLines(), std::vector<std::string>{"Error: syntax error, unexpected EOL (\xC3\x97" "12)"});
  EXPECT_EQ(Status(), "syntax error, unexpected EOL (\xC3\x97" "12)");
  calc_print(&logMsgStream, "4\n");
  calc_print(&logErrStream, "syntax error, unexpected EOL\n");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Error: syntax error, unexpected EOL (\xC3\x97" "12)", "4",
                                                  "Error: syntax error, unexpected EOL"}));
  EXPECT_EQ(Status(), "syntax error, unexpected EOL") << "messages leave the status bar alone";
  /* A log emptied by hand: a repeat starts a line again. */
  ClearLog();
  calc_print(&logErrStream, "syntax error, unexpected EOL\n");
  EXPECT_EQ(LogLines(), std::vector<std::string>{"Error: syntax error, unexpected EOL"});
  frame_->ClearStatusError();
  EXPECT_EQ(Status(), "");

  /* Clicking the status bar opens a log pane that holds several records. */
  wxAuiPaneInfo &pane = frame_->GetLayoutManager().GetPane("log");
  ASSERT_FALSE(pane.IsShown());
  wxStatusBar *bar = frame_->GetStatusBar();
  wxMouseEvent click(wxEVT_LEFT_DOWN);
  click.SetEventObject(bar);
  bar->GetEventHandler()->ProcessEvent(click);
  wx_pump();
  EXPECT_TRUE(pane.IsShown());
  wxTextCtrl *log = frame_->GetLogControl();
  EXPECT_GE(log->GetClientSize().y, 6 * log->GetCharHeight()) << log->GetClientSize().y;
}

/* }====== */

/* {====== File problems */

TEST_F(Errors, FileProblemsShowAnInfoBarAndGoToStandardError) {
  std::string cut = CutWorksheet();
  std::string text = Write("notes.vtws", "hello, not a worksheet\n");
  const struct {
    const char *title;
    std::string path;
    const char *reason;
  } rows[] = {
      {"missing", Path("missing.vtws"), "No such file"},
      {"a text file", text, "is not a worksheet"},
      {"cut short", cut, "damaged or cut short"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.title);
    StderrCapture err(Path("stderr.txt"));
    frame_->LoadWorksheet(r.path); /* returns: nothing waits for the user */
    std::string printed = err.Stop();
    std::string shown = Utf8(frame_->GetInfoText());
    EXPECT_NE(shown.find(r.path), std::string::npos) << shown;
    EXPECT_NE(shown.find(r.reason), std::string::npos) << shown;
    EXPECT_TRUE(frame_->GetLayoutManager().GetPane("info").IsShown());
    EXPECT_TRUE(frame_->GetInfoBar()->IsShown());
    EXPECT_EQ(printed, "vantrel: " + shown + "\n");
    EXPECT_NE(LogText().find(shown), std::string::npos);
  }
  /* The close button takes the bar and its pane away. */
  wxCommandEvent close(wxEVT_BUTTON, wxID_CLOSE);
  close.SetEventObject(frame_->GetInfoBar());
  frame_->GetInfoBar()->GetEventHandler()->ProcessEvent(close);
  wx_pump();
  EXPECT_FALSE(frame_->GetLayoutManager().GetPane("info").IsShown());
  EXPECT_EQ(Utf8(frame_->GetInfoText()), "");

  /* Still usable: an equation typed now is drawn. */
  Type(Function(0), "x");
  EXPECT_EQ(scene_->ngraphs, 1) << LogText();

  StderrCapture err(Path("stderr.txt"));
  EXPECT_FALSE(frame_->SaveWorksheet(Path("no/such/dir/plot.vtws")));
  std::string printed = err.Stop();
  EXPECT_NE(printed.find("Cannot write the worksheet " + Path("no/such/dir/plot.vtws")), std::string::npos) << printed;
  EXPECT_NE(Utf8(frame_->GetInfoText()).find("Cannot write the worksheet"), std::string::npos);
  /* A worksheet that loads takes an earlier problem away. */
  ASSERT_TRUE(frame_->SaveWorksheet(Path("good.vtws")));
  frame_->LoadWorksheet(Path("good.vtws"));
  EXPECT_EQ(Utf8(frame_->GetInfoText()), "");
}

/* The program started on a bad worksheet says why on standard error and
   keeps running (no dialog waits to be answered); it is then ended. */
TEST_F(Errors, TheProgramStartedOnABadWorksheetSaysWhyAndRuns) {
  std::string cut = CutWorksheet();
  const struct {
    const char *title;
    std::string path;
    const char *reason;
  } rows[] = {
      {"missing", Path("missing.vtws"), "Cannot open the worksheet"},
      {"a text file", Write("fake.vtws", "just text\n"), "is not a worksheet"},
      {"cut short", cut, "damaged or cut short"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.title);
    std::string err_path = Path("program.err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = VANTREL_BINARY, path = r.path;
    char *argv[] = {&program[0], &path[0], nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    /* A guard, not a measurement: start-up takes a second or two. */
    std::string printed;
    bool exited = false;
    for (int waited = 0; waited < 600; waited++) {
      printed = ReadFile(err_path);
      if (printed.find(r.reason) != std::string::npos) break;
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(exited) << printed;
    EXPECT_NE(printed.find("vantrel: "), std::string::npos) << printed;
    EXPECT_NE(printed.find(r.reason), std::string::npos) << printed;
    EXPECT_NE(printed.find(r.path), std::string::npos) << printed;
    if (!exited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      int status = 0;
      EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "still running after the message";
      kill(pid, SIGTERM);
      waitpid(pid, &status, 0);
    }
  }
}

/* }====== */

/* {====== A broken line */

/* "m=7 n=(": the symbols panel defines nothing from it, lists and saves
   nothing of it; the console runs it as the engine does (m becomes 7, the
   parser's message is shown) and keeps "m=7" as m's text. */
TEST_F(Errors, ALineWithASyntaxErrorDefinesNothingThatFailsLater) {
  wxWindow *symbols = frame_->GetSymbols();
  wxTextCtrl *edit = dynamic_cast<wxTextCtrl *>(wx_find(symbols, "text"));
  wxListBox *list = dynamic_cast<wxListBox *>(wx_find(symbols, "listBox"));
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(list, nullptr);
  ClearLog();
  edit->ChangeValue("m=7 n=(");
  wx_command(edit, wxEVT_TEXT_ENTER);
  wx_pump();
  EXPECT_EQ(calc_symbol_lookup(engine_, "m"), nullptr);
  EXPECT_EQ(list->FindString("m=7 n=("), wxNOT_FOUND);
  EXPECT_NE(LogText().find("syntax error, unexpected VARDECL"), std::string::npos) << LogText();
  EXPECT_EQ(edit->GetValue(), "m=7 n=(") << "the line stays to be corrected";
  ASSERT_TRUE(frame_->SaveWorksheet(Path("symbols.vtws")));
  EXPECT_EQ(ReadFile(Path("symbols.vtws")).find("n=("), std::string::npos);

  wxTextCtrl *console = dynamic_cast<wxTextCtrl *>(wx_find(frame_->GetCalculator(), "text"));
  ASSERT_NE(console, nullptr);
  console->AppendText("m=7 n=(");
  wxKeyEvent enter(wxEVT_CHAR);
  enter.m_keyCode = WXK_RETURN;
  enter.SetEventObject(console);
  console->GetEventHandler()->ProcessEvent(enter);
  wx_pump();
  EXPECT_NE(Utf8(console->GetValue()).find("syntax error, unexpected VARDECL"), std::string::npos);
  CalcSymbol *m = calc_symbol_lookup(engine_, "m");
  ASSERT_NE(m, nullptr) << "the console defines what came before the error";
  EXPECT_STREQ(m->text, "m=7");
  EXPECT_EQ(Eval("m"), "7\n");
  frame_->DoUpdate(UPDATE_DEFINITIONS);
  EXPECT_NE(list->FindString("m=7"), wxNOT_FOUND);
  EXPECT_EQ(list->FindString("m=7 n=("), wxNOT_FOUND);
  ASSERT_TRUE(frame_->SaveWorksheet(Path("console.vtws")));
  std::string saved = ReadFile(Path("console.vtws"));
  EXPECT_NE(saved.find("strn 3 m=7\n"), std::string::npos);
  EXPECT_EQ(saved.find("n=("), std::string::npos);
}

/* }====== */

}  // namespace
