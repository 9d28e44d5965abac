/* The log streams: each message becomes one record of the toolkit's log. */
#include "log_streams.h"

#include <wx/log.h>
#include <wx/string.h>

#include <cstdio>

#include "doc/log_text.h"

/* The message is data, never a format: it is logged through "%s". */
static int log_sink(bool error, const char *format, va_list args) {
  char buffer[LOG_TEXT_MAX + 1];
  int length = vsnprintf(buffer, sizeof buffer, format, args);
  if (length < 0) return length;
  wxString text = wxString::From8BitData(log_text_prepare(buffer, error).c_str());
  if (error) {
    if (wxLog::IsLevelEnabled(wxLOG_Error, wxLOG_COMPONENT)) wxLogError("%s", text);
  } else {
    wxLogMessage("%s", text);
  }
  return length;
}

static int LogErr(void *, const char *format, va_list args) { return log_sink(true, format, args); }
static int LogMsg(void *, const char *format, va_list args) { return log_sink(false, format, args); }

CalcStream logErrStream = {LogErr, nullptr, nullptr, 0, 0, true};
CalcStream logMsgStream = {LogMsg, nullptr, nullptr, 0, 0, true};
