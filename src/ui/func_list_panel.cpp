/* The function list: its document entries and the rebuild of their graphs. */
#include "func_list_panel.h"

#include "events.h"
#include "func_panel.h"
#include "ids.h"

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

FuncListPanel::FuncListPanel(wxWindow *parent, CalcEngine *engine, Worksheet *worksheet)
    : ListPanel(parent, ID_FUNC_LIST, "New Function", "Add a new function"), engine_(engine), worksheet_(worksheet) {
  Reload();
  FitToContent();
}

void FuncListPanel::BuildGraphs(GraphScene *scene) {
  for (int i = 0; i < ItemCount(); i++) {
    FuncPanel *panel = dynamic_cast<FuncPanel *>(ItemWindow(i));
    if (panel && panel->IsFunctionShown()) panel->BuildGraph(scene);
  }
}

wxWindow *FuncListPanel::CreateItem(wxWindow *parent, int number) { return new FuncPanel(parent, engine_, worksheet_, number); }

void FuncListPanel::OnListChanged() { SendGraphUpdate(this, UPDATE_FUNCTIONS); }

int FuncListPanel::DocAppend(int number) {
  worksheet_add_function(worksheet_, number, default_kind_);
  return worksheet_->functions.entries.back().number;
}

void FuncListPanel::DocRemove(int number) { worksheet_remove(worksheet_->functions, number); }

std::vector<int> FuncListPanel::DocNumbers() const { return worksheet_numbers(worksheet_->functions); }

int FuncListPanel::DocCopy(int number) {
  if (!worksheet_copy_function(worksheet_, number)) return -1;
  /* The copy carries equations: once its panel is in the list, rebuild so
     that its graph is drawn too. */
  CallAfter([this] { SendGraphUpdate(this, UPDATE_FUNCTIONS); });
  return worksheet_->functions.entries.back().number;
}
