/* gtest main for the window tests, and the WxApp fixture. */
#include "wx_harness.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "doc/view.h"
#include "graphlib/graph.h"
#include "graphlib/texture.h"
#include "log_streams.h"
#include "main_frame.h"

namespace {

// Process id of the Xvfb child. It stays 0 when no server was started, so StopXvfb then does
// nothing.
pid_t xvfb = 0;

/* A private X server; its display number comes back on a pipe. */
bool StartXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  xvfb = fork();
  if (xvfb < 0) return false;
  // In the child, the read end is closed and the write end's number is handed to Xvfb. Standard
  // output and error go to /dev/null so the server's messages stay out of the test output.
  if (xvfb == 0) {
    close(fds[0]);
    char fd[16];
    snprintf(fd, sizeof fd, "%d", fds[1]);
    int null = open("/dev/null", 0);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    // With -displayfd the server chooses a free display number and writes it to that descriptor.
    // With -nolisten tcp it accepts only local connections.
    execlp("Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", (char *)nullptr);
    _exit(127);
  }
  // The parent must drop its copy of the write end. Otherwise the read below would never see
  // end-of-file if exec fails and the child exits with 127, and it would hang instead of returning
  // false.
  close(fds[1]);
  char number[32] = "";
  ssize_t n = read(fds[0], number, sizeof number - 1);
  close(fds[0]);
  if (n <= 0) return false;
  number[n] = 0;
  // The newline is cut off, so "99\n" becomes "99" and DISPLAY becomes ":99".
  number[strcspn(number, "\n")] = 0;
  std::string display = std::string(":") + number;
  setenv("DISPLAY", display.c_str(), 1);
  return true;
}

// Terminates the server and reaps it, so no zombie process outlives the run.
void StopXvfb() {
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
}

}  // namespace

// Three rounds are run because handlers in one round can queue events or CallAfter work for the
// next.
void wx_pump() {
  for (int i = 0; i < 3; i++) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    wxYield();
  }
}

// Searches depth first: each child is checked before its own descendants. Root itself is never
// matched.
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
  // The event is processed synchronously, so every handler has run by the time this returns.
  window->GetEventHandler()->ProcessEvent(event);
}

void WxApp::SetUp() {
  calc_lut_clear_all();
  sampler_listener_ = calc_lut_sampler_register();
  graph_textures_listen();
  engine_ = calc_create();
  CalcStream err = calc_stream_file(stderr);
  ASSERT_TRUE(calc_run_text(nullptr, engine_, calc_standard_definitions, &err));
  frame_ = new MainFrame(engine_);
  frame_->Show();
  scene_ = graph_scene_create();
  scene_->err = &logErrStream;
  graph_set_err(&logErrStream);
  graph_view_scene_defaults(scene_);
  frame_->SetScene(scene_);
  wx_pump();
}

// The frame is destroyed and pumped first, so its deferred deletion finishes before the scene and
// engine it uses are freed.
void WxApp::TearDown() {
  if (frame_) {
    frame_->Destroy();
    wx_pump();
  }
  graph_scene_free(scene_);
  calc_destroy(engine_);
  graph_release_textures();
  // The listener is removed only when registration gave a non-negative id.
  if (sampler_listener_ >= 0) calc_lut_listener_remove(sampler_listener_);
  calc_lut_clear_all();
  graph_set_err(nullptr);
}

std::string WxApp::LogText() const {
  return std::string(frame_->GetLogControl()->GetValue().utf8_str());
}

void WxApp::ClearLog() { frame_->GetLogControl()->Clear(); }

int main(int argc, char **argv) {
  bool listing = false;
  for (int i = 1; i < argc; i++) listing = listing || strncmp(argv[i], "--gtest_list_tests", 18) == 0;
  ::testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  // An X display that is already set and non-empty is used. Only otherwise is a private Xvfb
  // started.
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
    if (!StartXvfb()) {
      fprintf(stderr, "no X display: DISPLAY is unset and Xvfb did not start\n");
      return 1;
    }
  }
  /* Failed toolkit assertions fail the test instead of opening a dialog. */
  wxSetAssertHandler([](const wxString &file, int line, const wxString &func, const wxString &cond,
                        const wxString &msg) {
    ADD_FAILURE() << "wx assertion " << cond << " " << msg << " in " << func << " (" << file << ":" << line << ")";
  });
  wxApp::SetInstance(new wxApp);
  int wx_argc = 1;
  // The toolkit gets only the program name, so command-line arguments are not passed to it.
  char *wx_argv[] = {argv[0], nullptr};
  if (!wxEntryStart(wx_argc, wx_argv)) {
    fprintf(stderr, "the toolkit did not start\n");
    StopXvfb();
    return 1;
  }
  wxInitAllImageHandlers();
  wxTheApp->CallOnInit();
  int status = RUN_ALL_TESTS();
  // The toolkit shuts down before the server is killed, so it never loses its display while still
  // connected.
  wxEntryCleanup();
  StopXvfb();
  return status;
}
