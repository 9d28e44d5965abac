/* Messages of a command-line drawing, once each and with their items. */
#include "doc/render_report.h"

#include <algorithm>

#include "doc/log_text.h"

// Appends each non-empty line of text that lines does not already hold, so lines stays free of
// duplicates across calls. For example, "a\n\na\nb" adds "a" and "b". A trailing newline adds no
// empty line, because start then equals text.size() and the loop ends.
static void add_lines(const std::string &text, std::vector<std::string> *lines) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && std::find(lines->begin(), lines->end(), line) == lines->end()) lines->push_back(line);
    start = end + 1;
  }
}

// Duplicates are removed only within one item, so the same message from two items is shown under
// both names. The told list then keeps every item's lines out of the unattributed rest.
std::vector<std::string> render_report_lines(const Worksheet &ws, const std::string &captured) {
  std::vector<std::string> out, told;
  for (const auto &entry : ws.functions.entries) {
    const FuncItem &item = entry.item;
    if (!item.shown) continue;
    std::vector<std::string> lines;
    for (int e = 0; e < FUNC_EQUATIONS; e++)
      if (item.failed[e]) add_lines(item.errors[e], &lines);
    for (const std::string &line : lines) out.push_back(item.name + ": " + line);
    told.insert(told.end(), lines.begin(), lines.end());
  }
  std::vector<std::string> rest;
  add_lines(message_text(captured), &rest);
  // Exact string equality decides which captured lines an item already reported.
  for (const std::string &line : rest)
    if (std::find(told.begin(), told.end(), line) == told.end()) out.push_back(line);
  return out;
}

// The previous err pointer and the std_err stream, taken by value, are saved before std_err is
// replaced, so the destructor can put both back.
CapturedMessages::CapturedMessages(Runtime *rt) : rt_(rt), err_(rt->err), std_err_(rt->std_err) {
  /* The engine and the scene hold &rt->std_err: it becomes the buffer. */
  calc_stream_buffer_init(&rt->std_err);
  // Messages sent to rt->err now land in the same buffer as those sent to &rt->std_err.
  rt->err = &rt->std_err;
}

CapturedMessages::~CapturedMessages() {
  calc_stream_buffer_free(&rt_->std_err);
  rt_->std_err = std_err_;
  rt_->err = err_;
}

// Empty when nothing has been written and the buffer holds no text.
std::string CapturedMessages::text() const { return rt_->std_err.text ? rt_->std_err.text : ""; }
