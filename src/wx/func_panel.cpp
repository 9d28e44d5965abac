/* Function panels (to be completed). */
#include "func_panel.h"

#include <wx/stattext.h>

#include "events.h"
#include "ids.h"

// The constructor calls Reload before FitToContent, so the fit is taken once the list has been
// loaded from this worksheet; engine and doc must already be valid here.
FuncListPanel::FuncListPanel(wxWindow *parent, CalcEngine *engine, Worksheet *doc)
    : ListPanel(parent, ID_FUNC_LIST, "New Function", "Add a new function"), engine_(engine), doc_(doc) {
  Reload();
  FitToContent();
}

void FuncListPanel::BuildGraphs(GraphScene *) {}

wxWindow *FuncListPanel::CreateItem(int number) {
  return new wxStaticText(this, wxID_ANY, wxString::Format("Function %d", number));
}

// Every change to the functions list is announced with UPDATE_FUNCTIONS; the bitmaps list sends
// UPDATE_DEFINITIONS instead.
void FuncListPanel::OnListChanged() { SendGraphUpdate(this, UPDATE_FUNCTIONS); }

// The returned number is read back from the last entry after adding, rather than assumed to equal
// the number that was asked for.
int FuncListPanel::DocAppend(int number) {
  worksheet_add_function(doc_, number, default_kind_);
  return doc_->functions.entries.back().number;
}

void FuncListPanel::DocRemove(int number) { worksheet_remove(doc_->functions, number); }

std::vector<int> FuncListPanel::DocNumbers() const {
  std::vector<int> numbers;
  for (const auto &e : doc_->functions.entries) numbers.push_back(e.number);
  return numbers;
}

// Yields the number of the newly appended last entry when worksheet_copy_function succeeds, and -1
// when it reports failure.
int FuncListPanel::DocCopy(int number) {
  return worksheet_copy_function(doc_, number) ? doc_->functions.entries.back().number : -1;
}
