/* The application object: start-up and shut-down. */
#include "vantrel_app.h"

#include <wx/image.h>
#include <wx/log.h>

#include "doc/view.h"
#include "graphlib/graph.h"
#include "graphlib/texture.h"
#include "log_streams.h"
#include "main_frame.h"

// No main is generated here; vantrel_gui_main enters the toolkit through wxEntry instead.
wxIMPLEMENT_APP_NO_MAIN(Vantrel);

bool Vantrel::OnInit() {
  /* Assertions are for development builds; debug records are discarded. */
  wxSetAssertHandler(nullptr);
  wxLog::SetLogLevel(wxLOG_Info);

  wxInitAllImageHandlers();
  // The table registry is emptied before the sampler registers its listener. The id is kept so
  // that OnExit removes it only when registration gave a non-negative one.
  calc_lut_clear_all();
  sampler_listener_ = calc_lut_sampler_register();
  graph_textures_listen();
  engine_ = calc_create();
  // Both streams are static, so their addresses stay valid after OnInit returns.
  static CalcStream out = calc_stream_file(stdout);
  static CalcStream err = calc_stream_file(stderr);
  calc_run_text(&out, engine_, calc_standard_definitions, &err);

  // The frame is shown before the scene exists. It receives the scene through SetScene before
  // DoUpdate(6) asks for the first update.
  frame_ = new MainFrame(engine_);
  frame_->Show();

  scene_ = graph_scene_create();
  scene_->err = &logErrStream;
  graph_set_err(&logErrStream);
  graph_view_scene_defaults(scene_);
  frame_->SetScene(scene_);
  frame_->DoUpdate(6);

  if (argc > 1) frame_->LoadWorksheet(argv[1]);
  return true;
}

int Vantrel::OnExit() {
  // Teardown frees the scene, then the engine, then the textures, then the sampler listener and
  // the tables, and finally unhooks the graph error stream.
  graph_scene_free(scene_);
  scene_ = nullptr;
  calc_destroy(engine_);
  engine_ = nullptr;
  graph_release_textures();
  if (sampler_listener_ >= 0) calc_lut_listener_remove(sampler_listener_);
  calc_lut_clear_all();
  graph_set_err(nullptr);
  return 0;
}

/* The toolkit answers -1 when it cannot start (no display). */
int vantrel_gui_main(int argc, char **argv) {
  int status = wxEntry(argc, argv);
  // A negative status becomes 1, so the process exit code reports failure.
  return status < 0 ? 1 : status;
}
