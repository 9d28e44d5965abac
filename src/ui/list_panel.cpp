/* The item list: adding, removing and copying items and their windows. */
#include "list_panel.h"

#include <wx/settings.h>

#include <algorithm>

#include "events.h"
#include "ids.h"

// ----------------------------------------------------------------------------
// event tables
// ----------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(ListPanel, wxScrolledWindow)
  EVT_BUTTON(ID_LIST_ADD, ListPanel::OnAdd)
  EVT_ITEM_REMOVE(wxID_ANY, ListPanel::OnItemRemove)
  EVT_ITEM_COPY(wxID_ANY, ListPanel::OnItemCopy)
wxEND_EVENT_TABLE()

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

ListPanel::ListPanel(wxWindow *parent, wxWindowID id, const wxString &add_label, const wxString &add_tooltip)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxVSCROLL, "panel") {
  column_ = new wxBoxSizer(wxVERTICAL);
  add_button_ = new wxButton(this, ID_LIST_ADD, add_label, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE,
                             wxDefaultValidator, "button");
  add_button_->SetToolTip(add_tooltip);
  column_->Add(add_button_, 0, wxEXPAND);
  SetSizer(column_);
  SetScrollRate(0, 1);
}

wxSize ListPanel::ContentSize() const {
  wxSize best = add_button_->GetBestSize();
  int width = best.x, height = best.y;
  for (const Entry &e : entries_) {
    wxSize item = e.item->GetBestSize(), line = e.line->GetBestSize();
    width = std::max({width, item.x, line.x});
    height += item.y + line.y + 4;
  }
  return wxSize(width, height);
}

void ListPanel::FitToContent() {
  wxSize content = ContentSize();
  SetClientSize(content.x + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), content.y);
}

wxWindow *ListPanel::InsertWindow(int number) {
  wxSize before = ContentSize();
  wxWindow *item = CreateItem(number);
  wxStaticLine *line =
      new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, "staticLine");
  size_t at = 2 * entries_.size();
  column_->Insert(at, item, 0, wxEXPAND);
  column_->Insert(at + 1, line, 0, wxEXPAND | wxTOP | wxBOTTOM, 2);
  entries_.push_back(Entry{item, line, number});
  /* The view follows the growth of the list. */
  wxSize after = ContentSize();
  int x0 = 0, y0 = 0;
  GetViewStart(&x0, &y0);
  SetScrollbars(1, 1, after.x, after.y, x0, std::max(0, y0 + after.y - before.y));
  SetVirtualSize(after);
  column_->Layout();
  if (GetParent()) GetParent()->Layout();
  return item;
}

wxWindow *ListPanel::AddItem(int number) { return InsertWindow(DocAppend(number)); }

bool ListPanel::RemoveItem(wxWindow *item) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [item](const Entry &e) { return e.item == item; });
  if (it == entries_.end()) return false;
  Entry gone = *it;
  entries_.erase(it);
  column_->Detach(gone.item);
  column_->Detach(gone.line);
  gone.item->Hide();
  gone.line->Hide();
  DocRemove(gone.number);
  /* The request may come from a button inside the item, whose handler is
     still running: the windows go once it has returned. */
  CallAfter([gone] {
    gone.item->Destroy();
    gone.line->Destroy();
  });
  return true;
}

void ListPanel::DestroyWindows() {
  for (const Entry &e : entries_) {
    column_->Detach(e.item);
    column_->Detach(e.line);
    e.item->Destroy();
    e.line->Destroy();
  }
  entries_.clear();
}

void ListPanel::Reload() {
  DestroyWindows();
  for (int number : DocNumbers()) InsertWindow(number);
  Layout();
  Refresh();
}

void ListPanel::OnAdd(wxCommandEvent &) { AddItem(-1); }

void ListPanel::OnItemRemove(wxCommandEvent &event) {
  wxWindow *item = dynamic_cast<wxWindow *>(event.GetEventObject());
  if (!item || !RemoveItem(item)) {
    event.Skip();
    return;
  }
  column_->Layout();
  OnListChanged();
  if (GetParent()) GetParent()->Layout();
}

void ListPanel::OnItemCopy(wxCommandEvent &event) {
  wxWindow *item = dynamic_cast<wxWindow *>(event.GetEventObject());
  auto it = std::find_if(entries_.begin(), entries_.end(), [item](const Entry &e) { return e.item == item; });
  if (it == entries_.end()) {
    event.Skip();
    return;
  }
  int number = DocCopy(it->number);
  if (number >= 0) InsertWindow(number);
}

