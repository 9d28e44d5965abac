/* The log pane's target: one line per record, repeats counted on one line. */
#include "log_window.h"

#include <string>

bool LogWindow::DoLastLineIntact() const {
  if (last_start_ < 0) return false;
  long end = text_->GetLastPosition();
  return end == last_start_ + (long)last_line_.length() + 1 && text_->GetRange(last_start_, end) == last_line_ + "\n";
}

void LogWindow::DoLogRecord(wxLogLevel level, const wxString &message, const wxLogRecordInfo &info) {
  bool repeat = log_history_add(&history_, (int)level, std::string(message.utf8_str()));
  if (repeat && DoLastLineIntact()) {
    text_->Remove(last_start_, text_->GetLastPosition());
  } else if (repeat) {
    /* The pane was cleared: the repeat starts a line of its own. */
    log_history_clear(&history_);
    log_history_add(&history_, (int)level, std::string(message.utf8_str()));
  }
  /* Only the last record can still be repeated. */
  if (history_.records.size() > 1) history_.records.erase(history_.records.begin());
  wxString shown = wxString::FromUTF8(log_record_text(history_.records.back()));
  last_line_ = formatter_.Format(level, shown, info);
  last_start_ = text_->GetLastPosition();
  text_->AppendText(last_line_ + "\n");
  if (level <= wxLOG_Error && on_error_) on_error_(shown);
}
