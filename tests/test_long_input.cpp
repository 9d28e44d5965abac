// Long runs of one token class (blanks, tabs, digits, names) mean exactly what
// their short forms mean, and scan in time linear in the text: a run of blanks
// once cost a rescan per blank.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_session.h"

namespace {

/* A text with long runs and the same statements without them. */
struct LongCase {
  const char *label;
  std::string text;
  std::string compact;
};

class LongInput : public EngineSession {
 protected:
  /* Each text runs as its compact form does, in a fresh session. */
  void ExpectLikeCompact(const std::vector<LongCase> &cases) {
    for (const LongCase &c : cases) {
      Outcome text = run(c.text);
      Fresh();
      Outcome compact = run(c.compact);
      Fresh();
      EXPECT_EQ(text.ok, compact.ok) << c.label;
      EXPECT_EQ(text.out, compact.out) << c.label;
      /* Tabs outside declarations are echoed on the error stream. */
      std::string messages = text.err;
      messages.erase(std::remove(messages.begin(), messages.end(), '\t'), messages.end());
      EXPECT_EQ(messages, compact.err) << c.label;
      EXPECT_NE(compact.out, "") << c.label;
    }
  }
};

std::string Repeat(size_t n, const char *unit) {
  std::string s;
  for (size_t i = 0; i < n; i++) s += unit;
  return s;
}

const size_t kLong = 200000;  // minutes to scan when each blank rescanned the run

TEST_F(LongInput, RunsMeanWhatTheirShortFormsMean) {
  ExpectLikeCompact({
      {"spaces before a value", Repeat(kLong, " ") + "1\n", "1\n"},
      {"spaces inside an expression", "1+" + Repeat(kLong, " ") + "2\n", "1+2\n"},
      {"spaces then a line end", "2*3" + Repeat(kLong, " ") + "\n", "2*3\n"},
      {"tabs and spaces", Repeat(kLong / 2, " \t") + "4\n", "4\n"},
      {"spaces before a definition's =", "a" + Repeat(kLong, " ") + "=5\na\n", "a=5\na\n"},
      {"blanks before a function's =", "f(x)" + Repeat(kLong, "\t ") + "=x*2\nf(3)\n", "f(x)=x*2\nf(3)\n"},
      {"blanks in a parameter list", "g(" + Repeat(kLong, " ") + "x)=x+1\ng(1)\n", "g(x)=x+1\ng(1)\n"},
      {"leading zeros", Repeat(kLong, "0") + "7\n", "7\n"},
      {"a long name", Repeat(kLong, "b") + "=8\n" + Repeat(kLong, "b") + "+1\n", "c=8\nc+1\n"},
      {"many blank lines", Repeat(kLong, " \n") + "9\n", "9\n"},
  });
}

/* Single tokens and lines of many megabytes: a token longer than the
   scanner's buffer once cost a rescan per 16 kB read, so ten megabytes of
   digits took most of a minute. */
TEST_F(LongInput, TokensAndLinesOfMegabytes) {
  const size_t kHuge = 10000000;
  ExpectLikeCompact({
      {"ten million digits", Repeat(kHuge, "1") + "\n", "1e400\n"},
      {"ten million leading zeros", Repeat(kHuge, "0") + "7\n", "7\n"},
      {"ten million decimals", "0." + Repeat(kHuge, "5") + "\n", "0.5555555555555556\n"},
      {"a name of ten million letters", Repeat(kHuge, "b") + "=8\n" + Repeat(kHuge, "b") + "+1\n", "c=8\nc+1\n"},
      {"a line of a million terms", "0" + Repeat(kHuge / 10, "+1") + "\n", "1000000\n"},
  });
}

}  // namespace
