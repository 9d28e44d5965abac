/* Log records: what an engine or graph-library message becomes in the log. */
#include "doc/log_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the table below: the text handed to log_text_prepare, whether it is bound for the
// error log, and the exact string expected back. The title names the row when it fails.
struct Case {
  const char *title;
  std::string formatted;
  bool error_log;
  std::string shown;
};

// In the removal row, "errerror:or:" holds one "error:" tag at offset 3. Dropping it joins "err"
// and "or:" into a new "error:", which must stay. The 600-character row comes back as 511
// characters.
TEST(LogText, TrailingNewlineErrorTagAndLength) {
  const std::string long_text(600, 'x');
  const Case cases[] = {
      {"error tag and newline go", "error: x\n", true, " x"},
      {"only the last of two newlines goes", "a\n\n", false, "a\n"},
      {"a per-cent sign stays as it is", "100%s done\n", false, "100%s done"},
      {"every error tag goes", "error:a error:b", true, "a b"},
      {"the message log keeps error tags", "error: kept\n", false, "error: kept"},
      {"tags joined by removal are not removed again", "errerror:or:", true, "error:"},
      {"empty text", "", true, ""},
      {"a lone newline", "\n", true, ""},
      {"cut to 511 characters", long_text, false, std::string(511, 'x')},
  };
  // Each row's title is streamed into the failure message, so a failing row is named without a
  // separate trace.
  for (const Case &c : cases)
    EXPECT_EQ(log_text_prepare(c.formatted.c_str(), c.error_log), c.shown) << c.title;
}

}  // namespace
