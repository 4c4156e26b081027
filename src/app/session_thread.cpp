#include "app/session_thread.h"

#include <algorithm>

#include "app/app_log.h"
#include "base/runtime.h"
#include "base/thread.h"
#include "common/store/identity.h"
#include "os/system.h"
#include "proto/ticket.h"
#include "viewer/hosts.h"
#include "viewer/lan.h"

namespace velmorak::app {
namespace {

constexpr auto kLanLookupLimit = 2s;

Result<proto::EndpointAddr> read_ticket(std::string_view ticket) {
  auto host = proto::parse_ticket(ticket);
  if (!host) return fail("the host’s ticket is unreadable: {}", host.error());
  return *std::move(host);
}

Result<proto::EndpointAddr> host_address(const std::filesystem::path& data_folder,
                                         const std::string& key,
                                         const std::optional<PendingInvite>& invite,
                                         bool by_request) {
  if (invite) return read_ticket(invite->link.ticket);
  if (by_request) return viewer::parse_computer_id(key);
  const auto paired = viewer::load_paired_hosts_or_none(data_folder);
  const auto host = std::ranges::find(paired, key, &viewer::PairedHost::node_id);
  if (host == paired.end()) return fail("This PC hasn’t paired with that computer.");
  return read_ticket(host->ticket);
}

std::string transport_addresses(const proto::EndpointAddr& host) {
  std::vector<std::string> texts;
  for (const auto& relay : host.relays) texts.push_back(fmt::format("Relay({})", relay));
  for (const auto& address : host.direct) texts.push_back(fmt::format("Ip({})", address));
  return fmt::format("{{{}}}", fmt::join(texts, ", "));
}

}  // namespace

viewer::SessionResult dial_and_run(viewer::SessionOptions options,
                                   Receiver<viewer::SessionCommand> commands,
                                   viewer::OutputSink sink) {
  const std::string key = describe(options.host.id);
  // A link's ticket is fresh. A stored one may name an address that the host has left.
  if (!options.link_token) {
    const auto nearby = viewer::resolve_on_lan(key, kLanLookupLimit);
    options.host.direct.insert(nearby.begin(), nearby.end());
  }
  kAppLog.info("dialing {}", key, field("addrs", transport_addresses(options.host)));

  std::optional<Runtime> runtime;
  try {
    runtime.emplace("session");
  } catch (const std::exception& error) {
    return std::unexpected(
        viewer::SessionError{viewer::SessionError::Kind::Unreachable, error.what()});
  }
  return runtime->block_on(
      viewer::run_session(std::move(options), std::move(commands), std::move(sink)));
}

Result<viewer::SessionOptions> session_options(const std::filesystem::path& data_folder,
                                               const std::string& key,
                                               const std::optional<PendingInvite>& invite,
                                               bool by_request) {
  ASSIGN_OR_RETURN(auto host, host_address(data_folder, key, invite, by_request));
  ASSIGN_OR_RETURN(const auto secret_key, common::store::load_or_create_secret_key(data_folder));
  ASSIGN_OR_RETURN(const auto device_id, common::store::load_or_create_device_id(data_folder));
  return viewer::SessionOptions{
      .host = std::move(host),
      .secret_key = secret_key,
      .identity = {device_id, os::read_computer_name()},
      .link_token = invite ? std::optional(invite->link.token) : std::nullopt,
      .by_request = by_request,
  };
}

Result<SessionThread> spawn_session_thread(SessionBody body, viewer::SessionOptions options,
                                           std::uint64_t session_id, EventProxy send_user_event) {
  auto [sender, receiver] = channel<viewer::SessionCommand>();
  auto [running, finished] = channel<std::monostate>();

  auto session_thread_main = [body = std::move(body), options = std::move(options),
                              commands = std::move(receiver), running = std::move(running),
                              post = std::move(send_user_event), session_id]() mutable {
    auto result = body(std::move(options), std::move(commands), [&](viewer::SessionOutput output) {
      post(event::Session{std::move(output), session_id});
    });
    if (result) {
      kAppLog.info("session ended");
    } else {
      kAppLog.warn("session: {}", result.error());
    }
    post(event::SessionEnded{std::move(result), session_id});
  };
  RETURN_IF_ERROR(start_detached_thread("session", std::move(session_thread_main)));
  return SessionThread{std::move(sender), std::move(finished)};
}

}  // namespace velmorak::app
