/* vantrel-desktop: the desktop application, started by vantrel with no mode. */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ui/gui_main.h"

/* Whether the toolkit can reach a session bus: named in the environment,
   the runtime directory's socket, or one dbus-launch can start. */
static bool session_bus_reachable() {
  if (getenv("DBUS_SESSION_BUS_ADDRESS")) return true;
  struct stat st;
  if (const char *runtime = getenv("XDG_RUNTIME_DIR"))
    if (stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
  const char *path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(at, end - at);
    if (!dir.empty() && access((dir + "/dbus-launch").c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

int main(int argc, char **argv) {
  /* Without a session bus every settings write of the toolkit's dialogs
     (the file chooser writes several on each close) fails asynchronously
     and floods the terminal; their settings then live for the run. */
  if (!getenv("GSETTINGS_BACKEND") && !session_bus_reachable()) setenv("GSETTINGS_BACKEND", "memory", 0);
  return vantrel_gui_main(argc, argv);
}
