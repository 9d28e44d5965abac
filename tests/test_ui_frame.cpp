/* The main frame: start-up state, the 2D/3D switch and the mode tools, the
   View menu and panes, the title, the log streams and the worksheet
   commands. */
#include <unistd.h>

#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "doc/document.h"
#include "events.h"
#include "file_dialog.h"
#include "func_list_panel.h"
#include "equation_panel.h"
#include "func_panel.h"
#include "graph_window.h"
#include "ids.h"
#include "log_streams.h"
#include "lut_list_panel.h"
#include "lut_panel.h"
#include "main_frame.h"
#include "var_list_panel.h"
#include "var_slider_panel.h"
#include "ui_harness.h"

namespace {

class Frame : public WxApp {
 protected:

  /* Selects mode (0 2D, 1 3D) in the toolbar's 2D/3D choice. */
  void ChooseMode(int mode) {
    // The mode choice lives on the toolbar, so it is found there by its id. A null cast means the
    // control is missing or of another type, and the test stops there.
    wxChoice *choice = wxDynamicCast(frame_->GetToolBar()->FindControl(ID_MODE_CHOICE), wxChoice);
    ASSERT_NE(choice, nullptr);
    // SetSelection only changes the shown entry and sends no event. The wxEVT_CHOICE event a
    // user's pick would send is therefore built and processed by hand, with the index also stored
    // in its int, so a handler reading either the control or the event sees the same mode.
    choice->SetSelection(mode);
    wxCommandEvent event(wxEVT_CHOICE, ID_MODE_CHOICE);
    event.SetEventObject(choice);
    event.SetInt(mode);
    choice->GetEventHandler()->ProcessEvent(event);
  }
  // ToggleTool only sets the button's pressed state. The wxEVT_TOOL event, with int 1 as for a
  // checked tool, is then sent to the frame's handler, which is where the tests expect the view
  // tool to be chosen.
  void Tool(int id) {
    frame_->GetToolBar()->ToggleTool(id, true);
    wxCommandEvent event(wxEVT_TOOL, id);
    event.SetInt(1);
    frame_->GetEventHandler()->ProcessEvent(event);
  }
  // The tests read this enabled state as the sign that the frame has applied 3D mode to its
  // toolbar.
  bool RotateEnabled() { return frame_->GetToolBar()->GetToolEnabled(ID_TOOL_ROTATE); }

};

/* A file dialog closed while GTK's chooser still loaded a folder was used
   after its end: dialogs stay between uses and go with their window. Each
   keeper has its own: two frames of one process share none. */
TEST_F(Frame, FileDialogsStayBetweenUsesAndGoWithTheirWindow) {
  // The keeper named dialogs holds the dialogs of most shows. The keeper second_run shows that
  // another keeper builds its own dialog for the same window, kind and title.
  FileDialogs dialogs, second_run;
  wxFrame *owner = new wxFrame(nullptr, wxID_ANY, "owner");
  wxPanel *inside = new wxPanel(owner);
  // cancel_soon queues, through CallAfter, an EndModal(wxID_CANCEL) that runs only once the modal
  // loop pumps events. It reads *dialog at that moment, so it acts on whatever dialog
  // file_dialog_show has stored by then, and does nothing if none was stored.
  auto cancel_soon = [](wxFileDialog **dialog) {
    wxTheApp->CallAfter([dialog] {
      if (*dialog) (*dialog)->EndModal(wxID_CANCEL);
    });
  };
  wxFileDialog *first = nullptr, *again = nullptr, *other = nullptr, *elsewhere = nullptr;
  cancel_soon(&first);
  EXPECT_EQ(file_dialog_show(&dialogs, inside, "Open It", "/tmp", "", "*.*", wxFD_OPEN, &first), wxID_CANCEL);
  cancel_soon(&again);
  // Shown from owner itself with an empty directory, this must return the same object as the show
  // from the inner panel, and that object must still point at /tmp, the folder it was left in.
  EXPECT_EQ(file_dialog_show(&dialogs, owner, "Open It", "", "", "*.*", wxFD_OPEN, &again), wxID_CANCEL);
  EXPECT_EQ(again, first) << "one dialog per window, kind and title";
  EXPECT_FALSE(first->IsShown());
  EXPECT_EQ(first->GetDirectory(), "/tmp") << "it opens where it was left";
  cancel_soon(&other);
  // A save dialog with another title on the same window must be a separate object.
  EXPECT_EQ(file_dialog_show(&dialogs, owner, "Save It", "", "", "*.*", wxFD_SAVE, &other), wxID_CANCEL);
  EXPECT_NE(other, first);
  cancel_soon(&elsewhere);
  EXPECT_EQ(file_dialog_show(&second_run, owner, "Open It", "", "", "*.*", wxFD_OPEN, &elsewhere), wxID_CANCEL);
  EXPECT_NE(elsewhere, first) << "another keeper's dialogs are its own";
  // wx defers Destroy until idle, so wx_pump is what runs it. The dialogs kept for owner must go
  // with it while their keeper still lives.
  owner->Destroy();
  wx_pump(); /* the dialogs go with the window (the sanitizers watch) */
  wxFileDialog *fresh = nullptr;
  wxFrame *next = new wxFrame(nullptr, wxID_ANY, "next");
  cancel_soon(&fresh);
  // The same keeper is used again after its window went, now for a new window, so it must build a
  // fresh dialog instead of reaching for the ones destroyed with owner.
  EXPECT_EQ(file_dialog_show(&dialogs, next, "Open It", "", "", "*.*", wxFD_OPEN, &fresh), wxID_CANCEL);
  /* A keeper that goes first takes its dialogs along and leaves the window alone. */
  {
    FileDialogs short_lived;
    wxFileDialog *gone = nullptr;
    cancel_soon(&gone);
    EXPECT_EQ(file_dialog_show(&short_lived, next, "Open It", "", "", "*.*", wxFD_OPEN, &gone), wxID_CANCEL);
  }
  // next is destroyed only after short_lived's scope has ended, so its teardown runs with a dialog
  // of dialogs still attached and short_lived's already gone.
  next->Destroy();
  wx_pump();
}

TEST_F(Frame, StartsIn2DWithTheDefaultViewAndTranslate) {
  EXPECT_EQ(frame_->GetTitle(), "Vantrel");
  // Mode 0 is 2D. In 2D, Rotate is disabled and Translate is both the graph view's tool and the
  // pressed toolbar button.
  EXPECT_EQ(scene_->mode, 0);
  EXPECT_EQ(frame_->GetGraphView()->tool, GRAPH_TOOL_TRANSLATE);
  EXPECT_FALSE(RotateEnabled());
  EXPECT_TRUE(frame_->GetToolBar()->GetToolState(ID_TOOL_TRANSLATE));
  wxAuiManager &m = frame_->GetLayoutManager();
  // The log pane starts hidden while both panels show.
  EXPECT_FALSE(m.GetPane("log").IsShown());
  EXPECT_TRUE(m.GetPane("panel1").IsShown());
  EXPECT_TRUE(m.GetPane("panel2").IsShown());
  EXPECT_EQ(m.GetPane("panel1").caption, "Panel 1");
  /* The default view: each axis of the 2D view shows its default range. */
  const GraphViewSettings &v = frame_->GetWorksheet()->view;
  EXPECT_EQ(v.params[0].half_width, v.params[0].default_half_width);
}

TEST_F(Frame, The2D3DSwitchFollowsToRotateAndNewFunctionKind) {
  // Going to 3D updates both the worksheet's view and the scene, which then has three axes, and it
  // enables Rotate.
  ChooseMode(1);
  EXPECT_EQ(frame_->GetWorksheet()->view.mode, 1);
  EXPECT_EQ(scene_->mode, 1);
  EXPECT_EQ(scene_->naxes, 3);
  EXPECT_TRUE(RotateEnabled());
  Tool(ID_TOOL_ROTATE);
  EXPECT_EQ(frame_->GetGraphView()->tool, GRAPH_TOOL_ROTATE);
  // AddItem(-1) appends an item whose kind follows the current mode: 3 in 3D here, 0 in 2D below.
  frame_->GetFunctionList()->AddItem(-1);
  EXPECT_EQ(frame_->GetWorksheet()->functions.entries.back().item.kind, 3) << "a new function in 3D is a 3D surface";

  // Back in 2D, the Rotate tool chosen above must give way: the view's tool falls back to
  // Translate and that toolbar button shows pressed.
  ChooseMode(0);
  EXPECT_EQ(scene_->mode, 0);
  EXPECT_FALSE(RotateEnabled());
  EXPECT_EQ(frame_->GetGraphView()->tool, GRAPH_TOOL_TRANSLATE) << "rotate cannot stay selected in 2D";
  EXPECT_TRUE(frame_->GetToolBar()->GetToolState(ID_TOOL_TRANSLATE));
  frame_->GetFunctionList()->AddItem(-1);
  EXPECT_EQ(frame_->GetWorksheet()->functions.entries.back().item.kind, 0);
}

/* Which steps each update kind takes: only kinds 2, 5 and 6 rebuild the
   graphs, only kind 5 refills the symbols list. */
TEST_F(Frame, EachUpdateKindTakesItsSteps) {
  // Giving the first function the text "x" and running a functions update makes the scene hold
  // exactly one graph, so a later rebuild shows as ngraphs going from 0 back to 1.
  Worksheet *doc = frame_->GetWorksheet();
  func_item_text(&doc->functions.entries[0].item, 0) = "x";
  frame_->DoUpdate(UPDATE_FUNCTIONS);
  ASSERT_EQ(scene_->ngraphs, 1) << LogText();
  wxListBox *symbols = wxDynamicCast(wx_find(frame_, "listBox"), wxListBox);
  ASSERT_NE(symbols, nullptr);
  // Each row gives an update kind, whether it must rebuild the graphs, and whether it must refill
  // the symbols list.
  const struct {
    int kind;
    bool rebuilds, refills;
  } rows[] = {{UPDATE_REPAINT, false, false},   {UPDATE_MODE, true, false},      {UPDATE_VIEW, false, false},
              {UPDATE_VIEW_MOUSE, false, false}, {UPDATE_DEFINITIONS, true, true}, {UPDATE_FUNCTIONS, true, false}};
  int defined = 0;
  for (const auto &r : rows) {
    // The graphs are cleared before each row, so a count of 1 afterwards can only come from this
    // row's rebuild.
    graph_scene_clear_graphs(scene_);
    // Each row defines a new symbol, k0, k1 and so on, so a listing left by an earlier row's
    // refill cannot pass this row's check. For example, the fifth row, UPDATE_DEFINITIONS, defines
    // k4=1 and expects "k4=1" in the list.
    std::string name = "k" + std::to_string(defined++);
    // The definition goes straight to the engine, behind the frame's back, so only an update that
    // refills the list can show it.
    ASSERT_TRUE(calc_run_text(nullptr, engine_, (name + "=1\n").c_str(), nullptr));
    frame_->DoUpdate(r.kind);
    EXPECT_EQ(scene_->ngraphs, r.rebuilds ? 1 : 0) << "kind " << r.kind;
    EXPECT_EQ(symbols->FindString(name + "=1") != wxNOT_FOUND, r.refills) << "kind " << r.kind;
  }
}

/* Only kinds 2, 3 and 4 bring view settings changed behind the frame's
   back to the window: the mode choice, the scene and the Rotate tool. A
   kind outside 1-6 only repaints. */
TEST_F(Frame, OnlyViewKindsApplyTheViewSettings) {
  wxChoice *choice = wxDynamicCast(frame_->GetToolBar()->FindControl(ID_MODE_CHOICE), wxChoice);
  ASSERT_NE(choice, nullptr);
  GraphViewSettings &v = frame_->GetWorksheet()->view;
  // Besides the named kinds, the rows cover 0, one past UPDATE_FUNCTIONS and -1, which must only
  // repaint.
  const struct {
    int kind;
    bool applies;
  } rows[] = {{UPDATE_REPAINT, false},    {UPDATE_MODE, true},        {UPDATE_VIEW, true},
              {UPDATE_VIEW_MOUSE, true},  {UPDATE_DEFINITIONS, false}, {UPDATE_FUNCTIONS, false},
              {0, false},                 {UPDATE_FUNCTIONS + 1, false}, {-1, false}};
  for (const auto &r : rows) {
    // Each row starts from a known 2D state: mode 0, applied with UPDATE_VIEW and checked on the
    // scene.
    v.mode = 0;
    frame_->DoUpdate(UPDATE_VIEW);
    ASSERT_EQ(scene_->mode, 0);
    // The worksheet is then set to 3D without telling the frame. Only a kind that applies view
    // settings may carry mode 1 to the scene, the choice and the Rotate tool, all three together.
    v.mode = 1;
    frame_->DoUpdate(r.kind);
    EXPECT_EQ(scene_->mode, r.applies ? 1 : 0) << "kind " << r.kind;
    EXPECT_EQ(choice->GetSelection(), r.applies ? 1 : 0) << "kind " << r.kind;
    EXPECT_EQ(RotateEnabled(), r.applies) << "kind " << r.kind;
  }
}

TEST_F(Frame, ToolsSelectTheViewTool) {
  const struct {
    int id, tool;
  } rows[] = {{ID_TOOL_ZOOM, GRAPH_TOOL_ZOOM},
              {ID_TOOL_LOCKED_ZOOM, GRAPH_TOOL_LOCKED_ZOOM},
              {ID_TOOL_TRANSLATE, GRAPH_TOOL_TRANSLATE}};
  // Each tool id, pressed in table order, must set the graph view's tool to the matching value.
  // Translate comes last, after the two zoom tools have each been selected.
  for (const auto &r : rows) {
    Tool(r.id);
    EXPECT_EQ(frame_->GetGraphView()->tool, r.tool) << r.id;
  }
}

TEST_F(Frame, DefaultViewRestoresRangesAndGridRatio) {
  GraphViewSettings &v = frame_->GetWorksheet()->view;
  // The x range is moved to 3..7 and the grid ratio set to 2.5, so each field differs from what
  // Default View must restore: centre 0, half width 1 and ratio 1.
  graph_view_set_range(&v, scene_, GRAPH_X, 3, 7);
  v.grid_ratio = 2.5;
  wxCommandEvent event(wxEVT_TOOL, ID_DEFAULT_VIEW);
  frame_->GetEventHandler()->ProcessEvent(event);
  EXPECT_EQ(graph_view_param(&v, GRAPH_X)->centre, 0.0);
  EXPECT_EQ(graph_view_param(&v, GRAPH_X)->half_width, 1.0);
  EXPECT_EQ(v.grid_ratio, 1.0);
}

/* Fit to Graphs (menu or tool) sets the ranges from the shown curve, is
   one undo step, and with nothing to fit leaves the view and says why. */
TEST_F(Frame, FitToGraphsFitsTheCurveAndUndoes) {
  GraphViewSettings &v = frame_->GetWorksheet()->view;
  // fit sends the menu form of the command; wx_pump lets any work it queued run before the checks.
  auto fit = [&] {
    wxCommandEvent event(wxEVT_MENU, ID_FIT_TO_GRAPHS);
    event.SetEventObject(frame_);
    frame_->GetEventHandler()->ProcessEvent(event);
    wx_pump();
  };
  fit();
  // The fixture's first function is still empty, so nothing is drawn. The y half width therefore
  // stays at its default of 1, and the status bar's first field names the command.
  EXPECT_EQ(graph_view_param(&v, GRAPH_Y)->half_width, 1.0) << "an empty equation: nothing to fit";
  EXPECT_NE(frame_->GetStatusBar()->GetStatusText(0).Find("Fit to Graphs"), wxNOT_FOUND);

  FuncPanel *panel = dynamic_cast<FuncPanel *>(frame_->GetFunctionList()->ItemWindow(0));
  ASSERT_NE(panel, nullptr);
  // Setting the text control's value is how these tests type an equation; the pump lets the panel
  // define and draw it.
  panel->GetEquation(0)->GetTextCtrl()->SetValue("x+10");
  wx_pump();
  fit();
  // Over x from -1 to 1, the curve x+10 runs from 9 to 11. The expected y range of 8.9 to 11.1
  // adds 0.1 on each side, and x keeps its minimum of -1.
  EXPECT_NEAR(scene_->params[GRAPH_Y].minimum, 8.9, 1e-6);
  EXPECT_NEAR(scene_->params[GRAPH_Y].maximum, 11.1, 1e-6);
  EXPECT_NEAR(scene_->params[GRAPH_X].minimum, -1.0, 1e-6);
  // The fit is one undo step labelled "View Change", so a single Undo puts the y axis back to
  // centre 0 and half width 1.
  EXPECT_EQ(document_undo_label(*frame_->GetDocumentState()), "View Change");
  ASSERT_TRUE(frame_->Undo());
  wx_pump();
  EXPECT_EQ(graph_view_param(&v, GRAPH_Y)->centre, 0.0);
  EXPECT_EQ(graph_view_param(&v, GRAPH_Y)->half_width, 1.0);
}

/* File → Export Picture writes the picture the user asked for; a place it
   cannot be written is reported where file problems are. */
TEST_F(Frame, ExportPictureFromTheMenuWritesTheFileOrSaysWhy) {
  // ask_export is a static hook and its old value is kept so it can be put back at the end; static
  // state outlives this test.
  auto asked = MainFrame::ask_export;
  // picture_program points at the vantrel-worksheet binary in the same directory as the one
  // VANTREL_BINARY names. It is cleared at the end.
  MainFrame::picture_program = (std::filesystem::path(VANTREL_BINARY).parent_path() / "vantrel-worksheet").string();
  std::string target;
  // The replacement asks the user nothing. It checks that a positive window width is offered,
  // answers with target and a 64 by 48 size, and returns true as a confirmed dialog would.
  MainFrame::ask_export = [&](wxWindow *, const wxString &, const wxSize &window, wxString *path, int *width,
                              int *height) {
    EXPECT_GT(window.x, 0) << "the graph window's size is offered";
    *path = wxString::FromUTF8(target);
    *width = 64;
    *height = 48;
    return true;
  };
  // export_picture sets the target the hook hands back, clears the log so each call's messages are
  // checked on their own, and sends the menu command.
  auto export_picture = [&](const std::string &path) {
    target = path;
    ClearLog();
    wxCommandEvent event(wxEVT_MENU, ID_EXPORT_PICTURE);
    event.SetEventObject(frame_);
    frame_->GetEventHandler()->ProcessEvent(event);
    wx_pump();
  };
  export_picture(Path("menu.png"));
  std::ifstream png(Path("menu.png"), std::ios::binary);
  unsigned char header[24] = {};
  // The first 24 bytes hold the PNG signature and then the start of the header chunk, where the
  // width and height sit.
  png.read(reinterpret_cast<char *>(header), sizeof header);
  // Byte 0 is skipped; bytes 1 to 3 spell PNG.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(header) + 1, 3), "PNG");
  // Width and height are 32-bit big-endian values at offsets 16 and 20, so 64 is stored as the
  // bytes 0, 0, 0, 64.
  EXPECT_EQ((header[16] << 24 | header[17] << 16 | header[18] << 8 | header[19]), 64) << "width";
  EXPECT_EQ((header[20] << 24 | header[21] << 16 | header[22] << 8 | header[23]), 48) << "height";

  // The same command with a .svg path must give an XML file, so the written format follows the
  // path's ending.
  export_picture(Path("menu.svg"));
  std::ifstream svg(Path("menu.svg"));
  std::string first;
  std::getline(svg, first);
  // rfind from position 0 can only match at the start, so this checks that the first line begins
  // with "<?xml".
  EXPECT_EQ(first.rfind("<?xml", 0), 0u);

  // A path under a missing directory cannot be written, and the failure must show in the log with
  // this text.
  export_picture(Path("no/such/dir/menu.png"));
  EXPECT_NE(LogText().find("Cannot export the picture"), std::string::npos) << LogText();
  MainFrame::ask_export = asked;
  MainFrame::picture_program.clear();
}

TEST_F(Frame, ViewMenuShowsAndHidesPanesAndItsMarksFollowThem) {
  wxAuiManager &m = frame_->GetLayoutManager();
  const struct {
    int id;
    const char *pane;
  } rows[] = {{ID_VIEW_PANEL1, "panel1"}, {ID_VIEW_PANEL2, "panel2"}, {ID_VIEW_LOG, "log"}};
  // For each pane, the View command is sent checked, then unchecked, then checked, with the
  // event's int carrying the checked state. The pane's shown state must follow each time, and each
  // pane ends shown.
  for (const auto &r : rows) {
    for (bool shown : {true, false, true}) {
      wxCommandEvent event(wxEVT_MENU, r.id);
      event.SetInt(shown);
      frame_->GetEventHandler()->ProcessEvent(event);
      EXPECT_EQ(m.GetPane(r.pane).IsShown(), shown) << r.pane;
    }
  }
  /* A pane closed by its own button shows unchecked when the menu opens. */
  m.GetPane("panel1").Hide();
  // Update applies the hide to the layout. The menu-open event for the second menu, the View menu
  // here, is what refreshes the marks.
  m.Update();
  wxMenuEvent open(wxEVT_MENU_OPEN, 0, frame_->GetMenuBar()->GetMenu(1));
  frame_->GetEventHandler()->ProcessEvent(open);
  // panel1 was hidden outside the menu, so it shows unchecked; panel2 was left alone and stays
  // checked.
  EXPECT_FALSE(frame_->GetMenuBar()->IsChecked(ID_VIEW_PANEL1));
  EXPECT_TRUE(frame_->GetMenuBar()->IsChecked(ID_VIEW_PANEL2));
}

/* Each View item's mark starts as its pane is and follows that pane, and
   only that pane, when the menu opens. */
TEST_F(Frame, EachViewMarkFollowsItsOwnPane) {
  wxAuiManager &m = frame_->GetLayoutManager();
  wxMenuBar *bar = frame_->GetMenuBar();
  const struct {
    int id;
    const char *pane;
    bool at_start;
  } rows[] = {{ID_VIEW_PANEL1, "panel1", true}, {ID_VIEW_PANEL2, "panel2", true}, {ID_VIEW_LOG, "log", false}};
  // Before any change the marks match the start state: both panels checked, the log unchecked.
  for (const auto &r : rows) EXPECT_EQ(bar->IsChecked(r.id), r.at_start) << r.pane;
  for (const auto &r : rows) {
    // Each pane goes to the opposite of its start state and then back. It therefore leaves as it
    // began, and later rows can compare every other pane with at_start.
    for (bool shown : {!r.at_start, r.at_start}) {
      m.GetPane(r.pane).Show(shown);
      m.Update();
      wxMenuEvent open(wxEVT_MENU_OPEN, 0, bar->GetMenu(1));
      frame_->GetEventHandler()->ProcessEvent(open);
      // After each menu open every mark is checked: the changed pane's mark follows shown, and the
      // others keep their start state.
      for (const auto &other : rows)
        EXPECT_EQ(bar->IsChecked(other.id), other.id == r.id ? shown : other.at_start)
            << other.pane << " after " << r.pane << (shown ? " shown" : " hidden");
    }
  }
}

TEST_F(Frame, LogStreamsWriteRecordsToTheLogWindow) {
  ClearLog();
  // calc_print writes printf-style to a stream. The error stream's record must come out as "Error:
  // x", and the lower-case "error:" must not appear anywhere.
  calc_print(&logErrStream, "%s", "error: x\n");
  // %% yields a literal %, so the output is "value 4%s". Finding it unchanged shows the log writes
  // the text as given and does not format it again.
  calc_print(&logMsgStream, "value %d%%s\n", 4);
  // wx_pump lets the written records reach the log window before it is read.
  wx_pump();
  std::string log = LogText();
  EXPECT_NE(log.find("Error:  x\n"), std::string::npos) << log;
  EXPECT_NE(log.find("value 4%s\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("error:"), std::string::npos) << log;
}

TEST_F(Frame, WorksheetPathAddsTheExtensionUnlessPresent) {
  const struct {
    const char *chosen, *written;
  } rows[] = {{"plot", "plot.vtws"}, {"plot.vtws", "plot.vtws"}, {"plot.VTWS", "plot.VTWS.vtws"},
              {"/a/b.c/wave", "/a/b.c/wave.vtws"}};
  // ".vtws" is added unless the name already ends in it with that case, so "plot.VTWS" becomes
  // "plot.VTWS.vtws". The dot in the directory "b.c" does not count as an extension.
  for (const auto &r : rows) EXPECT_EQ(MainFrame::WorksheetPath(r.chosen), r.written) << r.chosen;
}

TEST_F(Frame, SaveAndLoadRestoreTheListsAndTheTitleFollowsTheFile) {
  Worksheet *doc = frame_->GetWorksheet();
  const std::string path = Path("wave.vtws");
  // The save holds the fixture's starting state: one function, one slider and one bitmap, as the
  // counts after the load show.
  ASSERT_TRUE(frame_->SaveWorksheet(path));
  /* Items added after the save go again when the file is loaded. */
  frame_->GetFunctionList()->AddItem(-1);
  frame_->GetFunctionList()->AddItem(-1);
  frame_->GetSliderList()->AddItem(-1);
  ASSERT_EQ(doc->functions.entries.size(), 3u);
  // Loading replaces the lists, dropping the two functions and the slider added after the save. It
  // also sets the title from the file name without its extension.
  frame_->LoadWorksheet(path);
  EXPECT_EQ(frame_->GetTitle(), "Vantrel - wave");
  ASSERT_EQ(doc->functions.entries.size(), 1u);
  // Number 0 and next_number 1 come from the file. A function added next therefore gets number 1,
  // even though three were in the list before loading.
  EXPECT_EQ(doc->functions.entries[0].number, 0);
  EXPECT_EQ(doc->functions.next_number, 1);
  EXPECT_EQ(doc->sliders.entries.size(), 1u);
  EXPECT_EQ(doc->bitmaps.entries.size(), 1u);
  // The list panels are rebuilt too, one panel per loaded item.
  EXPECT_EQ(frame_->GetFunctionList()->ItemCount(), 1);
  EXPECT_EQ(frame_->GetSliderList()->ItemCount(), 1);
  frame_->GetFunctionList()->AddItem(-1);
  EXPECT_EQ(doc->functions.entries.back().number, 1) << "numbers continue from the saved next number";
}

/* A loaded worksheet is shown at once: its mode in the choice and the
   tools, its functions drawn, its definitions listed. */
TEST_F(Frame, ALoadedWorksheetIsShownAtOnce) {
  Worksheet *doc = frame_->GetWorksheet();
  // The saved state is the first function "x", mode 3D, and a definition saved=2 made directly in
  // the engine.
  func_item_text(&doc->functions.entries[0].item, 0) = "x";
  ChooseMode(1);
  ASSERT_TRUE(calc_run_text(nullptr, engine_, "saved=2\n", nullptr));
  const std::string path = Path("shown.vtws");
  ASSERT_TRUE(frame_->SaveWorksheet(path));

  // The window is put back to 2D with its graphs cleared and no update run, so it shows none of
  // the saved state before the load.
  ChooseMode(0);
  graph_scene_clear_graphs(scene_);
  wxListBox *symbols = wxDynamicCast(wx_find(frame_, "listBox"), wxListBox);
  ASSERT_NE(symbols, nullptr);
  ASSERT_EQ(symbols->FindString("saved=2"), wxNOT_FOUND) << "not listed before an update";

  // LoadWorksheet alone, with no further update call, must select 3D in the choice, enable Rotate,
  // draw the one function and list the saved definition.
  frame_->LoadWorksheet(path);
  wxChoice *choice = wxDynamicCast(frame_->GetToolBar()->FindControl(ID_MODE_CHOICE), wxChoice);
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->GetStringSelection(), "3D");
  EXPECT_EQ(scene_->mode, 1);
  EXPECT_TRUE(RotateEnabled());
  EXPECT_EQ(scene_->ngraphs, 1) << LogText();
  EXPECT_NE(symbols->FindString("saved=2"), wxNOT_FOUND);
}

TEST_F(Frame, FilesThatCannotBeReadOrWrittenAreReportedAndChangeNothing) {
  Worksheet *doc = frame_->GetWorksheet();
  // A second function makes the state easy to tell apart from the fixture's default, so a failed
  // load must leave exactly two.
  frame_->GetFunctionList()->AddItem(-1);
  const std::string text = Path("notes.vtws");
  // A plain text file with the .vtws ending opens but is not a worksheet.
  std::ofstream(text) << "not a worksheet\n";
  const struct {
    const char *title;
    std::string path;
    const char *message;
  } rows[] = {{"not a worksheet", text, "is not a worksheet"},
              {"missing", Path("missing.vtws"), "Cannot open the worksheet"}};
  for (const auto &r : rows) {
    ClearLog();
    // Each failing load must log its own message and leave the document's entries, the list panels
    // and the current file as they were.
    frame_->LoadWorksheet(r.path);
    EXPECT_NE(LogText().find(r.message), std::string::npos) << r.title << ": " << LogText();
    EXPECT_EQ(doc->functions.entries.size(), 2u) << r.title;
    EXPECT_EQ(frame_->GetFunctionList()->ItemCount(), 2) << r.title;
    EXPECT_TRUE(frame_->GetCurrentFile().empty()) << r.title << ": a file that did not open is not the current one";
  }
  ClearLog();
  // Saving under a missing directory returns false and logs the write failure.
  EXPECT_FALSE(frame_->SaveWorksheet(Path("no/such/dir/plot.vtws")));
  EXPECT_NE(LogText().find("Cannot write the worksheet"), std::string::npos) << LogText();
}

}  // namespace
