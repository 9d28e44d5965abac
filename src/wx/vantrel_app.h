/* Vantrel: the application object. It creates the one engine (with the
   standard definitions) and the one graph scene, opens the main frame, and
   tears both down at exit. */
#ifndef VANTREL_WX_VANTREL_APP_H
#define VANTREL_WX_VANTREL_APP_H

#include <wx/app.h>

#include "engine/calc.h"
#include "graphlib/scene.h"

class MainFrame;

class Vantrel : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;

  MainFrame *GetMainFrame() const { return frame_; }

 private:
  MainFrame *frame_ = nullptr;
  GraphScene *scene_ = nullptr;
  CalcEngine *engine_ = nullptr;
  int sampler_listener_ = -1;
};

/* Runs the desktop application; argv[1], when given, names a worksheet to
   open. Returns the exit status. */
int vantrel_gui_main(int argc, char **argv);

#endif
