// Updates as a feature: the page commands check_update and install_update, the tray item
// "update", and the automatic schedule.
#pragma once

#include "base/worker_threads.h"
#include "host/feature.h"
#include "host/registries.h"
#include "update/flows.h"

namespace orvan::update {

// The threads of the checks and installations under way and of the schedule; each is asked to
// stop and joined when the feature goes.
class Updates : public host::Feature {
 public:
  WorkerThreads threads;
};

// The commands are answered from the feature's threads; the schedule starts when `auto_update`
// was on at start.
host::Installed<Updates> install(host::Registries& registries, FlowContext context,
                                 bool auto_update);

}  // namespace orvan::update
