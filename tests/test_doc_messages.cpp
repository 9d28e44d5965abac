/* Errors seen where they happen, without widgets: the log's collapsed
   repeats, the messages an item keeps, definition texts that fail when run
   again (the symbols panel's line check, the console's broken lines, the
   worksheet's symbols), worksheets cut short, and the messages of bitmaps
   and sliders. */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "doc/bitmap_item.h"
#include "doc/bytestream.h"
#include "doc/definition_text.h"
#include "doc/log_text.h"
#include "doc/slider_item.h"
#include "doc/symbols_list.h"
#include "doc/symbols_section.h"
#include "doc/worksheet.h"
#include "engine_session.h"

namespace {

std::string text_of(const CalcStream &s) { return s.text ? s.text : ""; }

/* {====== The log */

TEST(LogHistory, IdenticalRecordsInARowBecomeOneWithACount) {
  const int kError = 1, kMessage = 5;
  struct Row {
    const char *title;
    std::vector<std::pair<int, std::string>> added;
    std::vector<std::string> lines; /* log_record_text of each record kept */
  } rows[] = {
      {"a single record has no count", {{kError, "syntax error, unexpected EOL"}}, {"syntax error, unexpected EOL"}},
      {"twelve repeats",
       std::vector<std::pair<int, std::string>>(12, {kError, "syntax error, unexpected EOL"}),
       {"syntax error, unexpected EOL (\xC3\x97" "12)"}},
      {"a different record in between starts again",
       {{kError, "a"}, {kError, "a"}, {kError, "b"}, {kError, "a"}},
       {"a (\xC3\x97" "2)", "b", "a"}},
      {"same text at another level is another record", {{kError, "4"}, {kMessage, "4"}}, {"4", "4"}},
      {"texts differing only at the end", {{kError, "x"}, {kError, "x "}}, {"x", "x "}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.title);
    LogHistory history;
    std::vector<bool> repeated;
    for (const auto &a : r.added) repeated.push_back(log_history_add(&history, a.first, a.second));
    EXPECT_FALSE(repeated.front()) << "the first record is new";
    std::vector<std::string> lines;
    for (const LogRecord &record : history.records) lines.push_back(log_record_text(record));
    EXPECT_EQ(lines, r.lines);
  }
  LogHistory history;
  log_history_add(&history, kError, "a");
  log_history_clear(&history);
  EXPECT_FALSE(log_history_add(&history, kError, "a")) << "after clearing, a repeat starts a new record";
}

/* What is printed to a tee reaches the next stream unchanged and is kept
   as an item shows it. */
TEST(MessageTee, PassesOnAndKeeps) {
  CalcStream next;
  calc_stream_buffer_init(&next);
  std::string kept;
  MessageTee a, b;
  message_tee_init(&a, &next, &kept);
  message_tee_init(&b, nullptr, &kept);
  calc_print(&a.stream, "error: Symbol \"%s\" not found\n", "q");
  calc_print(&b.stream, "%s", "Incorrect return type: ");
  calc_print(&b.stream, "%s\n", "real scalar");
  calc_print(&a.stream, "%d%%s\n", 100);
  EXPECT_EQ(text_of(next), "error: Symbol \"q\" not found\n100%s\n") << "only a's messages, formatted once";
  std::string shown = message_text(kept);
  EXPECT_EQ(shown, "Symbol \"q\" not found\nIncorrect return type: real scalar\n100%s");
  EXPECT_EQ(message_first_line(shown), "Symbol \"q\" not found");
  EXPECT_EQ(message_text("\n\n  \n"), "");
  calc_stream_buffer_free(&next);
}

/* }====== */

/* {====== Definition texts */

class Definitions : public EngineSession {
 protected:
  std::string TextOf(const char *name) {
    CalcSymbol *s = sym(name);
    return s && s->text ? s->text : "<none>";
  }
};

TEST_F(Definitions, LinesThatParse) {
  struct Row {
    const char *line;
    bool parses;
    const char *message; /* start of the message when it does not */
  } rows[] = {
      {"m=7", true, ""},
      {"f(x,y)=x*y # product", true, ""},
      {"2+2", true, ""},
      {"nosuch+1", true, ""}, /* an unknown name is no syntax error */
      {"", true, ""},
      {"m=7 n=(", false, "syntax error, unexpected VARDECL"},
      {"sin(x", false, "syntax error, unexpected EOL"},
      {"(x)=1", false, "syntax error, unexpected LAMBDA"},
      {"a==b", false, "syntax error"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.line);
    std::string message = "untouched";
    EXPECT_EQ(definition_line_parses(r.line, &message), r.parses);
    if (r.parses) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_EQ(message.compare(0, strlen(r.message), r.message), 0) << message;
    }
  }
  EXPECT_EQ(sym("m"), nullptr) << "checking defines nothing";
}

/* A line that defined its symbol before a syntax error keeps the part that
   made the definition; the part found defines exactly what the line did. */
TEST_F(Definitions, TheDefiningPartOfABrokenLine) {
  struct Row {
    const char *line;
    const char *name;
    const char *kept;
  } rows[] = {
      {"m=7 n=(", "m", "m=7"},
      {"a1=1+2*3 b", "a1", "a1=1+2*3"},
      {"a2=1 (x)=2", "a2", "a2=1"}, /* "a2=1 (x)" would be a call of 1 */
      {"a3=1ex", "a3", "a3=1"},
      {"f(x, y) = x*y )", "f", "f(x, y) = x*y"},
      {"g(t)={t,2*t} 3", "g", "g(t)={t,2*t}"},
      {"h=2 # fine", "h", "h=2 # fine"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.line);
    run(std::string(r.line) + "\n");
    CalcSymbol *s = sym(r.name);
    ASSERT_NE(s, nullptr) << "the engine defines the name before the error";
    EXPECT_EQ(TextOf(r.name), r.line);
    EXPECT_EQ(definition_clean_text(s), r.kept);
    EXPECT_EQ(definitions_repair(engine_, r.line), strcmp(r.kept, r.line) == 0 ? 0 : 1);
    EXPECT_EQ(TextOf(r.name), r.kept);
    EXPECT_TRUE(definition_line_parses(TextOf(r.name)));
  }
  /* A long broken line is kept whole, at once: cutting it would take time
     growing with the square of its length. */
  std::string long_line = "q=0";
  for (int i = 0; i < 50000; i++) long_line += "+1";
  long_line += " n=(";
  run(long_line + "\n");
  ASSERT_NE(sym("q"), nullptr);
  EXPECT_EQ(definition_clean_text(sym("q")), long_line);
  EXPECT_EQ(definitions_repair(engine_, long_line), 0);
  /* Only symbols whose text is the broken line change. */
  run("k=5\n");
  EXPECT_EQ(definitions_repair(engine_, "k=5 ("), 0);
  EXPECT_EQ(TextOf("k"), "k=5");
}

/* The symbols panel runs a broken line not at all: the value before and
   the listed text stay, and the message is the parser's. */
TEST_F(Definitions, TheSymbolsPanelDefinesNothingFromABrokenLine) {
  run("m=3\n");
  EXPECT_FALSE(symbols_define_line(engine_, "m=7 n=(", &out_, &err_));
  EXPECT_NE(text_of(err_).find("syntax error, unexpected VARDECL"), std::string::npos) << text_of(err_);
  EXPECT_EQ(TextOf("m"), "m=3");
  EXPECT_EQ(sym("n"), nullptr);
  std::vector<std::string> listed;
  for (const SymbolLine &l : symbols_list_lines(engine_, FuncSymbolSet())) listed.push_back(l.text);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "m=3"), listed.end());
  EXPECT_EQ(std::find(listed.begin(), listed.end(), "m=7 n=("), listed.end());

  calc_stream_reset(&err_);
  EXPECT_TRUE(symbols_define_line(engine_, "m = 8", &out_, &err_));
  EXPECT_EQ(TextOf("m"), "m = 8");
  EXPECT_FALSE(symbols_define_line(engine_, "q*2", &out_, &err_)) << "an evaluation error still runs and reports";
  EXPECT_NE(text_of(err_).find("Symbol \"q\" not found"), std::string::npos) << text_of(err_);
  EXPECT_FALSE(symbols_define_line(engine_, "a=1\nb=2", &out_, &err_)) << "not one line";
}

/* A worksheet never stores a text that fails when it is loaded: the
   symbol's defining part is saved, and a file written before (with the
   broken line) loads that part and saves it. */
TEST_F(Definitions, WorksheetsKeepOnlyTextsThatLoad) {
  run("m=7 n=(\n");
  ASSERT_EQ(TextOf("m"), "m=7 n=(");
  Worksheet ws;
  worksheet_init(&ws);
  MemorySink sink;
  ASSERT_TRUE(worksheet_save(ws, engine_, &sink));
  std::string saved(reinterpret_cast<const char *>(sink.data()), sink.size());
  EXPECT_NE(saved.find("strn 3 m=7\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("n=("), std::string::npos) << saved;

  /* An older file with the broken line. */
  std::string old = saved;
  old.replace(old.find("strn 3 m=7\n"), 11, "strn 7 m=7 n=(\n");
  Fresh();
  Worksheet loaded;
  worksheet_init(&loaded);
  MemorySource source(reinterpret_cast<const unsigned char *>(old.data()), old.size());
  calc_stream_reset(&err_);
  EXPECT_EQ(worksheet_load(&loaded, engine_, &source, &err_), WorksheetLoad::kLoaded);
  EXPECT_NE(text_of(err_).find("syntax error"), std::string::npos) << "the old line still fails once";
  EXPECT_EQ(TextOf("m"), "m=7");
  EXPECT_EQ(run("m\n").out, "7\n");
}

/* }====== */

/* {====== Files and items */

class Items : public EngineSession {};

TEST_F(Items, AWorksheetCutShortIsReportedAsDamaged) {
  Worksheet ws;
  worksheet_init(&ws);
  func_item_text(&ws.functions.entries[0].item, 0) = "sin(x)";
  MemorySink sink;
  ASSERT_TRUE(worksheet_save(ws, engine_, &sink));
  std::string whole(reinterpret_cast<const char *>(sink.data()), sink.size());
  struct Row {
    const char *title;
    size_t length;
    WorksheetLoad expected;
  } rows[] = {
      {"whole", whole.size(), WorksheetLoad::kLoaded},
      {"inside the function list, at a record's end", whole.find("strn 10 Function 0\n") + 19,
       WorksheetLoad::kDamaged},
      {"inside a record", whole.find("strn 10 Function 0\n") + 9, WorksheetLoad::kDamaged},
      {"inside the view settings", whole.find("labl 4 symb") - 20, WorksheetLoad::kDamaged},
      {"after the version only", whole.find("labl 4 prop"), WorksheetLoad::kLoaded},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.title);
    Worksheet target;
    worksheet_init(&target);
    MemorySource source(reinterpret_cast<const unsigned char *>(whole.data()), r.length);
    EXPECT_EQ(worksheet_load(&target, engine_, &source, nullptr), r.expected);
  }
  const struct {
    WorksheetLoad result;
    const char *says;
  } problems[] = {
      {WorksheetLoad::kNotWorksheet, "is not a worksheet"},
      {WorksheetLoad::kDamaged, "damaged or cut short"},
      {WorksheetLoad::kReadError, "failed"},
  };
  for (const auto &p : problems) {
    std::string text = worksheet_load_problem("/d/wave.vtws", p.result);
    EXPECT_NE(text.find("/d/wave.vtws"), std::string::npos) << text;
    EXPECT_NE(text.find(p.says), std::string::npos) << text;
  }
  EXPECT_EQ(worksheet_load_problem("/d/wave.vtws", WorksheetLoad::kLoaded), "");
}

TEST_F(Items, ABitmapKeepsWhyItsFileDidNotLoad) {
  char dir[] = "/tmp/vantrel_messages_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string junk = std::string(dir) + "/junk.png";
  FILE *f = fopen(junk.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("nope", f);
  fclose(f);
  struct Row {
    const char *title;
    std::string path;
    const char *first_line;
    const char *reason;
  } rows[] = {
      {"missing", std::string(dir) + "/missing.png", "Failed to open file: ", "No such file"},
      {"a directory", dir, "Failed to open file: ", ""},
      {"not an image", junk, "Failed to load file: ", "do not decode"},
  };
  BitmapBudget budget;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.title);
    BitmapItem item;
    bitmap_item_init(&item, 0);
    calc_stream_reset(&err_);
    EXPECT_FALSE(bitmap_item_load_file(&budget, &item, engine_, r.path, &err_));
    std::string says = r.first_line + r.path;
    EXPECT_EQ(message_first_line(item.error).compare(0, says.size(), says), 0) << item.error;
    EXPECT_NE(item.error.find(r.reason), std::string::npos) << item.error;
    EXPECT_NE(text_of(err_).find(r.first_line + r.path), std::string::npos) << "the log hears it too";
    EXPECT_EQ(item.image, nullptr);
  }
  remove(junk.c_str());
  rmdir(dir);
}

TEST_F(Items, ASliderSaysWhyItsNameBindsNothing) {
  run("speed=2\n");
  struct Row {
    const char *name;
    bool binds;
    const char *error;
  } rows[] = {
      {"speed", true, ""},
      {"nosuch", false, "\"nosuch\" is not defined"},
      {"lerp", false, "\"lerp\" is a function"},
      {"", false, ""},
  };
  SliderItem item;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(slider_item_bind(&item, engine_, r.name) != nullptr, r.binds);
    EXPECT_EQ(item.name, r.name);
    EXPECT_EQ(item.error.compare(0, strlen(r.error), r.error), 0) << item.error;
    if (!*r.error) {
      EXPECT_EQ(item.error, "");
    }
  }
}

/* }====== */

}  // namespace
