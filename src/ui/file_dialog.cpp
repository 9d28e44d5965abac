/* File dialogs kept between uses, one per top-level window, style and
   message, in a map owned by the run's main frame. */
#include "file_dialog.h"

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

FileDialogs::~FileDialogs() {
  /* Owners that outlive the map must not call back into it. */
  std::map<Key, wxFileDialog *> left;
  // kept_ is emptied before any dialog is deleted, so a destroy handler that still runs during the
  // loop finds nothing in the map being walked.
  left.swap(kept_);
  for (auto &entry : left) {
    wxWindow *owner = std::get<0>(entry.first);
    if (owner) owner->Unbind(wxEVT_DESTROY, &FileDialogs::OnOwnerDestroy, this);
    entry.second->Unbind(wxEVT_DESTROY, &FileDialogs::OnDialogDestroy, this);
    delete entry.second;
  }
}

bool FileDialogs::Watches(wxWindow *owner) const {
  for (const auto &entry : kept_)
    if (std::get<0>(entry.first) == owner) return true;
  return false;
}

void FileDialogs::OnDialogDestroy(wxWindowDestroyEvent &event) {
  // Skip lets other destroy handlers of the window run too.
  event.Skip();
  for (auto it = kept_.begin(); it != kept_.end(); ++it)
    if (it->second == event.GetEventObject()) {
      wxWindow *owner = std::get<0>(it->first);
      kept_.erase(it);
      // One OnOwnerDestroy binding serves all dialogs of an owner, so it is removed only once the
      // last of them has left.
      if (owner && !Watches(owner)) owner->Unbind(wxEVT_DESTROY, &FileDialogs::OnOwnerDestroy, this);
      return;
    }
}

void FileDialogs::OnOwnerDestroy(wxWindowDestroyEvent &event) {
  event.Skip();
  wxWindow *owner = wxDynamicCast(event.GetEventObject(), wxWindow);
  // Only a watched owner has dialogs left to destroy; the check also covers an event object that
  // is not a window.
  if (owner && Watches(owner)) DestroyDialogsOf(owner);
}

void FileDialogs::DestroyDialogsOf(wxWindow *owner) {
  owner->Unbind(wxEVT_DESTROY, &FileDialogs::OnOwnerDestroy, this);
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (std::get<0>(it->first) != owner) {
      ++it;
      continue;
    }
    wxFileDialog *dialog = it->second;
    // Erasing first keeps the loop's iterator valid, and unbinding before delete stops
    // OnDialogDestroy from searching the map for a dialog already erased.
    it = kept_.erase(it);
    dialog->Unbind(wxEVT_DESTROY, &FileDialogs::OnDialogDestroy, this);
    delete dialog;
  }
}

int FileDialogs::Show(wxWindow *parent, const wxString &message, const wxString &dir, const wxString &file,
                      const wxString &wildcard, long style, wxFileDialog **dialog) {
  // Dialogs are keyed by the top-level window; a parent without one is its own owner, and a null
  // parent gives a null owner that is never watched.
  wxWindow *owner = parent ? wxGetTopLevelParent(parent) : nullptr;
  if (!owner) owner = parent;
  const Key key(owner, style, message);
  auto found = kept_.find(key);
  wxFileDialog *d;
  if (found == kept_.end()) {
    d = new wxFileDialog(owner, message, dir, file, wildcard, style, wxDefaultPosition, wxDefaultSize, "filedlg");
    d->Bind(wxEVT_DESTROY, &FileDialogs::OnDialogDestroy, this);
    // Watches is checked before the new entry is added, so an owner is bound once, with its first
    // dialog.
    if (owner && !Watches(owner)) owner->Bind(wxEVT_DESTROY, &FileDialogs::OnOwnerDestroy, this);
    kept_[key] = d;
  } else {
    d = found->second;
    d->SetWildcard(wildcard);
    // An empty dir keeps the folder of the last use, while the file name is always replaced, an
    // empty one clearing it.
    if (!dir.empty()) d->SetDirectory(dir);
    d->SetFilename(file);
  }
  *dialog = d;
  return d->ShowModal();
}

int file_dialog_show(FileDialogs *dialogs, wxWindow *parent, const wxString &message, const wxString &dir,
                     const wxString &file, const wxString &wildcard, long style, wxFileDialog **dialog) {
  return dialogs->Show(parent, message, dir, file, wildcard, style, dialog);
}
