#include "relay/seats.h"

#include <atomic>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "base/notifier.h"
#include "relay/networks.h"

namespace velmorak::relay {
namespace {

// Counts by key, the most last. Trees, because strangers choose the keys.
using Ranking = std::set<std::pair<std::size_t, IpAddress>>;

// Moves `key` from `before` to `after` in the ranking; a count of 0 is not ranked. Moving the node
// takes no memory.
void rerank(Ranking& ranking, const IpAddress& key, std::size_t before, std::size_t after) {
  if (before == 0) {
    ranking.emplace(after, key);
    return;
  }
  auto node = ranking.extract({before, key});
  if (after == 0) return;
  node.value().first = after;
  ranking.insert(std::move(node));
}

}  // namespace

// Tells the tasks of a connection that its seat has gone to another.
struct Seats::Seat::Notice {
  std::atomic<bool> given_away = false;
  Notifier notifier;
};

struct Seats::Seat::Hall {
  // Of one source, by number: the newest last.
  using Source = std::map<std::uint64_t, std::shared_ptr<Notice>>;
  struct Network {
    std::size_t seats = 0;
    std::map<IpAddress, Source> sources;
    Ranking by_seats;
  };

  [[nodiscard]] std::size_t seats_of(const IpAddress& network) const {
    const auto found = networks.find(network);
    return found == networks.end() ? 0 : found->second.seats;
  }

  [[nodiscard]] std::size_t seats_of(const IpAddress& network, const IpAddress& source) const {
    const auto found = networks.find(network);
    if (found == networks.end()) return 0;
    const auto seats = found->second.sources.find(source);
    return seats == found->second.sources.end() ? 0 : seats->second.size();
  }

  void seat(const IpAddress& network, const IpAddress& source, std::uint64_t number,
            std::shared_ptr<Notice> notice) {
    Network& held = networks[network];
    Source& seats = held.sources[source];
    seats.emplace(number, std::move(notice));
    rerank(held.by_seats, source, seats.size() - 1, seats.size());
    rerank(by_seats, network, held.seats, held.seats + 1);
    ++held.seats;
    ++taken;
  }

  // False when that seat was given away already.
  bool unseat(const IpAddress& network, const IpAddress& source, std::uint64_t number) {
    const auto held = networks.find(network);
    if (held == networks.end()) return false;
    const auto seats = held->second.sources.find(source);
    if (seats == held->second.sources.end() || seats->second.erase(number) == 0) return false;
    const std::size_t left = seats->second.size();
    rerank(held->second.by_seats, source, left + 1, left);
    if (left == 0) held->second.sources.erase(seats);
    rerank(by_seats, network, held->second.seats, held->second.seats - 1);
    if (--held->second.seats == 0) networks.erase(held);
    --taken;
    return true;
  }

  // Frees the seat of the newest connection of the source (an IPv4 address, an IPv6 /64) that holds
  // the most in the network that holds the most. Within a /48, the stranger's own /64s give way
  // before the phones that share it with him. The newest has lost the least, most likely a
  // handshake still, and a stranger who comes back over and over is always the newest.
  std::shared_ptr<Notice> give_away_one() {
    const IpAddress network = by_seats.rbegin()->second;
    Network& heaviest = networks.at(network);
    const IpAddress source = heaviest.by_seats.rbegin()->second;
    Source& seats = heaviest.sources.at(source);
    const auto newest = std::prev(seats.end());
    const std::uint64_t number = newest->first;
    std::shared_ptr<Notice> notice = std::move(newest->second);
    unseat(network, source, number);
    return notice;
  }

  const std::size_t most;
  const std::size_t most_per_source;
  std::mutex mutex;
  std::size_t taken = 0;
  std::uint64_t last = 0;
  std::map<IpAddress, Network> networks;
  Ranking by_seats;
};

Seats::Seat::Seat(std::shared_ptr<Hall> hall, const IpAddress& source, std::uint64_t number,
                  std::shared_ptr<Notice> notice)
    : hall_(std::move(hall)), source_(source), number_(number), notice_(std::move(notice)) {}

// A seat that was given away is the newcomer's, who gives it back.
Seats::Seat::~Seat() {
  if (!hall_) return;
  const std::scoped_lock lock(hall_->mutex);
  hall_->unseat(network_of(source_), source_, number_);
}

Task<> Seats::Seat::given_away() const { return wait_for(notice_); }

Task<> Seats::Seat::wait_for(std::shared_ptr<Notice> notice) {
  co_await notice->notifier.until([&] { return notice->given_away.load(); });
}

Seats::Seats(std::size_t most, std::size_t most_per_source)
    : hall_(std::make_shared<Seat::Hall>(most, most_per_source)) {}

Result<Seats::Seat> Seats::take(const IpAddress& source, const std::function<bool()>& admit) {
  const IpAddress network = network_of(source);
  auto notice = std::make_shared<Seat::Notice>();
  std::shared_ptr<Seat::Notice> given_away;
  std::uint64_t number = 0;
  {
    const std::scoped_lock lock(hall_->mutex);
    Seat::Hall& hall = *hall_;
    if (hall.seats_of(network, source) >= hall.most_per_source) {
      return fail("too many come from one address");
    }
    const bool full = hall.taken >= hall.most;
    if (full && (hall.by_seats.empty() ||
                 hall.by_seats.rbegin()->first < hall.seats_of(network) + kMargin)) {
      return fail("the relay is full");
    }
    if (!admit()) return fail("one address comes too often");
    number = ++hall.last;
    hall.seat(network, source, number, notice);
    // After the newcomer's seat, which may find no memory; giving one away takes none. The margin
    // keeps the newcomer's network from being the one that holds the most.
    static_assert(kMargin >= 2);
    if (full) given_away = hall.give_away_one();
  }
  if (given_away) {
    given_away->given_away = true;
    given_away->notifier.notify();
  }
  return Seat(hall_, source, number, std::move(notice));
}

std::size_t Seats::taken() const {
  const std::scoped_lock lock(hall_->mutex);
  return hall_->taken;
}

}  // namespace velmorak::relay
