/* The application object: start-up and shut-down. */
#include "vantrel_app.h"
#include "gui_main.h"

#include <wx/image.h>
#include <wx/log.h>

#include "events.h"
#include "log_streams.h"
#include "main_frame.h"

wxIMPLEMENT_APP_NO_MAIN(Vantrel);

RuntimeOptions app_runtime_options() {
  RuntimeOptions options;
  options.textures = true;
  options.scene = true;
  options.out = &logMsgStream;
  options.err = &logErrStream;
  return options;
}

bool Vantrel::OnInit() {
  /* Assertions are for development builds; debug records are discarded. */
  wxSetAssertHandler(nullptr);
  wxLog::SetLogLevel(wxLOG_Info);

  wxInitAllImageHandlers();
  if (!runtime_open(&runtime_, app_runtime_options())) return false;

  frame_ = new MainFrame(runtime_.engine);
  frame_->Show();
  frame_->SetScene(runtime_.scene);
  frame_->DoUpdate(UPDATE_FUNCTIONS);

  frame_->StartRecovery(recovery_directory());
  if (argc > 1 && frame_->ConfirmDiscard()) frame_->LoadWorksheet(argv[1]);
  return true;
}

int Vantrel::OnExit() {
  runtime_close(&runtime_);
  return 0;
}

/* The toolkit answers -1 when it cannot start (no display). */
int vantrel_gui_main(int argc, char **argv) {
  int status = wxEntry(argc, argv);
  return status < 0 ? 1 : status;
}
