// Shared state of the running shell, created once by setup. Each member has its own lock;
// no code path holds both.
#pragma once

#include <utility>

#include "palette/pending_question.h"
#include "settings/store.h"

namespace orvan {

struct AppState {
  explicit AppState(Settings settings) : settings(std::move(settings)) {}

  settings::Store settings;
  palette::PendingQuestion pending_question;
};

}  // namespace orvan
