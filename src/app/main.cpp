/* The vantrel program: the calculator's command-line modes over the engine
   alone, handing worksheet modes to vantrel-worksheet and the desktop
   application to vantrel-desktop, so that each loads only what it needs. */
#include <cstdio>
#include <cstring>

#include "app/cli_modes.h"
#include "app/sibling_exec.h"

/* The modes run here, by their first argument; a mode that takes
   "--worksheet WS" is handed to vantrel-worksheet when it is given. */
static const struct {
  const char *name;
  int (*run)(int argc, char **argv);
  bool worksheet_option;
} modes[] = {
    {"--help", cli_help, false},
    {"-h", cli_help, false},
    {"--version", cli_version, false},
    {"--calc", [](int argc, char **argv) { return cli_calc(argc, argv, nullptr); }, true},
    {"--glsl", [](int argc, char **argv) { return cli_glsl(argc, argv, nullptr); }, true},
};

/* The modes that always read worksheets. */
static const char *const worksheet_modes[] = {"--render", "--resave"};

static int worksheet_exec(int argc, char **argv) {
  return sibling_exec("vantrel-worksheet", "the worksheet modes", argc, argv);
}

int main(int argc, char **argv) {
  /* No mode: the desktop application, with the worksheet named, if any. */
  if (argc < 2 || (argc == 2 && argv[1][0] != '-'))
    return sibling_exec("vantrel-desktop", "the desktop application", argc, argv);
  const char *mode = argv[1];
  for (const auto &m : modes)
    if (strcmp(mode, m.name) == 0)
      return m.worksheet_option && cli_names_worksheet(argc, argv) ? worksheet_exec(argc, argv) : m.run(argc, argv);
  for (const char *name : worksheet_modes)
    if (strcmp(mode, name) == 0) return worksheet_exec(argc, argv);
  fprintf(stderr, "vantrel: unknown mode %s\n\n%s", mode, cli_usage);
  return 2;
}
