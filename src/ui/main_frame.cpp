/* The main window: panes, toolbar, menus, worksheet commands, dispatcher. */
#include "main_frame.h"

#include <wx/aboutdlg.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/infobar.h>
#include <wx/log.h>
#include <wx/statusbr.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli_cal_win.h"
#include "doc/bytestream.h"
#include "doc/data_paths.h"
#include "doc/document.h"
#include "doc/version.h"
#include "doc/view.h"
#include "doc/view_fit.h"
#include "events.h"
#include "file_dialog.h"
#include "func_list_panel.h"
#include "graph_prop_panel.h"
#include "graph_window.h"
#include "graphlib/program_cache.h"
#include "graphlib/texture.h"
#include "icons.h"
#include "ids.h"
#include "log_streams.h"
#include "log_window.h"
#include "lut_list_panel.h"
#include "symbol_win.h"
#include "var_list_panel.h"

// ----------------------------------------------------------------------------
// declarations
// ----------------------------------------------------------------------------

struct MainFrame::UpdateSteps {
  bool view;     /* properties panel, 2D/3D choice, view and mode tools from the settings */
  bool viewport; /* before that, the viewport size from the graph window (the mode changed) */
  bool rebuild;  /* clear the scene's graphs, rebuild every shown function */
  bool symbols;  /* refill the symbols list */
};

// ----------------------------------------------------------------------------
// constants
// ----------------------------------------------------------------------------

static const char kLicence[] =
    "MIT License\n\n"
    "Copyright (c) 2026 the Vantrel developers\n\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
    "associated documentation files (the \"Software\"), to deal in the Software without restriction, "
    "including without limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, "
    "and/or sell copies of the Software, and to permit persons to whom the Software is furnished to do so, "
    "subject to the following conditions:\n\n"
    "The above copyright notice and this permission notice shall be included in all copies or substantial "
    "portions of the Software.\n\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT "
    "LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO "
    "EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER "
    "IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE "
    "USE OR OTHER DEALINGS IN THE SOFTWARE.\n";

/* Where an item of the installed data was looked for, for a message. */
static wxString SearchedPlaces(DataItem item) {
  wxString text;
  // Each searched path goes on its own line, indented four spaces, after messages that end in a
  // colon.
  for (const std::string &path : data_searched(item)) text += "\n    " + wxString(path);
  return text;
}

/* A kind outside the table only repaints. */
const MainFrame::UpdateSteps MainFrame::update_steps_[] = {
    /* view   viewport rebuild symbols */
    {false, false, false, false}, /* 0: not a kind */
    {false, false, false, false}, /* UPDATE_REPAINT */
    {true, true, true, false},    /* UPDATE_MODE */
    {true, false, false, false},  /* UPDATE_VIEW */
    {true, false, false, false},  /* UPDATE_VIEW_MOUSE */
    {false, false, true, true},   /* UPDATE_DEFINITIONS */
    {false, false, true, false},  /* UPDATE_FUNCTIONS */
}; /* ORDER UPDATE */

/* The panes the View menu shows and hides. */
static const char kPaneLeft[] = "panel1";
static const char kPaneRight[] = "panel2";
// These names must match the names given in AddPane, because GetPane looks panes up by them.
static const char kPaneLog[] = "log";
static const char kPaneInfo[] = "info";

/* Records the log pane shows when it is opened. */
static const int kLogLines = 8;
/* How long an error stays in the status bar. */
static const int kStatusMilliseconds = 6000;
// The id is placed above wxID_HIGHEST, out of the toolkit's own id range.
enum { ID_STATUS_TIMER = wxID_HIGHEST + 40 };

/* The View menu's check items; each is checked while its pane is shown. */
static const struct {
  int id;
  const char *label;
  // The pane name passed to manager_.GetPane for this menu item.
  const char *pane;
} view_items[] = {
    {ID_VIEW_PANEL1, "Panel 1", kPaneLeft},
    {ID_VIEW_PANEL2, "Panel 2", kPaneRight},
    {ID_VIEW_LOG, "Log Window", kPaneLog},
};

// ----------------------------------------------------------------------------
// event tables
// ----------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
  EVT_CLOSE(MainFrame::OnClose)
  EVT_MENU(wxID_OPEN, MainFrame::OnOpen)           /* menu and tool */
  EVT_MENU(wxID_SAVE, MainFrame::OnSave)           /* menu and tool */
  EVT_MENU(wxID_SAVEAS, MainFrame::OnSaveAs)
  EVT_MENU(ID_EXPORT_PICTURE, MainFrame::OnExportPicture)
  EVT_MENU(wxID_EXIT, MainFrame::OnExit)
  EVT_MENU(wxID_NEW, MainFrame::OnNew)
  EVT_MENU(wxID_UNDO, MainFrame::OnUndo)           /* menu and tool */
  EVT_MENU(wxID_REDO, MainFrame::OnRedo)           /* menu and tool */
  EVT_MENU_OPEN(MainFrame::OnMenuOpen)             /* check marks follow the panes */
  EVT_MENU_RANGE(ID_VIEW_FIRST, ID_VIEW_LAST, MainFrame::OnViewPane)
  EVT_GRAPH_UPDATE_RANGE(ID_UPDATE_FIRST, ID_UPDATE_LAST, MainFrame::OnGraphUpdate)
  EVT_CHOICE(ID_MODE_CHOICE, MainFrame::OnModeChoice)
  EVT_TOOL(ID_DEFAULT_VIEW, MainFrame::OnDefaultView)
  EVT_MENU(ID_FIT_TO_GRAPHS, MainFrame::OnFitToGraphs) /* menu and tool */
  EVT_TOOL_RANGE(ID_TOOL_FIRST, ID_TOOL_LAST, MainFrame::OnToolSelect)
  EVT_MENU(wxID_ABOUT, MainFrame::OnAbout)
  EVT_MENU(wxID_HELP_CONTENTS, MainFrame::OnHelp)
  EVT_TIMER(ID_STATUS_TIMER, MainFrame::OnStatusTimer)  /* the status bar's error is old */
wxEND_EVENT_TABLE()

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

MainFrame::MainFrame(CalcEngine *engine)
    : wxFrame(nullptr, wxID_ANY, "Vantrel", wxDefaultPosition, wxSize(1024, 600)),
      engine_(engine),
      status_timer_(this, ID_STATUS_TIMER) {
  // The manager must know its frame before AddPane is called below.
  manager_.SetManagedWindow(this);
  worksheet_init(&worksheet_);
  // The view starts without a scene; SetScene fills it in. It starts with the translate tool,
  // which matches the first radio tool on the toolbar.
  view_ = GraphView{nullptr, &worksheet_.view, GRAPH_TOOL_TRANSLATE};

  graph_window_ = new GraphWindow(this);
  graph_window_->SetView(&view_);

  const long notebook_style = wxAUI_NB_TOP | wxAUI_NB_TAB_SPLIT | wxAUI_NB_TAB_MOVE |
                              wxAUI_NB_TAB_EXTERNAL_MOVE | wxAUI_NB_SCROLL_BUTTONS;
  left_ = new wxAuiNotebook(this, ID_LEFT_NOTEBOOK, wxDefaultPosition, wxDefaultSize, notebook_style);
  right_ = new wxAuiNotebook(this, ID_RIGHT_NOTEBOOK, wxDefaultPosition, wxDefaultSize, notebook_style);

  // The pages are created with their notebook as parent and added as tabs further down.
  functions_ = new FuncListPanel(left_, engine_, &worksheet_);
  graph_props_ = new GraphPropPanel(left_, &worksheet_.view);
  calculator_ = new CliCalWin(left_, engine_);
  bitmaps_ = new LutListPanel(right_, engine_, &worksheet_, &file_dialogs_);
  symbols_ = new SymbolWin(right_, engine_, &worksheet_.panel_symbols);
  sliders_ = new VarListPanel(right_, engine_, &worksheet_);

  {
    // Any log output while the control is created is discarded. This happens before the log target
    // below is installed.
    wxLogNull quiet;
    log_control_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxTE_MULTILINE);
  }
  // Records are written into the log control. Error records also go to ShowStatusError through the
  // listener.
  log_target_.reset(new LogWindow(log_control_));
  log_target_->SetErrorListener([this](const wxString &text) { ShowStatusError(text); });
  // SetActiveTarget returns the old target, and previous_log_ takes it over. The frame's LogWindow
  // receives records from here on.
  previous_log_.reset(wxLog::SetActiveTarget(log_target_.get()));

  manager_.AddPane(graph_window_, wxAuiPaneInfo().Name("graph").CenterPane().CaptionVisible(false));
  manager_.AddPane(left_, wxAuiPaneInfo().Name(kPaneLeft).Left().CaptionVisible(true).Caption("Panel 1")
                              .MinSize(240, 240));
  manager_.AddPane(right_, wxAuiPaneInfo().Name(kPaneRight).Right().CaptionVisible(true).Caption("Panel 2")
                               .MinSize(240, 240));

  left_->AddPage(functions_, "Functions");
  left_->AddPage(graph_props_, "Graph");
  left_->AddPage(calculator_, "Calc");
  right_->AddPage(symbols_, "Symbols");
  right_->AddPage(bitmaps_, "Bitmaps");
  right_->AddPage(sliders_, "Sliders");

  // The log pane's height comes from the font. With a character height of 16, the best height is 8
  // × 16 + 8 + 8 = 144 and the minimum is 48.
  int line = log_control_->GetCharHeight();
  manager_.AddPane(log_control_, wxAuiPaneInfo().Name(kPaneLog).Bottom().Caption("Log").Hide()
                                     .BestSize(wxSize(-1, kLogLines * line + line / 2 + 8))
                                     .MinSize(wxSize(-1, 3 * line)));

  /* File problems: above the panes, until the user closes it. */
  info_bar_ = new wxInfoBarGeneric(this);
  // The bar shows and hides with no effects.
  info_bar_->SetShowHideEffects(wxSHOW_EFFECT_NONE, wxSHOW_EFFECT_NONE);
  // Buttons on the info bar, including its close button, reach OnInfoButton.
  info_bar_->Bind(wxEVT_BUTTON, &MainFrame::OnInfoButton, this);
  manager_.AddPane(info_bar_, wxAuiPaneInfo().Name(kPaneInfo).Top().Layer(10).CaptionVisible(false)
                                  .PaneBorder(false).Gripper(false).Floatable(false).Movable(false)
                                  .DockFixed().Resizable(false).Hide());

  BuildToolBar();
  // BuildMenuBar reads each pane's visibility for its check marks, so it must run after all panes
  // are added.
  BuildMenuBar();
  /* The newest error, and the graph point under the cursor. */
  wxStatusBar *status = CreateStatusBar(2, wxSTB_DEFAULT_STYLE & ~wxSTB_SHOW_TIPS);
  // Negative widths are proportions. On a 500-pixel bar the fields take 3:2, about 300 and 200
  // pixels.
  const int widths[2] = {-3, -2};
  status->SetStatusWidths(2, widths);
  status->SetToolTip("The newest error; click to open the log");
  // Clicking the status bar opens the log pane through OnStatusClick.
  status->Bind(wxEVT_LEFT_DOWN, &MainFrame::OnStatusClick, this);

  manager_.Update();
  // This runs after the toolbar exists, because it enables and disables rotate tools on it.
  UpdateModeTools();
  wxBitmap icon = IconBitmap(icon_frame);
  // The frame icon is set only when the bitmap is valid.
  if (icon.IsOk()) {
    wxIcon frame_icon;
    frame_icon.CopyFromBitmap(icon);
    SetIcon(frame_icon);
  }
  // The document is attached last, once every pane, tool and menu exists.
  AttachDocument();
}

/* A frame destroyed without closing still has its log target. */
MainFrame::~MainFrame() {
  // Both timers are stopped before the frame's members are destroyed.
  status_timer_.Stop();
  recovery_timer_.Stop();
  if (recovering_) recovery_stop(&recovery_);
  manager_.UnInit();
  // The target is cleared only if it is still this frame's. After a normal close, OnClose has
  // already cleared it.
  if (log_target_ && wxLog::GetActiveTarget() == log_target_.get()) wxLog::SetActiveTarget(nullptr);
}

void MainFrame::BuildToolBar() {
  wxToolBar *bar = CreateToolBar(wxTB_HORIZONTAL, wxID_ANY, "toolbar");
  bar->AddTool(wxID_OPEN, "Open", IconBitmap(icon_open), "Open a graphing calculator session file");
  bar->AddTool(wxID_SAVE, "Save", IconBitmap(icon_save), "Save the current graphing calculator session to file");
  AddEditTools();
  bar->AddSeparator();
  const wxString modes[] = {"2D", "3D"};
  // Index 0 is 2D and 1 is 3D. DoRefresh sets the selection from graph_view_is_3d.
  mode_choice_ = new wxChoice(bar, ID_MODE_CHOICE, wxDefaultPosition, wxDefaultSize, 2, modes);
  mode_choice_->SetSelection(0);
  bar->AddControl(mode_choice_);
  bar->AddSeparator();
  bar->AddTool(ID_DEFAULT_VIEW, "Default View", IconBitmap(icon_default_view),
               "Return the graph to the default coordinate range");
  bar->AddTool(ID_FIT_TO_GRAPHS, "Fit to Graphs", IconBitmap(icon_fit), "Set the ranges so that every shown graph fits");
  bar->AddSeparator();
  struct Tool {
    int id;
    const char *label;
    const IconData *icon;
    const char *help;
  };
  static const Tool tools[] = {
      {ID_TOOL_TRANSLATE, "Translate", &icon_translate, "Select the graph move tool"},
      {ID_TOOL_ROTATE, "Rotate", &icon_rotate, "Select the graph rotate tool"},
      {ID_TOOL_ZOOM, "Zoom", &icon_zoom, "Select the free zoom tool (zoom axes independently)"},
      {ID_TOOL_LOCKED_ZOOM, "Locked Zoom", &icon_locked_zoom, "Select the locked zoom tool (zoom axes equally)"},
  };
  for (const Tool &t : tools) {
    wxBitmap bitmap = IconBitmap(*t.icon);
    // Radio items form one group, so exactly one tool is selected at a time.
    bar->AddTool(t.id, t.label, bitmap, bitmap, wxITEM_RADIO, t.help);
  }
  bar->Realize();
}

void MainFrame::BuildMenuBar() {
  wxMenu *file = new wxMenu;
  file->Append(wxID_NEW, "&New\tCtrl+N");
  file->Append(wxID_OPEN);
  file->Append(wxID_SAVE);
  file->Append(wxID_SAVEAS);
  file->Append(ID_EXPORT_PICTURE, "&Export Picture...\tCtrl+E", "Write the graph as a PNG or SVG picture");
  file->AppendSeparator();
  file->Append(wxID_EXIT);
  wxMenu *view = new wxMenu;
  view->Append(ID_FIT_TO_GRAPHS, "&Fit to Graphs\tCtrl+F", "Set the ranges so that every shown graph fits");
  view->AppendSeparator();
  for (const auto &item : view_items)
    view->AppendCheckItem(item.id, item.label)->Check(manager_.GetPane(item.pane).IsShown());
  wxMenu *help = new wxMenu;
  help->Append(wxID_HELP_CONTENTS, "&User Manual\tF1", "Open the user manual in the web browser");
  help->Append(ID_HELP_EXAMPLES, "&Examples...", "Open one of the example worksheets");
  help->AppendSeparator();
  help->Append(wxID_ABOUT);
  // Examples is bound here, since it is not in the event table.
  Bind(wxEVT_MENU, &MainFrame::OnExamples, this, ID_HELP_EXAMPLES);
  wxMenuBar *bar = new wxMenuBar;
  bar->Append(file, "File");
  bar->Append(BuildEditMenu(), "Edit");
  bar->Append(view, "View");
  bar->Append(help, "Help");
  SetMenuBar(bar);
}

void MainFrame::SetScene(GraphScene *scene) {
  scene_ = scene;
  view_.scene = scene;
  // A new scene also resets the graph to its default view.
  graph_window_->DefaultView();
}

void MainFrame::DoRefresh(const UpdateSteps &steps) {
  // Without a scene nothing happens, not even a repaint.
  if (!scene_) return;
  if (steps.view) {
    graph_props_->LoadSettings();
    if (steps.viewport) {
      wxSize size = graph_window_->GetClientSize();
      worksheet_.view.window_width = size.x;
      worksheet_.view.window_height = size.y;
      // The settings are loaded again after the window size is stored, so the properties panel
      // shows the new size.
      graph_props_->LoadSettings();
    }
    mode_choice_->SetSelection(graph_view_is_3d(&worksheet_.view) ? 1 : 0);
    graph_window_->ApplyView();
    UpdateModeTools();
    /* A range the card cannot draw leaves the graph empty: say why, once
       for each new reason. */
    std::string problem;
    // The reason is logged only when it is non-empty and differs from the last one. The empty
    // result is stored too, so a reason that goes away and comes back is logged again.
    graph_view_check_ranges(scene_, &problem);
    if (!problem.empty() && problem != view_problem_)
      wxLogError("%s", wxString::FromUTF8(problem).Left(1).Upper() + wxString::FromUTF8(problem).Mid(1));
    view_problem_ = problem;
  }
  if (steps.rebuild) {
    // Old graphs are cleared before the shown functions build new ones, so no graph appears twice.
    graph_scene_clear_graphs(scene_);
    functions_->BuildGraphs(scene_);
  }
  if (steps.symbols) symbols_->Refill();
  // Refresh(false) repaints without erasing the background.
  graph_window_->Refresh(false);
}

void MainFrame::DoUpdate(int kind) {
  static const UpdateSteps repaint_only = {false, false, false, false};
  const int kinds = (int)(sizeof update_steps_ / sizeof update_steps_[0]);
  static_assert(kinds == UPDATE_FUNCTIONS + 1, "a row per update kind");
  // Any kind outside the table repaints only. For example, -1 or 99 picks repaint_only, while 0
  // selects an all-false row.
  bool known = kind >= 0 && kind < kinds;
  DoRefresh(known ? update_steps_[kind] : repaint_only);
}

// The event's int carries the update kind.
void MainFrame::OnGraphUpdate(wxCommandEvent &event) { DoUpdate(event.GetInt()); }

void MainFrame::UpdateModeTools() {
  bool is3d = graph_view_is_3d(&worksheet_.view) != 0;
  wxToolBar *bar = GetToolBar();
  if (bar) {
    bar->EnableTool(ID_TOOL_ROTATE, is3d);
    // A second rotate tool may not be on this bar, so it is looked up before it is enabled.
    if (bar->FindById(ID_TOOL_ROTATE2)) bar->EnableTool(ID_TOOL_ROTATE2, is3d);
  }
  // In 2D a rotate tool falls back to translate, and the translate button is toggled to match.
  if (!is3d && (view_.tool == GRAPH_TOOL_ROTATE || view_.tool == GRAPH_TOOL_ROTATE2)) {
    view_.tool = GRAPH_TOOL_TRANSLATE;
    if (bar) bar->ToggleTool(ID_TOOL_TRANSLATE, true);
  }
  functions_->SetDefaultKind(is3d ? 3 : 0);
}

void MainFrame::UpdateTitle() {
  SetTitle(wxString::FromUTF8(document_title(document_).c_str()));
}

void MainFrame::OnModeChoice(wxCommandEvent &event) {
  int selection = event.GetSelection();
  int index = 0;
  for (int m = 0; m < GRAPH_VIEW_MODE_COUNT; m++)
    if (worksheet_.view.mode_3d[m] == selection) {
      index = m;
      break;
    }
  worksheet_.view.mode = index;
  // A mode change refreshes only while a scene exists, but the edit is announced either way.
  if (scene_) DoUpdate(UPDATE_MODE);
  SendEdit(this, "Switch 2D/3D");
}

/* Default View: the view steps and a repaint, without rebuilding the graphs. */
void MainFrame::OnDefaultView(wxCommandEvent &) {
  graph_window_->DefaultView();
  DoRefresh(update_steps_[UPDATE_VIEW]);
  SendEdit(this, "View Change");
}

/* Fit to Graphs: ranges from the shown graphs' samples, then the view
   steps and a repaint; when nothing has a finite sample the status bar
   says so and the view stays. */
void MainFrame::OnFitToGraphs(wxCommandEvent &) {
  if (!scene_) return;
  /* The proportion of the ranges follows the window as it is now. */
  wxSize size = graph_window_->GetClientSize();
  // The window size is stored even when the fit fails.
  graph_view_resize(&worksheet_.view, size.x, size.y);
  if (!graph_view_fit(&worksheet_.view, scene_, worksheet_, engine_)) {
    ShowStatusError("Fit to Graphs: no shown graph has a finite value in the current ranges");
    return;
  }
  DoRefresh(update_steps_[UPDATE_VIEW]);
  SendEdit(this, "View Change");
}

void MainFrame::OnToolSelect(wxCommandEvent &event) {
  int id = event.GetId();
  // The tool number is the offset from ID_TOOL_TRANSLATE; Zoom, the third tool, gives 2. This
  // depends on the four ids being consecutive in toolbar order. Other ids in the tool range leave
  // the tool unchanged.
  if (id >= ID_TOOL_TRANSLATE && id <= ID_TOOL_LOCKED_ZOOM) view_.tool = id - ID_TOOL_TRANSLATE;
}

/* A pane closed with its own button shows unchecked. */
void MainFrame::OnMenuOpen(wxMenuEvent &event) {
  if (wxMenuBar *bar = GetMenuBar())
    for (const auto &item : view_items) bar->Check(item.id, manager_.GetPane(item.pane).IsShown());
  // Skip lets the default menu-open handling run.
  event.Skip();
}

/* The range's other ids have no pane: they only update the layout. */
void MainFrame::OnViewPane(wxCommandEvent &event) {
  for (const auto &item : view_items)
    if (item.id == event.GetId()) manager_.GetPane(item.pane).Show(event.IsChecked());
  manager_.Update();
}

void MainFrame::OnClose(wxCloseEvent &event) {
  // Playback stops before the user is asked whether to discard.
  StopPlaying();
  // Only a close that can be vetoed asks. When the user refuses, the frame stays open with
  // everything intact.
  if (event.CanVeto() && !ConfirmDiscard()) {
    event.Veto();
    return;
  }
  recovery_timer_.Stop();
  if (recovering_) recovery_stop(&recovery_);
  recovering_ = false;
  /* The textures and the kept programs go while their context still exists. */
  if (graph_window_->MakeCurrent()) {
    graph_release_textures();
    graph_release_programs();
  }
  status_timer_.Stop();
  // Logging is detached before the LogWindow is destroyed, so no record reaches a deleted target.
  wxLog::SetActiveTarget(nullptr);
  log_target_.reset();
  // Skip lets the default close handling destroy the frame.
  event.Skip();
}

// Close(false) can be vetoed, so OnClose still asks whether to discard.
void MainFrame::OnExit(wxCommandEvent &) { Close(false); }

void MainFrame::OnAbout(wxCommandEvent &) {
  wxAboutDialogInfo info;
  info.SetName("Vantrel");
  info.SetVersion(VANTREL_VERSION);
  std::string manual = data_path(DataItem::kManual);
  // The description names the manual's path, or says it is not installed.
  info.SetDescription("A fast and easy to use graphing calculator.\nMIT licence.\n\nUser manual: " +
                      (manual.empty() ? wxString("not installed") : wxString(manual)));
  info.SetCopyright("(C) 2026 the Vantrel developers");
  info.SetLicence(kLicence);
  info.AddDeveloper("The Vantrel team");
  wxAboutBox(info, this);
}

/* The manual is local HTML, shown by the system's browser. */
void MainFrame::OnHelp(wxCommandEvent &) {
  std::string manual = data_path(DataItem::kManual);
  if (manual.empty()) {
    wxMessageBox("The user manual is not installed. It was looked for in:" + SearchedPlaces(DataItem::kManual),
                 "User Manual", wxOK | wxICON_INFORMATION, this);
    return;
  }
  // The manual's path is turned into a file URL. When no browser starts, its path is shown
  // instead.
  if (!wxLaunchDefaultBrowser(wxFileName::FileNameToURL(wxFileName(manual))))
    wxMessageBox("No web browser could be started. The user manual is at\n    " + wxString(manual), "User Manual",
                 wxOK | wxICON_INFORMATION, this);
}

/* The bundled worksheets, offered in an open dialog. */
void MainFrame::OnExamples(wxCommandEvent &) {
  std::string dir = data_path(DataItem::kExamples);
  if (dir.empty()) {
    wxMessageBox("The example worksheets are not installed. They were looked for in:" +
                     SearchedPlaces(DataItem::kExamples),
                 "Examples", wxOK | wxICON_INFORMATION, this);
    return;
  }
  // Playback is stopped and the user confirms the discard before any dialog opens.
  StopPlaying();
  if (!ConfirmDiscard()) return;
  wxFileDialog *dialog;
  if (file_dialog_show(&file_dialogs_, this, "Open Example Worksheet", dir, wxEmptyString, "Vantrel Worksheet (*.vtws)|*.vtws",
                       wxFD_OPEN | wxFD_FILE_MUST_EXIST, &dialog) != wxID_OK)
    return;
  OpenDocument(dialog->GetPath());
}

void MainFrame::ShowLog() {
  wxAuiPaneInfo &pane = manager_.GetPane(kPaneLog);
  // An already shown pane is left as it is.
  if (pane.IsShown()) return;
  pane.Show();
  manager_.Update();
  // The control scrolls to its end, so the newest record is in view.
  log_control_->ShowPosition(log_control_->GetLastPosition());
}

void MainFrame::ShowStatusError(const wxString &text) {
  wxStatusBar *status = GetStatusBar();
  if (!status) return;
  /* One line: the first of the record. */
  status->SetStatusText(text.BeforeFirst('\n'));
  // StartOnce restarts the timer, so each new error stays the full 6000 ms.
  status_timer_.StartOnce(kStatusMilliseconds);
}

void MainFrame::ClearStatusError() {
  status_timer_.Stop();
  if (wxStatusBar *status = GetStatusBar()) status->SetStatusText(wxEmptyString);
}

void MainFrame::OnStatusTimer(wxTimerEvent &) { ClearStatusError(); }

void MainFrame::OnStatusClick(wxMouseEvent &event) {
  ShowLog();
  event.Skip();
}

void MainFrame::ReportFileProblem(const wxString &text) {
  // The problem is also written to stderr and flushed at once.
  fprintf(stderr, "vantrel: %s\n", (const char *)text.utf8_str());
  fflush(stderr);
  // While the frame's LogWindow is the active target, this error record also reaches the status
  // bar.
  wxLogError("%s", text);
  info_text_ = text;
  info_shown_ = true;
  info_bar_->ShowMessage(text, wxICON_ERROR);
  /* The pane takes the bar's height for this message. */
  info_bar_->InvalidateBestSize();
  // The size is invalidated first so the height fits this message, not the previous one.
  int height = info_bar_->GetBestSize().y;
  manager_.GetPane(kPaneInfo).Show().BestSize(wxSize(-1, height)).MinSize(wxSize(-1, height));
  manager_.Update();
}

void MainFrame::DoHideInfo() {
  // Repeated calls do nothing once the bar is hidden.
  if (!info_shown_) return;
  info_shown_ = false;
  info_bar_->Dismiss();
  manager_.GetPane(kPaneInfo).Hide();
  manager_.Update();
}

/* The info bar's close button: the pane goes with the bar. */
void MainFrame::OnInfoButton(wxCommandEvent &event) {
  info_shown_ = false;
  manager_.GetPane(kPaneInfo).Hide();
  manager_.Update();
  // Skip lets the bar's own handling of the button run.
  event.Skip();
}


wxString MainFrame::WorksheetPath(const wxString &path) {
  // For example, "a" becomes "a.vtws" and "a.vtws" stays unchanged. The check is case-sensitive,
  // so "a.VTWS" becomes "a.VTWS.vtws".
  return path.EndsWith(".vtws") ? path : path + ".vtws";
}

/* The load procedure. A file that loads nothing says why in the log. */
void MainFrame::LoadWorksheet(const wxString &path) {
  DoHideInfo();
  OpenDocument(path);
}

/* A worksheet that cannot be written is reported: the user would otherwise
   believe the session saved. */
bool MainFrame::SaveWorksheet(const wxString &path) {
  /* Written atomically: a failed save leaves the old file whole. */
  CalcStream why;
  // A buffer stream collects the reason text that worksheet_save_file writes.
  calc_stream_buffer_init(&why);
  bool ok = worksheet_save_file(worksheet_, engine_, path.fn_str(), &why);
  if (!ok) {
    // A null buffer is read as empty. Trimming then drops trailing white space.
    wxString text = wxString::FromUTF8(why.text ? why.text : "");
    text.Trim();
    // With no reason written, a generic message naming the path is used.
    ReportFileProblem(text.empty() ? wxString::Format("Cannot write the worksheet %s", path) : text);
  }
  // The buffer is freed whether or not the save succeeded.
  calc_stream_buffer_free(&why);
  return ok;
}

void MainFrame::OnOpen(wxCommandEvent &) {
  StopPlaying();
  if (!ConfirmDiscard()) return;
  wxFileDialog *dialog;
  if (file_dialog_show(&file_dialogs_, this, "Open Worksheet", wxEmptyString, wxEmptyString, "Vantrel Worksheet (*.vtws)|*.vtws",
                       wxFD_OPEN | wxFD_FILE_MUST_EXIST, &dialog) != wxID_OK) {
    // Cancelling is logged as an error record, so it also appears in the status bar.
    wxLogError("Open worksheet cancelled");
    return;
  }
  OpenDocument(dialog->GetPath());
}

void MainFrame::DoSave(bool save_as) {
  // While recording and playing sliders, the current drag is ended and recorded before the save,
  // then a new one begins.
  if (IsRecording() && sliders_->IsPlaying()) {
    EndDrag();
    RecordChange("Slider Change", ""); /* a thumb release may have ended the drag early */
    BeginDrag("Slider Change");
  }
  SaveDocument(save_as);
}

void MainFrame::OnSave(wxCommandEvent &) { DoSave(false); }

void MainFrame::OnSaveAs(wxCommandEvent &) { DoSave(true); }
