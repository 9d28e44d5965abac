/* The calculator's command-line modes over the engine (--calc, --glsl, --help, --version). */
#ifndef VANTREL_APP_CLI_MODES_H
#define VANTREL_APP_CLI_MODES_H

#include "engine/calc.h"

extern const char cli_usage[];

/* Loads the definitions and bitmaps of the worksheet at path into the
   engine, so that its look-up tables can be sampled and translated: 0, or
   2 after a message. */
using CliWorksheetLoader = int (*)(const char *path, CalcEngine *engine, CalcStream *err);

/* Each mode takes the whole command line (argv[1] is the mode) and returns
   the exit status. load serves "--worksheet WS"; null where the document
   is not linked in (the mode then refuses the option). */
int cli_calc(int argc, char **argv, CliWorksheetLoader load);
int cli_glsl(int argc, char **argv, CliWorksheetLoader load);
int cli_help(int argc, char **argv);
int cli_version(int argc, char **argv);

/* True when the command line names a worksheet for --calc or --glsl. */
bool cli_names_worksheet(int argc, char **argv);

#endif
