// The one form of a feature's entry point. Each feature folder's feature.h declares
//
//   host::Installed<T> install(host::Registries& registries, <what the feature uses>);
//
// which fills the registries (commands, tray items, window rules) and answers the object that
// keeps the feature running between calls: its windows, threads or watchers, or null where
// nothing runs. The registrations refer to that object, so the composition root owns it until
// the loop has ended and drops the features in the reverse order of their installation. An
// error ends the start.
#pragma once

#include <concepts>
#include <memory>

#include "base/result.h"

namespace orvan::host {

class Feature {
 public:
  virtual ~Feature() = default;

 protected:
  Feature() = default;
  Feature(const Feature&) = delete;
  Feature& operator=(const Feature&) = delete;
};

template <std::derived_from<Feature> T>
using Installed = Result<std::unique_ptr<T>>;

// The answer of a feature that only registers: nothing runs between its calls.
inline Installed<Feature> nothing_running() {
  return std::unique_ptr<Feature>();
}

}  // namespace orvan::host
