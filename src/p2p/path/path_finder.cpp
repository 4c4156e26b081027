#include "p2p/path/path_finder.h"

#include <algorithm>

#include "base/overloaded.h"
#include "p2p/random.h"

namespace velmorak::p2p {

namespace {

constexpr std::size_t kMaxRoutes = 48;

constexpr int kProbesToFind = 3;
constexpr Duration kFindInterval = 150ms;

// A path in use is given up 2 to 3 s after it has gone silent. Probes are counted rather than time,
// so that a machine that has slept does not blame the path.
constexpr Duration kHeartbeat = 1s;
constexpr int kProbesToGiveUp = 8;
constexpr Duration kGiveUpInterval = 250ms;

constexpr Duration kFirstRoundPause = 2s;
constexpr Duration kLongestRoundPause = 30s;

bool is_direct(const TransportAddress& remote) {
  return std::holds_alternative<SocketAddress>(remote);
}

bool is_one_machine(const SocketAddress& address) {
  const std::uint8_t first = address.ip.bytes()[0];
  const bool is_group = address.ip.is_v4() ? first >= 224 : first == 0xff;
  return address.port != 0 && !address.ip.is_unspecified() && !is_group;
}

}  // namespace

void PathFinder::Route::check(int probes, Instant start) {
  if (is_being_checked()) return;
  probes_left = probes;
  due = start;
}

PathFinder::PathFinder(const Path& first, std::span<const TransportAddress> others,
                       AddressSource own_addresses, Instant now)
    : own_addresses_(std::move(own_addresses)),
      selected_(first.remote),
      selected_checked_at_(now),
      next_round_(now),
      round_pause_(kFirstRoundPause) {
  routes_[selected_] = {.works = true, .rtt = first.rtt};
  for (const TransportAddress& remote : others) find_or_add(remote);
}

void PathFinder::receive(const TransportAddress& source, const PathMessage& message, Instant now) {
  std::visit(Overloaded{[&](const Ping& ping) { on_ping(source, ping, now); },
                        [&](const Pong& pong) { on_pong(source, pong, now); },
                        [&](const Candidates& list) { on_candidates(source, list, now); }},
             message);
}

void PathFinder::note_traffic(Instant now) {
  routes_.at(selected_).check(kProbesToGiveUp, std::max(now, selected_checked_at_ + kHeartbeat));
}

void PathFinder::note_network_change(Instant now) { next_round_ = now; }

// A ping that gets through shows that the peer's NAT is open to us at this very moment, perhaps on
// a port that it could not know itself.
void PathFinder::on_ping(const TransportAddress& source, const Ping& ping, Instant now) {
  outgoing_.push_back({source, Pong{ping.nonce}});
  if (Route* route = find_or_add(source); route && !route->works) {
    route->probes_left = std::max(route->probes_left, kProbesToFind);
    route->due = now;
  }
}

void PathFinder::on_pong(const TransportAddress& source, const Pong& pong, Instant now) {
  const auto entry = routes_.find(source);
  if (entry == routes_.end()) return;
  Route& route = entry->second;
  const auto answered = std::ranges::find(route.unanswered, pong.nonce, &Probe::nonce);
  if (answered == route.unanswered.end()) return;
  route = {.works = true, .rtt = now - answered->sent_at};

  // A direct path that works is kept, so that a peer's place does not change under the application.
  if (!routes_.at(selected_).works || (is_direct(source) && !is_direct(selected_))) {
    selected_ = source;
  }
  if (source == selected_) selected_checked_at_ = now;
}

void PathFinder::on_candidates(const TransportAddress& source, const Candidates& candidates,
                               Instant now) {
  Candidates answer = own_candidates(false);
  const bool on_loopback = std::ranges::any_of(
      answer.addresses, [](const SocketAddress& own) { return own.ip.is_loopback(); });

  // The list replaces what the peer has claimed before.
  std::erase_if(routes_, [this](const auto& entry) {
    const auto& [remote, route] = entry;
    return is_direct(remote) && remote != selected_ && !route.works && !route.is_being_checked();
  });
  for (const SocketAddress& address : candidates.addresses) {
    if (!is_one_machine(address) || (address.ip.is_loopback() && !on_loopback)) continue;
    Route* route = find_or_add(address);
    if (route && TransportAddress(address) != selected_ &&
        (candidates.wants_answer || !has_direct_path())) {
      route->check(kProbesToFind, now);
    }
  }

  if (!candidates.wants_answer) return;
  // Offers come through a relay. One from an address that has not answered may be forged, and the
  // answer is the larger, so it costs that address its budget like a probe.
  const auto* address = std::get_if<SocketAddress>(&source);
  const auto known = routes_.find(source);
  const bool trusted =
      !address || source == selected_ || (known != routes_.end() && known->second.works);
  if (!trusted && !budget_.take(address->ip, now)) return;
  outgoing_.push_back({source, std::move(answer)});
  // If the peer has lost the path that we use, we probably have too.
  Route& selected = routes_.at(selected_);
  if (source != selected_ && selected.unanswered.empty()) {
    selected.probes_left = kProbesToFind;
    selected.due = now;
  }
}

std::vector<PathFinder::Outgoing> PathFinder::poll(Instant now) {
  if (const Route& route = routes_.at(selected_); route.due <= now && route.probes_left == 0) {
    on_selected_failed(now);
  }
  if (next_round_ <= now) start_round(now);
  for (auto& [remote, route] : routes_) {
    if (route.due <= now) probe(remote, route, now);
  }
  return std::exchange(outgoing_, {});
}

Instant PathFinder::next_poll() const {
  Instant next = next_round_;
  for (const auto& [remote, route] : routes_) next = std::min(next, route.due);
  return next;
}

// With a direct path, all that is left to do is to make sure of a relay to fall back on. That is
// also how the side that was dialed learns of one.
void PathFinder::start_round(Instant now) {
  const bool seeking = !has_direct_path();
  if (!seeking && !lacks_fallback()) {
    next_round_ = Instant::max();
    return;
  }
  next_round_ = now + round_pause_;
  round_pause_ = std::min(round_pause_ * 2, kLongestRoundPause);

  for (auto& [remote, route] : routes_) {
    if (seeking && !is_direct(remote)) outgoing_.push_back({remote, own_candidates(true)});
    if (!route.works && (seeking || !is_direct(remote))) route.check(kProbesToFind, now);
  }
}

void PathFinder::probe(const TransportAddress& remote, Route& route, Instant now) {
  const auto* address = std::get_if<SocketAddress>(&remote);
  const bool trusted = !address || route.works || remote == selected_;
  if (route.probes_left == 0 || (!trusted && !budget_.take(address->ip, now))) {
    route.works = false;
    route.probes_left = 0;
    route.due = Instant::max();
    return;
  }
  --route.probes_left;
  route.due = now + (route.works ? std::max(kGiveUpInterval, route.rtt) : kFindInterval);

  // An answer counts however late it comes, unless many probes have followed.
  if (route.unanswered.size() == kProbesToGiveUp) route.unanswered.erase(route.unanswered.begin());
  route.unanswered.push_back({random_value<Nonce>(), now});
  outgoing_.push_back({remote, Ping{route.unanswered.back().nonce}});
}

// The packets keep going the old way until some route, perhaps this one, answers again.
void PathFinder::on_selected_failed(Instant now) {
  selected_checked_at_ = now;
  Route& selected = routes_.at(selected_);
  if (!selected.works) return;
  selected.due = Instant::max();
  for (auto& [remote, route] : routes_) route.works = false;
  next_round_ = now;
  round_pause_ = kFirstRoundPause;
}

PathFinder::Route* PathFinder::find_or_add(const TransportAddress& remote) {
  if (routes_.size() == kMaxRoutes && !routes_.contains(remote)) {
    const auto spare = std::ranges::find_if(routes_, [this](const auto& entry) {
      return is_direct(entry.first) && entry.first != selected_ && !entry.second.is_being_checked();
    });
    if (spare == routes_.end()) return nullptr;
    routes_.erase(spare);
  }
  return &routes_[remote];
}

bool PathFinder::has_direct_path() const {
  return is_direct(selected_) && routes_.at(selected_).works;
}

bool PathFinder::lacks_fallback() const {
  bool knows_relay = false;
  for (const auto& [remote, route] : routes_) {
    if (is_direct(remote)) continue;
    if (route.works) return false;
    knows_relay = true;
  }
  return knows_relay;
}

Candidates PathFinder::own_candidates(bool wants_answer) const {
  Candidates candidates{own_addresses_(), wants_answer};
  candidates.addresses.resize(std::min(candidates.addresses.size(), Candidates::kMaxAddresses));
  return candidates;
}

std::vector<Path> PathFinder::paths() const {
  std::vector<Path> paths;
  for (const auto& [remote, route] : routes_) {
    const bool selected = remote == selected_;
    if (route.works || selected) paths.push_back({remote, route.rtt, selected});
  }
  return paths;
}

}  // namespace velmorak::p2p
