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

#include <memory>

#include "doc/worksheet.h"
#include "engine/calc.h"
#include "graphlib/scene.h"

class wxChoice;
class wxInfoBarGeneric;
class wxLog;
class wxTextCtrl;
class CliCalWin;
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
  Worksheet *GetDocument() { return &doc_; }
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

 private:
  /* Which of the dispatcher's steps to take (the repaint is always one). */
  struct UpdateSteps;
  /* The steps of each update kind, indexed by the kind. */
  static const UpdateSteps update_steps_[];

  void BuildToolBar();
  void BuildMenuBar();
  void DoSave(bool save_as);
  /* Takes an earlier file problem away (a new file is being opened). */
  void DoHideInfo();
  /* The refresh steps, in the dispatcher's order; nothing without a scene. */
  void DoRefresh(const UpdateSteps &steps);

  void OnClose(wxCloseEvent &event);
  void OnOpen(wxCommandEvent &event);
  void OnSave(wxCommandEvent &event);
  void OnSaveAs(wxCommandEvent &event);
  void OnExit(wxCommandEvent &event);
  void OnMenuOpen(wxMenuEvent &event);
  void OnViewPane(wxCommandEvent &event);
  void OnGraphUpdate(wxCommandEvent &event);
  void OnModeChoice(wxCommandEvent &event);
  void OnDefaultView(wxCommandEvent &event);
  void OnToolSelect(wxCommandEvent &event);
  void OnAbout(wxCommandEvent &event);
  void OnHelp(wxCommandEvent &event);
  void OnStatusTimer(wxTimerEvent &event);
  void OnStatusClick(wxMouseEvent &event);
  void OnInfoButton(wxCommandEvent &event);

  wxAuiManager manager_;
  CalcEngine *engine_;
  GraphScene *scene_ = nullptr;
  Worksheet doc_;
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

  wxDECLARE_EVENT_TABLE();
};

#endif
