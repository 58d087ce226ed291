// orvan-desktop-update: the Debian package's privileged installation step, started as root by
// pkexec (its polkit action: packaging/linux/dev.orvan.desktop.update.policy). It takes no
// arguments and no environment; everything it acts on comes from its standard input and is
// checked against what is compiled in (deb_helper.h).
#include <unistd.h>

#include <iostream>

#include "core/config.h"
#include "update/deb_helper.h"
#include "update/helper_input.h"

// Only the end-to-end tests' build names other places.
#ifndef ORVAN_HELPER_INSTALL_PROGRAM
#define ORVAN_HELPER_INSTALL_PROGRAM "/usr/bin/apt-get"
#endif
#ifndef ORVAN_HELPER_WORK_ROOT
#define ORVAN_HELPER_WORK_ROOT "/var/cache/orvan-desktop"
#endif

int main(int argc, char**) {
  namespace update = orvan::update;
  if (argc != 1) {
    std::cerr << "orvan-desktop-update: no arguments are taken\n";
    return 2;
  }
  auto input = update::read_all_input(STDIN_FILENO, update::max_helper_input());
  if (!input) {
    std::cerr << "orvan-desktop-update: " << input.error() << '\n';
    return 1;
  }
  const update::HelperConfig config{std::string(orvan::config::kUpdatePublicKey),
                                    std::string(orvan::config::kVersion),
                                    ORVAN_HELPER_WORK_ROOT,
                                    {ORVAN_HELPER_INSTALL_PROGRAM, "install", "-y"}};
  const auto runner = update::make_process_runner();
  if (auto done = update::run_helper(*input, config, *runner); !done) {
    std::cerr << "orvan-desktop-update: " << done.error() << '\n';
    return 1;
  }
  return 0;
}
