/* The bitmap list: its document entries and item panels. */
#include "lut_list_panel.h"

#include "events.h"
#include "ids.h"
#include "lut_panel.h"

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

LutListPanel::LutListPanel(wxWindow *parent, CalcEngine *engine, Worksheet *worksheet, FileDialogs *dialogs)
    : ListPanel(parent, ID_LUT_LIST, "New Bitmap", "Add a new Bitmap"), engine_(engine), worksheet_(worksheet), dialogs_(dialogs) {
  // The document's bitmap entries are loaded first, so that FitToContent sizes the page to the
  // items it will hold.
  Reload();
  FitToContent();
}

// Each panel gets only the item's number. LutPanel looks its BitmapItem up by that number whenever
// it needs it, so the panel keeps no pointer into the bitmap list.
wxWindow *LutListPanel::CreateItem(wxWindow *parent, int number) { return new LutPanel(parent, engine_, worksheet_, number, dialogs_); }

void LutListPanel::OnListChanged() { SendGraphUpdate(this, UPDATE_DEFINITIONS); }

// The number returned is read back from the last entry after the add, not taken from the argument,
// so the caller gets the number the document actually gave.
int LutListPanel::DocAppend(int number) {
  worksheet_add_bitmap(worksheet_, number);
  return worksheet_->bitmaps.entries.back().number;
}

void LutListPanel::DocRemove(int number) { worksheet_remove(worksheet_->bitmaps, number); }

std::vector<int> LutListPanel::DocNumbers() const { return worksheet_numbers(worksheet_->bitmaps); }
