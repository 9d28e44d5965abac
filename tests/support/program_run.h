/* Runs the vantrel program from a test: arguments, standard input from a
   file (never a terminal), standard output and error captured in files of
   the test's own temporary directory. */
#ifndef VANTREL_TESTS_PROGRAM_RUN_H
#define VANTREL_TESTS_PROGRAM_RUN_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

/* Holds the captured text and exit status of one Run; a default-built outcome, with status -1 and
   empty text, is also what Run returns when the program could not be started. */
struct ProgramOutcome {
  std::string out;
  std::string err;
  int status = -1; /* exit status, or -1 when the program did not exit normally */
};

inline std::string ReadWholeFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteWholeFile(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrel_test_XXXXXX";
    /* mkdtemp rewrites the XXXXXX in place, so pattern then holds the created directory's path; on
       failure the assertion ends SetUp before dir_ is set. */
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    /* The error_code overload keeps TearDown from throwing when the directory is missing or cannot
       be fully removed. */
    std::filesystem::remove_all(dir_, ec);
  }

  std::string Path(const std::string &name) const { return dir_ + "/" + name; }

  std::string program_ = VANTREL_BINARY; /* what Run starts */

  std::string Input(const std::string &name, const std::string &text) {
    std::string p = Path(name);
    WriteWholeFile(p, text);
    return p;
  }

  /* Each call truncates stdout.txt and stderr.txt in the test directory, so the outcome of an
     earlier Run survives only in the returned strings. */
  ProgramOutcome Run(const std::vector<std::string> &args, const std::string &stdin_path = "/dev/null") {
    std::vector<std::string> argv_s = {program_};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char *> argv;
    /* argv points into the strings of argv_s, so argv_s must stay alive and unchanged until
       posix_spawn returns. */
    for (std::string &a : argv_s) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    /* The debug log would add text to standard error. */
    std::vector<std::string> env_s;
    /* Comparing 14 characters includes the '=', so only a variable named exactly VANTREL_DEBUG is
       dropped; VANTREL_DEBUG_X would pass through. */
    for (char **e = environ; *e; e++)
      if (strncmp(*e, "VANTREL_DEBUG=", 14) != 0) env_s.push_back(*e);
    std::vector<char *> envp;
    for (std::string &e : env_s) envp.push_back(&e[0]);
    envp.push_back(nullptr);

    const std::string out_path = Path("stdout.txt"), err_path = Path("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    ProgramOutcome o;
    /* posix_spawn, unlike posix_spawnp, does not search PATH, so program_ must be a path that
       works from the current directory. */
    int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(r, 0) << "cannot start " << VANTREL_BINARY;
    if (r != 0) return o;
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    /* A program killed by a signal gives -1 here, never a signal number. */
    o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    o.out = ReadWholeFile(out_path);
    o.err = ReadWholeFile(err_path);
    return o;
  }

  std::string dir_;
};

#endif
