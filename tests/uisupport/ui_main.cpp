/* gtest main for the window tests, and the WxApp fixture. */
#include "ui_harness.h"

#include <filesystem>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "doc/view.h"
#include "graphlib/graph.h"
#include "graphlib/texture.h"
#include "log_streams.h"
#include "main_frame.h"
#include "vantrel_app.h"

namespace {

/* The tests run on an X server of their own, never on one they find:
   under ctest the one the run started (--display-file names the file that
   holds its number), else a private Xvfb for this process, on a display
   number the server picks (-displayfd). A connection is kept open while
   the tests run. */
Display *keep = nullptr;
pid_t own_server = -1;

/* The display named in the fixture's file, or "". */
std::string DisplayFromFile(const char *path) {
  FILE *f = fopen(path, "r");
  if (!f) return "";
  char line[64] = "";
  if (!fgets(line, sizeof line, f)) line[0] = '\0';
  fclose(f);
  std::string display = line;
  while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) display.pop_back();
  return display;
}

bool StartXvfb() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  pid_t child = fork();
  if (child < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return false;
  }
  if (child == 0) {
    setsid();
    close(pipe_fds[0]);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    char fd_text[16];
    snprintf(fd_text, sizeof fd_text, "%d", pipe_fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd_text, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
           (char *)nullptr);
    _exit(127);
  }
  close(pipe_fds[1]);
  own_server = child;
  char number[32] = "";
  size_t got = 0;
  while (got + 1 < sizeof number) {
    ssize_t n = read(pipe_fds[0], number + got, 1);
    if (n <= 0 || number[got] == '\n') break;
    got++;
  }
  number[got] = '\0';
  close(pipe_fds[0]);
  if (got == 0) return false;
  setenv("DISPLAY", (std::string(":") + number).c_str(), 1);
  return true;
}

/* Whether the display accepts a connection within the given time: a server
   busy with other clients can refuse one for a moment. errno tells why not. */
bool DisplayAnswers(double seconds, int *why) {
  for (double waited = 0; waited < seconds; waited += 0.1) {
    errno = 0;
    if (Display *d = XOpenDisplay(nullptr)) {
      XCloseDisplay(d);
      return true;
    }
    *why = errno;
    usleep(100000);
  }
  return false;
}

void StopXvfb() {
  if (keep) XCloseDisplay(keep);
  keep = nullptr;
  if (own_server > 0) {
    kill(own_server, SIGTERM);
    waitpid(own_server, nullptr, 0);
  }
  own_server = -1;
}

}  // namespace

void wx_pump() {
  for (int i = 0; i < 3; i++) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    wxYield();
  }
}

wxWindow *wx_find(wxWindow *root, const wxString &name, const wxString &label) {
  for (wxWindow *child : root->GetChildren()) {
    if (child->GetName() == name && (label.empty() || child->GetLabel() == label)) return child;
    if (wxWindow *found = wx_find(child, name, label)) return found;
  }
  return nullptr;
}

void wx_command(wxWindow *window, wxEventType type, int int_value) {
  wxCommandEvent event(type, window->GetId());
  event.SetEventObject(window);
  event.SetInt(int_value);
  window->GetEventHandler()->ProcessEvent(event);
}

void WxApp::SetUp() {
  ASSERT_TRUE(runtime_open(&runtime_, app_runtime_options()));
  engine_ = runtime_.engine;
  scene_ = runtime_.scene;
  frame_ = new MainFrame(engine_);
  frame_->Show();
  frame_->SetScene(scene_);
  wx_pump();
}

void WxApp::TearDown() {
  if (frame_) {
    frame_->Destroy();
    wx_pump();
  }
  runtime_close(&runtime_);
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
  }
}

std::string WxApp::Path(const std::string &name) {
  if (dir_.empty()) {
    char pattern[] = "/tmp/vantrel_ui_XXXXXX";
    if (mkdtemp(pattern)) dir_ = pattern;
    EXPECT_FALSE(dir_.empty()) << "no test directory";
  }
  return dir_ + "/" + name;
}

std::string WxApp::LogText() const {
  return std::string(frame_->GetLogControl()->GetValue().utf8_str());
}

void WxApp::ClearLog() { frame_->GetLogControl()->Clear(); }

std::string WxApp::Eval(const std::string &line) {
  CalcStream out;
  calc_stream_buffer_init(&out);
  calc_run_text(&out, engine_, (line + "\n").c_str(), calc_null_stream());
  std::string text = out.text ? out.text : "";
  calc_stream_buffer_free(&out);
  return text;
}

int main(int argc, char **argv) {
  bool listing = false;
  const char *display_file = nullptr;
  for (int i = 1; i < argc; i++) {
    listing = listing || strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    if (strncmp(argv[i], "--display-file=", 15) == 0) display_file = argv[i] + 15;
  }
  ::testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  std::string shared = display_file ? DisplayFromFile(display_file) : "";
  if (display_file && shared.empty()) {
    fprintf(stderr, "no X display: the test run's Xvfb did not start (%s holds no display)\n", display_file);
    return 1;
  }
  if (!shared.empty()) {
    setenv("DISPLAY", shared.c_str(), 1);
  } else if (!StartXvfb()) {
    fprintf(stderr, "no X display: Xvfb did not start\n");
    StopXvfb();
    return 1;
  }
  keep = XOpenDisplay(nullptr);
  /* Failed toolkit assertions fail the test instead of opening a dialog. */
  wxSetAssertHandler([](const wxString &file, int line, const wxString &func, const wxString &cond,
                        const wxString &msg) {
    ADD_FAILURE() << "wx assertion " << cond << " " << msg << " in " << func << " (" << file << ":" << line << ")";
  });
  wxApp::SetInstance(new wxApp);
  int wx_argc = 1;
  char *wx_argv[] = {argv[0], nullptr};
  int why = 0;
  if (!DisplayAnswers(20, &why)) {
    fprintf(stderr, "display %s does not answer (%s)\n", getenv("DISPLAY"), strerror(why));
    StopXvfb();
    return 1;
  }
  /* Until the toolkit runs, its own messages (why it could not start) go to standard error. */
  wxLog *early_log = new wxLogStderr;
  delete wxLog::SetActiveTarget(early_log);
  if (!wxEntryStart(wx_argc, wx_argv)) {
    bool answers = DisplayAnswers(1, &why);
    fprintf(stderr, "the toolkit did not start on display %s (the display %s)\n", getenv("DISPLAY"),
            answers ? "answers" : strerror(why));
    StopXvfb();
    return 1;
  }
  wxInitAllImageHandlers();
  wxTheApp->CallOnInit();
  /* Recovery copies of these runs, and of the programs they start, go to a
     directory of their own: a copy some other run left in the user's state
     directory would be offered, and the question would stop the test. */
  char state[] = "/tmp/vantrel_ui_state_XXXXXX";
  bool own_state = mkdtemp(state) != nullptr;
  if (own_state) setenv("XDG_STATE_HOME", state, 1);
  int status = RUN_ALL_TESTS();
  if (own_state) {
    std::error_code ignored;
    std::filesystem::remove_all(state, ignored);
  }
  wxEntryCleanup();
  StopXvfb();
  return status;
}
