/* ListPanel: the scrolling column of like items with an add button below.

   The base of the function, bitmap and slider lists: item numbers that are
   never reused, and the items' remove and copy requests.

   The items' contents live in the document (a WorksheetList); a list panel
   shows one item window per document entry, in the same order, and keeps
   both in step: adding, removing and copying act on the document first. */
#ifndef VANTREL_UI_LIST_PANEL_H
#define VANTREL_UI_LIST_PANEL_H

#include <wx/button.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include <vector>

class ListGroup;

class ListPanel : public wxScrolledWindow {
 public:
  ListPanel(wxWindow *parent, wxWindowID id, const wxString &add_label, const wxString &add_tooltip);

  /* Appends a document entry numbered number (-1: the list's next number)
     and its item window; returns the window. */
  wxWindow *AddItem(int number);
  /* Destroys item's window and its document entry; false when item is not
     one of this list's items. */
  bool RemoveItem(wxWindow *item);
  /* Makes the windows match the document list again (after a worksheet was
     loaded into it, or an undo): when the document lists the same numbers,
     each window shows its entry again in place (or is replaced where it
     cannot); else every item window is replaced. */
  void Reload();

  bool Layout() override;
  /* An item of group changed its size: the list lays out again. */
  void LayoutAround(wxWindow *group);

  int ItemCount() const { return (int)entries_.size(); }
  /* The window of item i, made now if it was still waiting to be seen. */
  wxWindow *ItemWindow(int i);
  /* The window of item i; null while it waits to be seen. */
  wxWindow *MadeWindow(int i) const { return entries_[(size_t)i].item; }
  int ItemNumber(int i) const { return entries_[(size_t)i].number; }
  /* Sets the client size to the content plus a vertical scroll bar, as a
     fresh list does. */
  void FitToContent();

 protected:
  /* The item window of document entry number (which exists), a child of
     parent. */
  virtual wxWindow *CreateItem(wxWindow *parent, int number) = 0;
  /* Makes item, the window of entry number, show the entry as it is in the
     document now (after an undo, say); false when only a new window can. */
  virtual bool ShowItemAgain(wxWindow *item, int number) {
    (void)item;
    (void)number;
    return false;
  }
  /* Whether a long list, when reloaded, makes the windows of its later
     items only when they come into view: a window per item of thousands
     takes most of a minute to make. */
  virtual bool MakesWindowsWhenSeen() const { return false; }
  /* Called after the user removed an item. */
  virtual void OnListChanged() {}
  /* What an item is, in the names of the undo steps: "Add Function". */
  virtual const char *ItemNoun() const = 0;

  /* The document list behind the panel. */
  virtual int DocAppend(int number) = 0; /* appends an entry; returns its number */
  virtual void DocRemove(int number) = 0;
  virtual std::vector<int> DocNumbers() const = 0;
  /* Appends a copy of entry number under the next number; -1 when the list
     has no copy. */
  virtual int DocCopy(int number) {
    (void)number;
    return -1;
  }

 private:
  struct Entry {
    wxWindow *item;       /* null while it waits to be seen */
    wxStaticLine *line;   /* likewise */
    ListGroup *group;     /* the item's and the line's parent */
    int number;
    wxSizerItem *spacer;  /* holds the item's place while it waits; else null */
  };

  wxSize ContentSize() const;
  wxWindow *InsertWindow(int number);
  /* Makes the window of entry i, waiting until now, in its place. */
  void MakeWindow(size_t i);
  /* Makes the waiting windows within a screen of the view. */
  void MakeSeenWindows();
  void OnIdle(wxIdleEvent &event);
  void DestroyWindows();

  void OnAdd(wxCommandEvent &event);
  void OnItemRemove(wxCommandEvent &event);
  void OnItemCopy(wxCommandEvent &event);

  std::vector<Entry> entries_;
  wxButton *add_button_;
  wxBoxSizer *column_;
  std::vector<ListGroup *> groups_; /* in order, each a child of the list */
  bool reloading_ = false;          /* Reload is making the item windows */
  int laying_out_ = 0;              /* inside Layout */
  size_t waiting_ = 0;              /* entries whose windows wait to be seen */
  int estimate_ = 0;                /* a waiting entry's height: that of the first item */

  wxDECLARE_EVENT_TABLE();
};

#endif
