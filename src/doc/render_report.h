/* The messages of drawing a worksheet from the command line: what building
   its graphs printed, each failure once and naming its item. */
#ifndef VANTREL_DOC_RENDER_REPORT_H
#define VANTREL_DOC_RENDER_REPORT_H

#include <string>
#include <vector>

#include "doc/runtime.h"
#include "doc/worksheet.h"

/* The lines to show after the shown items of ws were built with their
   messages captured: "NAME: message" for each distinct line of each
   failed item (items record their failures), then each other captured
   line not already shown, once. */
std::vector<std::string> render_report_lines(const Worksheet &ws, const std::string &captured);

/* While it lives, every message of rt (also the engine's own stream) goes
   into text, so that each can be shown once and with its item. */
struct CapturedMessages {
  explicit CapturedMessages(Runtime *rt);
  ~CapturedMessages();
  CapturedMessages(const CapturedMessages &) = delete;
  CapturedMessages &operator=(const CapturedMessages &) = delete;
  std::string text() const;

 private:
  Runtime *rt_;
  CalcStream *err_;
  CalcStream std_err_;
};

#endif
