/* Vantrel: the application object. It starts the run (the engine with the
   standard definitions and the one graph scene), opens the main frame, and
   stops the run at exit. */
#ifndef VANTREL_UI_VANTREL_APP_H
#define VANTREL_UI_VANTREL_APP_H

#include <wx/app.h>

#include "doc/runtime.h"

class MainFrame;

/* The desktop application's run: drawing, a scene, and the log as its
   streams (standard definitions still report to standard error). */
RuntimeOptions app_runtime_options();

class Vantrel : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;

  MainFrame *GetMainFrame() const { return frame_; }

 private:
  MainFrame *frame_ = nullptr;
  Runtime runtime_;
};

#endif
