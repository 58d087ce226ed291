#include "shell/feature.h"

#include "base/utf8.h"
#include "core/config.h"

namespace orvan::shell {

void install(host::Registries& registries, const Log& log) {
  using nlohmann::ordered_json;
  registries.commands.add("app_version",
                          [](const host::Args&) { return ordered_json(config::kVersion); });
  registries.commands.add("log_event", [&log](const host::Args& args) {
    log("web: " + utf8::first_scalars(args.text("msg"), 300));
    return ordered_json(nullptr);
  });
}

}  // namespace orvan::shell
