/* File dialogs kept between uses.

   GTK's file chooser goes on with work it started (loading a folder,
   completing a typed name) after it is closed; a chooser destroyed by then
   is used after its end (the program crashed when one closed at the wrong
   moment). So a dialog is made once per top-level window, style and
   message, hidden between uses (it opens where it was left), and goes with
   its window. */
#ifndef VANTREL_UI_FILE_DIALOG_H
#define VANTREL_UI_FILE_DIALOG_H

#include <wx/filedlg.h>

/* Shows the file dialog of style and message kept for parent's top-level
   window, with folder (empty: where it was last), file name and wildcard;
   the modal result. *dialog gets the dialog, for its path and filter until the
   next call. */
int file_dialog_show(wxWindow *parent, const wxString &message, const wxString &dir, const wxString &file,
                     const wxString &wildcard, long style, wxFileDialog **dialog);

#endif
