/* File → Export Picture…: the main frame's questions around picture_export. */
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include "doc/picture_export.h"
#include "doc/sibling_program.h"
#include "graph_window.h"
#include "file_dialog.h"
#include "main_frame.h"

// Default answer to Export Picture's two questions, which tests replace. The save dialog opens in
// the folder of name and offers name's base with ".png", or "picture.png" when name has no file
// name, as for a document never saved.
std::function<bool(wxWindow *, const wxString &, const wxSize &, wxString *, int *, int *)> MainFrame::ask_export =
    [](wxWindow *parent, const wxString &name, const wxSize &window, wxString *path, int *width, int *height) {
      wxFileName current(name);
      wxString base = current.GetName().empty() ? wxString("picture") : current.GetName();
      // The dialogs kept for reuse belong to the main frame, found as parent's top-level window;
      // with no MainFrame above parent nothing is asked and the export is cancelled.
      MainFrame *frame = dynamic_cast<MainFrame *>(wxGetTopLevelParent(parent));
      if (!frame) return false;
      wxFileDialog *dialog;
      if (file_dialog_show(frame->GetFileDialogs(), parent, "Export Picture", current.GetPath(wxPATH_GET_VOLUME), base + ".png",
                           "PNG image (*.png)|*.png|SVG picture, 2D views (*.svg)|*.svg",
                           wxFD_SAVE | wxFD_OVERWRITE_PROMPT, &dialog) != wxID_OK)
        return false;
      *path = dialog->GetPath();
      // The extension is compared lower-case, so "Plot.PNG" is kept; "plot" with the SVG filter
      // (index 1) becomes "plot.svg", and with the PNG filter "plot.png".
      wxString ext = wxFileName(*path).GetExt().Lower();
      /* A name without the picture's extension gets the one of the chosen type. */
      if (ext != "png" && ext != "svg") *path += dialog->GetFilterIndex() == 1 ? ".svg" : ".png";
      wxTextEntryDialog ask(parent, "Size of the picture in pixels (width x height); the window's is shown:",
                            "Export Picture", wxString::Format("%dx%d", window.x, window.y));
      // Asks until picture_size_parse accepts the text, showing its reason after each refusal;
      // Cancel at any point ends the export with false.
      for (;;) {
        if (ask.ShowModal() != wxID_OK) return false;
        std::string reason;
        if (picture_size_parse(std::string(ask.GetValue().utf8_str()), width, height, &reason)) return true;
        wxMessageBox(wxString::FromUTF8(reason), "Export Picture", wxOK | wxICON_WARNING, parent);
      }
    };

std::string MainFrame::picture_program;

void MainFrame::OnExportPicture(wxCommandEvent &) {
  wxString path;
  int width = 0, height = 0;
  // The document's path gives the dialog its folder and base name; the graph window's client size
  // is the size offered first.
  if (!ask_export(this, wxString::FromUTF8(document_.path), graph_window_->GetClientSize(), &path, &width, &height))
    return;
  std::string reason;
  bool ok;
  {
    // The busy cursor lasts only for the export, so it is gone before any report below.
    wxBusyCursor busy;
    // An empty picture_program means the vantrel-worksheet program located by sibling_program.
    std::string program = picture_program.empty() ? sibling_program("vantrel-worksheet") : picture_program;
    ok = picture_export(worksheet_, engine_, program, std::string(path.utf8_str()), width, height, &reason);
  }
  if (!ok) {
    // Goes to the info bar, standard error and the log, with picture_export's reason.
    ReportFileProblem("Cannot export the picture " + path + ": " + wxString::FromUTF8(reason));
    return;
  }
  // Success is shown only in field 0 of the status bar, when the frame has one.
  if (wxStatusBar *status = GetStatusBar()) status->SetStatusText("Picture written to " + path, 0);
}
