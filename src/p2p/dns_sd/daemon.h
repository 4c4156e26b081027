#pragma once

#include <memory>
#include <string>

#include "base/channel.h"
#include "base/result.h"
#include "p2p/dns_sd/service.h"

namespace velmorak::p2p::dns_sd {

// Advertises and browses services by multicast DNS on every interface, on a thread of its own.
// Copies share one daemon, and may be used on any thread. It shuts down with the last of them.
class Daemon {
 public:
  // Yields a value when the request has been carried out, and closes when it never will be.
  using Done = Receiver<std::monostate>;

  // Fails when the mDNS port cannot be opened. Having no network yet is no failure.
  static Result<Daemon> start();

  // Replaces a service of the same full name. If another machine owns that name, the service is
  // advertised as "name (2)" and so on; `unregister` still takes the name it was given.
  Result<> register_service(Service service) const;
  Done unregister(std::string full_name) const;

  // Reports the instances of `type` until the receiver is destroyed or the daemon shuts down.
  Result<Receiver<ServiceEvent>> browse(std::string type) const;

  // Withdraws the remaining services and ends the browses. Later requests fail.
  Done shutdown() const;

 private:
  struct State;

  explicit Daemon(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

}  // namespace velmorak::p2p::dns_sd
