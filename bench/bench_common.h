/* Shared by the benchmark sources: pair names and how results are read. */
#ifndef VANTREL_BENCH_COMMON_H
#define VANTREL_BENCH_COMMON_H

/* Benchmarks are named "PAIR/SIDE[/CASE]" where SIDE is "ours" or "peer";
   side "info" is reported without a ratio. */

/* Prepares the offscreen context the graph benchmarks share; 0 on failure. */
int bench_graph_setup();
void bench_graph_teardown();

#endif
