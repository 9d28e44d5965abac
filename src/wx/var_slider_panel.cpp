/* Variable sliders (to be completed). */
#include "var_slider_panel.h"

#include <wx/stattext.h>

#include "ids.h"

// This list overrides no OnListChanged, unlike the functions and bitmaps lists, so this class
// sends no graph update of its own when sliders change.
VarListPanel::VarListPanel(wxWindow *parent, CalcEngine *engine, Worksheet *doc)
    : ListPanel(parent, ID_VAR_LIST, "New Variable Slider", "Add a new variable slider"), engine_(engine),
      doc_(doc) {
  Reload();
  FitToContent();
}

wxWindow *VarListPanel::CreateItem(int number) {
  return new wxStaticText(this, wxID_ANY, wxString::Format("Slider %d", number));
}

// The slider number is read back from the last entry after adding, not assumed to equal number.
int VarListPanel::DocAppend(int number) {
  worksheet_add_slider(doc_, number);
  return doc_->sliders.entries.back().number;
}

void VarListPanel::DocRemove(int number) { worksheet_remove(doc_->sliders, number); }

// Lists slider numbers in the worksheet's entry order.
std::vector<int> VarListPanel::DocNumbers() const {
  std::vector<int> numbers;
  for (const auto &e : doc_->sliders.entries) numbers.push_back(e.number);
  return numbers;
}
