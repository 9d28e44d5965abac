/* The calculator console in the running frame: lines and their results,
   definitions announced to the frame, errors, history keys, and the caret
   kept out of the prompt and older lines. Keys arrive as character events
   at the text control; a key the console passes on is then typed with the
   control's own methods, as the control would. */
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "cli_cal_win.h"
#include "events.h"
#include "main_frame.h"
#include "symbol_win.h"
#include "ui_harness.h"

namespace {

class Console : public WxApp {
 protected:
  void SetUp() override {
    WxApp::SetUp();
    text_ = dynamic_cast<wxTextCtrl *>(wx_find(frame_->GetCalculator(), "text"));
    ASSERT_NE(text_, nullptr);
    frame_->Bind(EVT_GRAPH_UPDATE_TYPE, [this](wxCommandEvent &e) {
      updates_.push_back(e.GetInt());
      e.Skip();
    });
  }

  /* Sends one character event; true when the console passed it on. */
  bool Key(int code, wxChar unicode = WXK_NONE) {
    wxKeyEvent event(wxEVT_CHAR);
    event.m_keyCode = code;
    event.m_uniChar = unicode;
    event.SetEventObject(text_);
    text_->GetEventHandler()->ProcessEvent(event);
    return event.GetSkipped();
  }

  void Type(const std::string &keys) {
    for (char c : keys)
      if (Key(c, (wxChar)c)) text_->WriteText(wxString(c));
  }

  void Enter(const std::string &line) {
    Type(line);
    Key(WXK_RETURN);
    wx_pump();
  }

  std::string Value() const { return std::string(text_->GetValue().utf8_str()); }

  /* The input line: what follows the last prompt. */
  std::string Input() const {
    std::string v = Value();
    size_t at = v.rfind("> ");
    return at == std::string::npos ? "<no prompt>" : v.substr(at + 2);
  }

  int DefinitionUpdates() const {
    int n = 0;
    for (int k : updates_) n += k == UPDATE_DEFINITIONS;
    return n;
  }

  wxTextCtrl *text_ = nullptr;
  std::vector<int> updates_;
};

TEST_F(Console, StartsWithAPrompt) {
  EXPECT_EQ(Value(), "> ");
  EXPECT_TRUE(text_->IsMultiLine());
  EXPECT_TRUE(text_->HasFlag(wxTE_PROCESS_ENTER));
  EXPECT_TRUE(text_->HasFlag(wxTE_PROCESS_TAB));
  EXPECT_EQ(frame_->GetCalculator()->GetName(), "panel");
}

/* Each row: the lines typed one after the other, the text the console then
   shows, and whether the last line announced changed definitions. */
TEST_F(Console, RunsLines) {
  struct Row {
    const char *name;
    std::vector<std::string> lines;
    std::string shown;
    int updates;
  } rows[] = {
      {"an expression", {"1+2"}, "> 1+2\n3\n> ", 1},
      {"a definition shows nothing", {"a=5"}, "> a=5\n> ", 1},
      {"a definition then its use", {"a=5", "a*2"}, "> a=5\n> a*2\n10\n> ", 2},
      {"an empty line", {""}, "> \n> ", 1},
      {"an error", {"q+1"}, "> q+1\nSymbol \"q\" not found\n> ", 0},
      {"a long error is cut", {std::string(300, 'w') + "+1"},
       "> " + std::string(300, 'w') + "+1\n" + ("Symbol \"" + std::string(300, 'w')).substr(0, 251) + "...\n> ", 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    text_->Clear();
    text_->AppendText("> ");
    updates_.clear();
    for (const std::string &line : r.lines) Enter(line);
    EXPECT_EQ(Value(), r.shown);
    EXPECT_EQ(DefinitionUpdates(), r.updates);
    EXPECT_EQ(text_->GetInsertionPoint(), text_->GetLastPosition());
  }
}

TEST_F(Console, DefinitionRefillsTheSymbolsList) {
  wxListBox *list = dynamic_cast<wxListBox *>(wx_find(frame_->GetSymbols(), "listBox"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->FindString("a=5"), wxNOT_FOUND);
  Enter("a=5");
  EXPECT_NE(list->FindString("a=5"), wxNOT_FOUND);
  CalcSymbol *a = calc_symbol_lookup(engine_, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->text, "a=5");
}

TEST_F(Console, ErrorLeavesTheSymbolsListAlone) {
  wxListBox *list = dynamic_cast<wxListBox *>(wx_find(frame_->GetSymbols(), "listBox"));
  ASSERT_NE(list, nullptr);
  unsigned before = list->GetCount();
  Enter("b=(");
  EXPECT_EQ(DefinitionUpdates(), 0);
  EXPECT_EQ(list->GetCount(), before);
  EXPECT_NE(Value().find("\n> "), std::string::npos);
  EXPECT_EQ(Input(), "");
}

TEST_F(Console, HistoryKeys) {
  Enter("1");
  Enter("2");
  /* key, the input line after it */
  struct Step {
    int key;
    const char *input;
  } steps[] = {
      {WXK_UP, "2"}, {WXK_UP, "1"}, {WXK_UP, "1"}, {WXK_DOWN, "2"}, {WXK_DOWN, ""}, {WXK_DOWN, ""}, {WXK_UP, "1"},
  };
  int n = 0;
  for (const Step &s : steps) {
    EXPECT_FALSE(Key(s.key)) << "step " << n << ": consumed";
    EXPECT_EQ(Input(), s.input) << "step " << n;
    n++;
  }
  /* A recalled line runs as typed. */
  Key(WXK_RETURN);
  EXPECT_EQ(Value().substr(Value().size() - 8), "> 1\n1\n> ");
}

TEST_F(Console, RecalledLineReplacesTypedInput) {
  Enter("7*6");
  Type("abc");
  Key(WXK_UP);
  EXPECT_EQ(Input(), "7*6");
  Key(WXK_DOWN);
  EXPECT_EQ(Input(), "");
}

TEST_F(Console, CaretStaysInTheInputLine) {
  Enter("1+2"); /* "> 1+2\n3\n> " */
  long start = text_->GetLastPosition();

  /* Backspace right after the prompt, or inside it, does nothing. */
  EXPECT_FALSE(Key(WXK_BACK));
  text_->SetInsertionPoint(start - 1);
  EXPECT_FALSE(Key(WXK_BACK));
  EXPECT_EQ(text_->GetInsertionPoint(), start);
  EXPECT_EQ(Input(), "");

  struct Row {
    const char *name;
    long caret;     /* where the caret is before the key */
    int key;
    wxChar unicode;
    bool passed_on; /* the control may insert or delete */
    long after;     /* caret after the console's correction */
  } rows[] = {
      {"letter inside the prompt goes to the input start", start - 1, 'x', 'x', true, start},
      {"letter on an older line goes to the end", 1, 'y', 'y', true, start},
      {"Delete at the start of the text goes to the end", 0, WXK_DELETE, WXK_NONE, true, start},
      {"Backspace on an older line is eaten", 3, WXK_BACK, WXK_NONE, false, start},
      {"Left is not corrected", 1, WXK_LEFT, WXK_NONE, true, 1},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    text_->SetInsertionPoint(r.caret);
    EXPECT_EQ(Key(r.key, r.unicode), r.passed_on);
    EXPECT_EQ(text_->GetInsertionPoint(), r.after);
    EXPECT_EQ(Value(), "> 1+2\n3\n> ") << "nothing typed";
  }

  /* Typing after the correction lands in the input line. */
  text_->SetInsertionPoint(0);
  Type("4");
  EXPECT_EQ(Input(), "4");
  /* Inside the input, Backspace is the control's. */
  EXPECT_TRUE(Key(WXK_BACK));
}

TEST_F(Console, SelectionOverThePromptKeepsOnlyItsInputPart) {
  Type("12");
  text_->SetSelection(0, text_->GetLastPosition());
  EXPECT_TRUE(Key(WXK_BACK)) << "the control deletes the selected input";
  long from = 0, to = 0;
  text_->GetSelection(&from, &to);
  EXPECT_EQ(from, 2);
  EXPECT_EQ(to, 4);
}

TEST_F(Console, ClickOutsideTheInputMovesTheCaretIn) {
  Enter("1+2");
  text_->SetInsertionPoint(0);
  wxMouseEvent click(wxEVT_LEFT_UP);
  click.SetEventObject(text_);
  text_->GetEventHandler()->ProcessEvent(click);
  wx_pump();
  EXPECT_EQ(text_->GetInsertionPoint(), text_->GetLastPosition());
}

TEST_F(Console, TextEnterNotificationRunsTheLine) {
  Type("2*4");
  wx_command(text_, wxEVT_TEXT_ENTER);
  wx_pump();
  EXPECT_EQ(Value(), "> 2*4\n8\n> ");
}

}  // namespace
