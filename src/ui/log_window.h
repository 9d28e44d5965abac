/* LogWindow: the log target that writes the log pane's records.

   Each record is one line with the toolkit's time stamp and error marking;
   a record identical to the one before (same level and text) does not add
   a line but counts on the previous one ("... (×12)"). Error records are
   also handed to a listener (the frame's status bar). */
#ifndef VANTREL_UI_LOG_WINDOW_H
#define VANTREL_UI_LOG_WINDOW_H

#include <wx/log.h>
#include <wx/textctrl.h>

#include <functional>

#include "doc/log_text.h"

class LogWindow : public wxLog {
 public:
  /* Receives the text of each error record, with its count. */
  typedef std::function<void(const wxString &text)> ErrorListener;

  explicit LogWindow(wxTextCtrl *text) : text_(text) {}

  void SetErrorListener(ErrorListener listener) { on_error_ = std::move(listener); }

 protected:
  void DoLogRecord(wxLogLevel level, const wxString &message, const wxLogRecordInfo &info) override;

 private:
  /* Whether the control still ends with the last line written (it may
     have been cleared since). */
  bool DoLastLineIntact() const;

  wxTextCtrl *text_; /* not owned */
  LogHistory history_;
  long last_start_ = -1; /* where the last line starts in the control */
  wxString last_line_;   /* the last line written, without its line feed */
  wxLogFormatter formatter_;
  ErrorListener on_error_;
};

#endif
