/* The console and symbols list without widgets: history walks, the input
   of a finished line, 8-bit engine text, the console stream's cut at 255
   characters, the listed symbols and the remove label. */
#include "doc/console.h"
#include "doc/bytestream.h"
#include "doc/function_item.h"
#include "doc/slider_item.h"
#include "doc/symbols_list.h"
#include "doc/symbols_section.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine_session.h"

namespace {

/* {====== History */

/* Each step is a key on a history made of lines; expect is the input line
   after it ("=" when the key leaves it unchanged). */
struct HistoryStep {
  char key; /* 'U' up, 'D' down, '+' enter the text */
  const char *text_or_expect;
};

// Each row starts from a fresh history with the input "typed", so a key that changes nothing
// leaves "typed" in place. In "Up stops at the oldest", after A and B are entered, Up gives B and
// then A; a third Up returns false and A stays.
TEST(ConsoleHistory, UpAndDownWalks) {
  struct Row {
    const char *name;
    std::vector<HistoryStep> steps;
  } rows[] = {
      {"empty history", {{'U', "="}, {'D', "="}}},
      {"Down right after entering does nothing", {{'+', "A"}, {'D', "="}}},
      {"Up, Up, Down, Down, Up", {{'+', "A"}, {'+', "B"}, {'U', "B"}, {'U', "A"}, {'D', "B"}, {'D', ""}, {'U', "A"}}},
      {"Up stops at the oldest", {{'+', "A"}, {'+', "B"}, {'U', "B"}, {'U', "A"}, {'U', "="}, {'D', "B"}}},
      {"Down past the newest stays empty", {{'+', "A"}, {'U', "A"}, {'D', ""}, {'D', ""}, {'U', "="}}},
      {"entering resets the position", {{'+', "A"}, {'+', "B"}, {'U', "B"}, {'U', "A"}, {'+', "C"}, {'U', "C"}, {'U', "B"}}},
      {"empty lines are kept", {{'+', "A"}, {'+', ""}, {'U', ""}, {'U', "A"}}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    ConsoleHistory history;
    std::string input = "typed";
    int n = 0;
    for (const HistoryStep &s : r.steps) {
      SCOPED_TRACE("step " + std::to_string(n++));
      // After each add, the position must equal the number of lines, one past the newest, so the
      // next Up shows the newest line. The input is reset to "typed" as if the field had been
      // cleared.
      if (s.key == '+') {
        console_history_add(&history, s.text_or_expect);
        EXPECT_EQ(history.position, history.lines.size());
        input = "typed";
        continue;
      }
      std::string before = input;
      // The return value must agree with the expectation: false with the input untouched for "=",
      // true with the expected text otherwise.
      bool changed = s.key == 'U' ? console_history_up(&history, &input) : console_history_down(&history, &input);
      if (std::string(s.text_or_expect) == "=") {
        EXPECT_FALSE(changed);
        EXPECT_EQ(input, before);
      } else {
        EXPECT_TRUE(changed);
        EXPECT_EQ(input, s.text_or_expect);
      }
      // At every step the position stays between 0 and the number of lines; the top value stands
      // for the fresh input below the newest line.
      EXPECT_LE(history.position, history.lines.size());
    }
  }
}

/* }====== */

/* {====== Input line and engine text */

TEST(ConsoleLine, InputOfAFinishedLine) {
  struct Row {
    const char *line, *input;
  } rows[] = {
      {"> 1+2", "1+2"}, {"> ", ""}, {">  a = 4", " a = 4"}, {"", ""}, {">", ">"}, {"1+2", "1+2"}, {"> > x", "> x"},
  };
  // Only a leading "> " of two characters is dropped. ">" alone and "1+2" come back unchanged, ">
  // > x" loses just its first prompt, and ">  a = 4" keeps its second space.
  for (const Row &r : rows) EXPECT_EQ(console_input_of(r.line), r.input) << "line \"" << r.line << "\"";
}

TEST(ConsoleLine, EngineText) {
  struct Row {
    const wchar_t *text;
    const char *engine;
  } rows[] = {
      {L"f(x)=x^2", "f(x)=x^2"},
      {L"", ""},
      {L"caf\u00e9", "caf\xe9"},
      {L"\u03c0*2", "?*2"},
      {L"a\U0001F600b", "a?b"},
  };
  // Characters up to U+00FF pass as single bytes, so é becomes the byte 0xE9. Any higher
  // character, including π and one outside the basic plane, becomes a single '?'.
  for (const Row &r : rows) EXPECT_EQ(console_engine_text(r.text), r.engine) << "expected " << r.engine;
}

/* }====== */

/* {====== Console stream */

std::string print_through_console(const char *format, const std::string &arg, int *returned) {
  // Collects what the console stream writes and counts its write calls; the check below requires
  // exactly one call per print, whatever its length.
  std::string received;
  int pieces = 0;
  ConsoleWrite write = [&](const char *text) {
    received += text;
    pieces++;
  };
  CalcStream stream = console_stream(&write);
  *returned = calc_print(&stream, format, arg.c_str());
  EXPECT_EQ(pieces, 1);
  return received;
}

// Output longer than 255 characters is cut to 251 characters plus "...\n", 255 in all, so a long
// line's own newline is lost. Exactly 255 passes whole. calc_print still returns the full
// formatted length, for example 1001 for the "long" row.
TEST(ConsoleStream, CutsAt255Characters) {
  struct Row {
    const char *name;
    std::string arg;
    std::string shown;
  } rows[] = {
      {"short", "3\n", "3\n"},
      {"empty", "", ""},
      {"exactly 255", std::string(255, 'x'), std::string(255, 'x')},
      {"256", std::string(256, 'x'), std::string(251, 'x') + "...\n"},
      {"long", std::string(1000, 'y') + "\n", std::string(251, 'y') + "...\n"},
      {"per-cent signs are data", "50%d %s\n", "50%d %s\n"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    int returned = 0;
    // The format is always "%s", so per-cent signs in the argument are printed as data and never
    // read as directives.
    std::string shown = print_through_console("%s", r.arg, &returned);
    EXPECT_EQ(shown, r.shown);
    EXPECT_LE(shown.size(), 255u);
    EXPECT_EQ(returned, (int)r.arg.size()) << "the full formatted count";
  }
}

// Derived fixtures get engine_, err_, sym, run and Fresh from EngineSession.
class ConsoleEngine : public EngineSession {};

/* The engine's own results and messages through the console stream. */
TEST_F(ConsoleEngine, RunsLinesIntoTheStream) {
  struct Row {
    const char *line;
    bool ok;
    const char *shown;
  } rows[] = {
      {"1+2\n", true, "3\n"},
      {"a=5\n", true, ""},
      {"\n", true, ""},
      {"q+1\n", false, "Symbol \"q\" not found\n"},
      /* Characters that make no token are echoed on the error stream, but
         the console shows messages and results only. */
      {"1$+\t2\n", true, "3\n"},
  };
  // The same stream is passed as both stream arguments, so results and messages both land in
  // shown.
  for (const Row &r : rows) {
    SCOPED_TRACE(r.line);
    std::string shown;
    ConsoleWrite write = [&](const char *text) { shown += text; };
    CalcStream stream = console_stream(&write);
    // A failing line returns false and shows its message. An assignment such as a=5 and an empty
    // line show nothing.
    EXPECT_EQ(calc_run_text(&stream, engine_, r.line, &stream), r.ok);
    EXPECT_EQ(shown, r.shown);
  }
}

/* Every place that hands the engine one definition or line refuses a text
   that would run as several lines (or be cut at a NUL), naming itself. */
TEST_F(ConsoleEngine, TextsOfSeveralLinesAreRefusedWhereverTheyEnter) {
  using namespace std::string_literals;
  // Each place wraps one entry point behind a common signature, so the same bad texts can be fed
  // to all of them.
  struct Place {
    const char *name;
    const char *named; /* what the message names; null: the place reports to no stream */
    const char *good;  /* a text of one line the place runs */
    std::function<bool(CalcEngine *, const std::string &, CalcStream *)> run;
  };
  // This equation's function is named functionpanel_3_y, which is the name its messages must start
  // with.
  const FuncEquation eq{true, "y", "x", "functionpanel_3_y", 1, 1, "y(x)", false};
  const Place places[] = {
      {"console line", "Console", "k=3",
       [](CalcEngine *e, const std::string &t, CalcStream *err) { return console_run_line(e, t, "Console", err, err); }},
      {"equation", "functionpanel_3_y", "x*2",
       [&eq](CalcEngine *e, const std::string &t, CalcStream *err) { return func_equation_define(eq, t, e, nullptr, err) == 0; }},
      {"slider variable", nullptr, "k",
       [](CalcEngine *e, const std::string &t, CalcStream *) { return slider_assign_value(e, t, 1.0); }},
      {"saved definition", "Definition k", "k=3",
       [](CalcEngine *e, const std::string &t, CalcStream *err) {
         // Builds a one-entry "symb" section in memory that defines k by the text t. The place
         // counts as running the text only when the read returns 1.
         MemorySink sink;
         WsWriter w(&sink);
         w.WriteStructure(WsStructure::kSection, "symb");
         w.WriteInt(1);
         w.WriteInt(1);
         w.WriteString("k");
         w.WriteString(t);
         w.WriteInt(0);
         w.WriteStructure(WsStructure::kEnd, "symb");
         MemorySource source(sink.data(), sink.size());
         WsReader r(&source);
         FuncSymbolSet owned;
         return symbols_section_read(&r, e, &owned, err, err) == 1;
       }},
  };
  // Each text hides a second statement, evil=42, behind a line break or a NUL. The s literal keeps
  // the NUL and everything after it in the std::string.
  const struct {
    const char *what;
    std::string text;
  } rows[] = {
      {"line feeds", "x\nevil=42\nsin(x)"},
      {"trailing line feed", "x\nevil=42\n"},
      {"carriage return", "x\revil=42"},
      {"carriage return and line feed", "x\r\nevil=42"},
      {"NUL", "x\0evil=42"s},
  };
  for (const Place &p : places)
    for (const auto &r : rows) {
      SCOPED_TRACE(std::string(p.name) + ", " + r.what);
      // The session is made fresh before each attempt, so a symbol left by an earlier attempt
      // cannot decide the next check.
      Fresh();
      calc_stream_reset(&err_);
      EXPECT_FALSE(p.run(engine_, r.text, &err_));
      // Neither symbol may exist. evil would mean the second line ran; xevil would mean the break
      // was dropped and the pieces joined.
      EXPECT_EQ(sym("evil"), nullptr);
      EXPECT_EQ(sym("xevil"), nullptr);
      std::string err = err_.text ? err_.text : "";
      // A named place must begin its message with its name and say the text is not run. The slider
      // place reports to no stream, so only its return value is checked there.
      if (p.named) {
        EXPECT_EQ(err.find(p.named), 0u) << err;
        EXPECT_NE(err.find("it is not run"), std::string::npos) << err;
      }
    }
  /* One line still runs at every place. */
  for (const Place &p : places) {
    SCOPED_TRACE(p.name);
    Fresh();
    calc_stream_reset(&err_);
    // The same places accept a one-line text and write nothing to the error stream, so the
    // refusals above come from the breaks and not from the place.
    EXPECT_TRUE(p.run(engine_, p.good, &err_)) << (err_.text ? err_.text : "");
    EXPECT_EQ(err_.text ? err_.text : "", std::string());
  }
}

/* }====== */

/* {====== Symbols list */

class SymbolsList : public EngineSession {
 protected:
  // The listed texts in list order, leaving out the symbols in owned_.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const SymbolLine &l : symbols_list_lines(engine_, owned_)) texts.push_back(l.text);
    return texts;
  }
  bool Listed(const std::string &text) {
    std::vector<std::string> texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // Stays empty unless a test inserts a name.
  FuncSymbolSet owned_; /* the function items' symbols */
};

// A fresh session lists ten lines. Each is one line of text that begins with its symbol's name.
TEST_F(SymbolsList, ListsUserDefinitionsByTheirLines) {
  std::vector<SymbolLine> lines = symbols_list_lines(engine_, owned_);
  bool lerp = false;
  for (const SymbolLine &l : lines) {
    EXPECT_FALSE(l.text.empty()) << l.name;
    EXPECT_EQ(l.text.find('\n'), std::string::npos) << l.name;
    EXPECT_EQ(l.text.compare(0, l.name.size(), l.name), 0) << "the line starts with its name: " << l.text;
    lerp = lerp || (l.name == "lerp" && l.text == "lerp(a,b,t)=a*(1-t)+b*t");
  }
  EXPECT_TRUE(lerp) << "the standard definitions are listed";
  EXPECT_EQ(lines.size(), 10u) << "the standard definitions, not the bare table img";

  /* The same symbols, in the same order, as a worksheet saves. */
  std::vector<const CalcSymbol *> saved = symbols_to_save(engine_, owned_);
  // The listed names match symbols_to_save one for one and in the same order.
  ASSERT_EQ(saved.size(), lines.size());
  for (size_t i = 0; i < saved.size(); i++) EXPECT_EQ(lines[i].name, saved[i]->name);
}

TEST_F(SymbolsList, FollowsDefinitionsAndFlags) {
  // Redefining a symbol replaces its single line with the new text exactly as typed, spaces kept.
  ASSERT_TRUE(run("a=3\n").ok);
  EXPECT_TRUE(Listed("a=3"));
  ASSERT_TRUE(run("a = 4\n").ok);
  EXPECT_TRUE(Listed("a = 4"));
  EXPECT_FALSE(Listed("a=3")) << "one line per symbol";

  ASSERT_TRUE(run("functionpanel_1_y(x)=x*2\n").ok);
  // A name in owned_ hides its symbol from the list; erasing it from the set brings the line back
  // without running anything again.
  owned_.insert("functionpanel_1_y");
  EXPECT_FALSE(Listed("functionpanel_1_y(x)=x*2")) << "function panel equations are not listed";
  owned_.erase("functionpanel_1_y");
  EXPECT_TRUE(Listed("functionpanel_1_y(x)=x*2"));

  // img is listed once it also has a definition made by text.
  ASSERT_TRUE(run("img=7\n").ok);
  EXPECT_TRUE(Listed("img=7")) << "a table name the user also defined";

  size_t before = Texts().size();
  // Removing one symbol from the engine's table drops exactly one line.
  calc_symbol_remove(calc_engine_symbols(engine_), sym("lerp"));
  EXPECT_EQ(Texts().size(), before - 1);
  EXPECT_FALSE(Listed("lerp(a,b,t)=a*(1-t)+b*t"));
}

TEST_F(SymbolsList, RemoveLabels) {
  // g takes no parameters and h takes one, showing that the label keeps the parentheses in both
  // cases.
  ASSERT_TRUE(run("f(x,y)=x+y\nv=1\ng()=2\nh(u)=u\n").ok);
  struct Row {
    const char *name, *label;
  } rows[] = {
      {"f", "Remove \"f(x,y)\""},     {"v", "Remove \"v\""},     {"lerp", "Remove \"lerp(a,b,t)\""},
      {"g", "Remove \"g()\""},        {"h", "Remove \"h(u)\""}, {"deriv", "Remove \"deriv(f,x)\""},
  };
  // The label is "Remove" followed by the name and its parameter list in quotes; a variable such
  // as v has no parentheses.
  for (const Row &r : rows) {
    CalcSymbol *s = sym(r.name);
    ASSERT_NE(s, nullptr) << r.name;
    EXPECT_EQ(symbols_list_remove_label(s), r.label) << r.name;
  }
}

/* }====== */

}  // namespace
