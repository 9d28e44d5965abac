/* File dialogs kept between uses.

   GTK's file chooser goes on with work it started (loading a folder,
   completing a typed name) after it is closed; a chooser destroyed by then
   is used after its end (the program crashed when one closed at the wrong
   moment). So a dialog is made once per top-level window, style and
   message, hidden between uses (it opens where it was left), and goes with
   its window. The dialogs are kept by a FileDialogs that the run's main
   frame owns, so two frames of one process never share a dialog map. */
#ifndef VANTREL_UI_FILE_DIALOG_H
#define VANTREL_UI_FILE_DIALOG_H

#include <wx/event.h>
#include <wx/filedlg.h>

#include <map>
#include <tuple>

/* The kept dialogs of one owner (a main frame). A dialog leaves when it is
   destroyed, whoever destroys it; the dialogs of a window are destroyed
   with it; those left are destroyed with the FileDialogs. */
class FileDialogs : public wxEvtHandler {
 public:
  FileDialogs() = default;
  ~FileDialogs() override;
  FileDialogs(const FileDialogs &) = delete;
  FileDialogs &operator=(const FileDialogs &) = delete;

  /* Shows the dialog of style and message kept for parent's top-level
     window, with folder (empty: where it was last), file name and wildcard;
     the modal result. *dialog gets the dialog, for its path and filter until
     the next call. */
  int Show(wxWindow *parent, const wxString &message, const wxString &dir, const wxString &file,
           const wxString &wildcard, long style, wxFileDialog **dialog);

 private:
  typedef std::tuple<wxWindow *, long, wxString> Key; /* top-level window, style, message */

  void OnDialogDestroy(wxWindowDestroyEvent &event);
  void OnOwnerDestroy(wxWindowDestroyEvent &event);
  void DestroyDialogsOf(wxWindow *owner);
  bool Watches(wxWindow *owner) const;

  std::map<Key, wxFileDialog *> kept_;
};

/* dialogs->Show(...): the name the callers use. */
int file_dialog_show(FileDialogs *dialogs, wxWindow *parent, const wxString &message, const wxString &dir,
                     const wxString &file, const wxString &wildcard, long style, wxFileDialog **dialog);

#endif
