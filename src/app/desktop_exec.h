/* Starting the desktop application from the command-line program. */
#ifndef VANTREL_APP_DESKTOP_EXEC_H
#define VANTREL_APP_DESKTOP_EXEC_H

/* Replaces this process by vantrel-desktop with the same arguments. The
   program is looked for beside this executable, then in
   ../libexec/vantrel/ from it (an installed layout); never on PATH, so that
   nothing in the environment chooses what runs. Returns only on failure,
   with a message on standard error: the exit status to use (2). */
int desktop_exec(int argc, char **argv);

#endif
