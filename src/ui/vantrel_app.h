/* Vantrel: the application object. It creates the one engine (with the
   standard definitions) and the one graph scene, opens the main frame, and
   tears both down at exit. */
#ifndef VANTREL_UI_VANTREL_APP_H
#define VANTREL_UI_VANTREL_APP_H

#include <wx/app.h>

#include "engine/calc.h"
#include "graphlib/scene.h"

class MainFrame;

/* The application's plot and engine, between start-up and shut-down. */
struct AppCore {
  CalcEngine *engine = nullptr;
  GraphScene *scene = nullptr;
  int sampler_listener = -1;
};

/* Start-up before the frame: an empty look-up table registry with the
   processor-side sampler and the texture listener, the engine with the
   standard definitions (messages to out and err). */
void app_start_engine(AppCore *core, CalcStream *out, CalcStream *err);
/* Scene set-up once the frame is shown: the scene with its parameter
   defaults and the log as its error stream, handed to the frame. */
void app_start_scene(AppCore *core, MainFrame *frame);
/* Shut-down after the frame is gone: scene, engine, textures, registry. */
void app_shut_down(AppCore *core);

class Vantrel : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;

  MainFrame *GetMainFrame() const { return frame_; }

 private:
  MainFrame *frame_ = nullptr;
  AppCore core_;
};

#endif
