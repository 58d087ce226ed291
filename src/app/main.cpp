// Process entry: no options of its own; the arguments go to the single-instance
// hand-over and to the deep-link service.
#include <unistd.h>

#include <string>
#include <vector>

#include "app/run.h"
#include "platform/gtk/gtk_backend.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  std::string cwd;
  if (char* dir = ::getcwd(nullptr, 0)) {
    cwd = dir;
    ::free(dir);
  }
  orvan::gtk::GtkBackend backend;
  return orvan::run(backend, cwd, args);
}
