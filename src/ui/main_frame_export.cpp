/* File → Export Picture…: the main frame's dialogs around picture_export. */
#include <wx/busyinfo.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include "doc/picture_export.h"
#include "doc/sibling_program.h"
#include "graph_window.h"
#include "main_frame.h"

void MainFrame::OnExportPicture(wxCommandEvent &) {
  wxFileName current(wxString::FromUTF8(document_.path));
  wxString base = current.GetName().empty() ? wxString("picture") : current.GetName();
  wxFileDialog dialog(this, "Export Picture", current.GetPath(wxPATH_GET_VOLUME), base + ".png",
                      "PNG image (*.png)|*.png|SVG picture, 2D views (*.svg)|*.svg", wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                      wxDefaultPosition, wxDefaultSize, "filedlg");
  if (dialog.ShowModal() != wxID_OK) return;
  wxString path = dialog.GetPath();
  wxString ext = wxFileName(path).GetExt().Lower();
  /* A name without the picture's extension gets the one of the chosen type. */
  if (ext != "png" && ext != "svg") path += dialog.GetFilterIndex() == 1 ? ".svg" : ".png";

  wxSize size = graph_window_->GetClientSize();
  wxTextEntryDialog ask(this, "Size of the picture in pixels (width x height); the window's is shown:",
                        "Export Picture", wxString::Format("%dx%d", size.x, size.y));
  int width = 0, height = 0;
  std::string reason;
  for (;;) {
    if (ask.ShowModal() != wxID_OK) return;
    if (picture_size_parse(std::string(ask.GetValue().utf8_str()), &width, &height, &reason)) break;
    wxMessageBox(wxString::FromUTF8(reason), "Export Picture", wxOK | wxICON_WARNING, this);
  }

  bool ok;
  {
    wxBusyCursor busy;
    ok = picture_export(doc_, engine_, sibling_program("vantrel-worksheet"), std::string(path.utf8_str()), width,
                        height, &reason);
  }
  if (!ok) {
    wxString why = wxString::FromUTF8(reason);
    wxLogError("Cannot export the picture %s: %s", path, why);
    wxMessageBox("Cannot export the picture " + path + ":\n" + why, "Export Picture", wxOK | wxICON_ERROR, this);
    return;
  }
  if (wxStatusBar *status = GetStatusBar()) status->SetStatusText("Picture written to " + path, 0);
}
