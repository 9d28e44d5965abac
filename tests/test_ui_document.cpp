/* The document in the windows: undo and redo of edits made through the
   panels, the question before unsaved changes go, opens that fail, and
   recovery copies offered back. */
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/propgrid/propgrid.h>
#include <wx/toolbar.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "doc/document.h"
#include "doc/recovery.h"
#include "equation_panel.h"
#include "func_list_panel.h"
#include "func_panel.h"
#include "graph_window.h"
#include "ids.h"
#include "cli_cal_win.h"
#include "graph_prop_panel.h"
#include "lut_list_panel.h"
#include "main_frame.h"
#include "symbol_win.h"
#include "ui_harness.h"
#include "var_list_panel.h"
#include "var_slider_panel.h"

namespace {

/* The first descendant of root that is a T (and, with id, has that id). */
template <class T>
T *find_a(wxWindow *root, int id = wxID_ANY) {
  // Searches depth-first in pre-order: each child is tested before its own subtree, so a match
  // deep inside an earlier child wins over a later sibling. The root itself is never tested, and
  // nullptr comes back when nothing matches.
  for (wxWindow *child : root->GetChildren()) {
    if (T *t = dynamic_cast<T *>(child))
      if (id == wxID_ANY || child->GetId() == id) return t;
    if (T *found = find_a<T>(child, id)) return found;
  }
  return nullptr;
}

std::string read_file(const std::string &path) {
  // Binary mode keeps the bytes exactly as saved, so two reads compare byte for byte; a file that
  // cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Wraps the harness so that each test may replace the frame's static ask_save and ask_restore
// hooks with its own answers, and gets the previous hooks back afterwards.
class DocumentFrame : public WxApp {
 protected:
  void SetUp() override {
    // Taken before the base SetUp builds the frame, so the hooks saved are the ones in force
    // before the test touches them.
    saved_ask_ = MainFrame::ask_save;
    saved_restore_ = MainFrame::ask_restore;
    WxApp::SetUp();
  }
  void TearDown() override {
    // The hooks are put back only after the base TearDown, so any question the frame asks while it
    // is torn down is still answered by the test's own hook.
    WxApp::TearDown();
    MainFrame::ask_save = saved_ask_;
    MainFrame::ask_restore = saved_restore_;
  }

  /* Starts recovery over dir, answering Restore to the offer it must make;
     returns the question. */
  wxString RestoreFrom(const std::string &dir) {
    wxString prompt;
    // Captures prompt by reference and always answers Yes, so the offer is accepted whatever it
    // says.
    MainFrame::ask_restore = [&](wxWindow *, const wxString &p) {
      prompt = p;
      return wxYES;
    };
    frame_->StartRecovery(dir);
    // Runs pending events so the offer and the restore have happened before the prompt is checked.
    wx_pump();
    MainFrame::ask_restore = saved_restore_; /* the answer above reads a local */
    EXPECT_TRUE(prompt.StartsWith("Restore unsaved work from ")) << prompt;
    return prompt;
  }

  /* The document's bytes as a save writes them. */
  std::string Bytes() {
    // Every call overwrites the same probe file. The tests rely on this save leaving the current
    // file and the modified mark alone: titles checked after it still read "sample *".
    const std::string path = Path("probe.vtws");
    EXPECT_TRUE(frame_->SaveWorksheet(path));
    return read_file(path);
  }

  /* A worksheet with a function, a bitmap and a slider on k, opened from
     its file (nothing to undo). */
  void OpenSample() {
    // Defines k in the engine first, so the slider named k below has a value to show.
    Eval("k = 0.5");
    frame_->GetFunctionList()->AddItem(-1);
    frame_->GetBitmapList()->AddItem(-1);
    frame_->GetSliderList()->AddItem(-1);
    Worksheet *ws = frame_->GetWorksheet();
    // The worksheet is changed directly rather than through the panels, so no undo step is made;
    // saving and reopening then rebuilds the panels from the file with an empty history.
    func_item_text(&ws->functions.entries.back().item, 0) = "y = x";
    ws->sliders.entries.back().item.name = "k";
    ASSERT_TRUE(frame_->SaveWorksheet(Path("sample.vtws")));
    ASSERT_TRUE(frame_->OpenDocument(Path("sample.vtws")));
    wx_pump();
  }

  /* What the panels show agrees with the document. */
  void ExpectPanelsShowDocument(const std::string &when) {
    Worksheet *ws = frame_->GetWorksheet();
    // An assert rather than an expect, because the loop below indexes the document's entries by
    // panel index and would run past them if the counts differed.
    ASSERT_EQ(frame_->GetFunctionList()->ItemCount(), (int)ws->functions.entries.size()) << when;
    EXPECT_EQ(frame_->GetBitmapList()->ItemCount(), (int)ws->bitmaps.entries.size()) << when;
    EXPECT_EQ(frame_->GetSliderList()->ItemCount(), (int)ws->sliders.entries.size()) << when;
    for (int i = 0; i < frame_->GetFunctionList()->ItemCount(); i++) {
      wxWindow *panel = frame_->GetFunctionList()->ItemWindow(i);
      const FuncItem &item = ws->functions.entries[(size_t)i].item;
      EXPECT_EQ(find_a<EquationPanel>(panel)->GetText(), func_item_text(item, 0)) << when << ", function " << i;
      EXPECT_EQ(find_a<wxCheckBox>(panel, ID_FUNC_SHOW)->GetValue(), item.shown) << when << ", function " << i;
    }
    for (int i = 0; i < frame_->GetSliderList()->ItemCount(); i++) {
      wxWindow *panel = frame_->GetSliderList()->ItemWindow(i);
      const SliderItem &item = ws->sliders.entries[(size_t)i].item;
      EXPECT_EQ(static_cast<wxTextCtrl *>(panel->FindWindow(VarSliderPanel::ID_NAME))->GetValue(), item.name)
          << when << ", slider " << i;
      // An unnamed slider has nothing to evaluate, so only its name is compared.
      if (!item.name.empty()) {
        // Eval's result ends in a newline (for example "7\n" for a symbol set to 7), so one is
        // added to the field's text before comparing.
        EXPECT_EQ(static_cast<wxTextCtrl *>(panel->FindWindow(VarSliderPanel::ID_VALUE))->GetValue() + "\n",
                  Eval(item.name))
            << when << ", slider " << i;
      }
    }
  }

  // The hooks as they were before the test, restored in TearDown and after each use in
  // RestoreFrom.
  std::function<int(wxWindow *, const wxString &)> saved_ask_, saved_restore_;
};

void scroll(wxSlider *slider, wxEventType type, int position) {
  // SetValue alone sends no scroll event, so the event is built by hand and processed at once,
  // carrying the same position.
  slider->SetValue(position);
  wxScrollEvent event(type, slider->GetId(), position, wxHORIZONTAL);
  event.SetEventObject(slider);
  slider->GetEventHandler()->ProcessEvent(event);
}

// Every edit is made through the widgets. states[k] holds the bytes before edit k and states[k+1]
// the bytes after it, so undo and redo can be checked against exact snapshots.
TEST_F(DocumentFrame, EditsThroughThePanelsUndoAndRedoStepByStep) {
  OpenSample();
  FuncListPanel *functions = frame_->GetFunctionList();
  const struct {
    const char *label; /* the Edit menu's name for it */
    std::function<void()> edit;
  } edits[] = {
      {"Typing",
       [&] {
         wxTextCtrl *text = find_a<EquationPanel>(functions->ItemWindow(0))->GetTextCtrl();
         text->SetValue("y = x^2");
         text->AppendText(" + 1"); /* more typing into the same field: the same step */
       }},
      {"Show Function",
       [&] {
         wxCheckBox *show = find_a<wxCheckBox>(functions->ItemWindow(0), ID_FUNC_SHOW);
         // Setting the box sends no event, so the command follows it with the new value.
         show->SetValue(!show->GetValue());
         wx_command(show, wxEVT_CHECKBOX, show->GetValue());
       }},
      {"Add Function", [&] { wx_command(find_a<wxButton>(functions, ID_LIST_ADD), wxEVT_BUTTON); }},
      {"Remove Function",
       [&] { wx_command(find_a<wxButton>(functions->ItemWindow(0), ID_FUNC_REMOVE), wxEVT_BUTTON); }},
      {"Slider Change",
       [&] { /* a drag over several positions is one step */
         VarListPanel *sliders = frame_->GetSliderList();
         // The slider added last by OpenSample sits at index ItemCount() - 1.
         wxSlider *slider = find_a<wxSlider>(sliders->ItemWindow(sliders->ItemCount() - 1)); /* the one on k */
         // Two track positions with events run between them, then a release at 70, must make a
         // single step.
         scroll(slider, wxEVT_SCROLL_THUMBTRACK, 20);
         wx_pump();
         scroll(slider, wxEVT_SCROLL_THUMBTRACK, 70);
         wx_pump();
         scroll(slider, wxEVT_SCROLL_THUMBRELEASE, 70);
       }},
      {"Define Symbol",
       [&] {
         wxTextCtrl *text = find_a<wxTextCtrl>(frame_->GetSymbols());
         // ChangeValue emits no text event; only the Enter command makes the panel define the
         // line.
         text->ChangeValue("q = 7");
         wx_command(text, wxEVT_TEXT_ENTER);
       }},
      {"View Change",
       [&] { /* a burst of wheel turns is one step */
         // Three notches, each a rotation of 120 over a delta of 120, at the point (100, 80), with
         // events pumped between them.
         for (int turn = 0; turn < 3; turn++) {
           wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
           wheel.m_wheelRotation = 120;
           wheel.m_wheelDelta = 120;
           wheel.m_x = 100;
           wheel.m_y = 80;
           wheel.SetEventObject(frame_->GetGraphWindow());
           frame_->GetGraphWindow()->GetEventHandler()->ProcessEvent(wheel);
           wx_pump();
         }
       }},
      {"Switch 2D/3D",
       [&] {
         wxChoice *choice = wxDynamicCast(frame_->GetToolBar()->FindControl(ID_MODE_CHOICE), wxChoice);
         choice->SetSelection(1);
         wx_command(choice, wxEVT_CHOICE, 1);
       }},
      {"Remove Bitmap",
       [&] { wx_command(find_a<wxButton>(frame_->GetBitmapList()->ItemWindow(0), ID_LUT_REMOVE), wxEVT_BUTTON); }},
  };
  // Holds the opened sample's bytes before any edit, so with nine edits the vector ends with ten
  // entries.
  std::vector<std::string> states = {Bytes()};
  for (const auto &e : edits) {
    e.edit();
    wx_pump();
    EXPECT_EQ(document_undo_label(*frame_->GetDocumentState()), e.label);
    states.push_back(Bytes());
    // Every edit has to change the saved bytes, or the undo checks below could pass without
    // anything having happened.
    EXPECT_TRUE(states.back() != states[states.size() - 2]) << e.label << " changed nothing";
  }
  // The star marks the document as changed since it was opened.
  EXPECT_EQ(frame_->GetTitle(), "Vantrel - sample *");
  // Counts an unsigned k down to zero: with nine edits the test 9 > 0 makes k 8 for the first
  // pass, and the last pass runs with k = 0.
  for (size_t k = std::size(edits); k-- > 0;) {
    ASSERT_TRUE(frame_->Undo()) << "undo of " << edits[k].label;
    wx_pump();
    // Undoing edit k has to give back exactly the bytes taken before it.
    EXPECT_TRUE(Bytes() == states[k]) << "after undoing " << edits[k].label;
    ExpectPanelsShowDocument(std::string("after undoing ") + edits[k].label);
  }
  // OpenSample left no history, so nine undos empty it and a tenth must fail.
  EXPECT_FALSE(frame_->Undo()) << "one step per edit";
  // Returning to the saved bytes through undo clears the star.
  EXPECT_EQ(frame_->GetTitle(), "Vantrel - sample") << "back where it was saved";
  for (size_t k = 0; k < std::size(edits); k++) {
    ASSERT_TRUE(frame_->Redo()) << "redo of " << edits[k].label;
    wx_pump();
    // Redoing edit k has to give the bytes taken after it, states[k + 1].
    EXPECT_TRUE(Bytes() == states[k + 1]) << "after redoing " << edits[k].label;
    ExpectPanelsShowDocument(std::string("after redoing ") + edits[k].label);
  }
  EXPECT_FALSE(frame_->Redo());
}

/* Each panel names its own edits, panels added since start-up included:
   every edit is one step made once it is complete (undo returns exactly to
   the state before), edits of two fields of one item are two steps, a
   value typed on that widens the range stays one burst, and the play
   settings are no edit. */
TEST_F(DocumentFrame, EveryPanelNamesItsEditsAsSteps) {
  OpenSample();
  /* Time stands still: which edits join is the burst keys' doing alone,
     however slowly the machine runs the rows. */
  frame_->GetDocumentState()->clock = [] { return (int64_t)1000; };
  FuncListPanel *functions = frame_->GetFunctionList();
  VarListPanel *sliders = frame_->GetSliderList();
  LutListPanel *bitmaps = frame_->GetBitmapList();
  // The item a list added last, at index ItemCount() - 1.
  auto newest = [](ListPanel *list) { return list->ItemWindow(list->ItemCount() - 1); };
  // Relies on every item of the function list being a FuncPanel.
  auto function = [&] { return static_cast<FuncPanel *>(newest(functions)); };
  auto click = [](wxWindow *item, int id) { wx_command(item->FindWindow(id), wxEVT_BUTTON); };
  // SetValue, unlike ChangeValue, emits a text event, so the panel sees this as typing.
  auto type = [](wxWindow *item, int id, const char *text) {
    static_cast<wxTextCtrl *>(item->FindWindow(id))->SetValue(text);
  };
  // Sends one mouse event to the graph window at height 60; the left button counts as held for
  // every kind except the release.
  auto mouse = [&](wxEventType kind, int x) {
    wxMouseEvent event(kind);
    event.SetPosition(wxPoint(x, 60));
    event.m_leftDown = kind != wxEVT_LEFT_UP;
    event.SetEventObject(frame_->GetGraphWindow());
    frame_->GetGraphWindow()->GetEventHandler()->ProcessEvent(event);
  };
  const struct {
    const char *label; /* the newest undo step's name afterwards */
    int steps;         /* steps it adds: 0 when it joins the last or is no edit */
    std::function<void()> edit;
  } edits[] = {
      {"Add Function", 1, [&] { wx_command(find_a<wxButton>(functions, ID_LIST_ADD), wxEVT_BUTTON); }},
      {"Typing", 1, [&] { function()->GetNameCtrl()->SetValue("new"); }},
      {"Typing", 1, [&] { function()->GetEquation(0)->GetTextCtrl()->SetValue("y = 2*x"); }},
      {"Colour Change", 1, [&] { function()->GetChip()->SetColour(wxColour(10, 20, 30)); }},
      {"Function Change", 1, [&] { click(function(), ID_FUNC_SHOW_PROPS); }},
      {"Function Properties", 1,
       [&] { function()->GetPropertyGrid()->ChangePropertyValue("Type", wxVariant(3L)); }},
      {"Copy Function", 1, [&] { click(function(), ID_FUNC_COPY); }},
      {"Add Slider", 1, [&] { wx_command(find_a<wxButton>(sliders, ID_LIST_ADD), wxEVT_BUTTON); }},
      {"Typing", 1, [&] { type(newest(sliders), VarSliderPanel::ID_NAME, "k"); }},
      {"Typing", 1, [&] { type(newest(sliders), VarSliderPanel::ID_VALUE, "5"); }},
      {"Typing", 0, [&] { type(newest(sliders), VarSliderPanel::ID_VALUE, "50"); }},
      {"Typing", 0,
       [&] {
         // Speed and play mode are no edit: the row adds no step and the newest label stays the
         // Typing of the value.
         type(newest(sliders), VarSliderPanel::ID_SPEED, "9");
         wxChoice *mode = static_cast<wxChoice *>(newest(sliders)->FindWindow(VarSliderPanel::ID_MODE));
         mode->SetSelection(1);
         wx_command(mode, wxEVT_CHOICE, 1);
       }},
      {"Remove Slider", 1, [&] { click(newest(sliders), VarSliderPanel::ID_REMOVE); }},
      {"Add Bitmap", 1, [&] { wx_command(find_a<wxButton>(bitmaps, ID_LIST_ADD), wxEVT_BUTTON); }},
      {"Typing", 1, [&] { type(newest(bitmaps), ID_LUT_NAME, "img"); }},
      {"Bitmap Change", 1, [&] { click(newest(bitmaps), ID_LUT_SHOW_PROPS); }},
      {"Bitmap Properties", 1,
       [&] { find_a<wxPropertyGrid>(newest(bitmaps))->ChangePropertyValue("UV Limits", wxVariant((long)BITMAP_WRAP)); }},
      {"Console", 1,
       [&] {
         // The line is typed into the console's text field and entered as a command.
         wxTextCtrl *text = find_a<wxTextCtrl>(frame_->GetCalculator());
         text->AppendText("c=3");
         wx_command(text, wxEVT_TEXT_ENTER);
       }},
      {"Remove Symbol", 1,
       [&] {
         // A case-sensitive search for the line the console just defined.
         int index = find_a<wxListBox>(frame_->GetSymbols())->FindString("c=3", true);
         ASSERT_NE(index, wxNOT_FOUND);
         frame_->GetSymbols()->RemoveItem(index);
       }},
      {"Graph Properties", 1,
       [&] { find_a<wxPropertyGrid>(frame_->GetGraphProps())->ChangePropertyValue("Samples", wxVariant(1L)); }},
      {"View Change", 1,
       [&] { /* a drag over several places is one step */
         // Press at 100, moves to 120 and 150 with events run in between, release at 150: one step
         // for the whole drag.
         mouse(wxEVT_LEFT_DOWN, 100);
         mouse(wxEVT_MOTION, 120);
         wx_pump();
         mouse(wxEVT_MOTION, 150);
         mouse(wxEVT_LEFT_UP, 150);
       }},
      {"View Change", 1,
       [&] {
         // The default-view tool makes a step of its own, apart from the drag that ended with the
         // release.
         wxCommandEvent tool(wxEVT_TOOL, ID_DEFAULT_VIEW);
         tool.SetEventObject(frame_->GetToolBar());
         frame_->GetToolBar()->GetEventHandler()->ProcessEvent(tool);
       }},
  };
  // One entry per undo step rather than per row: the 22 rows add 20 steps, so the vector ends with
  // 21 entries.
  std::vector<std::string> states = {Bytes()};
  for (const auto &e : edits) {
    SCOPED_TRACE(e.label);
    // The step count before the edit, so the rows marked 0 can be checked to add none.
    const size_t steps = frame_->GetDocumentState()->history.undo.size();
    e.edit();
    wx_pump();
    EXPECT_EQ(document_undo_label(*frame_->GetDocumentState()), e.label);
    EXPECT_EQ(frame_->GetDocumentState()->history.undo.size(), steps + (size_t)e.steps);
    if (e.steps) {
      states.push_back(Bytes());
      EXPECT_TRUE(states.back() != states[states.size() - 2]) << "changed nothing";
    } else {
      // A joining edit extends the newest step, so that step's snapshot is replaced with the newer
      // bytes instead of a new one being added.
      states.back() = Bytes();
    }
  }
  // With 21 snapshots, k runs from 19 down to 0: twenty undos, each expected to land on the
  // snapshot before its step.
  for (size_t k = states.size() - 1; k-- > 0;) {
    ASSERT_TRUE(frame_->Undo());
    wx_pump();
    EXPECT_TRUE(Bytes() == states[k]) << "undo back to state " << k;
  }
  EXPECT_FALSE(frame_->Undo());
}

TEST_F(DocumentFrame, ClosingWithUnsavedChangesAsksFirst) {
  const struct {
    const char *title;
    int answer;
    bool closes;
    bool written;    /* the file holds the edit afterwards */
    bool save_fails; /* a directory stands where the file was */
  } rows[] = {
      {"cancel", wxCANCEL, false, false, false},
      {"don't save", wxNO, true, false, false},
      {"save", wxYES, true, true, false},
      {"save that fails", wxYES, false, false, true},
  };
  for (const auto &r : rows) {
    // A row that closed the frame leaves frame_ null, so a fresh frame is built from the harness's
    // engine and scene.
    if (!frame_) {
      frame_ = new MainFrame(engine_);
      frame_->Show();
      frame_->SetScene(scene_);
      wx_pump();
    }
    // Each row gets its own file named after it, so the question can be checked to name the file.
    const std::string path = Path(std::string(r.title) + ".vtws");
    ASSERT_TRUE(frame_->SaveWorksheet(path));
    ASSERT_TRUE(frame_->OpenDocument(path));
    const std::string before = read_file(path);
    if (r.save_fails) {
      ASSERT_EQ(unlink(path.c_str()), 0);
      // A file placed inside keeps the directory non-empty.
      ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
      std::ofstream(path + "/keep") << "x";
    }
    // Adding a function marks the document as changed, so closing must ask.
    wx_command(find_a<wxButton>(frame_->GetFunctionList(), ID_LIST_ADD), wxEVT_BUTTON);
    wx_pump();
    const std::string edited = Bytes();
    wxString asked;
    MainFrame::ask_save = [&](wxWindow *, const wxString &question) {
      asked = question;
      return r.answer;
    };
    // Close reports whether the frame went; Cancel, and Yes with a save that fails, must keep it
    // open.
    bool closed = frame_->Close();
    wx_pump();
    EXPECT_EQ(asked, "Save changes to " + std::string(r.title) + "?") << r.title;
    EXPECT_EQ(closed, r.closes) << r.title;
    // In the failing row the path is a directory, so there are no file bytes to compare.
    if (!r.save_fails) {
      EXPECT_TRUE(read_file(path) == (r.written ? edited : before)) << r.title;
    }
    // A closed frame is gone, so the pointer is dropped and the next row builds a new frame.
    if (closed) frame_ = nullptr;
  }
}

TEST_F(DocumentFrame, ClosingWithoutChangesDoesNotAsk) {
  bool asked = false;
  // Answers Cancel, so if the question were asked the close would fail as well.
  MainFrame::ask_save = [&](wxWindow *, const wxString &) {
    asked = true;
    return wxCANCEL;
  };
  EXPECT_TRUE(frame_->Close());
  wx_pump();
  // The closed frame is gone, so the pointer is dropped.
  frame_ = nullptr;
  EXPECT_FALSE(asked);
}

TEST_F(DocumentFrame, AFailedOpenChangesNothing) {
  OpenSample();
  wx_command(find_a<wxButton>(frame_->GetFunctionList(), ID_LIST_ADD), wxEVT_BUTTON);
  wx_pump();
  std::ofstream(Path("notes.txt")) << "some notes\n";
  ASSERT_EQ(mkdir(Path("folder.vtws").c_str(), 0700), 0);
  const struct {
    const char *title;
    std::string path;
  } rows[] = {{"text file", Path("notes.txt")}, {"missing", Path("missing.vtws")}, {"directory", Path("folder.vtws")}};
  // Snapshots of the document, its panels and its history, taken after the edit, that every failed
  // open must leave as they are.
  const std::string bytes = Bytes();
  const int functions = frame_->GetFunctionList()->ItemCount();
  const std::string undo = document_undo_label(*frame_->GetDocumentState());
  for (const auto &r : rows) {
    // Emptied for each row, so the check below finds only this row's message.
    ClearLog();
    EXPECT_FALSE(frame_->OpenDocument(r.path)) << r.title;
    // The open file stays the sample, and the title keeps its star for the unsaved edit.
    EXPECT_EQ(frame_->GetCurrentFile(), Path("sample.vtws")) << r.title;
    EXPECT_EQ(frame_->GetTitle(), "Vantrel - sample *") << r.title;
    EXPECT_TRUE(Bytes() == bytes) << r.title;
    EXPECT_EQ(frame_->GetFunctionList()->ItemCount(), functions) << r.title;
    EXPECT_EQ(document_undo_label(*frame_->GetDocumentState()), undo) << r.title << ": the history stays";
    EXPECT_NE(LogText().find(r.path), std::string::npos) << r.title << ": the user is told: " << LogText();
  }
}

TEST_F(DocumentFrame, NewAsksThenStartsAnEmptyWorksheet) {
  // Counted before OpenSample, so they describe the empty worksheet shown at start-up.
  const int start_functions = frame_->GetFunctionList()->ItemCount();
  const int start_sliders = frame_->GetSliderList()->ItemCount();
  OpenSample();
  wx_command(find_a<wxButton>(frame_->GetFunctionList(), ID_LIST_ADD), wxEVT_BUTTON);
  wx_pump();
  const int functions = frame_->GetFunctionList()->ItemCount();
  MainFrame::ask_save = [](wxWindow *, const wxString &) { return wxCANCEL; };
  // Cancel must keep the document; no events are pumped, so the count below is read at once.
  frame_->NewDocument();
  EXPECT_EQ(frame_->GetFunctionList()->ItemCount(), functions) << "cancel keeps the work";
  MainFrame::ask_save = [](wxWindow *, const wxString &) { return wxNO; };
  frame_->NewDocument();
  wx_pump();
  EXPECT_EQ(frame_->GetFunctionList()->ItemCount(), start_functions) << "as at start-up";
  EXPECT_EQ(frame_->GetSliderList()->ItemCount(), start_sliders) << "as at start-up";
  // An undefined name evaluates to an empty string.
  EXPECT_EQ(Eval("k"), "") << "the sample's definitions are gone";
  EXPECT_TRUE(frame_->GetCurrentFile().empty());
  EXPECT_EQ(frame_->GetTitle(), "Vantrel");
  EXPECT_FALSE(frame_->Undo());
}

/* A run that died left a copy: the next start offers it and restores it. */
TEST_F(DocumentFrame, ACopyLeftByADeadRunIsOfferedAndRestored) {
  const std::string dir = Path("state");
  OpenSample();
  wx_command(find_a<wxButton>(frame_->GetFunctionList(), ID_LIST_ADD), wxEVT_BUTTON);
  wx_pump();
  const std::string edited = Bytes();
  const int functions = frame_->GetFunctionList()->ItemCount();
  // A second recovery run, standing for the one that died, writing into the same directory that
  // the frame is later pointed at.
  Recovery dead;
  // No interval, so the single tick below writes its copy of the edited document.
  dead.interval_ms = 0;
  ASSERT_TRUE(recovery_start(&dead, dir, calc_null_stream()));
  recovery_tick(&dead, *frame_->GetDocumentState(), calc_null_stream());
  close(dead.lock_fd); /* the run dies: its lock goes */
  // -1 marks the descriptor as closed.
  dead.lock_fd = -1;

  // Answering No lets New throw away the edit, so only the restore can bring it back.
  MainFrame::ask_save = [](wxWindow *, const wxString &) { return wxNO; };
  frame_->NewDocument();
  wx_pump();
  RestoreFrom(dir);
  EXPECT_TRUE(Bytes() == edited);
  EXPECT_EQ(frame_->GetFunctionList()->ItemCount(), functions);
  // The restored work keeps the sample as its file and counts as unsaved.
  EXPECT_EQ(frame_->GetTitle(), "Vantrel - sample *") << "restored work is unsaved and keeps its file";
}

/* A copy of gigabytes was read whole before the question and again on
   Restore: it is named with its size, and Restore leaves it unread. */
TEST_F(DocumentFrame, ARecoveryCopyTooLargeToReadIsNamedAndKept) {
  const std::string dir = Path("state");
  OpenSample();
  Recovery dead;
  dead.interval_ms = 0;
  ASSERT_TRUE(recovery_start(&dead, dir, calc_null_stream()));
  wx_command(find_a<wxButton>(frame_->GetFunctionList(), ID_LIST_ADD), wxEVT_BUTTON);
  wx_pump();
  recovery_tick(&dead, *frame_->GetDocumentState(), calc_null_stream());
  close(dead.lock_fd);
  dead.lock_fd = -1;
  // The copy sits in the recovery directory under the run's stem with the worksheet suffix.
  const std::string copy = dir + "/" + dead.stem + ".vtws";
  // Makes the file exactly 3 << 30 = 3221225472 bytes, which the prompt names as 3.0 GB.
  ASSERT_EQ(truncate(copy.c_str(), (off_t)3 << 30), 0); /* sparse */
  const std::string before = Bytes();

  const wxString prompt = RestoreFrom(dir);
  EXPECT_TRUE(prompt.EndsWith(" (" + copy + ", 3.0 GB)?")) << prompt;
  // Restore was answered Yes, yet the document must stay as it was before the offer.
  EXPECT_TRUE(Bytes() == before) << "nothing restored";
  struct stat st;
  ASSERT_EQ(stat(copy.c_str(), &st), 0) << "the copy stays for the user";
  EXPECT_EQ(st.st_size, (off_t)3 << 30);
}

/* The recovery copies (*.vtws) in dir. */
std::vector<std::string> copies_in(const std::string &dir) {
  // A directory that cannot be opened yields an empty list.
  std::vector<std::string> found;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      // Names must be longer than the suffix, so a bare ".vtws" is not counted; "." and ".." fail
      // the same test.
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vtws") == 0) found.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  return found;
}

/* The real program, killed while it holds unsaved work, leaves a copy that
   the next start offers and restores. The work is a damaged worksheet
   opened from the command line: it loads as far as it is sound and counts
   as unsaved. */
TEST_F(DocumentFrame, WorkOfAKilledProgramIsOfferedAtTheNextStart) {
  // Defines kept and adds a slider on it, so the restore can be checked to bring back both the
  // definition and the item.
  Eval("kept = 42");
  frame_->GetSliderList()->AddItem(-1);
  frame_->GetWorksheet()->sliders.entries.back().item.name = "kept";
  const std::string whole = Bytes();
  // The file is cut three bytes into the first "FuncPanel", so it breaks inside the function list,
  // after the definitions and the slider.
  const size_t cut = whole.find("FuncPanel");
  ASSERT_NE(cut, std::string::npos);
  std::ofstream(Path("cut.vtws"), std::ios::binary) << whole.substr(0, cut + 3);
  MainFrame::ask_save = [](wxWindow *, const wxString &) { return wxNO; };
  // Discards the run's own work, so whatever comes back can only come from the killed program's
  // copy.
  frame_->NewDocument();
  wx_pump();
  ASSERT_EQ(Eval("kept"), "") << "the run's own definitions are gone before the restore";

  const std::string state = Path("state");
  // The program is started with XDG_STATE_HOME set to state, and its copies are looked for in the
  // vantrel directory under it.
  const std::string dir = state + "/vantrel";
  /* A toolkit starting beside another on one display fails now and then:
     a program that ended by itself is started again. */
  pid_t child = -1;
  // At most three starts, and none once a copy has appeared.
  for (int attempt = 0; attempt < 3 && copies_in(dir).empty(); attempt++) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("XDG_STATE_HOME", state.c_str(), 1);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execl(VANTREL_BINARY, "vantrel", Path("cut.vtws").c_str(), (char *)nullptr);
      // Reached only if exec fails; _exit leaves the process at once without running the test
      // process's exit handlers.
      _exit(127);
    }
    bool ended = false;
    // Polls every 100 ms for up to 300 rounds, about 30 s, stopping once a copy appears or the
    // child has ended.
    for (int i = 0; i < 300 && copies_in(dir).empty() && !ended; i++) {
      usleep(100000);
      ended = waitpid(child, nullptr, WNOHANG) == child;
    }
    if (!ended) {
      // A child still running is killed, leaving its copy behind as a crash would, and then
      // reaped.
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }
  // Exactly one copy is expected, since only the killed program wrote there.
  ASSERT_EQ(copies_in(dir).size(), 1u) << "the program kept a copy of its unsaved work";

  RestoreFrom(dir);
  // The restored definitions are evaluated again, so their value has to contain 42.
  EXPECT_NE(Eval("kept").find("42"), std::string::npos) << "the definitions came back";
  ASSERT_GE(frame_->GetSliderList()->ItemCount(), 1);
  EXPECT_EQ(frame_->GetWorksheet()->sliders.entries.back().item.name, "kept");
  EXPECT_TRUE(document_modified(*frame_->GetDocumentState())) << "restored work is unsaved";
}

/* Events the application sends about itself are no edit. */
TEST_F(DocumentFrame, ApplicationEventsMakeNoStep) {
  // An activation event the application sends about itself; the undo label must stay empty
  // afterwards.
  wxActivateEvent event(wxEVT_ACTIVATE_APP, true);
  event.SetEventObject(wxTheApp);
  wxTheApp->ProcessEvent(event);
  wx_pump();
  EXPECT_EQ(document_undo_label(*frame_->GetDocumentState()), "");
}

}  // namespace
