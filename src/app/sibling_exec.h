/* Starting a sibling program of vantrel (the desktop application, the worksheet modes). */
#ifndef VANTREL_APP_SIBLING_EXEC_H
#define VANTREL_APP_SIBLING_EXEC_H

/* Replaces this process by the program name with the same arguments. The
   program is looked for beside this executable, then in
   ../libexec/vantrel/ from it (an installed layout); never on PATH, so that
   nothing in the environment chooses what runs. what names it in messages
   ("the desktop application"). Returns only on failure, with a message on
   standard error: the exit status to use (2). */
int sibling_exec(const char *name, const char *what, int argc, char **argv);

#endif
