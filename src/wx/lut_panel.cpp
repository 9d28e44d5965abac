/* Bitmap panels (to be completed). */
#include "lut_panel.h"

#include <wx/stattext.h>

#include "events.h"
#include "ids.h"

LutListPanel::LutListPanel(wxWindow *parent, CalcEngine *engine, Worksheet *doc)
    : ListPanel(parent, ID_LUT_LIST, "New Bitmap", "Add a new Bitmap"), engine_(engine), doc_(doc) {
  Reload();
  FitToContent();
}

wxWindow *LutListPanel::CreateItem(int number) {
  return new wxStaticText(this, wxID_ANY, wxString::Format("T%d", number));
}

// Bitmap list changes are announced with UPDATE_DEFINITIONS, unlike the functions list, which
// sends UPDATE_FUNCTIONS.
void LutListPanel::OnListChanged() { SendGraphUpdate(this, UPDATE_DEFINITIONS); }

// worksheet_add_bitmap takes no kind; the new number is read back from the last entry rather than
// taken from the argument.
int LutListPanel::DocAppend(int number) {
  worksheet_add_bitmap(doc_, number);
  return doc_->bitmaps.entries.back().number;
}

void LutListPanel::DocRemove(int number) { worksheet_remove(doc_->bitmaps, number); }

// Numbers come out in the worksheet's entry order.
std::vector<int> LutListPanel::DocNumbers() const {
  std::vector<int> numbers;
  for (const auto &e : doc_->bitmaps.entries) numbers.push_back(e.number);
  return numbers;
}
