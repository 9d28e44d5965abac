/* Block runs of compiled programs: every sample's result is bit for bit
   what calc_program_run gives it (any NaN for a NaN), for every real scalar kernel, for whole
   expressions, for programs that fall back to single runs, in float and
   double, for record layouts and for run errors. */
#include "engine/calc.h"
#include "test_luts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

const CalcType R = CALC_REAL_SCALAR;
const double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

/* Inputs that take each kernel to its edges: signed zeros, infinities,
   NaN of both signs, ties, huge and tiny (subnormal) values, and points
   where the library functions change behaviour. */
const double kSpecial[] = {0.0, -0.0, INF, -INF, NaN, -NaN, 0.5, -0.5, 1.5, 2.5, -2.5, 1.0, -1.0, 3.0,
                           0.1, 1e300, -1e300, 1e-310, -5e-324, 710.0, 1.5707963267948966, 1e22};

/* Numbers of a value: two per complex element. */
size_t Numbers(CalcType t) { return calc_type_count(t) * (calc_type_complex(t) ? 2 : 1); }

/* A number laid out as the data block says: float or double. */
size_t Width(int precision) { return precision == CALC_PRECISION_FLOAT ? sizeof(float) : sizeof(double); }

void Put(std::vector<unsigned char> &bytes, size_t at, double v, int precision) {
  if (precision == CALC_PRECISION_FLOAT) {
    float f = (float)v;
    memcpy(&bytes[at], &f, sizeof f);
  } else {
    memcpy(&bytes[at], &v, sizeof v);
  }
}

bool IsNaN(const unsigned char *p, int precision) {
  if (precision == CALC_PRECISION_FLOAT) {
    float f;
    memcpy(&f, p, sizeof f);
    return std::isnan(f);
  }
  double d;
  memcpy(&d, p, sizeof d);
  return std::isnan(d);
}

std::string Hex(const unsigned char *p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = n; i-- > 0;) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

/* Records of one layout: arguments (real scalars unless types say
   otherwise) at args offsets, the result at the result offset, stride
   bytes apart; bytes no value covers hold a canary. */
struct Layout {
  std::vector<CalcType> types;
  std::vector<size_t> arg_offsets;
  CalcType result_type;
  size_t result_offset;
  size_t stride;
  int precision;
};

/* Packed records: arguments in order, then the result. */
Layout Packed(const std::vector<CalcType> &types, CalcType result_type, int precision) {
  Layout l{types, {}, result_type, 0, 0, precision};
  size_t at = 0;
  for (CalcType t : types) {
    l.arg_offsets.push_back(at);
    at += Numbers(t) * Width(precision);
  }
  l.result_offset = at;
  l.stride = at + Numbers(result_type) * Width(precision);
  return l;
}

class BlockEval : public ::testing::Test {
 protected:
  void SetUp() override {
    calc_stream_buffer_init(&err_);
    engine_ = calc_create(test_luts());
    ASSERT_TRUE(calc_run_text(nullptr, engine_, calc_standard_definitions, &err_)) << err_.text;
  }
  void TearDown() override {
    calc_destroy(engine_);
    calc_stream_buffer_free(&err_);
  }

  /* Runs definition lines; the last defines block_f, compiled for types. */
  CalcProgram *Compile(const std::string &text, const std::vector<CalcType> &types) {
    calc_stream_reset(&err_);
    if (!calc_run_text(nullptr, engine_, (text + "\n").c_str(), &err_) || err_.text[0]) {
      ADD_FAILURE() << text << ": " << err_.text;
      return nullptr;
    }
    CalcProgram *p = nullptr;
    int r = calc_compile(calc_engine_compiler(engine_), calc_symbol_lookup(engine_, "block_f"), (int)types.size(),
                         types.empty() ? nullptr : types.data(), &p, &err_);
    return r == 0 ? p : nullptr;
  }

  /* Runs samples (one row of argument numbers each) through one block call
     and through one calc_program_run per sample, and compares every byte. */
  void ExpectSameAsSingleRuns(CalcProgram *p, const Layout &l, const std::vector<std::vector<double>> &samples,
                              const std::string &tag) {
    const size_t count = samples.size();
    size_t extent = l.stride * count;
    for (size_t k = 0; k <= l.types.size(); k++) {
      CalcType t = k < l.types.size() ? l.types[k] : l.result_type;
      size_t at = k < l.types.size() ? l.arg_offsets[k] : l.result_offset;
      size_t end = l.stride * (count - 1) + at + Numbers(t) * Width(l.precision);
      extent = end > extent ? end : extent;
    }
    std::vector<unsigned char> block(extent + 16, 0xA5);
    for (size_t i = 0; i < count; i++) {
      size_t k = 0;
      for (size_t a = 0; a < l.types.size(); a++) {
        for (size_t j = 0; j < Numbers(l.types[a]); j++, k++)
          Put(block, i * l.stride + l.arg_offsets[a] + j * Width(l.precision), samples[i][k % samples[i].size()],
              l.precision);
      }
    }
    std::vector<unsigned char> single = block;
    CalcDataBlock args{(int)l.types.size(), l.types.data(), l.arg_offsets.data(), l.precision};
    CalcDataBlock results{1, &l.result_type, &l.result_offset, l.precision};
    ASSERT_EQ(calc_program_run_block(block.data(), p, &args, &results, count, l.stride), 0) << tag;
    for (size_t i = 0; i < count; i++)
      ASSERT_EQ(calc_program_run(single.data() + i * l.stride, p, &args, &results), 0) << tag;
    const size_t width = Width(l.precision);
    const size_t numbers = Numbers(l.result_type);
    for (size_t i = 0; i < count; i++) {
      unsigned char *a = block.data() + i * l.stride + l.result_offset;
      unsigned char *b = single.data() + i * l.stride + l.result_offset;
      /* A NaN's sign and payload follow the operand order the compiler
         picked for an instruction, which vector and scalar code need not
         share: two NaNs count as equal. */
      for (size_t k = 0; k < numbers; k++)
        if (IsNaN(a + k * width, l.precision) && IsNaN(b + k * width, l.precision))
          memcpy(a + k * width, b + k * width, width);
      if (memcmp(a, b, numbers * width) != 0) {
        std::string in;
        for (double v : samples[i]) in += std::to_string(v) + " ";
        ADD_FAILURE() << tag << ": sample " << i << " (" << in << "): block " << Hex(a, numbers * width)
                      << ", single " << Hex(b, numbers * width);
        return;
      }
    }
    /* Arguments, gaps and the bytes past the last record keep their bytes. */
    EXPECT_EQ(memcmp(block.data(), single.data(), block.size()), 0) << tag << ": bytes besides the results differ";
  }

  CalcEngine *engine_ = nullptr;
  CalcStream err_;
};

std::vector<std::vector<double>> Singles(const std::vector<double> &xs) {
  std::vector<std::vector<double>> s;
  for (double x : xs) s.push_back({x});
  return s;
}

std::vector<std::vector<double>> Pairs(const std::vector<double> &xs) {
  std::vector<std::vector<double>> s;
  for (double x : xs)
    for (double y : xs) s.push_back({x, y});
  return s;
}

/* A sweep over several blocks with a partial last one, then the specials. */
std::vector<double> Sweep() {
  std::vector<double> xs;
  for (int i = 0; i < 1000; i++) xs.push_back(-4.0 + 8.0 * i / 999);
  xs.insert(xs.end(), std::begin(kSpecial), std::end(kSpecial));
  return xs;
}

/* Every built-in on real scalars: with block operands, with a constant on
   either side, and its complex variant, which runs sample by sample. */
TEST_F(BlockEval, EveryRealScalarKernelMatchesSingleRuns) {
  const std::vector<double> specials(std::begin(kSpecial), std::end(kSpecial));
  const char *constants[] = {"3", "0.5", "-2", "0"};
  for (const CalcBuiltin &b : calc_builtins) {
    const std::string name = b.name;
    struct Row {
      std::string def;
      int args;
      bool blocked;
    };
    std::vector<Row> rows;
    if (b.arg_count == 1) {
      rows.push_back({"block_f(x)=" + name + "(x)", 1, true});
      rows.push_back({"block_f(x)=" + name + "(x+0.5i)", 1, false});
    } else {
      rows.push_back({"block_f(x,y)=" + name + "(x,y)", 2, true});
      for (const char *c : constants) {
        rows.push_back({"block_f(x)=" + name + "(x," + c + ")", 1, true});
        rows.push_back({"block_f(x)=" + name + "(" + c + ",x)", 1, true});
      }
      rows.push_back({"block_f(x,y)=" + name + "(x+0.5i,y)", 2, false});
    }
    for (const Row &row : rows) {
      std::vector<CalcType> types((size_t)row.args, R);
      CalcProgram *p = Compile(row.def, types);
      if (!p) {
        /* dot has no scalar variant; some operations no complex one. */
        EXPECT_TRUE(name == "dot" || !row.blocked) << row.def << ": " << err_.text;
        continue;
      }
      char buf[64];
      Layout l = Packed(types, p->result_type, CALC_PRECISION_DOUBLE);
      EXPECT_EQ(calc_program_block_kernels(p), row.blocked ? 1 : 0)
          << row.def << " gives a " << calc_type_name(p->result_type, buf, sizeof buf);
      ExpectSameAsSingleRuns(p, l, row.args == 2 ? Pairs(specials) : Singles(Sweep()), row.def);
      calc_program_free(p);
    }
  }
}

/* Whole programs, in double and float: the block ones and the ones that
   fall back (a complex intermediate, a vector argument, a table). */
TEST_F(BlockEval, WholeProgramsMatchSingleRuns) {
  const CalcType V3 = calc_type_make(1, 3, false);
  struct Row {
    const char *text;            /* lines; the last defines block_f */
    std::vector<CalcType> types; /* argument types */
    bool blocked;
  } rows[] = {
      {"block_f(x)=sin(x)*x+1", {R}, true},
      {"block_f(x)=sqrt(x*x+1)/(1+x)", {R}, true},
      {"block_f(x)=sin(x)*cos(x*2)+x^3-2*x", {R}, true},
      {"block_f(x)=(x-1)*(x+2)*(x-3)/(x*x+1)", {R}, true},
      {"g(t)=t*t-1\nblock_f(x)=g(sin(x))/g(x)+g(2)", {R}, true},
      {"a=2.5\nblock_f(x)=a*x^2+a^a-x/a", {R}, true},
      {"block_f(x,y)=atan2(y,x)*sqrt(x*x+y*y)-min(x,y)*(x<y)", {R, R}, true},
      {"block_f(x,y)=x", {R, R}, true},
      {"block_f(x,y)=pi", {R, R}, true},
      {"block_f(x)={x}*{2}+{x*x}", {R}, true},
      {"block_f(x)=sin(x+1)+(cos(x+2)*(tan(x+3)-(x+4)/(x+5)))", {R}, true},
      {"block_f(x)=real(sqrt(x-1+0i))+imag(log(x+0i))", {R}, false},
      {"block_f(x)=dot({x,1},{2,x})", {R}, false},
      {"block_f(v)=v*2-v", {V3}, false},
  };
  /* Sixty values live at once: right-nested sums keep every left term. */
  std::string nested = "block_f(x)=";
  for (int k = 1; k <= 60; k++) nested += "sin(x*" + std::to_string(k) + ")" + (k < 60 ? "-(" : "");
  nested += std::string(59, ')');
  std::vector<Row> all(std::begin(rows), std::end(rows));
  all.push_back({nested.c_str(), {R}, true});
  for (const Row &row : all) {
    CalcProgram *p = Compile(row.text, row.types);
    ASSERT_NE(p, nullptr) << row.text << ": " << err_.text;
    EXPECT_EQ(calc_program_block_kernels(p), row.blocked ? 1 : 0) << row.text;
    std::vector<std::vector<double>> samples = row.types.size() == 2 ? Pairs(std::vector<double>(
                                                                           std::begin(kSpecial), std::end(kSpecial)))
                                                                     : Singles(Sweep());
    for (int precision : {CALC_PRECISION_DOUBLE, CALC_PRECISION_FLOAT}) {
      Layout l = Packed(row.types, p->result_type, precision);
      ExpectSameAsSingleRuns(p, l, samples, std::string(row.text) + (precision == CALC_PRECISION_FLOAT ? " (float)" : ""));
    }
    calc_program_free(p);
  }
}

/* Records wider than their values, values in any order, and separate
   arrays: only the results are written. */
TEST_F(BlockEval, SparseRecordsKeepTheirGaps) {
  CalcProgram *p = Compile("block_f(x,y)=x/y-sin(y)", {R, R});
  ASSERT_NE(p, nullptr);
  for (int precision : {CALC_PRECISION_DOUBLE, CALC_PRECISION_FLOAT}) {
    const size_t w = Width(precision), count = 600;
    std::vector<std::vector<double>> samples;
    for (size_t i = 0; i < count; i++) samples.push_back({0.25 * i - 30, 1.0 + i % 7});
    const std::string tag = precision == CALC_PRECISION_FLOAT ? " (float)" : " (double)";
    /* Records of 56 bytes, the result between the arguments. */
    ExpectSameAsSingleRuns(p, Layout{{R, R}, {40, 8}, R, 24, 56, precision}, samples, "records" + tag);
    /* Three arrays, one after the other: y, then x, then the results. */
    ExpectSameAsSingleRuns(p, Layout{{R, R}, {count * w, 0}, R, 2 * count * w, w, precision}, samples,
                           "arrays" + tag);
  }
  calc_program_free(p);
}

/* When one sample's result lies on the next sample's argument, the block
   call gives what the single runs in order give: a recurrence. */
TEST_F(BlockEval, OverlappingRecordsRunInOrder) {
  CalcProgram *p = Compile("block_f(x)=x*0.5+1", {R});
  ASSERT_NE(p, nullptr);
  const size_t count = 300;
  std::vector<double> xs(count + 1, 0.0);
  xs[0] = 10;
  const size_t ox = 0, oy = sizeof(double);
  CalcDataBlock args{1, &R, &ox, CALC_PRECISION_DOUBLE};
  CalcDataBlock results{1, &R, &oy, CALC_PRECISION_DOUBLE};
  ASSERT_EQ(calc_program_run_block(xs.data(), p, &args, &results, count, sizeof(double)), 0);
  double want = 10;
  for (size_t i = 1; i <= count; i++) {
    want = want * 0.5 + 1;
    ASSERT_EQ(xs[i], want) << "sample " << i;
  }
  calc_program_free(p);
}

/* Run errors are found before any sample is touched, with the codes of
   calc_program_run; no samples is no work. */
TEST_F(BlockEval, ErrorsComeBeforeAnySample) {
  CalcProgram *p = Compile("block_f(x,y)=x+y", {R, R});
  ASSERT_NE(p, nullptr);
  const CalcType V2 = calc_type_make(1, 2, false);
  const size_t offsets[] = {0, 8, 16};
  const CalcType two[] = {R, R}, wrong[] = {R, V2};
  struct Row {
    const char *what;
    CalcDataBlock args, results;
    size_t count;
    int code;
  } rows[] = {
      {"one argument", {1, two, offsets, CALC_PRECISION_DOUBLE}, {1, two, offsets + 2, CALC_PRECISION_DOUBLE}, 4,
       CALC_ERR_RUN_ARGS},
      {"argument 2 a vector", {2, wrong, offsets, CALC_PRECISION_DOUBLE}, {1, two, offsets + 2, CALC_PRECISION_DOUBLE},
       4, CALC_ERR_RUN_ARG_TYPE},
      {"vector result", {2, two, offsets, CALC_PRECISION_DOUBLE}, {1, wrong + 1, offsets + 2, CALC_PRECISION_DOUBLE},
       4, CALC_ERR_RETURN_TYPE},
      {"no samples", {2, two, offsets, CALC_PRECISION_DOUBLE}, {1, two, offsets + 2, CALC_PRECISION_DOUBLE}, 0, 0},
  };
  for (const Row &row : rows) {
    std::vector<double> data(4 * 3, 1.0);
    EXPECT_EQ(calc_program_run_block(data.data(), p, &row.args, &row.results, row.count, 3 * sizeof(double)),
              row.code)
        << row.what;
    for (double v : data) ASSERT_EQ(v, 1.0) << row.what << ": a sample was written";
  }
  calc_program_free(p);
}

}  // namespace
