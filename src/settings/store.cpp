/*
 * Swaps in the new record under the lock, then hands subscribers this call's copy.
 */
#include "settings/store.h"

namespace orvan::settings {

void Store::replace(Settings settings) {
  {
    std::lock_guard lock(mutex_);
    settings_ = settings;
  }
  for (const auto& subscriber : subscribers_) subscriber(settings);
}

}  // namespace orvan::settings
