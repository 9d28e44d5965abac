/* File dialogs kept between uses, one per top-level window, style and
   message. */
#include "file_dialog.h"

#include <map>
#include <tuple>

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

namespace {

typedef std::tuple<wxWindow *, long, wxString> DialogKey; /* top-level window, style, message */

/* The kept dialogs. A dialog leaves when it is destroyed, whoever destroys
   it; the dialogs of a window are destroyed with it. */
std::map<DialogKey, wxFileDialog *> &kept() {
  static std::map<DialogKey, wxFileDialog *> dialogs;
  return dialogs;
}

void forget(wxFileDialog *dialog) {
  for (auto it = kept().begin(); it != kept().end(); ++it)
    if (it->second == dialog) {
      kept().erase(it);
      return;
    }
}

void destroy_dialogs_of(wxWindow *owner) {
  for (auto it = kept().begin(); it != kept().end();) {
    if (std::get<0>(it->first) != owner) {
      ++it;
      continue;
    }
    wxFileDialog *dialog = it->second;
    it = kept().erase(it);
    delete dialog;
  }
}

}  // namespace

int file_dialog_show(wxWindow *parent, const wxString &message, const wxString &dir, const wxString &file,
                     const wxString &wildcard, long style, wxFileDialog **dialog) {
  wxWindow *owner = parent ? wxGetTopLevelParent(parent) : nullptr;
  if (!owner) owner = parent;
  const DialogKey key(owner, style, message);
  auto found = kept().find(key);
  wxFileDialog *d;
  if (found == kept().end()) {
    d = new wxFileDialog(owner, message, dir, file, wildcard, style, wxDefaultPosition, wxDefaultSize, "filedlg");
    d->Bind(wxEVT_DESTROY, [d](wxWindowDestroyEvent &event) {
      if (event.GetEventObject() == d) forget(d);
      event.Skip();
    });
    bool watched = false;
    for (const auto &entry : kept()) watched = watched || std::get<0>(entry.first) == owner;
    if (owner && !watched)
      owner->Bind(wxEVT_DESTROY, [owner](wxWindowDestroyEvent &event) {
        if (event.GetEventObject() == owner) destroy_dialogs_of(owner);
        event.Skip();
      });
    kept()[key] = d;
  } else {
    d = found->second;
    d->SetWildcard(wildcard);
    if (!dir.empty()) d->SetDirectory(dir);
    d->SetFilename(file);
  }
  *dialog = d;
  return d->ShowModal();
}
