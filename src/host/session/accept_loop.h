#pragma once

#include "base/task.h"
#include "host/session/host_shared.h"

namespace velmorak::host {

// Runs a session for every viewer that connects, until the endpoint closes. The sessions belong to
// this task: when it ends or is cancelled they end too, releasing control and every held key.
Task<> accept_loop(HostShared& shared);

}  // namespace velmorak::host
