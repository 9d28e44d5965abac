/* LutPanel: one bitmap item, a named look-up table loaded from a PNG or JPEG file.

   It edits a document BitmapItem: the name, the file, the sampling choices
   in its property grid; a BitmapPanel shows the preview. */
#ifndef VANTREL_UI_LUT_PANEL_H
#define VANTREL_UI_LUT_PANEL_H

#include "error_line.h"
#include <wx/bmpbuttn.h>
#include <wx/panel.h>
#include <wx/propgrid/propgrid.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "bitmap_panel.h"
#include "doc/worksheet.h"

class FileDialogs;

/* One bitmap item: name, file loading, preview and sampling choices. The
   item lives in the document (doc->bitmaps, numbered number) and is looked
   up whenever it is needed. */
class LutPanel : public wxPanel {
 public:
  LutPanel(wxWindow *parent, CalcEngine *engine, Worksheet *worksheet, int number, FileDialogs *dialogs);

  /* Reads path and makes its image the item's table (type from the last
     three characters of the path). Failures are logged; the item keeps its
     previous bitmap. A success announces the new definitions. */
  bool LoadBitmap(const wxString &path);

  /* The message line under the name: why the item's last load failed,
     empty while hidden. */
  wxString GetErrorLine() const;

 private:
  BitmapItem *Item();
  /* The preview and the read-only properties from the item's image. */
  void DoShowImage();
  /* The item's error as a short red line (the whole as its tooltip). */
  void DoShowError();
  void DoShowProperties(bool show);
  void DoLayoutParent();

  void OnOpenDlg(wxCommandEvent &event);
  void OnPropsShow(wxCommandEvent &event);
  void OnPropsHide(wxCommandEvent &event);
  void OnRemove(wxCommandEvent &event);
  void OnGridChanged(wxPropertyGridEvent &event);
  void OnNameChanged(wxCommandEvent &event);

  CalcEngine *engine_;
  Worksheet *worksheet_;
  FileDialogs *dialogs_; /* borrowed: the frame's kept file dialogs */
  int number_;
  wxTextCtrl *name_;
  BitmapPanel *preview_;
  ErrorLine *error_;
  wxPropertyGrid *grid_;
  wxBitmapButton *show_button_;
  wxBitmapButton *hide_button_;
  bool first_show_ = true;

  wxDECLARE_EVENT_TABLE();
};

#endif
