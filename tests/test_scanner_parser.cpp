/* Scanning and parsing: tokens and their lexical rules, definition keys,
   syntax-error messages and recovery, operator precedence, the syntax
   trees the grammar builds and the definition text kept for a symbol.
   Everything is observed through calc_run_text (what a text prints and
   defines), calc_parse_key and the stored trees of defined symbols. */
#include <gtest/gtest.h>

#include "engine_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/calc.h"

namespace {

/* A text with its control characters made visible, for failure messages. */
std::string show(const std::string &text) {
  std::string s;
  for (unsigned char c : text) {
    if (c == '\n')
      s += "\\n";
    else if (c == '\t')
      s += "\\t";
    else if (c == '\r')
      s += "\\r";
    else if (c >= 128 || c < 32) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      s += hex;
    } else
      s += (char)c;
  }
  if (s.size() > 120) s = s.substr(0, 120) + "...";
  return s;
}

/* One text, what it prints on out and err, and the run's result. */
struct TextCase {
  const char *text; /* the whole text given to calc_run_text */
  const char *out;  /* expected out stream */
  const char *err;  /* expected err stream */
  bool ok;          /* expected result of calc_run_text */
};

class Parse : public EngineSession {
 protected:
  /* Runs each row on a fresh engine; failures name the row and its text. */
  void CheckTable(const std::vector<TextCase> &rows) {
    for (size_t i = 0; i < rows.size(); i++) {
      const TextCase &row = rows[i];
      SCOPED_TRACE("row " + std::to_string(i) + ": \"" + show(row.text) + "\"");
      Fresh();
      Outcome r = run(row.text);
      EXPECT_EQ(r.out, row.out);
      EXPECT_EQ(r.err, row.err);
      EXPECT_EQ(r.ok, row.ok);
    }
  }
};


#define CHECK_TABLE(rows) CheckTable(rows)

/* ---- Definition keys ---- */

TEST_F(Parse, ParseKeyTable) {
  struct {
    const char *text; /* text of a VARDECL or FNDECL token */
    const char *key;  /* expected definition key */
  } rows[] = {
      {"f ( x , y ) =", "f:x,y"},
      {"a =", "a"},
      {"a=", "a"},
      {"() =", ":"},
      {"f()=", "f:"},
      {"(x)=", ":x"},
      {" (x)=", ":x"},
      {"  g(a,b)=", "g:a,b"},
      {"f\t(\tx\t,\ty\t)\t=", "f:x,y"},
      {"long_name_1 =", "long_name_1"},
      {"f(,)=", "f:,"},
      {"f(x,,y)=", "f:x,,y"},
      {"=", ""},
      {" =", ""},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string("key text \"") + show(row.text) + "\"");
    CalcName key = calc_parse_key(engine_->pool, row.text);
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key, row.key);
    /* The key is interned: the same handle as interning the text. */
    EXPECT_EQ(key, intern(row.key));
  }
}

TEST_F(Parse, DeclarationsDefineTheirKeys) {
  struct {
    const char *text;   /* one definition line */
    const char *name;   /* symbol it defines */
    unsigned params;    /* expected parameter count */
    const char *p[3];   /* expected parameter names */
    const char *echo = ""; /* tabs after the declaration, echoed on err */
  } rows[] = {
      {"f ( x , y ) = x*y\n", "f", 2, {"x", "y"}},
      {"g(x)=x\n", "g", 1, {"x"}},
      {"h\t(u)\t=\tu\n", "h", 1, {"u"}, "\t"},
      {"m(,)=1\n", "m", 2, {"", ""}},
      {"n(x,,y)=y\n", "n", 3, {"x", "", "y"}},
      {"v = 2\n", "v", 0, {}},
      {"w\t=3\n", "w", 0, {}},
      {" (q)=q\n", "", 1, {"q"}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string("text \"") + show(row.text) + "\"");
    Fresh();
    Outcome r = run(row.text);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, row.echo);
    CalcSymbol *s = sym(row.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, intern(row.name));
    ASSERT_EQ(s->param_count, row.params);
    for (unsigned i = 0; i < row.params; i++) {
      SCOPED_TRACE("parameter " + std::to_string(i));
      EXPECT_EQ(s->params[i], intern(row.p[i]));
    }
  }
}

TEST_F(Parse, ParametersAreFoundByPosition) {
  Outcome r = run("f ( x , y ) = x*10+y\nf(2,3)\nn(x,,y)=y\nn(1,2,3)\n");
  EXPECT_EQ(r.out, "23\n3\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.ok);
}

/* ---- Tokens ---- */

TEST_F(Parse, NumberTokens) {
  CHECK_TABLE((std::vector<TextCase>{
      {"1\n", "1\n", "", true},
      {"007\n", "7\n", "", true},
      {"1e5\n", "100000\n", "", true},
      {"2E-3\n", "0.002\n", "", true},
      {"2e+2\n", "200\n", "", true},
      {".5\n", "0.5\n", "", true},
      {"1.25\n", "1.25\n", "", true},
      {"3.0e2\n", "300\n", "", true},
      {"2i\n", "0+2i\n", "", true},
      {"1.5i\n", "0+1.5i\n", "", true},
      {".5i\n", "0+0.5i\n", "", true},
      {"1e5i\n", "0+100000i\n", "", true},
      {"2.5e1i\n", "0+25i\n", "", true},
      /* e5 alone is an identifier; i alone is an identifier. */
      {"e5\n", "", "Symbol \"e5\" not found\n", false},
      {"e5=7\ne5*2\n", "14\n", "", true},
      {"i\n", "", "Symbol \"i\" not found\n", false},
      {"i=3\n2i*i\n", "0+6i\n", "", true},
      /* 1.e5 is INT 1, a point and the identifier e5: an attribute of 1. */
      {"1.e5\n", "", "Expression does not have attributes\n", false},
      /* A point not followed by a digit is the character token. */
      {"1.\n", "", "syntax error, unexpected EOL, expecting IDENTIFIER\n", false},
      /* An exponent needs digits: 1e is INT 1 followed by the identifier e. */
      {"1e\n", "1\n", "syntax error, unexpected IDENTIFIER, expecting EOL\n", false},
      /* 2ii is the imaginary 2i followed by the identifier i. */
      {"2ii\n", "0+2i\n", "syntax error, unexpected IDENTIFIER, expecting EOL\n", false},
      /* 1..2 is INT 1, a point and the real .2. */
      {"1..2\n", "", "syntax error, unexpected REAL, expecting IDENTIFIER\n", false},
      /* a.1 is the identifier a and the real .1: no attribute at all. */
      {"a.1\n", "0\n", "syntax error, unexpected REAL, expecting EOL\n", false},
  }));
}

TEST_F(Parse, IdentifierTokens) {
  CHECK_TABLE((std::vector<TextCase>{
      {"_=2\n_*3\n", "6\n", "", true},
      {"x_1=4\nx_1+1\n", "5\n", "", true},
      {"_9a=5\n_9a\n", "5\n", "", true},
      {"Pi\n", "", "Symbol \"Pi\" not found\n", false},
      /* Digits cannot start an identifier: 1a is INT 1 then the identifier a. */
      {"1a\n", "1\n", "syntax error, unexpected IDENTIFIER, expecting EOL\n", false},
  }));
}

TEST_F(Parse, OperatorTokens) {
  CHECK_TABLE((std::vector<TextCase>{
      {"1<=2\n", "1\n", "", true},
      {"3>=2\n", "1\n", "", true},
      /* <= and >= are single tokens: a second one is unexpected by name. */
      {"1<=<=2\n", "", "syntax error, unexpected LE\n", false},
      {"1>=>=2\n", "", "syntax error, unexpected GE\n", false},
      /* = and : are returned as tokens but no rule uses them. */
      {"=\n", "", "syntax error, unexpected $undefined\n", false},
      {":\n", "", "syntax error, unexpected $undefined\n", false},
      {"1:2\n", "1\n", "syntax error, unexpected $undefined, expecting EOL\n", false},
      /* Blanks then = form a declaration with the empty name. */
      {"1 = 2\n", "1\n", "syntax error, unexpected VARDECL, expecting EOL\n", false},
      {"1< =2\n", "", "syntax error, unexpected VARDECL\n", false},
  }));
}

TEST_F(Parse, DeclarationTokens) {
  CHECK_TABLE((std::vector<TextCase>{
      /* A leading parenthesis is a LAMBDA, whatever the parameter list. */
      {"(x)=1\n", "", "syntax error, unexpected LAMBDA\n", false},
      {"(x, y) = x\n", "", "syntax error, unexpected LAMBDA\n", false},
      {"()=1\n", "", "syntax error, unexpected LAMBDA\n", false},
      {"(,)=1\n", "", "syntax error, unexpected LAMBDA\n", false},
      /* A leading space turns it into a declaration with the empty name. */
      {" (x)=1\n", "", "", true},
      /* Digits cannot start a parameter: f(1)=2 is a call followed by =. */
      {"f(1)=2\n", "", "Symbol \"f\" not found\nsyntax error, unexpected $undefined, expecting EOL\n",
       false},
      {"(1)=2\n", "1\n", "syntax error, unexpected $undefined, expecting EOL\n", false},
      /* Two parameters must be separated by a comma. */
      {"f(x y)=1\n", "", "syntax error, unexpected IDENTIFIER, expecting ')' or ','\n", false},
      /* a= scans as a declaration, so == is no operator. */
      {"a==b\n", "", "syntax error, unexpected $undefined\n", false},
      {"a=\n", "", "syntax error, unexpected EOL\n", false},
      {"f(x)=\n", "", "syntax error, unexpected EOL\n", false},
      /* Declarations may only start a statement. */
      {"1+a=2\n", "", "syntax error, unexpected VARDECL\n", false},
      {"a=b=2\n", "", "syntax error, unexpected VARDECL\n", false},
  }));
}

TEST_F(Parse, SkippedCharacters) {
  CHECK_TABLE((std::vector<TextCase>{
      {"1 + 2\n", "3\n", "", true},
      {"1+2\r\n", "3\n", "", true},
      {"\r\n", "", "", true},
      {"# only a comment\n", "", "", true},
      {"1+1 # two\n", "2\n", "", true},
      {"1+1#)(*\n3\n", "2\n3\n", "", true},
      /* A comment runs to, not including, the line feed. */
      {"1 # no line feed", "1\n", "syntax error, unexpected $end, expecting EOL\n", false},
      /* A tab outside a declaration produces no token: it is echoed on the
         error stream. */
      {"1\t+\t2\n", "3\n", "\t\t", true},
  }));
}

TEST_F(Parse, CommentAfterADefinitionIsNotPartOfIt) {
  Outcome r = run("q=1 # one\nq+1\n");
  EXPECT_EQ(r.out, "2\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.ok);
  ASSERT_NE(sym("q"), nullptr);
  EXPECT_STREQ(sym("q")->text, "q=1 # one");
}

TEST_F(Parse, LineHoldingOnlyATabIsAnEmptyStatement) {
  testing::internal::CaptureStdout();
  Outcome r = run("\t\n");
  std::string echoed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, "");
  /* The tab is copied to the scanner's echo output: the run's error
     stream, never standard output. */
  EXPECT_EQ(r.err, "\t");
  EXPECT_EQ(echoed, "");
}

TEST_F(Parse, HighBytesProduceNoToken) {
  struct {
    const char *text;
    const char *out;
    const char *err;
    const char *echo; /* what the scanner echoes on the error stream */
  } rows[] = {
      {"1\xe9+\xff" "2\n", "3\n", "", "\xe9\xff"},
      /* A high byte is no digit: it splits a number. */
      {"12\x80" "34\n", "12\n", "syntax error, unexpected INT, expecting EOL\n", "\x80"},
      /* ... and no letter: caf\xc3\xa9=1 is the identifier caf, then '='. */
      {"caf\xc3\xa9=1\n", "", "Symbol \"caf\" not found\nsyntax error, unexpected $undefined, expecting EOL\n",
       "\xc3\xa9"},
      {"\xa0\n", "", "", "\xa0"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string("text \"") + show(row.text) + "\"");
    Fresh();
    testing::internal::CaptureStdout();
    Outcome r = run(row.text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing on standard output";
    /* The error stream holds the echoed bytes, in order, among the messages. */
    std::string messages, echoed;
    for (char c : r.err) ((unsigned char)c >= 128 ? echoed : messages) += c;
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(messages, row.err);
    EXPECT_EQ(echoed, row.echo);
  }
}

TEST_F(Parse, TokensSpanningLongLines) {
  /* Lines longer than one read of the scanner. */
  std::string number_line = "q=" + std::string(8190, ' ') + "12345\n";
  std::string name(10000, 'n');
  Outcome r = run(number_line + name + "=7\n" + name + "*2\nr=q+1\nr\n");
  EXPECT_EQ(r.out, "14\n12346\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.ok);
  ASSERT_NE(sym("q"), nullptr);
  EXPECT_EQ(std::string(sym("q")->text), number_line.substr(0, number_line.size() - 1));
  ASSERT_NE(sym(name.c_str()), nullptr);
  EXPECT_EQ(std::string(sym(name.c_str())->text), name + "=7");
  ASSERT_NE(sym("r"), nullptr);
  EXPECT_STREQ(sym("r")->text, "r=q+1");
}

/* ---- Syntax errors ---- */

TEST_F(Parse, SyntaxErrorMessages) {
  CHECK_TABLE((std::vector<TextCase>{
      /* Every line must end with a line feed. The expression is complete
         (and evaluated) before the end of the text is seen. */
      {"a", "0\n", "syntax error, unexpected $end, expecting EOL\n", false},
      {"1+", "", "syntax error, unexpected $end\n", false},
      {"1 2\n", "1\n", "syntax error, unexpected INT, expecting EOL\n", false},
      {"1)\n", "1\n", "syntax error, unexpected ')', expecting EOL\n", false},
      {"2i i\n", "0+2i\n", "syntax error, unexpected IDENTIFIER, expecting EOL\n", false},
      /* Where an expression must start, too many tokens fit to list them. */
      {"1+\n", "", "syntax error, unexpected EOL\n", false},
      {"1<=\n", "", "syntax error, unexpected EOL\n", false},
      {"|1\n", "", "syntax error, unexpected EOL\n", false},
      {")\n", "", "syntax error, unexpected ')'\n", false},
      {",\n", "", "syntax error, unexpected ','\n", false},
      {";\n", "", "syntax error, unexpected ';'\n", false},
      {"[\n", "", "syntax error, unexpected '['\n", false},
      {"]\n", "", "syntax error, unexpected ']'\n", false},
      {"}\n", "", "syntax error, unexpected '}'\n", false},
      {"{\n", "", "syntax error, unexpected EOL\n", false},
      {"{}\n", "", "syntax error, unexpected '}'\n", false},
      {"()\n", "", "syntax error, unexpected ')'\n", false},
      {"{1;}\n", "", "syntax error, unexpected '}'\n", false},
      {"1+*2\n", "", "syntax error, unexpected '*'\n", false},
      /* A call needs at least one argument. */
      {"sin()\n", "", "syntax error, unexpected ')'\n", false},
      /* Open matrix literals and calls: the list is reduced first, so a
         comma is not among the expected tokens of a literal. */
      {"{1,2\n", "", "syntax error, unexpected EOL, expecting ';' or '}'\n", false},
      {"{1\n", "", "syntax error, unexpected EOL, expecting ';' or '}'\n", false},
      {"(1\n", "", "syntax error, unexpected EOL, expecting ')' or ';'\n", false},
      {"(1,2;3\n", "", "syntax error, unexpected EOL, expecting ')' or ';'\n", false},
      {"sin(1\n", "", "syntax error, unexpected EOL, expecting ')' or ','\n", false},
      {"{1,2)\n", "", "syntax error, unexpected ')', expecting ';' or '}'\n", false},
      /* Index lists. */
      {"x[\n", "", "syntax error, unexpected EOL, expecting ']'\n", false},
      {"x[1\n", "", "syntax error, unexpected EOL, expecting ']'\n", false},
      {"x[1,\n", "", "syntax error, unexpected EOL, expecting INT\n", false},
      {"x[a]\n", "", "syntax error, unexpected IDENTIFIER, expecting ']'\n", false},
      {"x[1;a]\n", "", "syntax error, unexpected IDENTIFIER, expecting ']'\n", false},
      {"x[;a]\n", "", "syntax error, unexpected IDENTIFIER, expecting ']'\n", false},
      {"x[1;2;3]\n", "", "syntax error, unexpected ';', expecting ']'\n", false},
      {"x[1.5]\n", "", "syntax error, unexpected REAL, expecting ']'\n", false},
      {"x[-1]\n", "", "syntax error, unexpected '-', expecting ']'\n", false},
      /* Attributes. */
      {"x.\n", "", "syntax error, unexpected EOL, expecting IDENTIFIER\n", false},
      {"a. 2i\n", "", "syntax error, unexpected IMG, expecting IDENTIFIER\n", false},
      /* Without the blank, .2i is one imaginary token: no attribute. */
      {"a.2i\n", "0\n", "syntax error, unexpected IMG, expecting EOL\n", false},
  }));
}

TEST_F(Parse, RecoveryContinuesWithTheNextLine) {
  CHECK_TABLE((std::vector<TextCase>{
      /* The last expression statement decides the result. A token that
         cannot start a later line is found after the lines so far have been
         reduced to a whole text, so only the end of the text is expected. */
      {"1+1\n)\n2+2\n", "2\n4\n", "syntax error, unexpected ')', expecting $end\n", true},
      {"1+1\n2+2\n)\n", "2\n4\n", "syntax error, unexpected ')', expecting $end\n", false},
      {")\n2+2\n", "4\n", "syntax error, unexpected ')'\n", true},
      /* Definitions do not change the status. */
      {"1\n)\nq=1\n", "1\n", "syntax error, unexpected ')', expecting $end\n", false},
      {"sin(1,2)\nq=1\n", "", "Incorrect number of args to function sin. Expected 1, got 2.\n", false},
      {"sin(1,2)\n1\n", "1\n", "Incorrect number of args to function sin. Expected 1, got 2.\n", true},
      /* The rest of a bad line is discarded, whatever it holds. */
      {"1 2 3 4 5\n6\n", "1\n6\n", "syntax error, unexpected INT, expecting EOL\n", true},
      {"1)q=5\nq\n", "1\n", "syntax error, unexpected ')', expecting EOL\nSymbol \"q\" not found\n", false},
      /* Each bad line far enough from the last error is reported. */
      {"1+\n2\n3\n1+\n4\n", "2\n3\n4\n", "syntax error, unexpected EOL\nsyntax error, unexpected EOL\n", true},
      /* A second error within three tokens of the first is not reported,
         but the line is still skipped. */
      {"1+\n)\n5\n", "5\n", "syntax error, unexpected EOL\n", true},
      /* A text needs at least one line; empty lines are empty statements. */
      {"", "", "syntax error, unexpected $end\n", false},
      {"\n\n\n", "", "", true},
  }));
}

TEST_F(Parse, LinesAroundABadLineTakeEffect) {
  Outcome r = run("p=1\nq=)\nr=3\np+r\n");
  EXPECT_EQ(r.out, "4\n");
  EXPECT_EQ(r.err, "syntax error, unexpected ')'\n");
  EXPECT_TRUE(r.ok);
  ASSERT_NE(sym("p"), nullptr);
  ASSERT_NE(sym("r"), nullptr);
  /* The bad definition defines nothing. */
  EXPECT_EQ(sym("q"), nullptr);
  /* A bad redefinition keeps the old definition. */
  r = run("b=(\nb\n");
  EXPECT_EQ(r.out, "0\n");
  EXPECT_EQ(r.err, "syntax error, unexpected EOL\n");
  ASSERT_NE(sym("b"), nullptr);
  EXPECT_STREQ(sym("b")->text, "b=0");
}

TEST_F(Parse, DeepNestingExhaustsTheParserStack) {
  const std::string too_deep = "expression nested too deeply: at most 10000 brackets, operators and operands "
                               "open at once\n";
  std::string deep(20000, '(');
  Outcome r = run("1\n" + deep + "1\n2\n");
  /* Parsing stops: the line after the deep one is not run. */
  EXPECT_EQ(r.out, "1\n");
  EXPECT_EQ(r.err, too_deep);
  EXPECT_FALSE(r.ok);

  r = run(std::string(20000, '-') + "1\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, too_deep);
  EXPECT_FALSE(r.ok);

  r = run(std::string(20000, '{') + "\n");
  EXPECT_EQ(r.err, too_deep);
  EXPECT_FALSE(r.ok);

  /* The engine stays usable. */
  r = run("1+1\n");
  EXPECT_EQ(r.out, "2\n");
  EXPECT_TRUE(r.ok);
}

TEST_F(Parse, ModerateNestingIsFine) {
  Outcome r = run(std::string(4000, '(') + "7" + std::string(4000, ')') + "\n");
  EXPECT_EQ(r.out, "7\n");
  EXPECT_EQ(r.err, "");
  r = run(std::string(4000, '{') + "8" + std::string(4000, '}') + "\n");
  EXPECT_EQ(r.out, "8\n");
  EXPECT_EQ(r.err, "");
  r = run(std::string(1000, '-') + "3\n" + std::string(999, '-') + "3\n");
  EXPECT_EQ(r.out, "3\n-3\n");
  EXPECT_EQ(r.err, "");
}

/* ---- Precedence and associativity ---- */

TEST_F(Parse, PrecedenceConsequences) {
  CHECK_TABLE((std::vector<TextCase>{
      {"10-3-2\n", "5\n", "", true},                  /* (10-3)-2, not 10-(3-2)=9 */
      {"64/8/2\n", "4\n", "", true},                  /* (64/8)/2, not 16 */
      {"8/2*4\n", "16\n", "", true},                  /* (8/2)*4, not 1 */
      {"2^3^2\n", "512\n", "", true},                 /* 2^(3^2), not 64 */
      {"-2^2\n", "4\n", "", true},                    /* (-2)^2 */
      {"2^-1\n", "0.5\n", "", true},
      {"2^3*2\n", "16\n", "", true},                  /* (2^3)*2, not 64 */
      {"2*3^2\n", "18\n", "", true},
      {"1+2*3\n", "7\n", "", true},
      {"(1+2)*3\n", "9\n", "", true},
      {"2*-3\n", "-6\n", "", true},
      {"1-2+3\n", "2\n", "", true},
      {"--3\n", "3\n", "", true},
      {"+-3\n", "-3\n", "", true},
      {"+3\n", "3\n", "", true},
      {"|1-4|*2\n", "6\n", "", true},
      {"|-3|\n", "3\n", "", true},
      {"|3i|\n", "3\n", "", true},
      {"-img.width\n", "-3\n", "", true},             /* -(img.width) */
      {"-{1,2}[2]\n", "-2\n", "", true},
      {"-sin(0)+1\n", "1\n", "", true},
      /* Comparisons: lowest precedence, left-associative. */
      {"3<2<1\n", "1\n", "", true},                   /* (3<2)<1 = 0<1, not 3<0 */
      {"1<2+3\n", "1\n", "", true},                   /* 1<(2+3), not (1<2)+3 = 4 */
      {"2>1>0\n", "1\n", "", true},                   /* (2>1)>0 */
      {"1>2\n", "0\n", "", true},
      {"2>1\n", "1\n", "", true},
      {"1>1\n", "0\n", "", true},
      {"1<1\n", "0\n", "", true},
      {"1<=1\n", "1\n", "", true},
      {"2<=1\n", "0\n", "", true},
      {"1<=2\n", "1\n", "", true},
      {"1>=1\n", "1\n", "", true},
      {"1>=2\n", "0\n", "", true},
      {"2>=1\n", "1\n", "", true},
      {"1+1>=2*1\n", "1\n", "", true},
      {"{1,2,3}<2\n", "1 0 0\n", "", true},
      {"{1,2,3}>2\n", "0 0 1\n", "", true},
      {"{1,2,3}<=2\n", "1 1 0\n", "", true},
      {"{1,2,3}>=2\n", "0 1 1\n", "", true},
  }));
}

/* ---- Syntax trees ---- */

TEST_F(Parse, CopyTreeReversesTheNodesAndKeepsLinks) {
  CalcParseBuffer buffer;
  calc_parse_buffer_init(&buffer);
  CalcName t1 = intern("1"), t2 = intern("2"), t3 = intern("3"), t4 = intern("4");
  /* {1, 2; 3, 4} as the grammar builds it: elements first, literal last. */
  int n1 = calc_parse_node(&buffer, CALC_NODE_REAL);
  int n2 = calc_parse_node(&buffer, CALC_NODE_REAL);
  int n3 = calc_parse_node(&buffer, CALC_NODE_REAL);
  int n4 = calc_parse_node(&buffer, CALC_NODE_IMAG);
  int m = calc_parse_node(&buffer, CALC_NODE_MATRIX);
  int extra = calc_parse_node(&buffer, CALC_NODE_IDENT); /* beyond the root */
  ASSERT_EQ(n1, 0);
  ASSERT_EQ(m, 4);
  ASSERT_EQ(extra, 5);
  buffer.nodes[n1].text = t1;
  buffer.nodes[n2].text = t2;
  buffer.nodes[n3].text = t3;
  buffer.nodes[n4].text = t4;
  buffer.nodes[n1].next = n2 - n1;
  buffer.nodes[n1].down = n3 - n1;
  buffer.nodes[n3].next = n4 - n3;
  buffer.nodes[m].child = n1 - m;
  buffer.nodes[m].op = 7;
  buffer.nodes[m].param = 3;
  buffer.nodes[m].number = -1;

  CalcNode *tree = calc_copy_tree(&buffer, m);
  ASSERT_NE(tree, nullptr);
  /* Root first; every other node reversed. */
  EXPECT_EQ(tree[0].kind, CALC_NODE_MATRIX);
  EXPECT_EQ(tree[0].op, 7);
  EXPECT_EQ(tree[0].param, 3);
  EXPECT_EQ(tree[0].number, -1);
  EXPECT_EQ(tree[0].child, 4);
  EXPECT_EQ(tree[1].text, t4);
  EXPECT_EQ(tree[1].kind, CALC_NODE_IMAG);
  EXPECT_EQ(tree[2].text, t3);
  EXPECT_EQ(tree[3].text, t2);
  EXPECT_EQ(tree[4].text, t1);
  /* Links still lead to the same nodes. */
  const CalcNode *first = calc_node_link(&tree[0], tree[0].child);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text, t1);
  const CalcNode *second = calc_node_link(first, first->next);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->text, t2);
  EXPECT_EQ(second->next, 0);
  const CalcNode *row2 = calc_node_link(first, first->down);
  ASSERT_NE(row2, nullptr);
  EXPECT_EQ(row2->text, t3);
  const CalcNode *fourth = calc_node_link(row2, row2->next);
  ASSERT_NE(fourth, nullptr);
  EXPECT_EQ(fourth->text, t4);
  EXPECT_EQ(row2->down, 0);
  EXPECT_EQ(tree[0].first, 0);
  EXPECT_EQ(tree[0].next, 0);
  EXPECT_EQ(tree[0].down, 0);
  /* The buffer itself is untouched. */
  EXPECT_EQ(buffer.nodes[m].child, -4);
  EXPECT_EQ(buffer.count, 6);
  calc_tree_free(tree);

  /* A root inside the buffer copies only the nodes up to it. */
  tree = calc_copy_tree(&buffer, n2);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree[0].text, t2);
  EXPECT_EQ(tree[1].text, t1);
  EXPECT_EQ(tree[1].next, -1);
  calc_tree_free(tree);
  calc_parse_buffer_free(&buffer);
}

/* The stored tree of a symbol defined by text. */
class StoredTree : public Parse {
 protected:
  const CalcNode *Define(const std::string &line, const char *name) {
    Outcome r = run(line);
    EXPECT_TRUE(r.ok) << show(line);
    EXPECT_EQ(r.err, "") << show(line);
    CalcSymbol *s = sym(name);
    if (!s) {
      ADD_FAILURE() << "no symbol " << name << " after " << show(line);
      return nullptr;
    }
    EXPECT_NE(s->tree, nullptr) << show(line);
    return s->tree;
  }
  static const CalcNode *At(const CalcNode *n, int32_t rel) { return calc_node_link(n, rel); }
};

TEST_F(StoredTree, OperationsListTheirOperands) {
  const CalcNode *t = Define("f(x)=x+1\n", "f");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, CALC_NODE_OP);
  EXPECT_EQ(t->op, CALC_OP_ADD);
  const CalcNode *left = At(t, t->first);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->kind, CALC_NODE_PARAM);
  EXPECT_EQ(left->param, 0);
  const CalcNode *right = At(left, left->next);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->kind, CALC_NODE_REAL);
  EXPECT_STREQ(right->text, "1");
  EXPECT_EQ(right->next, 0);
  /* The tree is the copied buffer: root first, then the rest reversed. */
  EXPECT_EQ(right, t + 1);
  EXPECT_EQ(left, t + 2);
}

TEST_F(StoredTree, OperatorNodes) {
  struct {
    const char *line;
    int op;            /* expected root operation */
    const char *first; /* identifier of the first operand */
    const char *second; /* identifier of the second operand, or null */
  } rows[] = {
      {"t=x+y\n", CALC_OP_ADD, "x", "y"},
      {"t=x-y\n", CALC_OP_SUB, "x", "y"},
      {"t=x*y\n", CALC_OP_MUL, "x", "y"},
      {"t=x/y\n", CALC_OP_DIV, "x", "y"},
      {"t=x^y\n", CALC_OP_POW, "x", "y"},
      {"t=x<y\n", CALC_OP_LT, "x", "y"},
      {"t=x>y\n", CALC_OP_LT, "y", "x"},
      {"t=x<=y\n", CALC_OP_GE, "y", "x"},
      {"t=x>=y\n", CALC_OP_GE, "x", "y"},
      {"t=-x\n", CALC_OP_NEG, "x", nullptr},
      {"t=|x|\n", CALC_OP_ABS, "x", nullptr},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(show(row.line));
    Fresh();
    const CalcNode *t = Define(row.line, "t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, CALC_NODE_OP);
    EXPECT_EQ(t->op, row.op);
    const CalcNode *a = At(t, t->first);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, CALC_NODE_IDENT);
    EXPECT_STREQ(a->text, row.first);
    if (row.second) {
      const CalcNode *b = At(a, a->next);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->kind, CALC_NODE_IDENT);
      EXPECT_STREQ(b->text, row.second);
      EXPECT_EQ(b->next, 0);
    } else {
      EXPECT_EQ(a->next, 0);
    }
  }
}

TEST_F(StoredTree, UnaryPlusAndSingleElementBracketsBuildNothing) {
  const char *lines[] = {"t=+x\n", "t=(x)\n", "t={x}\n", "t=+((x))\n"};
  for (const char *line : lines) {
    SCOPED_TRACE(show(line));
    Fresh();
    const CalcNode *t = Define(line, "t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, CALC_NODE_IDENT);
    EXPECT_STREQ(t->text, "x");
  }
}

TEST_F(StoredTree, LiteralsAndCalls) {
  const CalcNode *t = Define("t=2i\n", "t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, CALC_NODE_IMAG);
  EXPECT_STREQ(t->text, "2i");

  t = Define("t=1.5e3\n", "t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, CALC_NODE_REAL);
  EXPECT_STREQ(t->text, "1.5e3");
  EXPECT_EQ(t->text, intern("1.5e3"));

  t = Define("t=sin(1,2)\n", "t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, CALC_NODE_CALL);
  const CalcNode *callee = At(t, t->child);
  ASSERT_NE(callee, nullptr);
  EXPECT_EQ(callee->kind, CALC_NODE_IDENT);
  EXPECT_STREQ(callee->text, "sin");
  const CalcNode *a1 = At(t, t->first);
  ASSERT_NE(a1, nullptr);
  EXPECT_STREQ(a1->text, "1");
  const CalcNode *a2 = At(a1, a1->next);
  ASSERT_NE(a2, nullptr);
  EXPECT_STREQ(a2->text, "2");
  EXPECT_EQ(a2->next, 0);

  t = Define("t=(1,2;3,4)\n", "t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, CALC_NODE_MATRIX);
  const CalcNode *e11 = At(t, t->child);
  ASSERT_NE(e11, nullptr);
  EXPECT_STREQ(e11->text, "1");
  const CalcNode *e12 = At(e11, e11->next);
  ASSERT_NE(e12, nullptr);
  EXPECT_STREQ(e12->text, "2");
  const CalcNode *e21 = At(e11, e11->down);
  ASSERT_NE(e21, nullptr);
  EXPECT_STREQ(e21->text, "3");
  const CalcNode *e22 = At(e21, e21->next);
  ASSERT_NE(e22, nullptr);
  EXPECT_STREQ(e22->text, "4");
  EXPECT_EQ(e21->down, 0);

  t = Define("t=img.width\n", "t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, CALC_NODE_ATTRIBUTE);
  EXPECT_STREQ(t->text, "width");
  const CalcNode *target = At(t, t->child);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->kind, CALC_NODE_IDENT);
  EXPECT_STREQ(target->text, "img");
}

TEST_F(StoredTree, IndexLists) {
  struct {
    const char *line;
    std::vector<int> cols; /* numbers of the column list, -1 = all */
    std::vector<int> rows; /* numbers of the row list */
  } cases[] = {
      {"t=x[]\n", {-1}, {-1}},
      {"t=x[;]\n", {-1}, {-1}},
      {"t=x[2]\n", {2}, {-1}},
      {"t=x[2;]\n", {2}, {-1}},
      {"t=x[;3]\n", {-1}, {3}},
      {"t=x[1,2;3]\n", {1, 2}, {3}},
      {"t=x[3,1,1;2,2]\n", {3, 1, 1}, {2, 2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(show(c.line));
    Fresh();
    const CalcNode *t = Define(c.line, "t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, CALC_NODE_INDEX);
    const CalcNode *target = At(t, t->child);
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(target->text, "x");
    const CalcNode *col = At(t, t->first);
    ASSERT_NE(col, nullptr);
    const CalcNode *row = At(col, col->down);
    std::vector<int> cols, rows;
    for (const CalcNode *e = col; e; e = At(e, e->next)) {
      EXPECT_EQ(e->kind, CALC_NODE_ENTRY);
      cols.push_back(e->number);
    }
    for (const CalcNode *e = row; e; e = At(e, e->next)) {
      EXPECT_EQ(e->kind, CALC_NODE_ENTRY);
      rows.push_back(e->number);
    }
    EXPECT_EQ(cols, c.cols);
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(StoredTree, ParametersOfTheDeclarationOnly) {
  const CalcNode *t = Define("f(a,b)=b-c\n", "f");
  ASSERT_NE(t, nullptr);
  const CalcNode *b = At(t, t->first);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->kind, CALC_NODE_PARAM);
  EXPECT_EQ(b->param, 1);
  const CalcNode *c = At(b, b->next);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, CALC_NODE_IDENT);
  EXPECT_STREQ(c->text, "c");

  /* Empty entries count as positions. */
  t = Define("g(,y)=y\n", "g");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, CALC_NODE_PARAM);
  EXPECT_EQ(t->param, 1);

  /* A variable definition has no parameters: names stay identifiers, and
     the previous line's parameters are gone. */
  t = Define("h(x)=x\nv=x\n", "v");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, CALC_NODE_IDENT);
  EXPECT_STREQ(t->text, "x");
}

/* ---- Definition text ---- */

TEST_F(Parse, DefinitionTextIsTheWholeLine) {
  struct {
    const char *text;
    const char *name;
    const char *stored;
  } rows[] = {
      {"a=1\n", "a", "a=1"},
      {"  b = 2  # two\n", "b", "  b = 2  # two"},
      {"f ( x , y ) = x*y\n", "f", "f ( x , y ) = x*y"},
      {"1+1\nc=3\n4\n", "c", "c=3"},
      {"1+\nd=4\n", "d", "d=4"},
      {"x=1\ny=2\nz=3\n", "y", "y=2"},
      {"e1=5\ne1=6\n", "e1", "e1=6"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(show(row.text));
    Fresh();
    run(row.text);
    CalcSymbol *s = sym(row.name);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->text, nullptr);
    EXPECT_STREQ(s->text, row.stored);
    /* The text is interned. */
    EXPECT_EQ(s->text, intern(row.stored));
  }
}

TEST_F(Parse, LastLineWithoutLineFeedIsStoredThenRejected) {
  Outcome r = run("1\nz=5");
  EXPECT_EQ(r.out, "1\n");
  EXPECT_EQ(r.err, "syntax error, unexpected $end, expecting EOL\n");
  EXPECT_FALSE(r.ok);
  CalcSymbol *z = sym("z");
  ASSERT_NE(z, nullptr);
  ASSERT_NE(z->text, nullptr);
  EXPECT_STREQ(z->text, "z=5");
  EXPECT_EQ(z->param_count, 0u);
  r = run("z+1\n");
  EXPECT_EQ(r.out, "6\n");

  r = run("g(t) = t*2");
  EXPECT_EQ(r.err, "syntax error, unexpected $end, expecting EOL\n");
  ASSERT_NE(sym("g"), nullptr);
  EXPECT_STREQ(sym("g")->text, "g(t) = t*2");
  r = run("g(4)\n");
  EXPECT_EQ(r.out, "8\n");
}

TEST_F(Parse, MissingStreamsAreNullSinks) {
  EXPECT_TRUE(calc_run_text(nullptr, engine_, "1+1\n", nullptr));
  EXPECT_FALSE(calc_run_text(nullptr, engine_, "sin(1i)\n", nullptr));
  EXPECT_FALSE(calc_run_text(nullptr, engine_, ")\n", nullptr));
  EXPECT_TRUE(calc_run_text(nullptr, engine_, "w=2\n", nullptr));
  Outcome r = run("w\n");
  EXPECT_EQ(r.out, "2\n");
}

}  // namespace

namespace {

/* Hands a text to calc_run_reader a few bytes at a time, never past a line end. */
struct PieceReader {
  const std::string *text;
  size_t pos;
  size_t piece;
};

size_t ReadPiece(void *state, char *buffer, size_t size) {
  PieceReader *r = static_cast<PieceReader *>(state);
  size_t n = std::min({size, r->piece, r->text->size() - r->pos});
  size_t nl = r->text->find('\n', r->pos);
  if (nl != std::string::npos && nl - r->pos + 1 < n) n = nl - r->pos + 1;
  memcpy(buffer, r->text->data() + r->pos, n);
  r->pos += n;
  return n;
}

std::string ReadFile(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  std::string s;
  if (!f) return s;
  char b[4096];
  size_t n;
  while ((n = fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
  fclose(f);
  return s;
}

/* Lines read one piece at a time run exactly as the whole text does:
   same results, messages (also those bison leaves out right after an
   error), status, and definitions with their text. */
TEST_F(Parse, LinesReadAsTheyComeRunAsTheWholeText) {
  std::vector<std::string> texts = {
      "1+1\n)\n2+2\n",
      "1+\n)\n5\n",
      "1+\n2\n3\n1+\n4\n",
      "1 2 3 4 5\n6\n",
      "1)q=5\nq\n",
      "sin(1,2)\nq=1\n",
      "",
      "\n\n\n",
      "p=1\nq=)\nr=3\np+r\n",
      "f(x) = x*2   # doubles\r\ng(a,b)=a+f(b)\ng(1,2)\n\t\n",
      "c=c+1\nc\n",
      std::string(20000, '(') + "1\n2\n3\n",
      "s=0" + std::string(60000, '+') + "1\ns\n",
      "last line without an end\nx=3\nx*2",
      ReadFile(std::string(VANTREL_TEST_DATA) + "/calc_session.txt"),
      ReadFile(std::string(VANTREL_EXAMPLES) + "/basics.calc"),
      ReadFile(std::string(VANTREL_EXAMPLES) + "/complex_and_matrices.calc"),
  };
  for (const std::string &text : texts) {
    for (size_t piece : {(size_t)1, (size_t)7, (size_t)1 << 20}) {
      SCOPED_TRACE("piece " + std::to_string(piece) + ": \"" + show(text) + "\"");
      Fresh();
      Outcome whole = run(text);
      std::string whole_x = sym("x") && sym("x")->text ? sym("x")->text : "";
      std::string whole_g = sym("g") && sym("g")->text ? sym("g")->text : "";
      Fresh();
      calc_stream_reset(&out_);
      calc_stream_reset(&err_);
      PieceReader reader{&text, 0, piece};
      bool ok = calc_run_reader(&out_, engine_, ReadPiece, &reader, &err_);
      EXPECT_EQ(ok, whole.ok);
      EXPECT_EQ(out_.text ? out_.text : "", whole.out);
      EXPECT_EQ(err_.text ? err_.text : "", whole.err);
      EXPECT_EQ(sym("x") && sym("x")->text ? sym("x")->text : "", whole_x);
      EXPECT_EQ(sym("g") && sym("g")->text ? sym("g")->text : "", whole_g);
    }
  }
}

}  // namespace
