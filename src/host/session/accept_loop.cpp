#include "host/session/accept_loop.h"

#include "host/net/acceptor.h"
#include "host/session/host_session.h"
#include "host/session/session_log.h"

namespace velmorak::host {
namespace {

// A stranger is not even listened to unless there is a way for it to pair.
bool may_stay(const HostShared& shared, const PeerConnection& peer) {
  if (shared.is_approved(describe(peer.remote_id())) || shared.pairing_offer_active()) return true;
  return shared.pair_requests_allowed() &&
         shared.config().lan_class(peer.path_info()) == LanClass::Local;
}

Task<> run_connection(HostShared& shared, std::unique_ptr<PeerConnection> peer) {
  if (!may_stay(shared, *peer)) {
    kSessionLog.info("unknown peer, no pairing offer or request, closing",
                     field("node", peer->remote_id()));
    co_return;
  }
  HostSession session(shared, *peer);
  co_await session.run();
}

}  // namespace

Task<> accept_loop(HostShared& shared) {
  ServePeer serve = std::bind_front(run_connection, std::ref(shared));
  co_await accept_incoming(shared.endpoint(), shared.connection_gate(),
                           shared.config().time_limits.handshake_timeout, std::move(serve));
}

}  // namespace velmorak::host
