/* SymbolWin: the "Symbols" page, the list of the user's own definitions.

   Lists them as their source lines, defines or replaces one from its edit
   box, and removes one from the list's context menu; every change is
   announced as definitions changed (GraphUpdateEvent kind 5). */
#ifndef VANTREL_UI_SYMBOL_WIN_H
#define VANTREL_UI_SYMBOL_WIN_H

#include <wx/panel.h>

#include <string>
#include <vector>

#include "doc/function_item.h"
#include "engine/calc.h"

class wxListBox;
class wxTextCtrl;

class SymbolWin : public wxPanel {
 public:
  /* owned: the function items' symbols, which the list leaves out (borrowed). */
  SymbolWin(wxWindow *parent, CalcEngine *engine, const FuncSymbolSet *owned);

  /* Refills the list from the engine's symbol table. */
  void Refill();

  /* The context menu's command on list item index: removes its symbol
     from the engine and announces it. Nothing for a bad index. */
  void RemoveItem(int index);

 private:
  /* Runs the edit box's line and announces it, whatever the outcome. */
  void DoDefine();

  void OnDefineEnter(wxCommandEvent &event);
  void OnApplyClick(wxCommandEvent &event);
  void OnListSelect(wxCommandEvent &event);
  void OnListContextMenu(wxContextMenuEvent &event);
  void OnMenuRemove(wxCommandEvent &event);

  CalcEngine *engine_;
  const FuncSymbolSet *owned_;
  wxTextCtrl *edit_;
  wxListBox *list_;
  std::vector<std::string> names_; /* symbol name of each list item */
  int menu_item_ = -1;             /* item of the open context menu */

  wxDECLARE_EVENT_TABLE();
};

#endif
