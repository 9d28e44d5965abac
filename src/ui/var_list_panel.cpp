/* The slider list: its document entries and item panels. */
#include "var_list_panel.h"

#include "ids.h"
#include "var_slider_panel.h"

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

VarListPanel::VarListPanel(wxWindow *parent, CalcEngine *engine, Worksheet *doc)
    : ListPanel(parent, ID_VAR_LIST, "New Variable Slider", "Add a new variable slider"), engine_(engine),
      doc_(doc) {
  Reload();
  FitToContent();
}

wxWindow *VarListPanel::CreateItem(int number) { return new VarSliderPanel(this, engine_, doc_, number); }

int VarListPanel::DocAppend(int number) {
  worksheet_add_slider(doc_, number);
  return doc_->sliders.entries.back().number;
}

void VarListPanel::DocRemove(int number) { worksheet_remove(doc_->sliders, number); }

std::vector<int> VarListPanel::DocNumbers() const { return worksheet_numbers(doc_->sliders); }
