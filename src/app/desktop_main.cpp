/* vantrel-desktop: the desktop application, started by vantrel with no mode. */
#include "ui/gui_main.h"

int main(int argc, char **argv) { return vantrel_gui_main(argc, argv); }
