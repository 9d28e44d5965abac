/* The item list: adding, removing and copying items and their windows. */
#include "list_panel.h"

#include <wx/settings.h>

#include <algorithm>
#include <string>

#include "events.h"
#include "ids.h"

// ----------------------------------------------------------------------------
// event tables
// ----------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(ListPanel, wxScrolledWindow)
  EVT_BUTTON(ID_LIST_ADD, ListPanel::OnAdd)
  EVT_ITEM_REMOVE(wxID_ANY, ListPanel::OnItemRemove)
  EVT_ITEM_COPY(wxID_ANY, ListPanel::OnItemCopy)
  EVT_IDLE(ListPanel::OnIdle)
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

/* A run of consecutive item windows. GTK restyles every sibling of a window
   added to a parent, so thousands of items under one parent made opening a
   worksheet quadratic; a group holds a bounded number of them. Layout
   requests of its items go on to the list around it. */
class ListGroup : public wxPanel {
 public:
  explicit ListGroup(ListPanel *list)
      : wxPanel(list, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "itemGroup"),
        list_(list) {
    SetSizer(new wxBoxSizer(wxVERTICAL));
  }
  bool Layout() override {
    bool done = wxPanel::Layout();
    list_->LayoutAround(this);
    return done;
  }
  void FitInside() override { list_->FitInside(); }
  int count = 0; /* item windows placed in it, removed ones included */

 private:
  ListPanel *list_;
};

static const int kGroupItems = 64;
/* A list reloaded with more items than this makes the later ones' windows
   when they come into view. */
static const size_t kMadeAtOnce = 100;

wxSize ListPanel::ContentSize() const {
  wxSize best = add_button_->GetBestSize();
  int width = best.x, height = best.y;
  for (const Entry &e : entries_) {
    if (!e.item) {
      height += estimate_;
      continue;
    }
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

bool ListPanel::Layout() {
  /* While the list is rebuilt, its items' layout requests wait for the one
     layout at the end: each would lay out the whole list again. */
  if (reloading_) return false;
  laying_out_++;
  bool done = wxScrolledWindow::Layout();
  laying_out_--;
  return done;
}

void ListPanel::LayoutAround(wxWindow *group) {
  if (laying_out_ || reloading_) return;
  group->InvalidateBestSize();
  Layout();
}

wxWindow *ListPanel::InsertWindow(int number) {
  wxSize before = reloading_ ? wxSize() : ContentSize();
  if (groups_.empty() || groups_.back()->count >= kGroupItems) {
    groups_.push_back(new ListGroup(this));
    column_->Insert(groups_.size() - 1, groups_.back(), 0, wxEXPAND);
  }
  ListGroup *group = groups_.back();
  if (reloading_ && MakesWindowsWhenSeen() && entries_.size() >= kMadeAtOnce) {
    if (!estimate_) {
      const Entry &first = entries_.front();
      estimate_ = first.item->GetBestSize().y + first.line->GetBestSize().y + 4;
    }
    wxSizerItem *spacer = group->GetSizer()->Add(0, estimate_);
    group->count++;
    entries_.push_back(Entry{nullptr, nullptr, group, number, spacer});
    waiting_++;
    return nullptr;
  }
  wxWindow *item = CreateItem(group, number);
  wxStaticLine *line =
      new wxStaticLine(group, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, "staticLine");
  group->GetSizer()->Add(item, 0, wxEXPAND);
  group->GetSizer()->Add(line, 0, wxEXPAND | wxTOP | wxBOTTOM, 2);
  group->count++;
  entries_.push_back(Entry{item, line, group, number, nullptr});
  if (reloading_) return item;
  group->InvalidateBestSize();
  /* The view follows the growth of the list. */
  wxSize after = ContentSize();
  int x0 = 0, y0 = 0;
  GetViewStart(&x0, &y0);
  SetScrollbars(1, 1, after.x, after.y, x0, std::max(0, y0 + after.y - before.y));
  SetVirtualSize(after);
  group->GetSizer()->Layout();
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
  gone.group->GetSizer()->Detach(gone.item);
  gone.group->GetSizer()->Detach(gone.line);
  gone.group->InvalidateBestSize();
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

wxWindow *ListPanel::ItemWindow(int i) {
  if (!entries_[(size_t)i].item) {
    MakeWindow((size_t)i);
    Layout();
  }
  return entries_[(size_t)i].item;
}

void ListPanel::MakeWindow(size_t i) {
  Entry &e = entries_[i];
  if (e.item) return;
  wxSizer *sizer = e.group->GetSizer();
  size_t at = 0;
  for (wxSizerItem *child : sizer->GetChildren()) {
    if (child == e.spacer) break;
    at++;
  }
  sizer->Remove((int)at);
  e.spacer = nullptr;
  e.item = CreateItem(e.group, e.number);
  e.line = new wxStaticLine(e.group, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, "staticLine");
  sizer->Insert(at, e.item, 0, wxEXPAND);
  sizer->Insert(at + 1, e.line, 0, wxEXPAND | wxTOP | wxBOTTOM, 2);
  /* Tab goes through the items in their order, not in the order made. */
  for (size_t j = i; j-- > 0 && entries_[j].group == e.group;)
    if (entries_[j].item) {
      e.item->MoveAfterInTabOrder(entries_[j].item);
      break;
    }
  waiting_--;
  e.group->InvalidateBestSize();
  sizer->Layout();
}

void ListPanel::MakeSeenWindows() {
  if (!waiting_ || reloading_) return;
  for (int round = 0; round < 4 && waiting_; round++) {
    const wxSize client = GetClientSize();
    const int top = -client.y, bottom = 2 * client.y; /* a screen above and below */
    bool made = false;
    for (size_t i = 0; i < entries_.size(); i++) {
      const Entry &e = entries_[i];
      if (e.item) continue;
      const int y = e.group->GetPosition().y;
      if (y > bottom || y + e.group->GetSize().y < top) continue; /* the group is out of view */
      const wxRect place = e.spacer->GetRect();
      if (y + place.GetBottom() < top || y + place.GetTop() > bottom) continue;
      MakeWindow(i);
      made = true;
    }
    if (!made) return;
    /* Made windows may be taller or shorter than guessed: lay out and look
       again. */
    wxSize content = ContentSize();
    SetVirtualSize(content);
    Layout();
  }
}

void ListPanel::OnIdle(wxIdleEvent &event) {
  MakeSeenWindows();
  event.Skip();
}

void ListPanel::DestroyWindows() {
  /* A group takes its items with it. */
  for (ListGroup *group : groups_) {
    column_->Detach(group);
    group->Destroy();
  }
  groups_.clear();
  entries_.clear();
  waiting_ = 0;
  estimate_ = 0;
}

void ListPanel::Reload() {
  int x0 = 0, y0 = 0;
  GetViewStart(&x0, &y0);
  std::vector<int> numbers = DocNumbers();
  bool same = numbers.size() == entries_.size();
  for (size_t i = 0; same && i < numbers.size(); i++) same = numbers[i] == entries_[i].number;
  reloading_ = true;
  Freeze();
  if (same) {
    /* An undo mostly leaves the list as it was: no window is made again
       where it can show its entry anew. */
    for (Entry &e : entries_) {
      if (!e.item || ShowItemAgain(e.item, e.number)) continue; /* a waiting one reads the document when made */
      wxWindow *item = CreateItem(e.group, e.number);
      e.group->GetSizer()->Replace(e.item, item);
      item->MoveBeforeInTabOrder(e.item);
      e.item->Destroy();
      e.item = item;
    }
  } else {
    DestroyWindows();
    for (int number : numbers) InsertWindow(number);
  }
  reloading_ = false;
  for (ListGroup *group : groups_) {
    group->InvalidateBestSize();
    group->GetSizer()->Layout();
  }
  wxSize content = ContentSize();
  SetScrollbars(1, 1, content.x, content.y, x0, y0);
  SetVirtualSize(content);
  Layout();
  Thaw();
  if (GetParent()) GetParent()->Layout();
  MakeSeenWindows();
  Refresh();
}

/* Announced first: a new item's window may announce the fields it fills
   in, and the step takes the name of the first announcement. */
void ListPanel::OnAdd(wxCommandEvent &) {
  SendEdit(this, std::string("Add ") + ItemNoun());
  AddItem(-1);
}

void ListPanel::OnItemRemove(wxCommandEvent &event) {
  wxWindow *item = dynamic_cast<wxWindow *>(event.GetEventObject());
  if (!item || !RemoveItem(item)) {
    event.Skip();
    return;
  }
  for (ListGroup *group : groups_) group->GetSizer()->Layout();
  column_->Layout();
  OnListChanged();
  if (GetParent()) GetParent()->Layout();
  SendEdit(this, std::string("Remove ") + ItemNoun());
}

void ListPanel::OnItemCopy(wxCommandEvent &event) {
  wxWindow *item = dynamic_cast<wxWindow *>(event.GetEventObject());
  auto it = std::find_if(entries_.begin(), entries_.end(), [item](const Entry &e) { return e.item == item; });
  if (it == entries_.end()) {
    event.Skip();
    return;
  }
  SendEdit(this, std::string("Copy ") + ItemNoun());
  int number = DocCopy(it->number);
  if (number >= 0) InsertWindow(number);
}

