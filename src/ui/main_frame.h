/* MainFrame: the main window, its panes, menus and the update dispatcher.

   Docking panes (graph window in the centre, two notebooks of panels, the
   log), the toolbar and menus, the worksheet commands, and the dispatcher
   that turns the panels' GraphUpdateEvents into refresh steps: re-apply the
   view, rebuild the graphs, refill the symbols list, repaint. The frame
   owns the document (the worksheet); the panels show and edit parts of it. */
#ifndef VANTREL_UI_MAIN_FRAME_H
#define VANTREL_UI_MAIN_FRAME_H

#include <wx/aui/aui.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>

#include "doc/document.h"
#include "doc/recovery.h"
#include "doc/worksheet.h"
#include "engine/calc.h"
#include "file_dialog.h"
#include "graphlib/scene.h"

class wxChoice;
class wxInfoBarGeneric;
class wxLog;
class wxTextCtrl;
class CliCalWin;
class DocEditEvent;
class FuncListPanel;
class GraphPropPanel;
class GraphWindow;
class LogWindow;
class LutListPanel;
class SymbolWin;
class VarListPanel;

class MainFrame : public wxFrame {
 public:
  explicit MainFrame(CalcEngine *engine);
  ~MainFrame() override;

  /* Takes the scene (not owned), hands it to the graph window and resets
     the view to the default view. Until then nothing is refreshed. */
  void SetScene(GraphScene *scene);

  /* The dispatcher: the refresh steps for a GraphUpdateEvent of kind. */
  void DoUpdate(int kind);
  /* Opens path as a worksheet (the load procedure, without dialog). */
  void LoadWorksheet(const wxString &path);
  /* Writes the document to path (no dialog); false when it could not be
     written (the log says why). */
  bool SaveWorksheet(const wxString &path);

  void UpdateTitle();
  void UpdateModeTools();

  /* A file that could not be opened, read or written: an info bar over
     the panes says so (it never waits for the user), the same line goes
     to standard error and, as an error record, to the log. */
  void ReportFileProblem(const wxString &text);
  /* Shows the log pane, tall enough for several records. */
  void ShowLog();
  /* The newest error record goes to the status bar for a few seconds. */
  void ShowStatusError(const wxString &text);
  /* Empties the status bar (when its time is up). */
  void ClearStatusError();

  /* For the panels' owner and the tests. */
  Worksheet *GetWorksheet() { return &worksheet_; }
  GraphView *GetGraphView() { return &view_; }
  GraphWindow *GetGraphWindow() const { return graph_window_; }
  FuncListPanel *GetFunctionList() const { return functions_; }
  GraphPropPanel *GetGraphProps() const { return graph_props_; }
  CliCalWin *GetCalculator() const { return calculator_; }
  LutListPanel *GetBitmapList() const { return bitmaps_; }
  SymbolWin *GetSymbols() const { return symbols_; }
  VarListPanel *GetSliderList() const { return sliders_; }
  wxTextCtrl *GetLogControl() const { return log_control_; }
  wxAuiManager &GetLayoutManager() { return manager_; }
  const wxString &GetCurrentFile() const { return current_file_; }
  wxInfoBarGeneric *GetInfoBar() const { return info_bar_; }
  /* The info bar's message while it is shown, else empty. */
  wxString GetInfoText() const { return info_shown_ ? info_text_ : wxString(); }

  /* "name.vtws" unless path already ends in ".vtws" (case-sensitive). */
  static wxString WorksheetPath(const wxString &path);

  /* The open document: its file, unsaved changes and undo history. */
  Document *GetDocumentState() { return &document_; }
  Recovery *GetRecovery() { return &recovery_; }
  FileDialogs *GetFileDialogs() { return &file_dialogs_; }

  /* Opens path with the document's rules: a file that cannot be read or is
     no worksheet changes nothing and is reported; false then. */
  bool OpenDocument(const wxString &path);
  /* Save (save_as false: to the current file, the dialog when there is
     none) or Save As; false when nothing was written. */
  bool SaveDocument(bool save_as);
  /* File > New: an empty worksheet as at start-up (after asking). */
  void NewDocument();
  /* With unsaved changes asks "Save changes to NAME?": true when the caller
     may go on (saved, or not wanted); false on Cancel or a failed save. */
  bool ConfirmDiscard();
  /* Starts keeping recovery copies in dir and offers a copy left by a run
     that did not end cleanly. */
  void StartRecovery(const std::string &dir);

  /* Undo steps: after every edit, around drags. The panels announce their
     edits with DocEditEvents, which end here. */
  void RecordChange(const std::string &label, const std::string &key);
  void BeginDrag(const std::string &label);
  void EndDrag();
  bool Undo();
  bool Redo();
  /* False while the windows are being reloaded from the document. */
  bool IsRecording() const { return scene_ != nullptr && reloading_ == 0; }

  /* Why a worksheet could not be opened or saved. */
  void ReportFileFailure(const wxString &path, const wxString &reason);

  /* The questions the frame asks; tests replace them. ask_save gets the
     question and answers wxYES (Save), wxNO (Don't Save) or wxCANCEL;
     ask_restore gets the offer's prompt and answers wxYES (restore), wxNO
     (discard) or wxCANCEL (not now). */
  static std::function<int(wxWindow *parent, const wxString &question)> ask_save;
  static std::function<int(wxWindow *parent, const wxString &prompt)> ask_restore;
  /* Export Picture's questions: where (the path, with the picture's
     extension) and how large (window: the graph window's size, offered
     first); false when the user cancels. */
  static std::function<bool(wxWindow *parent, const wxString &name, const wxSize &window, wxString *path, int *width,
                            int *height)>
      ask_export;
  /* The program that draws exported pictures; empty: vantrel-worksheet
     found beside this program. Tests name the build's. */
  static std::string picture_program;

 private:
  /* Which of the dispatcher's steps to take (the repaint is always one). */
  struct UpdateSteps;
  /* The steps of each update kind, indexed by the kind. */
  static const UpdateSteps update_steps_[];

  void BuildToolBar();
  void BuildMenuBar();
  /* Saving keeps the sliders playing, but what they played so far is a
     step of its own. */
  void DoSave(bool save_as);
  /* Takes an earlier file problem away (a new file is being opened). */
  void DoHideInfo();
  /* The refresh steps, in the dispatcher's order; nothing without a scene. */
  void DoRefresh(const UpdateSteps &steps);

  void OnClose(wxCloseEvent &event);
  void OnOpen(wxCommandEvent &event);
  void OnSave(wxCommandEvent &event);
  void OnSaveAs(wxCommandEvent &event);
  void OnExportPicture(wxCommandEvent &event); /* main_frame_export.cpp */
  void OnExit(wxCommandEvent &event);
  void OnMenuOpen(wxMenuEvent &event);
  void OnViewPane(wxCommandEvent &event);
  void OnGraphUpdate(wxCommandEvent &event);
  void OnModeChoice(wxCommandEvent &event);
  void OnDefaultView(wxCommandEvent &event);
  void OnFitToGraphs(wxCommandEvent &event);
  void OnToolSelect(wxCommandEvent &event);
  void OnAbout(wxCommandEvent &event);
  void OnHelp(wxCommandEvent &event);
  void OnExamples(wxCommandEvent &event);
  void OnStatusTimer(wxTimerEvent &event);
  void OnStatusClick(wxMouseEvent &event);
  void OnInfoButton(wxCommandEvent &event);

  /* Binds the document to the worksheet and engine, starts recording edits. */
  void AttachDocument();
  wxMenu *BuildEditMenu();
  void AddEditTools();
  /* The Edit menu's and tools' labels and states, and the title. */
  void UpdateEditCommands();
  /* The panels and the picture from the document, as after a load. */
  void ReloadFromDocument();
  void OnNew(wxCommandEvent &event);
  void OnUndo(wxCommandEvent &event);
  void OnRedo(wxCommandEvent &event);
  void OnRecoveryTimer(wxTimerEvent &event);
  void OnDocEdit(DocEditEvent &event);
  /* Commands that replace the document stop the playing sliders first, so
     that what they played is a step of its own. */
  void StopPlaying();

  wxAuiManager manager_;
  CalcEngine *engine_;
  GraphScene *scene_ = nullptr;
  Worksheet worksheet_;
  GraphView view_;

  wxTextCtrl *log_control_ = nullptr;
  std::unique_ptr<LogWindow> log_target_; /* writes into log_control_; null once closed */
  std::unique_ptr<wxLog> previous_log_; /* the target it replaced, handed over by the toolkit */
  GraphWindow *graph_window_ = nullptr;
  wxAuiNotebook *left_ = nullptr;
  wxAuiNotebook *right_ = nullptr;
  FuncListPanel *functions_ = nullptr;
  GraphPropPanel *graph_props_ = nullptr;
  CliCalWin *calculator_ = nullptr;
  LutListPanel *bitmaps_ = nullptr;
  SymbolWin *symbols_ = nullptr;
  VarListPanel *sliders_ = nullptr;
  wxChoice *mode_choice_ = nullptr;
  wxInfoBarGeneric *info_bar_ = nullptr;
  wxString info_text_;
  bool info_shown_ = false;
  wxTimer status_timer_;
  wxString current_file_;

  Document document_;
  Recovery recovery_;
  FileDialogs file_dialogs_; /* the file dialogs kept for this frame and its panels */
  bool recovering_ = false; /* recovery_ started */
  int reloading_ = 0;
  std::string view_problem_; /* why the view's ranges cannot be drawn, as last said; empty: they can */
  wxTimer recovery_timer_;

  wxDECLARE_EVENT_TABLE();
};

#endif
