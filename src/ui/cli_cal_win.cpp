/* The calculator console: prompt, line runs, history keys, caret in the input. */
#include "cli_cal_win.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "doc/definition_text.h"
#include "events.h"
#include "ids.h"

// ----------------------------------------------------------------------------
// constants
// ----------------------------------------------------------------------------

enum { ID_CONSOLE_TEXT = wxID_HIGHEST + 1 };

// ----------------------------------------------------------------------------
// event tables
// ----------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CliCalWin, wxPanel)
  EVT_TEXT_ENTER(ID_CONSOLE_TEXT, CliCalWin::OnTextEnter) /* a line finished without a key event */
wxEND_EVENT_TABLE()

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

CliCalWin::CliCalWin(wxWindow *parent, CalcEngine *engine)
    : wxPanel(parent, ID_CALCULATOR, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      engine_(engine) {
  text_ = new wxTextCtrl(this, ID_CONSOLE_TEXT, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                         wxTE_MULTILINE | wxTE_PROCESS_ENTER | wxTE_PROCESS_TAB | wxHSCROLL, wxDefaultValidator,
                         "text");
  wxBoxSizer *box = new wxBoxSizer(wxVERTICAL);
  box->Add(text_, 1, wxEXPAND | wxRIGHT, 4);
  SetSizer(box);

  write_ = [this](const char *text) { text_->AppendText(wxString::From8BitData(text)); };
  stream_ = console_stream(&write_);

  /* Key and mouse events stay at the control: they do not climb. */
  text_->Bind(wxEVT_CHAR, &CliCalWin::OnTextChar, this);
  text_->Bind(wxEVT_LEFT_UP, &CliCalWin::OnTextClick, this);
  text_->AppendText(console_prompt);
}

CliCalWin::~CliCalWin() {
  text_->Unbind(wxEVT_CHAR, &CliCalWin::OnTextChar, this);
  text_->Unbind(wxEVT_LEFT_UP, &CliCalWin::OnTextClick, this);
}

long CliCalWin::InputStart() const {
  int last = text_->GetNumberOfLines() - 1;
  long start = text_->XYToPosition(0, last < 0 ? 0 : last);
  if (start < 0) start = 0;
  return std::min(start + CONSOLE_PROMPT_LENGTH, text_->GetLastPosition());
}

void CliCalWin::DoRunLine() {
  text_->AppendText("\n");
  int lines = text_->GetNumberOfLines();
  std::string line = console_input_of(
      console_engine_text(lines >= 2 ? text_->GetLineText(lines - 2).ToStdWstring() : std::wstring()));
  console_history_add(&history_, line);
  SendEdit(this, "Console");
  if (console_run_line(engine_, line, "Console", &stream_, &stream_))
    SendGraphUpdate(this, UPDATE_DEFINITIONS);
  else
    definitions_repair(engine_, line); /* "m=7 n=(" defined m: keep "m=7" as its text */
  /* The prompt starts a line even after output without a line end. */
  wxString all = text_->GetValue();
  if (!all.empty() && all.Last() != '\n') text_->AppendText("\n");
  text_->AppendText(console_prompt);
}

void CliCalWin::DoReplaceInput(const std::string &text) {
  text_->Remove(InputStart(), text_->GetLastPosition());
  text_->AppendText(wxString::From8BitData(text.c_str()));
}

bool CliCalWin::DoCorrectCaret() {
  long start = InputStart();
  long from = 0, to = 0;
  text_->GetSelection(&from, &to);
  /* A selection reaching into the prompt or older lines keeps only its
     input part, so typing over it cannot erase them. */
  if (from != to && from < start && to > start) {
    text_->SetSelection(start, to);
    return false;
  }
  long caret = text_->GetInsertionPoint();
  if (caret > start && from == to) return false;
  if (from != to && from >= start) return false;
  long x = 0, y = 0;
  bool on_last = text_->PositionToXY(caret, &x, &y) && y == text_->GetNumberOfLines() - 1;
  if (on_last)
    text_->SetInsertionPoint(start);
  else
    text_->SetInsertionPointEnd();
  return true;
}

void CliCalWin::OnTextChar(wxKeyEvent &event) {
  int code = event.GetKeyCode();
  std::string input;
  switch (code) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      DoRunLine();
      return;
    case WXK_UP:
    case WXK_NUMPAD_UP:
      if (console_history_up(&history_, &input)) DoReplaceInput(input);
      return;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      if (console_history_down(&history_, &input)) DoReplaceInput(input);
      return;
    default:
      break;
  }
  wxChar unicode = event.GetUnicodeKey();
  bool printable = unicode != WXK_NONE && unicode >= WXK_SPACE && unicode != WXK_DELETE;
  bool editing = printable || code == WXK_TAB || code == WXK_BACK || code == WXK_DELETE || code == WXK_NUMPAD_DELETE;
  if (editing && DoCorrectCaret() && code == WXK_BACK) return; /* the prompt stays */
  event.Skip();
}

void CliCalWin::OnTextEnter(wxCommandEvent &) { DoRunLine(); }

void CliCalWin::OnTextClick(wxMouseEvent &event) {
  event.Skip();
  /* After the control has placed the caret; a drag that selected older
     output keeps its selection for copying. */
  CallAfter([this]() {
    long from = 0, to = 0;
    text_->GetSelection(&from, &to);
    if (from == to) DoCorrectCaret();
  });
}
