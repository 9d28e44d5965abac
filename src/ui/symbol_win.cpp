/* The symbols panel: define line, list of definitions, remove menu. */
#include "symbol_win.h"

#include <wx/bmpbuttn.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "doc/console.h"
#include "doc/symbols_list.h"
#include "events.h"
#include "icons.h"
#include "ids.h"
#include "log_streams.h"

// ----------------------------------------------------------------------------
// constants
// ----------------------------------------------------------------------------

enum {
  // Panel-local ids above wxID_HIGHEST; ID_SYMBOL_REMOVE and ID_SYMBOLS come from ids.h.
  ID_SYMBOL_TEXT = wxID_HIGHEST + 1,
  ID_SYMBOL_APPLY,
  ID_SYMBOL_LIST,
};

// ----------------------------------------------------------------------------
// event tables
// ----------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(SymbolWin, wxPanel)
  EVT_TEXT_ENTER(ID_SYMBOL_TEXT, SymbolWin::OnDefineEnter)
  EVT_BUTTON(ID_SYMBOL_APPLY, SymbolWin::OnApplyClick)
  EVT_LISTBOX(ID_SYMBOL_LIST, SymbolWin::OnListSelect)
  EVT_CONTEXT_MENU(SymbolWin::OnListContextMenu)
  EVT_MENU(ID_SYMBOL_REMOVE, SymbolWin::OnMenuRemove)
wxEND_EVENT_TABLE()

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

SymbolWin::SymbolWin(wxWindow *parent, CalcEngine *engine, const FuncSymbolSet *owned)
    : wxPanel(parent, ID_SYMBOLS, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      engine_(engine),
      owned_(owned) {
  wxStaticText *label = new wxStaticText(this, wxID_ANY, "Define :", wxDefaultPosition, wxDefaultSize, 0, "staticText");
  // wxTE_PROCESS_ENTER makes Enter raise the text-enter event, so Enter defines just as the apply
  // button does.
  edit_ = new wxTextCtrl(this, ID_SYMBOL_TEXT, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                         wxDefaultValidator, "text");
  wxBitmapButton *apply = new wxBitmapButton(this, ID_SYMBOL_APPLY, IconBitmap(icon_apply), wxDefaultPosition,
                                             wxSize(28, 28), wxBORDER_NONE, wxDefaultValidator, "button");
  apply->SetToolTip("Add or apply changes");
  list_ = new wxListBox(this, ID_SYMBOL_LIST, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE,
                        wxDefaultValidator, "listBox");

  // One row of label, stretching define line and apply button, above the list, which takes the
  // remaining height.
  wxBoxSizer *row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  row->Add(edit_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  row->Add(apply, 0, wxALIGN_CENTER_VERTICAL);
  wxBoxSizer *column = new wxBoxSizer(wxVERTICAL);
  column->Add(row, 0, wxEXPAND);
  column->Add(list_, 1, wxEXPAND);
  SetSizer(column);

  // Filled once here; after that the symbols list is refilled when the frame's dispatcher handles
  // a definitions update.
  Refill();
}

// Rebuilds the list and names_ together so that row i shows the symbol named names_[i]; the
// context menu and RemoveItem depend on that match.
void SymbolWin::Refill() {
  list_->Clear();
  names_.clear();
  for (const SymbolLine &line : symbols_list_lines(engine_, *owned_)) {
    // From8BitData takes the bytes as they are, without UTF-8 decoding.
    list_->Append(wxString::From8BitData(line.text.c_str()));
    names_.push_back(line.name);
  }
}

void SymbolWin::DoDefine() {
  // The define line's wide text is turned into the engine's text by console_engine_text before it
  // is parsed.
  std::string line = console_engine_text(edit_->GetValue().ToStdWstring());
  /* A line with a syntax error defines nothing, not even what precedes the error. */
  symbols_define_line(engine_, line, &logMsgStream, &logErrStream);
  // Both events are sent whether or not the line defined anything: the update refreshes graphs and
  // list, the edit becomes an undo step.
  SendGraphUpdate(this, UPDATE_DEFINITIONS);
  SendEdit(this, "Define Symbol");
}

void SymbolWin::OnDefineEnter(wxCommandEvent &) { DoDefine(); }

void SymbolWin::OnApplyClick(wxCommandEvent &) { DoDefine(); }

void SymbolWin::OnListSelect(wxCommandEvent &event) {
  int index = event.GetSelection();
  // ChangeValue fills the define line without a text event, so applying it afterwards redefines
  // the selected symbol.
  if (index >= 0 && index < (int)list_->GetCount()) edit_->ChangeValue(list_->GetString((unsigned)index));
}

void SymbolWin::OnListContextMenu(wxContextMenuEvent &event) {
  if (event.GetEventObject() != list_) {
    event.Skip();
    return;
  }
  int index;
  wxPoint at = event.GetPosition();
  // wxDefaultPosition marks a menu asked for from the keyboard.
  if (at == wxDefaultPosition) {
    /* From the keyboard: the selected item, menu at its place. */
    index = list_->GetSelection();
    at = list_->GetPosition();
  } else {
    // The screen point is converted to list coordinates for the hit test and to panel coordinates
    // for PopupMenu; a click below the last row gives a negative index and no menu.
    index = list_->HitTest(list_->ScreenToClient(at));
    at = ScreenToClient(at);
  }
  if (index < 0 || index >= (int)names_.size()) return;
  CalcSymbol *symbol = calc_symbol_lookup(engine_, names_[(size_t)index].c_str());
  // A symbol removed from the engine since the last refill gets no menu.
  if (!symbol) return;
  wxMenu menu;
  menu.Append(ID_SYMBOL_REMOVE, wxString::From8BitData(symbols_list_remove_label(symbol).c_str()));
  // PopupMenu is modal, so OnMenuRemove runs inside it and reads the row from menu_item_; it is
  // reset to -1 afterwards.
  menu_item_ = index;
  PopupMenu(&menu, at);
  menu_item_ = -1;
}

void SymbolWin::OnMenuRemove(wxCommandEvent &) {
  // Taken and cleared first, so a later stray remove event finds -1 and removes nothing.
  int index = menu_item_;
  menu_item_ = -1;
  RemoveItem(index);
}

void SymbolWin::RemoveItem(int index) {
  if (index < 0 || index >= (int)names_.size()) return;
  /* By name: the item's symbol may have been replaced since the refill. */
  CalcSymbol *symbol = calc_symbol_lookup(engine_, names_[(size_t)index].c_str());
  // When the name no longer resolves nothing is removed, yet the update and the undo step still go
  // out.
  if (symbol) calc_symbol_remove(calc_engine_symbols(engine_), symbol);
  SendGraphUpdate(this, UPDATE_DEFINITIONS);
  SendEdit(this, "Remove Symbol");
}
