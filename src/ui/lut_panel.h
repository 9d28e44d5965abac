/* The "Bitmaps" page: LutListPanel, the list of bitmap panels; LutPanel,
   one named look-up table loaded from a PNG or JPEG file over a document
   BitmapItem, with its sampling choices; BitmapPanel, its preview. */
#ifndef VANTREL_UI_LUT_PANEL_H
#define VANTREL_UI_LUT_PANEL_H

#include <wx/bitmap.h>
#include <wx/bmpbuttn.h>
#include <wx/panel.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>

#include "doc/worksheet.h"
#include "list_panel.h"

class LutListPanel : public ListPanel {
 public:
  LutListPanel(wxWindow *parent, CalcEngine *engine, Worksheet *doc);

 protected:
  wxWindow *CreateItem(int number) override;
  void OnListChanged() override;
  int DocAppend(int number) override;
  void DocRemove(int number) override;
  std::vector<int> DocNumbers() const override;

 private:
  CalcEngine *engine_;
  Worksheet *doc_;
};

/* The preview: the image scaled to 80 pixels high, or an empty 80 x 80
   frame. */
class BitmapPanel : public wxPanel {
 public:
  explicit BitmapPanel(wxWindow *parent);
  /* Rebuilds the preview from image (borrowed only for the call; null:
     the empty frame). */
  void SetImage(const GraphImage *image);
  const wxBitmap &GetPreview() const { return preview_; }

 private:
  void OnPaint(wxPaintEvent &event);

  wxBitmap preview_;

  wxDECLARE_EVENT_TABLE();
};

/* One bitmap item: name, file loading, preview and sampling choices. The
   item lives in the document (doc->bitmaps, numbered number) and is looked
   up whenever it is needed. */
class LutPanel : public wxPanel {
 public:
  LutPanel(wxWindow *parent, CalcEngine *engine, Worksheet *doc, int number);

  /* Reads path and makes its image the item's table (type from the last
     three characters of the path). Failures are logged; the item keeps its
     previous bitmap. A success announces the new definitions. */
  bool LoadBitmap(const wxString &path);

 private:
  BitmapItem *Item();
  /* The preview and the read-only properties from the item's image. */
  void DoShowImage();
  void DoShowProperties(bool show);
  void DoLayoutParent();

  void OnOpenDlg(wxCommandEvent &event);
  void OnPropsShow(wxCommandEvent &event);
  void OnPropsHide(wxCommandEvent &event);
  void OnRemove(wxCommandEvent &event);
  void OnGridChanged(wxPropertyGridEvent &event);
  void OnNameChanged(wxCommandEvent &event);

  CalcEngine *engine_;
  Worksheet *doc_;
  int number_;
  wxTextCtrl *name_;
  BitmapPanel *preview_;
  wxPropertyGrid *grid_;
  wxBitmapButton *show_button_;
  wxBitmapButton *hide_button_;
  bool first_show_ = true;

  wxDECLARE_EVENT_TABLE();
};

#endif
