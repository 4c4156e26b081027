#pragma once

#include <string>
#include <vector>

#include "app/host_lists.h"
#include "viewer/session/output.h"

// The sample computers and the scripted session of a run with --fixture, which serves screenshots,
// layout work and measurements without any host.

namespace velmorak::app {

// A first run has nothing paired yet.
HostLists fixture_hosts(bool first);

// What a session with that host would report, up to its first round-trip time.
std::vector<viewer::SessionOutput> fixture_display_list_event(const std::string& name,
                                                              bool pairing);

}  // namespace velmorak::app
