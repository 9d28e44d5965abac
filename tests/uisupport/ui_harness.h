/* Tests of the desktop application's windows: a gtest main that starts the
   toolkit on a private X display (never one found on the machine), and a
   fixture with the engine and the frame as the application makes them. */
#ifndef VANTREL_TESTS_UI_HARNESS_H
#define VANTREL_TESTS_UI_HARNESS_H

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/window.h>

#include <string>

#include "doc/runtime.h"
#include "vantrel_app.h"

class MainFrame;

/* Lets the toolkit run what is pending: events, idle handlers, CallAfter. */
void wx_pump();

/* The first descendant of root with the given window name and, when
   label is given, that label; null when there is none. */
wxWindow *wx_find(wxWindow *root, const wxString &name, const wxString &label = wxString());

/* Sends a command event of type from window (its id, itself as object), as
   a click or a text change does. */
void wx_command(wxWindow *window, wxEventType type, int int_value = 0);

/* Start-up as the application does it (the run with the application's
   options, the frame shown, the scene handed over), and the reverse at the
   end. Messages of the log are collected in log_text. */
class WxApp : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /* The text the log window has received since the start (or the last
     ClearLog). */
  std::string LogText() const;
  void ClearLog();
  /* What the engine prints for one line (errors discarded). */
  std::string Eval(const std::string &line);
  /* name inside a directory of the test's own, made at the first call and
     removed with all it holds when the test ends. */
  std::string Path(const std::string &name);

  Runtime runtime_;
  CalcEngine *engine_ = nullptr; /* runtime_'s */
  GraphScene *scene_ = nullptr;  /* runtime_'s */
  MainFrame *frame_ = nullptr;

 private:
  std::string dir_;
};

#endif
