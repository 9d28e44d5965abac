/* The desktop application's entry point.

   The one header of the window code that other code includes. */
#ifndef VANTREL_UI_GUI_MAIN_H
#define VANTREL_UI_GUI_MAIN_H

/* Runs the desktop application; argv[1], when given, names a worksheet to
   open. Returns the exit status. */
int vantrel_gui_main(int argc, char **argv);

#endif
