/* Symbols and checking: the symbol table (define, replace, remove, bind,
   snapshot), the standard definitions, every message the checker raises,
   and what the walker does with names, calls, indexing, matrix literals,
   broadcasting, attributes and look-up table calls. */
#include "test_luts.h"
#include <gtest/gtest.h>

#include "engine_session.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/calc.h"

namespace {

/* A text with its line feeds made visible, for failure messages. */
std::string show(const std::string &text) {
  std::string s;
  // Each line feed becomes the two characters backslash and n, so a text of many lines such as
  // "a=1\nb" shows on one trace line as a=1\nb.
  for (char c : text) s += c == '\n' ? std::string("\\n") : std::string(1, c);
  // Long generated texts, like the 2000-line and 100000-line inputs or the 32768-element literals
  // below, are cut to their first 120 characters plus "..." so failure messages stay readable.
  if (s.size() > 120) s = s.substr(0, 120) + "...";
  return s;
}

/* One text, what it prints on out and err. The run's result is expected to
   be true exactly when err stays empty. */
struct TextCase {
  // Fed to run() as it stands, line feeds included; each statement ends with its own line feed.
  const char *text;
  // The exact standard output expected, every printed line with its line feed; "" when nothing may
  // be printed.
  const char *out;
  // The exact error output expected; "" means the whole text must succeed.
  const char *err;
};

/* An engine with the standard definitions and a table bound to img; out and
   err captured in growable buffers (which point at themselves, so they stay
   members and are never copied). */
class Engine : public EngineSession {
 protected:
  /* Runs each row on a fresh engine; failures name the row and its text. */
  void CheckTable(const std::vector<TextCase> &rows) {
    for (size_t i = 0; i < rows.size(); i++) {
      const TextCase &row = rows[i];
      // The trace is attached to every failure raised inside this iteration, so a mismatch names
      // the row's index and its shown text.
      SCOPED_TRACE("row " + std::to_string(i) + ": \"" + show(row.text) + "\"");
      // Each row starts over, so a row such as "a=100\nb=200\n..." cannot change what a later row
      // sees.
      Fresh();
      Outcome r = run(row.text);
      EXPECT_EQ(r.out, row.out);
      EXPECT_EQ(r.err, row.err);
      // Ties the run's flag to the row's err text: a row cannot expect success together with a
      // message, or failure with silence.
      EXPECT_EQ(r.ok, std::string(row.err).empty());
    }
  }

  /* The number a text prints as its only output line. */
  double Number(const std::string &text) {
    Outcome r = run(text);
    EXPECT_EQ(r.err, "") << show(text);
    EXPECT_TRUE(r.ok) << show(text);
    // Guards std::stod, which throws on an empty string; NaN makes an EXPECT_NEAR fail instead.
    // stod reads only the leading number, so "0.540302\n" parses and any later lines are ignored.
    return r.out.empty() ? NAN : std::stod(r.out);
  }

  // Fetched through the engine on every call rather than kept, so tests read count and entries as
  // they are after each run or removal.
  CalcSymbolTable *table() { return calc_engine_symbols(engine_); }
};

/* ---- Symbol table ---- */

TEST_F(Engine, RedefiningKeepsOneSymbolWithTheNewText) {
  // The count is taken before the two assignments so the test can show that redefining an existing
  // name adds no entry.
  int count = table()->count;
  CalcSymbol *before = sym("a");
  ASSERT_NE(before, nullptr);
  // "a" is one of the standard definitions, stored as the text "a=0".
  EXPECT_STREQ(before->text, "a=0");
  Outcome r = run("a=1\na=2\na\n");
  EXPECT_EQ(r.out, "2\n");
  EXPECT_EQ(table()->count, count);
  CalcSymbol *after = sym("a");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after, before); /* the record is reused */
  EXPECT_STREQ(after->text, "a=2");
  // A plain variable has no parameters and a lut of -1, meaning no table is bound to it.
  EXPECT_EQ(after->param_count, 0u);
  EXPECT_EQ(after->lut, -1);

  // A new name adds exactly one entry; defining it again, at 86, leaves the count at count + 1.
  r = run("nw=1\n");
  EXPECT_EQ(table()->count, count + 1);
  r = run("nw=5\n");
  EXPECT_EQ(table()->count, count + 1);
}

TEST_F(Engine, FunctionThenVariableThenFunction) {
  // One name changes kind three times: a function of one parameter, then a variable, then a
  // function of two.
  Outcome r = run("f(x)=x\n");
  ASSERT_NE(sym("f"), nullptr);
  EXPECT_EQ(sym("f")->param_count, 1u);
  r = run("f=3\n");
  ASSERT_NE(sym("f"), nullptr);
  EXPECT_EQ(sym("f")->param_count, 0u);
  EXPECT_STREQ(sym("f")->text, "f=3");
  r = run("f\n");
  EXPECT_EQ(r.out, "3\n");
  EXPECT_EQ(r.err, "");
  // Once f is a variable, calling it fails and prints nothing, even though it was a function
  // before.
  r = run("f(1)\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Arg is not a function\n");

  r = run("f(x,y)=x*y\nf(4,5)\n");
  EXPECT_EQ(r.out, "20\n");
  EXPECT_EQ(sym("f")->param_count, 2u);
  // Parameters are held as interned handles, so they compare equal to intern("x") by pointer.
  EXPECT_EQ(sym("f")->params[0], intern("x"));
  EXPECT_EQ(sym("f")->params[1], intern("y"));
  // As a function, the name alone is rejected as a value.
  r = run("f\n");
  EXPECT_EQ(r.err, "Function supplied with no arguments\n");
}

TEST_F(Engine, EmptyParameterListMeansOneParameterWithTheEmptyName) {
  // "f()" in a definition is accepted and stored with the text as typed.
  Outcome r = run("f()=1\n");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.err, "");
  CalcSymbol *f = sym("f");
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->text, "f()=1");
  // The empty list counts as one parameter, whose name is the interned empty string.
  EXPECT_EQ(f->param_count, 1u);
  // Guarded so params[0] is only read when exactly one parameter was stored.
  if (f->param_count == 1) {
    EXPECT_EQ(f->params[0], intern(""));
  }
  /* A call needs at least one argument. */
  r = run("f()\n");
  // The call "f()" passes no argument and fails in the parser, not in the checker.
  EXPECT_EQ(r.err, "syntax error, unexpected ')'\n");
  /* As a function its name alone is no value. */
  r = run("f\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Function supplied with no arguments\n");
}

/* Definitions by parts: the status tells what went wrong, the span which
   part of the body made the definition, the text is the line a user would
   type for it. */
TEST_F(Engine, DefineByParts) {
  struct Row {
    const char *what;
    const char *name;
    std::vector<const char *> params;
    const char *body;
    int code;
    // Set even for a failing definition: the "trailing junk" row is still stored and usable
    // despite its syntax error.
    const char *text;  /* the symbol's text; null: nothing defined */
    // Offsets into body, begin inclusive, end exclusive: " 2*4 " gives {1, 4}, the characters
    // "2*4" without the blanks; "3 # three" gives {0, 1}, without the comment.
    CalcSpan span;
    const char *err;   /* start of the message; "" for none */
    const char *use;   /* an expression using it, and what it prints */
    // Empty use skips the run; "one" has no use because calling it with no argument is a syntax
    // error.
    const char *value;
  } rows[] = {
      {"function", "g", {"x", "y"}, "x*y+1", 0, "g(x,y)=x*y+1", {0, 5}, "", "g(2,3)", "7\n"},
      {"variable", "v", {}, " 2*4 ", 0, "v= 2*4 ", {1, 4}, "", "v+1", "9\n"},
      {"one unnamed parameter", "one", {""}, "1", 0, "one()=1", {0, 1}, "", "", ""},
      {"comment after the body", "c", {}, "3 # three", 0, "c=3 # three", {0, 1}, "", "c", "3\n"},
      {"syntax error in the body", "s", {"x"}, "sin(x", CALC_ERR_SYNTAX, nullptr, {0, 0},
       "syntax error, unexpected EOL", "", ""},
      {"empty body", "s", {}, "", CALC_ERR_SYNTAX, nullptr, {0, 0}, "syntax error", "", ""},
      {"trailing junk", "t", {"x"}, "x*2 )", CALC_ERR_SYNTAX, "t(x)=x*2 )", {0, 3},
       "syntax error, unexpected ')'", "t(4)", "8\n"},
      {"line feed in the body", "n", {}, "1\nm=2", CALC_ERR_SYNTAX, nullptr, {0, 0}, "syntax error", "", ""},
      {"name of a digit first", "2x", {}, "1", CALC_ERR_BAD_NAME, nullptr, {0, 0}, "\"2x\" cannot be defined", "", ""},
      {"name with a blank", "a b", {}, "1", CALC_ERR_BAD_NAME, nullptr, {0, 0}, "\"a b\"", "", ""},
      {"empty name", "", {}, "1", CALC_ERR_BAD_NAME, nullptr, {0, 0}, "\"\" cannot", "", ""},
      {"bad parameter", "p", {"x", "y="}, "x", CALC_ERR_BAD_NAME, nullptr, {0, 0}, "\"y=\"", "", ""},
      {"empty among two parameters", "p", {"x", ""}, "x", CALC_ERR_BAD_NAME, nullptr, {0, 0}, "\"\"", "", ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    Fresh();
    calc_stream_reset(&err_);
    // A non-null dummy pointer, so the test can tell that calc_define writes nullptr on failure
    // rather than leaving the pointer as it was.
    CalcSymbol *symbol = reinterpret_cast<CalcSymbol *>(1);
    // Preset to 99 so every row proves the span is written; failing rows expect {0, 0}.
    CalcSpan span{99, 99};
    // For rows with no parameters, data() of the empty vector is passed with a count of 0.
    int code = calc_define(engine_, r.name, (unsigned)r.params.size(), r.params.data(), r.body, &symbol, &span, &err_);
    EXPECT_EQ(code, r.code);
    std::string err = err_.text ? err_.text : "";
    EXPECT_EQ(err.compare(0, strlen(r.err), r.err), 0) << err;
    EXPECT_EQ(err.empty(), r.code == 0) << err;
    EXPECT_EQ(span.begin, r.span.begin);
    EXPECT_EQ(span.end, r.span.end);
    if (!r.text) {
      EXPECT_EQ(symbol, nullptr);
      // Absence is checked only for valid, non-empty names; a name such as "2x" or "" is not
      // looked up at all.
      if (*r.name && r.code != CALC_ERR_BAD_NAME) {
        EXPECT_EQ(sym(r.name), nullptr);
      }
      // The "line feed in the body" row, "1\nm=2", would define m if its second line ran; every
      // failing row checks that it did not.
      EXPECT_EQ(sym("m"), nullptr) << "a second line never runs";
      continue;
    }
    ASSERT_NE(symbol, nullptr);
    // The returned pointer is the table's own record, the same one a look-up finds.
    EXPECT_EQ(symbol, sym(r.name));
    EXPECT_STREQ(symbol->text, r.text);
    EXPECT_EQ(symbol->param_count, r.params.size());
    if (*r.use) {
      EXPECT_EQ(run(std::string(r.use) + "\n").out, r.value);
    }
  }
}

TEST_F(Engine, DefineByPartsReplacesOneSymbol) {
  int before = table()->count;
  const char *x[] = {"x"};
  // The symbol and span outputs may be nullptr when the caller does not want them.
  ASSERT_EQ(calc_define(engine_, "r", 0, nullptr, "1", nullptr, nullptr, &err_), 0);
  CalcSymbol *first = sym("r");
  ASSERT_EQ(calc_define(engine_, "r", 1, x, "x+1", nullptr, nullptr, &err_), 0);
  // A variable and then a function under the same name take one entry between them.
  EXPECT_EQ(table()->count, before + 1);
  ASSERT_NE(sym("r"), nullptr);
  EXPECT_EQ(sym("r"), first) << "replaced in place";
  EXPECT_EQ(sym("r")->param_count, 1u);
  EXPECT_STREQ(sym("r")->text, "r(x)=x+1");
  EXPECT_EQ(run("r(1)\n").out, "2\n");
  /* A failing body leaves the previous definition as it was. */
  EXPECT_EQ(calc_define(engine_, "r", 1, x, "(x", nullptr, nullptr, &err_), CALC_ERR_SYNTAX);
  // The text still holds the second definition, so the failed call replaced nothing.
  EXPECT_STREQ(sym("r")->text, "r(x)=x+1");
}

/* Checking a text finds where its first definition's expression lies and
   whether a line breaks, and neither defines nor prints anything. */
TEST_F(Engine, CheckTextFindsTheDefinitionsExpression) {
  struct Row {
    const char *text;
    int code;
    CalcSpan span;
  } rows[] = {
      {"m=7 n=(\n", CALC_ERR_SYNTAX, {2, 3}},
      {"f(x, y) = x*y )\n", CALC_ERR_SYNTAX, {10, 13}},
      {"a2=1 (x)=2\n", CALC_ERR_SYNTAX, {3, 4}},
      {"m=7\n", 0, {2, 3}},
      {"  m = (1+2) # c\n", 0, {6, 11}},
      {"2+2\nk=nosuch\n", 0, {6, 12}},
      {"sin(x\n", CALC_ERR_SYNTAX, {0, 0}},
      {"1/0\n", 0, {0, 0}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(show(r.text));
    Fresh();
    calc_stream_reset(&out_);
    calc_stream_reset(&err_);
    CalcSpan span{99, 99};
    EXPECT_EQ(calc_check_text(engine_, r.text, &span, &err_), r.code);
    EXPECT_EQ(span.begin, r.span.begin);
    EXPECT_EQ(span.end, r.span.end);
    // A null err text counts as empty; a message appears exactly when the code is non-zero.
    EXPECT_EQ(err_.text ? std::string(err_.text).empty() : true, r.code == 0);
    EXPECT_EQ(out_.text ? std::string(out_.text) : "", "");
    // None of the names the rows would define exists afterwards.
    EXPECT_EQ(sym("m"), nullptr);
    EXPECT_EQ(sym("k"), nullptr);
    EXPECT_EQ(sym("a2"), nullptr);
  }
}

TEST_F(Engine, DefineDirectly) {
  // The name "k:p,q" is split at ':' into the name k and the comma-separated parameters p and q.
  // Only the first 3 characters of "abcdef" are kept, and the text is interned, so it equals
  // intern("abc") by pointer.
  CalcSymbol *k = calc_symbol_define(table(), intern("k:p,q"), "abcdef", 3, nullptr);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k, sym("k"));
  EXPECT_EQ(k->name, intern("k"));
  ASSERT_EQ(k->param_count, 2u);
  EXPECT_EQ(k->params[0], intern("p"));
  EXPECT_EQ(k->params[1], intern("q"));
  EXPECT_EQ(k->text, intern("abc"));
  // Defined directly, the symbol is not parsed, so it has no tree.
  EXPECT_EQ(k->tree, nullptr);
  EXPECT_EQ(k->lut, -1);

  CalcSymbol *u = calc_symbol_define(table(), intern("u"), nullptr, 0, nullptr);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->param_count, 0u);
  // A null text with length 0 stores a null text.
  EXPECT_EQ(u->text, nullptr);
  EXPECT_EQ(u->lut, -1);

  // With nothing before ':', the name is the interned empty string and x is its one parameter.
  CalcSymbol *e = calc_symbol_define(table(), intern(":x"), "", 0, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->name, intern(""));
  ASSERT_EQ(e->param_count, 1u);
  EXPECT_EQ(e->params[0], intern("x"));

  // "c:," yields two parameters, both the empty name.
  CalcSymbol *c = calc_symbol_define(table(), intern("c:,"), nullptr, 0, nullptr);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->param_count, 2u);
  EXPECT_EQ(c->params[0], intern(""));
  EXPECT_EQ(c->params[1], intern(""));
}

TEST_F(Engine, VariableWithoutATreeIsNotDefined) {
  // A symbol with no tree is present in the table but has no value. Using it reports "is not
  // defined", unlike the "not found" reported for absent names, also when it is reached through w.
  calc_symbol_define(table(), intern("u"), nullptr, 0, nullptr);
  Outcome r = run("u\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Symbol \"u\" is not defined\n");
  EXPECT_FALSE(r.ok);
  r = run("1+u*2\n");
  EXPECT_EQ(r.err, "Symbol \"u\" is not defined\n");
  r = run("w=u\nw\n");
  EXPECT_EQ(r.err, "Symbol \"u\" is not defined\n");
}

TEST_F(Engine, RemoveTakesTheSymbolOut) {
  run("zz=1\nzy=2\n");
  int count = table()->count;
  CalcSymbol *zz = sym("zz");
  ASSERT_NE(zz, nullptr);
  // Removal drops exactly the one record and leaves its neighbour zy findable and usable.
  calc_symbol_remove(table(), zz);
  EXPECT_EQ(table()->count, count - 1);
  EXPECT_EQ(sym("zz"), nullptr);
  ASSERT_NE(sym("zy"), nullptr);
  Outcome r = run("zz\n");
  // Once removed, the name is reported as not found, the same as a name never defined.
  EXPECT_EQ(r.err, "Symbol \"zz\" not found\n");
  r = run("zy\n");
  EXPECT_EQ(r.out, "2\n");
  /* A removed name can be defined again. */
  r = run("zz=7\nzz\n");
  EXPECT_EQ(r.out, "7\n");
  // Defining zz again brings the count back to what it was before the removal.
  EXPECT_EQ(table()->count, count);
}

TEST_F(Engine, RemoveReleasesTheTable) {
  CalcSymbol *s = sym("img");
  ASSERT_NE(s, nullptr);
  // img is bound at setup to the table id img_; removing the symbol releases that id.
  calc_symbol_remove(table(), s);
  EXPECT_EQ(sym("img"), nullptr);
  /* Released ids are handed out again first. */
  EXPECT_EQ(calc_lut_alloc(test_luts()), img_);
  Outcome r = run("img(0.5)\n");
  // After removal a table call by that name fails at the look-up of the name.
  EXPECT_EQ(r.err, "Symbol \"img\" not found\n");
}

TEST_F(Engine, RedefiningByTextReleasesTheTable) {
  // Assigning a number to img turns it into a plain variable with text "img=5", and the bound id
  // img_ becomes free again.
  Outcome r = run("img=5\n");
  EXPECT_TRUE(r.ok);
  ASSERT_NE(sym("img"), nullptr);
  EXPECT_STREQ(sym("img")->text, "img=5");
  EXPECT_EQ(calc_lut_alloc(test_luts()), img_);
}

TEST_F(Engine, DestroyReleasesTables) {
  // A second engine over the same table store; the id bound in it is released when that engine is
  // destroyed.
  CalcEngine *other = calc_create(test_luts());
  int id = calc_lut_alloc(test_luts());
  calc_symbol_bind_lut("pic", other, id);
  calc_destroy(other);
  EXPECT_EQ(calc_lut_alloc(test_luts()), id);
}

TEST_F(Engine, BindLutCreatesATextlessSymbol) {
  CalcSymbol *s = sym("img");
  ASSERT_NE(s, nullptr);
  // A symbol made by binding has no text and no tree, only the table id.
  EXPECT_EQ(s->text, nullptr);
  EXPECT_EQ(s->tree, nullptr);
  EXPECT_EQ(s->param_count, 0u);
  EXPECT_EQ(s->lut, img_);

  /* An empty name is ignored. */
  int count = table()->count;
  calc_symbol_bind_lut("", engine_, img_);
  EXPECT_EQ(table()->count, count);
  EXPECT_EQ(sym(""), nullptr);

  /* Binding an existing name keeps its record and text. */
  run("pic=1\n");
  CalcSymbol *pic = sym("pic");
  ASSERT_NE(pic, nullptr);
  int id = calc_lut_alloc(test_luts());
  CalcImageDesc desc = RgbDesc();
  // A fresh id is filled with data before being bound, so its attributes can be read below.
  calc_lut_set(test_luts(), id, 3, 2, 9, &desc, kPixels);
  count = table()->count;
  // Binding to an existing name sets lut on the same record and adds no entry.
  calc_symbol_bind_lut("pic", engine_, id);
  EXPECT_EQ(table()->count, count);
  EXPECT_EQ(sym("pic"), pic);
  EXPECT_EQ(pic->lut, id);
  EXPECT_STREQ(pic->text, "pic=1");
  /* Its name now stands for the table. */
  Outcome r = run("pic\n");
  // The binding takes precedence over the stored text "pic=1": the name alone is now a function
  // and rejected as a value, while its attributes come from the table.
  EXPECT_EQ(r.err, "Function supplied with no arguments\n");
  r = run("pic.width\n");
  EXPECT_EQ(r.out, "3\n");
}

TEST_F(Engine, FindIsByHandleIdentity) {
  CalcName pi = intern("pi");
  EXPECT_NE(calc_symbol_find(table(), pi), nullptr);
  char copy[] = "pi"; /* the same text, not the interned handle */
  // Look-up compares handles, not characters, so a separate array spelling "pi" is not found;
  // names also differ by case.
  EXPECT_EQ(calc_symbol_find(table(), copy), nullptr);
  EXPECT_EQ(calc_symbol_find(table(), intern("PI")), nullptr);
  EXPECT_EQ(calc_symbol_find(table(), intern("nothing_here")), nullptr);
}

// True when names are in strictly ascending pointer order; std::less gives a total order on
// pointers where the built-in < on unrelated pointers does not. Equal neighbours fail, and a table
// of 0 or 1 entries passes.
bool SortedByHandle(const CalcSymbolTable *t) {
  for (int i = 1; i < t->count; i++)
    if (!std::less<const char *>()(t->entries[i - 1]->name, t->entries[i]->name)) return false;
  return true;
}

TEST_F(Engine, ManyNamesStaySortedAndFindable) {
  const int n = 2000;
  std::string text;
  // 2000 lines of the form "n0=0\n", "n1=1\n", ... "n1999=1999\n".
  for (int i = 0; i < n; i++) text += "n" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  int count = table()->count;
  Outcome r = run(text);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(table()->count, count + n);
  EXPECT_TRUE(SortedByHandle(table()));
  for (int i = 0; i < n; i++) {
    std::string name = "n" + std::to_string(i);
    CalcSymbol *s = sym(name.c_str());
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->name, intern(name));
    EXPECT_EQ(std::string(s->text), name + "=" + std::to_string(i));
  }
  // 0 + 777 + 1999 = 2776.
  r = run("n0+n777+n1999\n");
  EXPECT_EQ(r.out, "2776\n");
  /* The standard definitions are still found among them. */
  for (const char *name : {"a", "b", "pi", "e", "deriv", "lerp", "clamp", "mag2", "step", "epsilon", "img"})
    EXPECT_NE(sym(name), nullptr) << name;

  /* Remove every third one; the rest stay sorted and findable. */
  for (int i = 0; i < n; i += 3) calc_symbol_remove(table(), sym(("n" + std::to_string(i)).c_str()));
  EXPECT_TRUE(SortedByHandle(table()));
  EXPECT_EQ(table()->count, count + n - (n + 2) / 3);
  for (int i = 0; i < n; i++) {
    std::string name = "n" + std::to_string(i);
    if (i % 3 == 0)
      EXPECT_EQ(sym(name.c_str()), nullptr) << name;
    else
      EXPECT_NE(sym(name.c_str()), nullptr) << name;
  }
  // Both survive the removals: 1 + 1999 = 2000.
  r = run("n1+n1999\n");
  EXPECT_EQ(r.out, "2000\n");
}

TEST_F(Engine, SnapshotCopiesTheTableInOrder) {
  // Zero-initialised, so the first snapshot starts from an empty list and allocates its own
  // storage.
  CalcSymbolList list{};
  calc_symbols_snapshot(&list, table());
  ASSERT_EQ(list.count, table()->count);
  ASSERT_GE(list.capacity, list.count);
  // Items are the table's record pointers, in the table's order.
  for (int i = 0; i < list.count; i++) EXPECT_EQ(list.items[i], table()->entries[i]) << i;

  /* It grows with the table... */
  std::string text;
  // 50 new names grow the table past the list's earlier size.
  for (int i = 0; i < 50; i++) text += "s" + std::to_string(i) + "=1\n";
  run(text);
  calc_symbols_snapshot(&list, table());
  ASSERT_EQ(list.count, table()->count);
  for (int i = 0; i < list.count; i++) EXPECT_EQ(list.items[i], table()->entries[i]) << i;

  /* ...and a later snapshot replaces the contents. */
  calc_symbol_remove(table(), sym("s7"));
  // A standard definition can be removed like any other name.
  calc_symbol_remove(table(), sym("pi"));
  calc_symbols_snapshot(&list, table());
  ASSERT_EQ(list.count, table()->count);
  for (int i = 0; i < list.count; i++) {
    EXPECT_EQ(list.items[i], table()->entries[i]) << i;
    EXPECT_NE(list.items[i]->name, intern("pi"));
  }
  // Releases the storage the snapshots allocated.
  calc_symbol_list_free(&list);
}

/* ---- Standard definitions ---- */

TEST_F(Engine, StandardDefinitionsAreStoredLineByLine) {
  struct {
    const char *name;
    unsigned params;
    const char *text;
  } rows[] = {
      {"a", 0, "a=0"},
      {"b", 0, "b=0"},
      {"pi", 0, "pi=3.14159265358979323846"},
      {"e", 0, "e=2.71828182845904523536"},
      {"deriv", 2, "deriv(f,x)=(f(x+epsilon)-f(x-epsilon))/(2*epsilon)"},
      {"lerp", 3, "lerp(a,b,t)=a*(1-t)+b*t"},
      {"clamp", 3, "clamp(lo,hi,x)=min(hi,max(lo,x))"},
      {"mag2", 2, "mag2(x,y)=sqrt(x*x+y*y)"},
      {"step", 2, "step(x,t)=ge(x,t)"},
      {"epsilon", 0, "epsilon=0.001"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    CalcSymbol *s = sym(row.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->param_count, row.params);
    ASSERT_NE(s->text, nullptr);
    EXPECT_STREQ(s->text, row.text);
    // Standard definitions are parsed when stored, so each has a tree, and none is bound to a
    // table.
    EXPECT_NE(s->tree, nullptr);
    EXPECT_EQ(s->lut, -1);
  }
}

TEST_F(Engine, StandardDefinitionValues) {
  // Worked values: lerp(2,4,0.25) = 2*0.75 + 4*0.25 = 2.5; clamp(0,1,5) = min(1, max(0,5)) = 1;
  // step(1,1) = ge(1,1) = 1; deriv(cos,0) = (cos(0.001) - cos(-0.001)) / 0.002 = 0.
  CheckTable({
      {"a\nb\n", "0\n0\n", ""},
      {"pi\n", "3.14159\n", ""},
      {"e\n", "2.71828\n", ""},
      {"epsilon\n", "0.001\n", ""},
      {"lerp(2,4,0.25)\n", "2.5\n", ""},
      {"lerp(2,4,0)\nlerp(2,4,1)\n", "2\n4\n", ""},
      /* lerp's parameters a and b hide the variables a and b. */
      {"a=100\nb=200\nlerp(2,4,0.5)\n", "3\n", ""},
      {"lerp({0,10},{10,20},0.5)\n", "5 15\n", ""},
      {"clamp(0,1,5)\n", "1\n", ""},
      {"clamp(0,1,-2)\n", "0\n", ""},
      {"clamp(0,1,0.25)\n", "0.25\n", ""},
      {"clamp(0,1,{-1,0.5,2})\n", "0 0.5 1\n", ""},
      {"mag2(3,4)\n", "5\n", ""},
      {"mag2(-5,12)\n", "13\n", ""},
      {"step(2,1)\n", "1\n", ""},
      {"step(0,1)\n", "0\n", ""},
      {"step(1,1)\n", "1\n", ""},
      {"step({0,1,2},1)\n", "0 1 1\n", ""},
      {"deriv(cos,0)\n", "0\n", ""},
      {"deriv(3,1)\n", "", "Arg is not a function\n"},
  });
}

TEST_F(Engine, DerivativeOfSine) {
  // Number reads the printed value, about 0.540302, so the tolerance covers the rounding of
  // printing to six digits, not only the difference quotient.
  EXPECT_NEAR(Number("deriv(sin,1)\n"), std::cos(1.0), 2e-6);
  EXPECT_NEAR(Number("deriv(sin,0)\n"), 1.0, 2e-6);
  /* A user function passed by name. */
  EXPECT_NEAR(Number("sq(x)=x*x\nderiv(sq,3)\n"), 6.0, 1e-6);
  /* epsilon is resolved when deriv is used, not when it was defined. */
  double expected = std::sin(1.5) - std::sin(0.5);
  // With epsilon 0.5 the quotient is (sin(1.5) - sin(0.5)) / 1, about 0.997495 - 0.479426 =
  // 0.518069.
  EXPECT_NEAR(Number("epsilon=0.5\nderiv(sin,1)\n"), expected, 2e-6);
}

/* ---- Checker messages ---- */

TEST_F(Engine, NoArgumentsMessage) { /* code 3 */
  // Every kind of function met as a value is rejected: a built-in, a standard definition, a bound
  // table, a user function, and a variable naming a function.
  CheckTable({
      {"sin\n", "", "Function supplied with no arguments\n"},
      {"deriv\n", "", "Function supplied with no arguments\n"},
      {"img\n", "", "Function supplied with no arguments\n"},
      {"g(x)=x\ng\n", "", "Function supplied with no arguments\n"},
      {"g2=sin\ng2\n", "", "Function supplied with no arguments\n"},
  });
}

TEST_F(Engine, NotFoundMessage) { /* code 5 */
  // Raised wherever the name appears: alone, called, as an argument, or before an attribute.
  CheckTable({
      {"nosuch\n", "", "Symbol \"nosuch\" not found\n"},
      {"nosuch(1)\n", "", "Symbol \"nosuch\" not found\n"},
      {"sin(nosuch)\n", "", "Symbol \"nosuch\" not found\n"},
      {"Sin(1)\n", "", "Symbol \"Sin\" not found\n"},
      /* Definitions are not checked when made, only when used. */
      {"f(x)=y\nf(1)\n", "", "Symbol \"y\" not found\n"},
      {"nosuch.width\n", "", "Symbol \"nosuch\" not found\n"},
  });
}

TEST_F(Engine, BadElementMessage) { /* code 8 */
  // A literal must fit together: rows of unequal length, or a column placed beside a scalar or
  // beside another column in a row, is rejected.
  CheckTable({
      {"{1,2;3}\n", "", "Bad element type in vector or matrix\n"},
      {"{1;2,3}\n", "", "Bad element type in vector or matrix\n"},
      {"(1,2;3)\n", "", "Bad element type in vector or matrix\n"},
      {"v=(1;2)\n{1,v}\n", "", "Bad element type in vector or matrix\n"},
      {"v=(1;2)\n{v,v}\n", "", "Bad element type in vector or matrix\n"},
      {"w=(1;2;3)\n{w;1,2}\n", "", "Bad element type in vector or matrix\n"},
  });
}

TEST_F(Engine, IndexRangeMessages) { /* codes 11 and 12 */
  // The index is [columns;rows], 1-based: {1,2;3,4}[1;3] asks for row 3 of 2. A column vector has
  // one column, and a scalar counts as 1 x 1.
  CheckTable({
      {"{1,2;3,4}[1;3]\n", "", "Row index \"3\" is not in range (1-2)\n"},
      {"{1,2}[;0]\n", "", "Row index \"0\" is not in range (1-1)\n"},
      {"(1;2;3)[1;4]\n", "", "Row index \"4\" is not in range (1-3)\n"},
      {"{1,2,3}[4]\n", "", "Column index \"4\" is not in range (1-3)\n"},
      {"x=(1;2;3)\nx[2]\n", "", "Column index \"2\" is not in range (1-1)\n"},
      {"{1,2}[0]\n", "", "Column index \"0\" is not in range (1-2)\n"},
      {"{1,2}[1,2,3]\n", "", "Column index \"3\" is not in range (1-2)\n"},
      {"5[2]\n", "", "Column index \"2\" is not in range (1-1)\n"},
      /* The column list is resolved first. */
      {"{1,2;3,4}[3;5]\n", "", "Column index \"3\" is not in range (1-2)\n"},
  });
}

TEST_F(Engine, NotArithmeticMessage) { /* code 16 */
  // Only arithmetic values can be indexed or placed in a literal; function names and tables
  // cannot.
  CheckTable({
      {"sin[1]\n", "", "Not an arithmetic type\n"},
      {"img[]\n", "", "Not an arithmetic type\n"},
      {"{sin,1}\n", "", "Not an arithmetic type\n"},
      {"{1;img}\n", "", "Not an arithmetic type\n"},
  });
}

TEST_F(Engine, ArgumentCountMessage) { /* code 18 */
  // The message names the function called, whether built-in, standard or user-defined, with its
  // parameter count and the argument count.
  CheckTable({
      {"sin(1,2)\n", "", "Incorrect number of args to function sin. Expected 1, got 2.\n"},
      {"add(1)\n", "", "Incorrect number of args to function add. Expected 2, got 1.\n"},
      {"g(x)=x\ng(1,2)\n", "", "Incorrect number of args to function g. Expected 1, got 2.\n"},
      {"deriv(sin)\n", "", "Incorrect number of args to function deriv. Expected 2, got 1.\n"},
      {"lerp(1,2,3,4)\n", "", "Incorrect number of args to function lerp. Expected 3, got 4.\n"},
      /* The count is checked before the arguments are. */
      {"sin(sin,1)\n", "", "Incorrect number of args to function sin. Expected 1, got 2.\n"},
  });
}

TEST_F(Engine, NotAFunctionMessage) { /* code 21 */
  // Only names of functions can be called; a variable, a number, a literal or the result of a call
  // cannot.
  CheckTable({
      {"a(1)\n", "", "Arg is not a function\n"},
      {"deriv(3,1)\n", "", "Arg is not a function\n"},
      {"max=3\nmax(1,2)\n", "", "Arg is not a function\n"},
      {"2(3)\n", "", "Arg is not a function\n"},
      {"(1,2)(1)\n", "", "Arg is not a function\n"},
      {"sin(1)(2)\n", "", "Arg is not a function\n"},
  });
}

TEST_F(Engine, AttributeMessages) { /* codes 22 and 23 */
  // Only a bound table has attributes; the value a table call returns does not.
  CheckTable({
      {"(1).width\n", "", "Expression does not have attributes\n"},
      {"x=1\nx.width\n", "", "Expression does not have attributes\n"},
      {"sin.width\n", "", "Expression does not have attributes\n"},
      {"deriv.height\n", "", "Expression does not have attributes\n"},
      {"img(0.5).dim\n", "", "Expression does not have attributes\n"},
      {"img.depth\n", "", "Unknown attribute \"depth\"\n"},
      {"img.Width\n", "", "Unknown attribute \"Width\"\n"},
  });
}

TEST_F(Engine, UnresolvedSymbolMessage) { /* code 30 */
  // Operators reach the checker as operations, so a function name used with + or unary - is
  // reported under add or neg, counting arguments from 1.
  CheckTable({
      {"sin(sin)\n", "", "sin: unresolved symbol for arg 1\n"},
      {"add(1,sin)\n", "", "add: unresolved symbol for arg 2\n"},
      {"sin+1\n", "", "add: unresolved symbol for arg 1\n"},
      {"1-img\n", "", "sub: unresolved symbol for arg 2\n"},
      {"-sin\n", "", "neg: unresolved symbol for arg 1\n"},
      {"|deriv|\n", "", "abs: unresolved symbol for arg 1\n"},
      {"sin<1\n", "", "lt: unresolved symbol for arg 1\n"},
      /* a > b is lt(b, a) and a <= b is ge(b, a). */
      {"1>sin\n", "", "lt: unresolved symbol for arg 1\n"},
      {"sin>1\n", "", "lt: unresolved symbol for arg 2\n"},
      {"1<=sin\n", "", "ge: unresolved symbol for arg 1\n"},
      {"sin>=1\n", "", "ge: unresolved symbol for arg 1\n"},
      {"img(sin)\n", "", "img: unresolved symbol for arg 1\n"},
      {"img(0.5,sin)\n", "", "img: unresolved symbol for arg 2\n"},
      /* A name passed on by a user function reaching an operation. */
      {"bad(f)=f+1\nbad(sin)\n", "", "add: unresolved symbol for arg 1\n"},
  });
}

TEST_F(Engine, LookUpArgumentsMessage) { /* code 33 */
  const char *msg =
      "img: expected one of: 1 real scalar, 2 real scalars, 1 complex scalar or a real 2 component row "
      "vector\n";
  // Each row breaks the accepted forms: three elements or three arguments, a complex element, a
  // complex second argument, a pair with an extra argument, or a column or matrix in place of a
  // row.
  CheckTable({
      {"img({1,2,3})\n", "", msg},
      {"img(1,2,3)\n", "", msg},
      {"img({1i,2})\n", "", msg},
      {"img(0.5,1i)\n", "", msg},
      {"img(1i,0.5)\n", "", msg},
      {"img({0.5,0.5},1)\n", "", msg},
      {"img(1,(1;2))\n", "", msg},
      {"img((1,2,3;4,5,6))\n", "", msg},
  });
}

TEST_F(Engine, ArgTypeMessage) { /* code 34 */
  // Each message carries a space before its line feed, and the type is written out with its shape,
  // such as "row complex vector (2)".
  CheckTable({
      {"sin(1i)\n", "", "sin(complex scalar): arg type not supported \n"},
      {"log10({1i,2})\n", "", "log10(row complex vector (2)): arg type not supported \n"},
      {"cos((1i;2;3))\n", "", "cos(column complex vector (3)): arg type not supported \n"},
      {"tanh((1i,2;3,4))\n", "", "tanh(complex matrix (2x2)): arg type not supported \n"},
      {"{1, sin(2i)}\n", "", "sin(complex scalar): arg type not supported \n"},
  });
}

TEST_F(Engine, ArgCombinationMessage) { /* code 35 */
  // Shapes must agree: add and mul of rows of 3 and 2, a row with a column, a 2x2 matrix times a
  // 3-element row.
  CheckTable({
      {"{1,2,3}+{1,2}\n", "", "add(row vector (3),row vector (2)): arg type or combination not supported \n"},
      {"{1,2,3}*{1,2}\n", "", "mul(row vector (3),row vector (2)): arg type or combination not supported \n"},
      {"pow(2,2i)\n", "", "pow(scalar,complex scalar): arg type or combination not supported \n"},
      {"2^2i\n", "", "pow(scalar,complex scalar): arg type or combination not supported \n"},
      {"dot(1,2)\n", "", "dot(scalar,scalar): arg type or combination not supported \n"},
      {"atan2(1i,1)\n", "", "atan2(complex scalar,scalar): arg type or combination not supported \n"},
      {"{1,2}+(1;2)\n", "", "add(row vector (2),column vector (2)): arg type or combination not supported \n"},
      {"{1,2;3,4}*{1,2,3}\n", "", "mul(matrix (2x2),row vector (3)): arg type or combination not supported \n"},
  });
}

TEST_F(Engine, CyclicalDefinitionMessage) { /* code 36 */
  // The cycle is found only when the name is expanded; the message names the symbol the use
  // started from, p or g.
  CheckTable({
      {"a=a+1\na\n", "", "Cyclical definition of \"a\"\n"},
      {"f(x)=f(x)\nf(1)\n", "", "Cyclical definition of \"f\"\n"},
      {"p=q\nq=p\np\n", "", "Cyclical definition of \"p\"\n"},
      {"g(x)=h(x)\nh(x)=g(x)\ng(1)\n", "", "Cyclical definition of \"g\"\n"},
      /* Defining it is fine; only a use fails. */
      {"a=a+1\n", "", ""},
  });
}

/* Values past the size bounds name the bound they pass. */
TEST_F(Engine, TooLargeValuesNameTheirBound) {
  auto list = [](int n, const char *separator) {
    std::string s;
    // Joins the numbers 1 to n with the separator: list(3, ",") is "1,2,3".
    for (int i = 1; i <= n; i++) s += (i > 1 ? separator : "") + std::to_string(i);
    return s;
  };
  const std::string vector_bound = "Internal error: value too large: a vector holds at most 32767 elements\n";
  // 32767 elements, the most a vector may hold, so appending one more element or index in the rows
  // below passes the bound by one.
  const std::string row = "{" + list(32767, ",") + "}";
  // A 2049 x 1 column times a 1 x 2048 row gives 2049 * 2048 = 4196352 elements, 2048 more than
  // the 4194304 the message names.
  const std::string column = "(" + list(2049, ";") + ")";
  const std::string wide = "{" + list(2048, ",") + "}";
  std::string pairs = "1,2";
  // "1,2" plus 32767 more pairs makes 32768 rows, one past the row bound.
  for (int i = 1; i < 32768; i++) pairs += ";1,2";
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"{" + list(32768, ",") + "}\n", vector_bound},
      {"(" + list(32768, ";") + ")\n", vector_bound},
      {"x=" + row + "\n{x,1}\n", vector_bound},
      {"x=" + row + "\nx[" + list(32767, ",") + ",1]\n", vector_bound},
      {"{" + pairs + "}\n",
       "Internal error: value too large: a matrix holds at most 32767 rows and 32767 columns\n"},
      {column + "*" + wide + "\n", "Internal error: value too large: a matrix holds at most 4194304 elements\n"},
  };
  for (const auto &r : rows) {
    Fresh();
    Outcome o = run(r.first);
    // A statement that fails prints nothing, not even the part it got through.
    EXPECT_EQ(o.out, "") << show(r.first);
    EXPECT_EQ(o.err, r.second) << show(r.first);
    EXPECT_FALSE(o.ok) << show(r.first);
  }
}

TEST_F(Engine, FailedStatementPrintsNothing) {
  Outcome r = run("1\n{1, sin(2i)}\n");
  // The first line still prints; the second line's first element 1 was fine, but its whole
  // statement is dropped.
  EXPECT_EQ(r.out, "1\n");
  EXPECT_EQ(r.err, "sin(complex scalar): arg type not supported \n");
  EXPECT_FALSE(r.ok);
}

/* ---- Names, calls and definitions at use ---- */

TEST_F(Engine, NamesResolveAtUse) {
  // Names are looked up when used: after v=2, w prints 20. lerp's parameters are bound when it is
  // called, and a user add changes add(2,3) to 6 while 2+3 stays 5.
  CheckTable({
      /* Variables expand at every use. */
      {"v=1\nw=v*10\nw\nv=2\nw\n", "10\n20\n", ""},
      {"u=later+1\nlater=4\nu\n", "5\n", ""},
      /* A variable can stand for a function name. */
      {"x=sin\nx(0)\n", "0\n", ""},
      /* Functions passed as arguments, and passed on. */
      {"apply(f,x)=f(x)\napply(cos,0)\n", "1\n", ""},
      {"apply(f,x)=f(x)\npass(g,x)=apply(g,x)\npass(sqrt,16)\n", "4\n", ""},
      {"sq(x)=x*x\napply(f,x)=f(x)\napply(sq,3)\n", "9\n", ""},
      {"sq(x)=x*x\ntwice(f,x)=f(f(x))\ntwice(sq,3)\n", "81\n", ""},
      {"apply(f,x)=f(x)\napply(img,0.5)\n", "0.8 1 0\n", ""},
      /* A user definition with a built-in's name hides the built-in. */
      {"sin(x)=x\nsin(2)\n", "2\n", ""},
      {"sin(x)=x\nderiv(sin,1)\n", "1\n", ""},
      {"max=3\nmax\n", "3\n", ""},
      /* Operators are operations, not names: a user add does not change +. */
      {"add(x,y)=x*y\n2+3\nadd(2,3)\n", "5\n6\n", ""},
      /* Every operation can be called by name. */
      {"eq(2,2)\nlt(1,2)\nge(1,2)\nneg(3)\n", "1\n1\n0\n-3\n", ""},
  });
}

TEST_F(Engine, Indexing) {
  // [columns;rows], with an empty part selecting all: {1,2;3,4}[2] is column 2, (2;4). Indices
  // repeat and reorder, and m[2] is a column, so m[2][;2] is 4 while m[2][2] is out of range.
  CheckTable({
      {"{1,2;3,4}[2]\n", "2\n4\n", ""},
      {"{1,2;3,4}[1;2]\n", "3\n", ""},
      {"{1,2,3}[3,1,1]\n", "3 1 1\n", ""},
      {"{1,2;3,4}[]\n", "1 2\n3 4\n", ""},
      {"{1,2;3,4}[;]\n", "1 2\n3 4\n", ""},
      {"{1,2;3,4}[;2]\n", "3 4\n", ""},
      {"{1,2;3,4}[2;]\n", "2\n4\n", ""},
      {"{1,2;3,4}[2,1;2,1]\n", "4 3\n2 1\n", ""},
      {"(1;2;3)[1;3]\n", "3\n", ""},
      {"(1;2;3)[;3,3]\n", "3\n3\n", ""},
      {"{1i,2}[1]\n", "0+1i\n", ""},
      {"{1i,2}[2]\n", "2\n", ""},
      {"5[1]\n", "5\n", ""},
      {"5[1,1;1]\n", "5 5\n", ""},
      {"m={1,2;3,4}\nm[2][;2]\n", "4\n", ""},
      {"m={1,2;3,4}\nm[2][2]\n", "", "Column index \"2\" is not in range (1-1)\n"},
  });
}

TEST_F(Engine, MatrixLiterals) {
  // Braces and parentheses both build literals, with ';' between rows. A nested row such as
  // {{1,2},3} joins into one row, and a matrix or column stacks above or below matching rows.
  CheckTable({
      {"v=(1;2)\n{v;1}\n", "1\n2\n1\n", ""},
      {"{1,2;3,4}\n", "1 2\n3 4\n", ""},
      {"(1,2;3,4)\n", "1 2\n3 4\n", ""},
      {"(1;2)\n", "1\n2\n", ""},
      {"(5)\n", "5\n", ""},
      {"{5}\n", "5\n", ""},
      {"{{1,2},3}\n", "1 2 3\n", ""},
      {"r={1,2}\n{r;r}\n", "1 2\n1 2\n", ""},
      {"m={1,2;3,4}\n{m;5,6}\n", "1 2\n3 4\n5 6\n", ""},
      {"m={1,2;3,4}\n{5,6;m}\n", "5 6\n1 2\n3 4\n", ""},
      {"w=(1;2;3)\n{w;0}\n", "1\n2\n3\n0\n", ""},
      {"{1i,2}\n", "0+1i 2\n", ""},
      {"{1,2i;3,4}\n", "1 0+2i\n3 4\n", ""},
      {"{sin(0),cos(0)}\n", "0 1\n", ""},
  });
}

TEST_F(Engine, Broadcasting) {
  // A scalar spreads over a vector. {1,2;3,4}*{1;1} is a matrix product giving (3;7); equal rows
  // multiply element by element; {1,2}*{3;4} = 1*3 + 2*4 = 11. max({1,2,3},{4,0}) gives 4 2 3, the
  // third element kept.
  CheckTable({
      {"max(0,{1,-1})\n", "1 0\n", ""},
      {"2*{1,2,3}\n", "2 4 6\n", ""},
      {"{1,2;3,4}*{1;1}\n", "3\n7\n", ""},
      {"{1,2,3}*{4,5,6}\n", "4 10 18\n", ""},
      {"{1,2}*{3;4}\n", "11\n", ""},
      {"(1;2)*{3,4}\n", "3 4\n6 8\n", ""},
      {"{1,2}+1\n", "2 3\n", ""},
      {"1-{1,2}\n", "0 -1\n", ""},
      {"max({1,2},(3;4))\n", "3 3\n4 4\n", ""},
      {"max({1,2,3},{4,0})\n", "4 2 3\n", ""},
      {"min((1;5),2)\n", "1\n2\n", ""},
      {"eq({1,2},{1,3})\n", "1 0\n", ""},
      {"2^{1,2,3}\n", "2 4 8\n", ""},
      {"{1,2,3}/{1,2,4}\n", "1 1 0.75\n", ""},
      {"1i*{1,2}\n", "0+1i 0+2i\n", ""},
  });
}

TEST_F(Engine, Attributes) {
  // The attributes are read through the name bound at setup, through a parameter that received it,
  // and through a variable standing for it.
  CheckTable({
      {"img.width\n", "3\n", ""},
      {"img.height\n", "2\n", ""},
      {"img.dim\n", "3\n", ""},
      {"img.width*img.height\n", "6\n", ""},
      {"w(t)=t.width\nw(img)\n", "3\n", ""},
      {"alias=img\nalias.height\n", "2\n", ""},
  });
}

TEST_F(Engine, LookUpCallForms) {
  // The values come from the table bound at setup. img(0.9,0)*{1;1;1} sums the three components:
  // 0.4 + 0.2 + 0.8 = 1.4.
  CheckTable({
      /* One real scalar: v is 0, the bottom image row. */
      {"img(0.5)\n", "0.8 1 0\n", ""},
      /* Two real scalars, a complex scalar or a real pair: the same point. */
      {"img(0.5,0.5)\n", "0 1 0\n", ""},
      {"img({0.5,0.5})\n", "0 1 0\n", ""},
      {"img(0.5+0.5i)\n", "0 1 0\n", ""},
      /* Rows are not checked; the first one is used. */
      {"img((0.5;0.7))\n", "0.8 1 0\n", ""},
      {"img((0.5,0.5;9,9))\n", "0 1 0\n", ""},
      {"img(0,0.9)\n", "1 0 0\n", ""},
      {"img(0.9,0)\n", "0.4 0.2 0.8\n", ""},
      /* The result is a real 1 x dim row. */
      {"img(0.5)[2]\n", "1\n", ""},
      {"img(0.9,0)*{1;1;1}\n", "1.4\n", ""},
      {"s(t,u)=t(u)\ns(img,0.5)\n", "0.8 1 0\n", ""},
  });
}

/* ---- The walker on its own, with pre-pushed arguments ---- */

/* A back end that hands out slots counting up from 100 and records the
   two-argument operations it is asked for. */
struct CountingBackend {
  // Slots handed out start at 100, so they stand apart from the small pre-pushed slots such as 3,
  // 7, 9 and 42.
  int next = 100;
  std::vector<std::vector<int>> op2; /* {variant, source1, source2, result type} */
  // Zero-initialised; the constructor fills each entry the tests use.
  CalcBackend ops{};
  CountingBackend() {
    ops.alloc_arg = [](void *s, CalcType) { return static_cast<CountingBackend *>(s)->next++; };
    ops.real_const = [](void *s, CalcName) { return static_cast<CountingBackend *>(s)->next++; };
    ops.imag_const = [](void *s, CalcName) { return static_cast<CountingBackend *>(s)->next++; };
    ops.alloc_temp = [](void *s, CalcType) { return static_cast<CountingBackend *>(s)->next++; };
    // Element copies are accepted and ignored; no slot is handed out for them.
    ops.copy_elem = [](void *, int, int, int, int, int, int) {};
    ops.op1 = [](void *s, int, int, CalcType) { return static_cast<CountingBackend *>(s)->next++; };
    ops.op2 = [](void *s, int variant, int a, int b, CalcType result) {
      auto *self = static_cast<CountingBackend *>(s);
      self->op2.push_back({variant, a, b, (int)result});
      return self->next++;
    };
    ops.lut = [](void *s, int, int, const int *) { return static_cast<CountingBackend *>(s)->next++; };
    // Every entry casts state back to this object, so the backend must stay where it was built and
    // must not be copied or moved.
    ops.state = this;
  }
};

TEST_F(Engine, PrePushedArgumentsBecomeTheParameters) {
  // f returns its argument, g its second one, h adds 1, and k returns a function name.
  run("f(x)=x\ng(x,y)=y\nh(x)=x+1\nk(x)=sin\n");
  const CalcType row3 = calc_type_make(1, 3, false);
  struct {
    const char *name;
    std::vector<int> slots;
    std::vector<CalcType> types;
    int code;         /* expected result of calc_check */
    int slot;         /* expected result slot */
    CalcType type;    /* expected result type */
    const char *err;  /* expected message */
  } rows[] = {
      {"f", {7}, {row3}, 0, 7, row3, ""},
      {"g", {3, 9}, {CALC_REAL_SCALAR, CALC_COMPLEX_SCALAR}, 0, 9, CALC_COMPLEX_SCALAR, ""},
      {"k", {5}, {CALC_REAL_SCALAR}, 3, -1, 0, "Function supplied with no arguments\n"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    /* A new checker each time, its value stack just large enough for the
       arguments and the frame mark, with another block allocated behind it:
       the stack has to move when the parameter is pushed again. */
    CountingBackend backend;
    CalcChecker checker;
    // Binds the checker to the counting backend and to this engine's symbol table.
    calc_checker_init(&checker, &backend.ops, table());
    calc_checker_reset(&checker);
    checker.capacity = (int)row.slots.size() + 1;
    checker.stack = static_cast<CalcStackEntry *>(malloc(sizeof(CalcStackEntry) * (size_t)checker.capacity));
    void *behind = malloc(sizeof(CalcStackEntry) * (size_t)checker.capacity);
    for (size_t i = 0; i < row.slots.size(); i++) {
      // Each pre-pushed value is counted as an argument of the frame, and the parameters take
      // these values.
      calc_push_value(&checker, row.slots[i], row.types[i]);
      checker.arg_count++;
    }
    calc_stream_reset(&err_);
    int slot = -1;
    CalcType type = 0;
    ASSERT_NE(sym(row.name), nullptr);
    // Walks the symbol's tree directly, without a call node, so the pre-pushed values stand in for
    // the parameters.
    int r = calc_check(&err_, &checker, sym(row.name)->tree, &slot, &type);
    EXPECT_EQ(r, row.code);
    EXPECT_STREQ(err_.text, row.err);
    if (row.code == 0) {
      // f and g only pass a parameter through, so the result is the pre-pushed slot, 7 or 9, with
      // its type and no operation.
      EXPECT_EQ(slot, row.slot);
      EXPECT_EQ(type, row.type);
    }
    calc_checker_free(&checker);
    free(behind);
  }

  /* x+1 with x a pre-pushed row: one add on the argument's slot and the constant's. */
  CountingBackend backend;
  CalcChecker checker;
  calc_checker_init(&checker, &backend.ops, table());
  calc_checker_reset(&checker);
  calc_push_value(&checker, 42, row3);
  checker.arg_count = 1;
  int slot = -1;
  CalcType type = 0;
  ASSERT_EQ(calc_check(&err_, &checker, sym("h")->tree, &slot, &type), 0);
  ASSERT_EQ(backend.op2.size(), 1u);
  EXPECT_EQ(backend.op2[0][1], 42);
  // The constant 1 got the first slot the backend hands out, 100, and the add's result got the
  // next, 101, checked at 925.
  EXPECT_EQ(backend.op2[0][2], 100);
  EXPECT_EQ((CalcType)backend.op2[0][3], row3);
  // The chosen variant is checked through its key in the key table, not through its index.
  EXPECT_EQ(calc_variant_keys()[backend.op2[0][0]], 0x40010u);
  EXPECT_EQ(slot, 101);
  EXPECT_EQ(type, row3);
  calc_checker_free(&checker);
}

/* Trees the parser never makes: an operation past the table, a parameter
   outside the frame's arguments, a null root and a node kind with no
   meaning. Each fails with code 1; the kinds with no meaning stay silent. */
TEST_F(Engine, DamagedTreesFailWithTheUnknownError) {
  // A zeroed node with only its kind set; the other fields stay 0 unless set below.
  auto node = [](int kind) {
    CalcNode n{};
    n.kind = kind;
    return n;
  };
  CalcNode bad_op = node(CALC_NODE_OP);
  // CALC_OP_COUNT is one past the last valid operation.
  bad_op.op = CALC_OP_COUNT;
  CalcNode past_args = node(CALC_NODE_PARAM);
  // After reset the frame has no arguments, so even parameter 0 has nothing to refer to.
  past_args.param = 0;
  CalcNode negative = node(CALC_NODE_PARAM);
  negative.param = -1;
  CalcNode entry = node(CALC_NODE_ENTRY);
  CalcNode nine = node(9);
  struct {
    const char *what;
    const CalcNode *tree;
    const char *err;
  } rows[] = {
      {"operation past the table", &bad_op, "Unknown error\n"},
      {"parameter with no argument", &past_args, "Unknown error\n"},
      {"negative parameter", &negative, "Unknown error\n"},
      {"null root", nullptr, "Unknown error\n"},
      {"index entry as a root", &entry, ""},
      {"kind 9", &nine, ""},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    CountingBackend backend;
    CalcChecker checker;
    calc_checker_init(&checker, &backend.ops, table());
    calc_checker_reset(&checker);
    calc_stream_reset(&err_);
    int slot = -1;
    CalcType type = 0;
    // Every row returns the same code; only the message differs, "Unknown error\n" or empty.
    EXPECT_EQ(calc_check(&err_, &checker, row.tree, &slot, &type), CALC_ERR_UNKNOWN);
    EXPECT_STREQ(err_.text, row.err);
    calc_checker_free(&checker);
  }
}

/* ---- Variant keys ---- */

TEST_F(Engine, VariantDispatchKeys) {
  const CalcType s = CALC_REAL_SCALAR, cs = CALC_COMPLEX_SCALAR;
  const CalcType row3 = calc_type_make(1, 3, false), row2 = calc_type_make(1, 2, false);
  const CalcType m22 = calc_type_make(2, 2, false), col2 = calc_type_make(2, 1, false);
  const CalcType cm22 = calc_type_make(2, 2, true), crow3 = calc_type_make(1, 3, true);
  const CalcType m23 = calc_type_make(2, 3, false);
  struct {
    const char *what;
    int op;
    CalcType t1;
    bool two;
    CalcType t2;
    CalcVariantKey key; /* expected key of the chosen variant */
    CalcType result;    /* expected result type */
  } rows[] = {
      {"2*{1,2,3}", CALC_OP_MUL, s, true, row3, 0x60001, row3},
      {"{1,2;3,4}*{1;1}", CALC_OP_MUL, m22, true, col2, 0x60022, col2},
      {"{1,2,3}*{4,5,6}", CALC_OP_MUL, row3, true, row3, 0x60011, row3},
      {"max of two rows", CALC_OP_MAX, row2, true, row2, 0x190011, row2},
      {"add of scalars", CALC_OP_ADD, s, true, s, 0x40000, s},
      {"add of scalar and complex row", CALC_OP_ADD, s, true, crow3, 0x40101, crow3},
      {"pow complex base", CALC_OP_POW, cs, true, s, 0xB1000, cs},
      {"ge of complex matrices", CALC_OP_GE, cm22, true, cm22, 0x1C1122, m22},
      {"eq of complex scalars", CALC_OP_EQ, cs, true, cs, 0x1A1100, s},
      {"trans of 2x3", CALC_OP_TRANS, m23, false, 0, 0x160020, calc_type_make(3, 2, false)},
      {"abs of complex row", CALC_OP_ABS, crow3, false, 0, 0x21010, row3},
      {"sin of row", CALC_OP_SIN, row3, false, 0, 0xC0010, row3},
      {"dot of rows", CALC_OP_DOT, row3, true, row3, 0x170011, s},
  };
  const CalcVariantKey *keys = calc_variant_keys();
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    calc_stream_reset(&err_);
    int variant = -1;
    CalcType result = 0;
    // One-argument operations pass nullptr for the second type; on success the variant index and
    // the result type are written out.
    int r = calc_builtin_variant(row.op, row.t1, row.two ? &row.t2 : nullptr, &variant, &result, &err_);
    ASSERT_EQ(r, 0) << err_.text;
    EXPECT_STREQ(err_.text, "");
    const CalcBuiltin &b = calc_builtins[row.op];
    // The chosen variant lies in the operation's own range of the variant table.
    EXPECT_GE(variant, b.first_variant);
    EXPECT_LT(variant, b.first_variant + b.variant_count);
    // Keys and types are shown in hex on failure, the base the expected keys are written in.
    EXPECT_EQ(keys[variant], row.key) << std::hex << keys[variant];
    EXPECT_EQ(result, row.result) << std::hex << result;
  }
  /* The first and the last variant. */
  EXPECT_EQ(keys[0], 0x00000u);
  // The last variant's key is the one chosen above for ge of complex matrices.
  EXPECT_EQ(keys[CALC_VARIANT_COUNT - 1], 0x1C1122u);
}

TEST_F(Engine, VariantDispatchFailures) {
  const CalcType s = CALC_REAL_SCALAR, cs = CALC_COMPLEX_SCALAR;
  const CalcType row3 = calc_type_make(1, 3, false), row2 = calc_type_make(1, 2, false);
  struct {
    const char *what;
    int op;
    CalcType t1;
    bool two;
    CalcType t2;
    int code;
    const char *message;
  } rows[] = {
      {"sin of complex", CALC_OP_SIN, cs, false, 0, 34, "sin(complex scalar): arg type not supported \n"},
      {"mul of unequal rows", CALC_OP_MUL, row3, true, row2, 35,
       "mul(row vector (3),row vector (2)): arg type or combination not supported \n"},
      {"pow real base complex exponent", CALC_OP_POW, s, true, cs, 35,
       "pow(scalar,complex scalar): arg type or combination not supported \n"},
      {"dot of scalars", CALC_OP_DOT, s, true, s, 35,
       "dot(scalar,scalar): arg type or combination not supported \n"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    calc_stream_reset(&err_);
    int variant = -1;
    CalcType result = 0;
    int r = calc_builtin_variant(row.op, row.t1, row.two ? &row.t2 : nullptr, &variant, &result, &err_);
    // The codes match the checker messages above: 34 for a type not supported, 35 for a
    // combination.
    EXPECT_EQ(r, row.code);
    EXPECT_STREQ(err_.text, row.message);
  }
}

/* ---- Deep chains of definitions give their value ---- */

TEST_F(Engine, LongVariableChainGivesItsValue) {
  std::string text = "c0=0\n";
  // Each c(i) is c(i-1)+1 with c0 = 0, so c100000 expands through 100000 definitions to reach
  // 100000.
  for (int i = 1; i <= 100000; i++) text += "c" + std::to_string(i) + "=c" + std::to_string(i - 1) + "+1\n";
  text += "c100000\n";
  Outcome r = run(text);
  EXPECT_EQ(r.out, "100000\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.ok);
  /* A shorter chain works, and the engine stays usable. */
  r = run("c300\n");
  EXPECT_EQ(r.out, "300\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(Engine, LongFunctionChainGivesItsValue) {
  std::string text = "f0(x)=x\n";
  for (int i = 1; i <= 100000; i++)
    text += "f" + std::to_string(i) + "(x)=f" + std::to_string(i - 1) + "(x)+1\n";
  text += "f100000(0)\n";
  Outcome r = run(text);
  EXPECT_EQ(r.out, "100000\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.ok);
  // Through the same definitions, f300(1) = 1 + 300 = 301.
  r = run("f300(1)\n");
  EXPECT_EQ(r.out, "301\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
