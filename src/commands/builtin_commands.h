// The shell's own commands, registered with the dispatcher at start-up.
#pragma once

namespace orvan {
class App;
}

namespace orvan::commands {

class Dispatcher;

void register_builtin_commands(Dispatcher& dispatcher, App& app);

}  // namespace orvan::commands
