/* The application object: start-up and shut-down. */
#include "vantrel_app.h"
#include "gui_main.h"

#include <wx/image.h>
#include <wx/log.h>

#include "doc/view.h"
#include "graphlib/graph.h"
#include "graphlib/texture.h"
#include "events.h"
#include "log_streams.h"
#include "main_frame.h"

wxIMPLEMENT_APP_NO_MAIN(Vantrel);

void app_start_engine(AppCore *core, CalcStream *out, CalcStream *err) {
  calc_lut_clear_all();
  core->sampler_listener = calc_lut_sampler_register();
  graph_textures_listen();
  core->engine = calc_create();
  calc_run_text(out, core->engine, calc_standard_definitions, err);
}

void app_start_scene(AppCore *core, MainFrame *frame) {
  core->scene = graph_scene_create();
  core->scene->err = &logErrStream;
  graph_view_scene_defaults(core->scene);
  frame->SetScene(core->scene);
}

void app_shut_down(AppCore *core) {
  graph_scene_free(core->scene);
  core->scene = nullptr;
  calc_destroy(core->engine);
  core->engine = nullptr;
  graph_release_textures();
  if (core->sampler_listener >= 0) calc_lut_listener_remove(core->sampler_listener);
  core->sampler_listener = -1;
  calc_lut_clear_all();
}

bool Vantrel::OnInit() {
  /* Assertions are for development builds; debug records are discarded. */
  wxSetAssertHandler(nullptr);
  wxLog::SetLogLevel(wxLOG_Info);

  wxInitAllImageHandlers();
  static CalcStream out = calc_stream_file(stdout);
  static CalcStream err = calc_stream_file(stderr);
  app_start_engine(&core_, &out, &err);

  frame_ = new MainFrame(core_.engine);
  frame_->Show();
  app_start_scene(&core_, frame_);
  frame_->DoUpdate(UPDATE_FUNCTIONS);

  if (argc > 1) frame_->LoadWorksheet(argv[1]);
  return true;
}

int Vantrel::OnExit() {
  app_shut_down(&core_);
  return 0;
}

/* The toolkit answers -1 when it cannot start (no display). */
int vantrel_gui_main(int argc, char **argv) {
  int status = wxEntry(argc, argv);
  return status < 0 ? 1 : status;
}
