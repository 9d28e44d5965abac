/* S1: `vantrel --calc` of "1+1" as a whole process beside a program of the
   engine alone doing the same. The two start alternately within every
   iteration and each side reports its median, so that both see the same
   state of the machine. */
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace {

const int kRounds = 9; /* alternations per iteration */

/* Seconds from spawning program (args) with stdin_path as standard input to
   its exit; negative when it could not run or failed. */
double TimeRun(const std::vector<std::string> &args, const char *stdin_path) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

std::string Input() {
  static std::string path;
  if (path.empty()) {
    char name[] = "/tmp/vantrel_s1_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return std::string();
    if (write(fd, "1+1\n", 4) != 4) path.clear();
    close(fd);
    path = name;
  }
  return path;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void S1(benchmark::State &state, bool ours) {
  std::string input = Input();
  const std::vector<std::string> vantrel = {VANTREL_BINARY, "--calc"}, alone = {ENGINE_ALONE_BINARY};
  for (auto _ : state) {
    std::vector<double> mine, other;
    for (int i = 0; i < kRounds; i++) {
      double a = TimeRun(vantrel, input.c_str()), b = TimeRun(alone, input.c_str());
      if (a < 0 || b < 0) return state.SkipWithError("a program failed to run");
      (ours ? mine : other).push_back(a);
      (ours ? other : mine).push_back(b);
    }
    state.SetIterationTime(Median(mine));
  }
  state.SetLabel(ours ? "vantrel --calc, 1+1, whole process" : "the engine alone, 1+1, whole process");
}

}  // namespace

BENCHMARK_CAPTURE(S1, ours, true)->Name("S1/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(S1, peer, false)->Name("S1/peer")->UseManualTime()->Unit(benchmark::kMillisecond);
