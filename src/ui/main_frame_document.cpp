/* The main frame's document commands: open, save, new, the question
   before unsaved changes go, undo and redo, and crash recovery. */
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>

#include <ctime>

#include "events.h"
#include "func_list_panel.h"
#include "icons.h"
#include "log_streams.h"
#include "lut_list_panel.h"
#include "main_frame.h"
#include "file_dialog.h"
#include "var_list_panel.h"

namespace {

/* The recovery timer's own id: the frame has other timers. */
const int kRecoveryTimer = wxID_HIGHEST + 41;

/* A message box with the given button labels; answers wxYES, wxNO or wxCANCEL. */
int ask_three_ways(wxWindow *parent, const wxString &text, const wxString &yes, const wxString &no,
                   const wxString &cancel) {
  wxMessageDialog dialog(parent, text, "Vantrel", wxYES_NO | wxCANCEL | wxICON_QUESTION);
  dialog.SetYesNoCancelLabels(yes, no, cancel);
  int answer = dialog.ShowModal();
  return answer == wxID_YES ? wxYES : answer == wxID_NO ? wxNO : wxCANCEL;
}

/* Collects what the document layer says, to report it in one place. */
class Messages {
 public:
  Messages() { calc_stream_buffer_init(&stream_); }
  ~Messages() { calc_stream_buffer_free(&stream_); }
  CalcStream *Stream() { return &stream_; }
  wxString Text() const {
    wxString text = wxString::FromUTF8(stream_.text ? stream_.text : "");
    text.Trim();
    return text;
  }

 private:
  CalcStream stream_;
};

wxString from_doc(const std::string &text) { return wxString::FromUTF8(text.c_str()); }

std::string to_doc(const wxString &text) { return std::string(text.fn_str()); }

}  // namespace

std::function<int(wxWindow *, const wxString &)> MainFrame::ask_save = [](wxWindow *parent,
                                                                         const wxString &question) {
  return ask_three_ways(parent, question, "Save", "Don't Save", "Cancel");
};

std::function<int(wxWindow *, const wxString &)> MainFrame::ask_restore = [](wxWindow *parent,
                                                                            const wxString &prompt) {
  return ask_three_ways(parent, prompt, "Restore", "Discard", "Not Now");
};

void MainFrame::AttachDocument() {
  document_attach(&document_, &worksheet_, engine_);
  Bind(EVT_DOC_EDIT_TYPE, &MainFrame::OnDocEdit, this);
  recovery_timer_.SetOwner(this, kRecoveryTimer);
  Bind(wxEVT_TIMER, &MainFrame::OnRecoveryTimer, this, kRecoveryTimer);
  UpdateEditCommands();
}

wxMenu *MainFrame::BuildEditMenu() {
  wxMenu *edit = new wxMenu;
  edit->Append(wxID_UNDO, "Undo\tCtrl+Z");
  wxMenuItem *redo = edit->Append(wxID_REDO, "Redo\tCtrl+Shift+Z");
  redo->AddExtraAccel(wxAcceleratorEntry(wxACCEL_CTRL, 'Y', wxID_REDO)); /* the other usual shortcut */
  return edit;
}

void MainFrame::AddEditTools() {
  wxToolBar *bar = GetToolBar();
  if (!bar) return;
  bar->AddSeparator();
  bar->AddTool(wxID_UNDO, "Undo", IconBitmap(icon_undo), "Undo the last change");
  bar->AddTool(wxID_REDO, "Redo", IconBitmap(icon_redo), "Redo the change undone last");
}

void MainFrame::UpdateEditCommands() {
  std::string undo = document_undo_label(document_);
  std::string redo = document_redo_label(document_);
  if (wxMenuBar *bar = GetMenuBar()) {
    bar->SetLabel(wxID_UNDO, (undo.empty() ? wxString("Undo") : "Undo " + from_doc(undo)) + "\tCtrl+Z");
    bar->SetLabel(wxID_REDO, (redo.empty() ? wxString("Redo") : "Redo " + from_doc(redo)) + "\tCtrl+Shift+Z");
    bar->Enable(wxID_UNDO, !undo.empty());
    bar->Enable(wxID_REDO, !redo.empty());
  }
  if (wxToolBar *bar = GetToolBar()) {
    bar->EnableTool(wxID_UNDO, !undo.empty());
    bar->EnableTool(wxID_REDO, !redo.empty());
    bar->SetToolShortHelp(wxID_UNDO, undo.empty() ? wxString("Undo") : "Undo " + from_doc(undo));
    bar->SetToolShortHelp(wxID_REDO, redo.empty() ? wxString("Redo") : "Redo " + from_doc(redo));
  }
  UpdateTitle();
}

void MainFrame::ReloadFromDocument() {
  reloading_++;
  current_file_ = from_doc(document_.path);
  /* Lists whose section was read now hold the document's items. */
  functions_->Reload();
  bitmaps_->Reload();
  sliders_->Reload();
  Layout();
  /* Everything may have changed, except the viewport: the view steps, then
     the graphs and the symbols list. */
  DoUpdate(UPDATE_VIEW);
  DoUpdate(UPDATE_DEFINITIONS);
  reloading_--;
  UpdateEditCommands();
}

void MainFrame::ReportFileFailure(const wxString &path, const wxString &reason) {
  wxString text = reason;
  text.Trim();
  ReportFileProblem(text.empty() ? wxString::Format("The worksheet %s could not be used", path) : text);
}

bool MainFrame::OpenDocument(const wxString &path) {
  StopPlaying();
  Messages messages;
  DocOpen result = document_open(&document_, to_doc(path), messages.Stream());
  std::string name(path.utf8_str());
  if (result == DocOpen::kCannotRead) {
    ReportFileFailure(path, messages.Text().BeforeFirst('\n'));
    return false;
  }
  if (result == DocOpen::kNotWorksheet) {
    ReportFileFailure(path, wxString::FromUTF8(worksheet_load_problem(name, WorksheetLoad::kNotWorksheet)));
    return false;
  }
  /* A damaged file's loader messages say what was left out. */
  if (!messages.Text().empty()) wxLogError("%s", messages.Text());
  sliders_->ForgetPlaySettings();
  ReloadFromDocument();
  if (result == DocOpen::kDamaged)
    ReportFileFailure(path, wxString::FromUTF8(worksheet_load_problem(name, WorksheetLoad::kDamaged)));
  return true;
}

bool MainFrame::SaveDocument(bool save_as) {
  wxString path = from_doc(document_.path);
  if (save_as || path.empty()) {
    wxFileName name(path.empty() ? from_doc(document_.recovered_name) : path);
    wxFileDialog *dialog;
    if (file_dialog_show(&file_dialogs_, this, save_as ? "Save Worksheet As" : "Save Worksheet", name.GetPath(wxPATH_GET_VOLUME),
                         name.GetFullName(), "Vantrel Worksheet (*.vtws)|*.vtws", wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                         &dialog) != wxID_OK) {
      wxLogError("Save worksheet cancelled");
      return false;
    }
    path = WorksheetPath(dialog->GetPath());
  }
  Messages messages;
  bool saved = document_save(&document_, to_doc(path), messages.Stream());
  if (saved)
    current_file_ = path;
  else
    ReportFileFailure(path, messages.Text());
  if (recovering_) recovery_tick(&recovery_, document_, &logErrStream);
  UpdateEditCommands();
  return saved;
}

bool MainFrame::ConfirmDiscard() {
  if (!document_modified(document_)) return true;
  std::string name = !document_.path.empty() ? document_name(document_.path)
                     : !document_.recovered_name.empty() ? document_.recovered_name
                                                         : std::string("Untitled");
  int answer = ask_save(this, "Save changes to " + from_doc(name) + "?");
  if (answer == wxNO) return true;
  if (answer != wxYES) return false;
  return SaveDocument(false);
}

void MainFrame::NewDocument() {
  StopPlaying();
  if (!ConfirmDiscard()) return;
  document_new(&document_);
  sliders_->ForgetPlaySettings();
  /* A fresh worksheet knows no window size yet. */
  DoUpdate(UPDATE_MODE);
  ReloadFromDocument();
}

void MainFrame::StartRecovery(const std::string &dir) {
  if (dir.empty() || !recovery_start(&recovery_, dir, &logErrStream)) return;
  recovering_ = true;
  recovery_timer_.Start(1000);
  RecoveryOffer offer;
  if (!recovery_find(&recovery_, &offer)) return;
  int answer = ask_restore(this, from_doc(recovery_prompt(offer, time(nullptr))));
  if (answer == wxYES) {
    DocOpen result = recovery_restore(&recovery_, &offer, &document_, &logErrStream);
    if (result == DocOpen::kOpened || result == DocOpen::kDamaged) ReloadFromDocument();
  } else if (answer == wxNO) {
    recovery_discard(&offer);
  } else {
    recovery_keep(&offer);
  }
}

void MainFrame::RecordChange(const std::string &label, const std::string &key) {
  document_changed(&document_, label, key);
  UpdateEditCommands();
}

void MainFrame::BeginDrag(const std::string &label) {
  if (!document_.history.dragging) document_drag_begin(&document_, label);
}

void MainFrame::EndDrag() {
  document_drag_end(&document_);
  UpdateEditCommands();
}

/* A plain edit is recorded once the event that made it has been handled,
   so the panel may announce it before or after it applies it; the
   document is then as every handler of that event left it. */
void MainFrame::OnDocEdit(DocEditEvent &event) {
  if (!IsRecording()) return;
  const std::string label = event.GetLabel(), key = event.GetKey();
  switch (event.GetDrag()) {
    case DocEditEvent::kDragBegin:
      BeginDrag(label);
      return;
    case DocEditEvent::kDragEnded:
      EndDrag();
      if (!label.empty()) RecordChange(label, key);
      return;
    case DocEditEvent::kDragEnd:
      CallAfter([this] { EndDrag(); });
      break;
    case DocEditEvent::kNoDrag:
      break;
  }
  if (!label.empty()) CallAfter([this, label, key] { RecordChange(label, key); });
}

/* Pausing ends the playing step at once (the sliders list announces it). */
void MainFrame::StopPlaying() {
  if (sliders_ && sliders_->IsPlaying()) sliders_->PauseAll();
}

bool MainFrame::Undo() {
  StopPlaying();
  if (!document_undo(&document_)) return false;
  ReloadFromDocument();
  return true;
}

bool MainFrame::Redo() {
  StopPlaying();
  if (!document_redo(&document_)) return false;
  ReloadFromDocument();
  return true;
}

void MainFrame::OnNew(wxCommandEvent &) { NewDocument(); }

void MainFrame::OnUndo(wxCommandEvent &) { Undo(); }

void MainFrame::OnRedo(wxCommandEvent &) { Redo(); }

/* Copies are kept only while there is something to lose; a copy of work
   since saved or undone goes at once. */
void MainFrame::OnRecoveryTimer(wxTimerEvent &) {
  if (recovering_ && (document_modified(document_) || recovery_.written))
    recovery_tick(&recovery_, document_, &logErrStream);
}
