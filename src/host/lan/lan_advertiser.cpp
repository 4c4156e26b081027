/*
 * Publishes the host as a DNS-SD service and keeps that record current until the advertiser is
 * destroyed. `advertise_mdns` gathers the port and the node id, and `LanAdvertiser::start` brings
 * up the daemon and registers the service. Each later step builds the whole service anew from the
 * same stored identity, so an update and the final removal address the record that was first
 * registered.
 */
#include "host/lan/lan_advertiser.h"

#include "host/net/endpoint.h"
#include "host/shell_log.h"
#include "proto/lan_service.h"

namespace velmorak::host {
namespace {

using p2p::dns_sd::Daemon;
using proto::kLanServiceType;

constexpr Logger kLog{"velmorak_host::lan"};
constexpr auto kDaemonAnswerLimit = 1s;

std::vector<p2p::dns_sd::TxtProperty> txt_properties(const LanIdentity& host, bool allowed) {
  std::vector<p2p::dns_sd::TxtProperty> properties{
      {std::string(proto::kLanNodeKey), host.node_id},
      {std::string(proto::kLanIdKey), proto::format_device_id(host.device_id)}};
  // The pairing key is either present with "1" or left out; there is no "0".
  if (allowed) properties.push_back({std::string(proto::kLanPairKey), "1"});
  return properties;
}

p2p::dns_sd::Service advertise_lan(const LanIdentity& host, bool allowed) {
  // `{:.16}` cuts the node id to its first 16 characters, which keeps the host label short.
  return {.type = std::string(kLanServiceType),
          .instance = host.name,
          .host = fmt::format("velmorak-{:.16}.local.", host.node_id),
          .port = host.port,
          .properties = txt_properties(host, allowed)};
}

void wait_for(Daemon::Done done) {
  // An answer that fails or comes late is ignored, since shutting down goes on regardless.
  std::ignore = done.receive_blocking_until(Clock::now() + kDaemonAnswerLimit);
}

}  // namespace

Result<std::unique_ptr<LanAdvertiser>> LanAdvertiser::start(LanIdentity identity, bool allowed) {
  ASSIGN_OR_RETURN(auto daemon, Daemon::start());
  RETURN_IF_ERROR(daemon.register_service(advertise_lan(identity, allowed)));
  return std::unique_ptr<LanAdvertiser>(new LanAdvertiser(std::move(daemon), std::move(identity)));
}

LanAdvertiser::~LanAdvertiser() {
  // The service is taken back before the daemon that answers for it stops. Each wait lasts one
  // second at most.
  wait_for(daemon_.unregister(advertise_lan(identity_, false).full_name()));
  wait_for(daemon_.shutdown());
}

void LanAdvertiser::set_pair(bool allowed) const {
  if (const auto updated = daemon_.register_service(advertise_lan(identity_, allowed)); !updated) {
    kLog.error("Bonjour: updating pair={}: {}", allowed, updated.error());
  }
}

std::unique_ptr<LanAdvertiser> advertise_mdns(const p2p::Endpoint& endpoint,
                                              const std::string& name,
                                              const proto::DeviceId& device_id, bool allowed) {
  const auto port = net::ipv4_port(endpoint);
  if (!port) {
    kMainLog.error("the endpoint has no IPv4 socket to advertise");
    return nullptr;
  }
  auto advertiser =
      LanAdvertiser::start({name, *port, describe(endpoint.id()), device_id}, allowed);
  if (!advertiser) {
    kMainLog.error("Bonjour: {}", advertiser.error());
    return nullptr;
  }
  kMainLog.info("advertising {}", kLanServiceType, field("port", *port));
  return *std::move(advertiser);
}

}  // namespace velmorak::host
