// Process entry: no options of its own; the arguments go to the single-instance
// hand-over and to the deep-link service. The only place that names the backend.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/gtk/gtk_backend.h"

// The packages build this file once per artifact kind; a plain build is of no kind.
#ifndef ORVAN_ARTIFACT_KIND
#define ORVAN_ARTIFACT_KIND ""
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  std::string cwd;
  if (char* dir = ::getcwd(nullptr, 0)) {
    cwd = dir;
    std::free(dir);
  }
  orvan::gtk::GtkBackend backend;
  return orvan::run(backend, cwd, args, ORVAN_ARTIFACT_KIND);
}
