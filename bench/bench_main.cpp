/* Runs every registered benchmark and prints one table: each pair's sides
   with the time per iteration, each case's ratio (ours / peer), and, last,
   one "RATIO <pair> <value>" line per pair. A pair with several cases
   reports the geometric mean of its cases' ratios. */
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_common.h"

namespace {

struct Row {
  std::string pair, side, which; /* which: the case, "" for single-case pairs */
  double ns;                     /* real time per iteration */
  long long iterations;
  std::string label;
};

class Collector : public benchmark::BenchmarkReporter {
 public:
  std::vector<Row> rows;
  bool ReportContext(const Context &) override { return true; }
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      if (r.error_occurred) {
        fprintf(stderr, "%s: %s\n", r.benchmark_name().c_str(), r.error_message.c_str());
        continue;
      }
      std::string name = r.run_name.function_name; /* PAIR/SIDE[/CASE] */
      Row row;
      size_t a = name.find('/');
      size_t b = a == std::string::npos ? a : name.find('/', a + 1);
      row.pair = name.substr(0, a);
      row.side = a == std::string::npos ? "" : name.substr(a + 1, b == std::string::npos ? b : b - a - 1);
      row.which = b == std::string::npos ? "" : name.substr(b + 1);
      row.ns = r.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
               benchmark::GetTimeUnitMultiplier(r.time_unit);
      row.iterations = (long long)r.iterations;
      row.label = r.report_label;
      rows.push_back(row);
      fprintf(stderr, "  done %s\n", name.c_str());
    }
  }
};

std::string Human(double ns) {
  char text[32];
  if (ns < 1e3)
    snprintf(text, sizeof text, "%.1f ns", ns);
  else if (ns < 1e6)
    snprintf(text, sizeof text, "%.2f us", ns / 1e3);
  else
    snprintf(text, sizeof text, "%.3f ms", ns / 1e6);
  return text;
}

}  // namespace

int main(int argc, char **argv) {
  /* The heap keeps what it grew to: otherwise a case that frees much (a
     driver deleting programs) hands pages back and the next case in the
     process pays the page faults of growing again, which sways a pair by
     tens of per cent depending on what ran before it. */
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  benchmark::Initialize(&argc, argv);
  if (!bench_graph_setup()) fprintf(stderr, "no offscreen context: the graph benchmarks will fail\n");
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  bench_graph_teardown();

  /* Ratio per case: ours / peer. */
  std::map<std::string, std::map<std::string, double>> ours, peer; /* pair -> case -> ns */
  std::vector<std::string> pairs;
  for (const Row &r : collector.rows) {
    if (r.side == "ours") ours[r.pair][r.which] = r.ns;
    if (r.side == "peer") peer[r.pair][r.which] = r.ns;
    if ((r.side == "ours" || r.side == "peer") && std::find(pairs.begin(), pairs.end(), r.pair) == pairs.end())
      pairs.push_back(r.pair);
  }

  printf("\n%-5s %-5s %-34s %14s %10s %8s  %s\n", "pair", "side", "case", "time/iter", "iters", "ratio", "note");
  printf("%s\n", std::string(100, '-').c_str());
  for (const Row &r : collector.rows) {
    char ratio[16] = "";
    if (r.side == "ours" && peer[r.pair].count(r.which))
      snprintf(ratio, sizeof ratio, "%.2fx", r.ns / peer[r.pair][r.which]);
    printf("%-5s %-5s %-34s %14s %10lld %8s  %s\n", r.pair.c_str(), r.side.c_str(),
           r.which.empty() ? "-" : r.which.c_str(), Human(r.ns).c_str(), r.iterations, ratio, r.label.c_str());
  }
  printf("\n");
  std::sort(pairs.begin(), pairs.end());
  for (const std::string &p : pairs) {
    double log_sum = 0;
    int n = 0;
    for (auto &kv : ours[p])
      if (peer[p].count(kv.first) && peer[p][kv.first] > 0) {
        log_sum += std::log(kv.second / peer[p][kv.first]);
        n++;
      }
    if (n)
      printf("RATIO %s %.2f\n", p.c_str(), std::exp(log_sum / n));
    else
      printf("RATIO %s nan\n", p.c_str());
  }
  return 0;
}
