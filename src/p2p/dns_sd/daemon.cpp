#include "p2p/dns_sd/daemon.h"

#include <algorithm>
#include <bit>
#include <list>

#include "base/log.h"
#include "base/race.h"
#include "os/random.h"
#include "p2p/dns_sd/browser.h"
#include "p2p/dns_sd/multicast_sockets.h"
#include "p2p/dns_sd/responder.h"

namespace velmorak::p2p::dns_sd {
namespace {

constexpr Logger kLog{"velmorak_p2p::dns_sd"};

constexpr auto kInterfaceCheckInterval = 3s;
// Twice what a full cache can report at once. A receiver that far behind has stopped reading.
constexpr std::size_t kMostUnreadEvents = 4 * Cache::kCapacity;

// Feeds the responders and browsers with packets and the time. On the daemon's thread only.
class Runner {
 public:
  Runner() : sockets_(std::bind_front(&Runner::receive, this)) {}

  ~Runner() {
    for (const auto& [name, responder] : responders_) send(responder.goodbye());
  }

  Result<> start() {
    RETURN_IF_ERROR(sockets_.refresh());
    jobs_.spawn(follow_interfaces());
    jobs_.spawn(follow_timers());
    return {};
  }

  void add(const std::string& full_name, const Advertisement& advertisement) {
    const auto seed = std::bit_cast<std::uint32_t>(os::random_bytes<4>());
    const auto [entry, is_new] = responders_.try_emplace(full_name, advertisement,
                                                         sockets_.interfaces(), Clock::now(), seed);
    if (!is_new) entry->second.update(advertisement, Clock::now());
    changed_.notify();
  }

  void remove(const std::string& full_name) {
    if (const auto entry = responders_.extract(full_name)) send(entry.mapped().goodbye());
  }

  Receiver<ServiceEvent> browse(const Name& type, const std::string& type_text) {
    auto [sender, receiver] = channel<ServiceEvent>(kMostUnreadEvents);
    browses_.push_back({Browser(type, type_text, sockets_.interfaces(), Clock::now()), sender});
    // A multicast answer waits for up to a second. This one comes at once, and a user may be
    // waiting.
    for (const auto& [via, addresses] : sockets_.interfaces()) {
      sockets_.send(
          {.via = via, .message = {.questions = {{type, RecordType::Ptr}}}, .one_shot = true});
    }
    changed_.notify();
    return std::move(receiver);
  }

 private:
  struct Browse {
    Browser browser;
    Sender<ServiceEvent> events;
  };

  void receive(const Message& message, InterfaceIndex via, const SocketAddress& sender) {
    const Instant now = Clock::now();
    for (auto& [name, responder] : responders_) {
      if (const auto reply = responder.receive(message, via, sender, now)) sockets_.send(*reply);
    }
    for (Browse& browse : browses_) browse.browser.receive(message, via, now);
    changed_.notify();
  }

  Task<> follow_timers() {
    for (;;) {
      const Instant next = poll(Clock::now());
      co_await timeout_at(next, changed_.changed_since(changed_.version()));
    }
  }

  Task<> follow_interfaces() {
    for (;;) {
      co_await sleep_for(kInterfaceCheckInterval);
      const Result<bool> changed = sockets_.refresh();
      if (!changed) kLog.debug("cannot follow the network: {}", changed.error());
      if (!changed.value_or(false)) continue;
      const Interfaces interfaces = sockets_.interfaces();
      for (auto& [name, responder] : responders_)
        responder.set_interfaces(interfaces, Clock::now());
      for (Browse& browse : browses_) browse.browser.set_interfaces(interfaces, Clock::now());
      changed_.notify();
    }
  }

  // Returns when it is next due.
  Instant poll(Instant now) {
    Instant next = Instant::max();
    for (auto& [name, responder] : responders_) {
      send(responder.poll(now));
      next = std::min(next, responder.next_poll());
    }
    browses_.remove_if([&](Browse& browse) { return !poll(browse, now); });
    for (const Browse& browse : browses_) next = std::min(next, browse.browser.next_poll());
    return next;
  }

  // False when nobody listens any more.
  bool poll(Browse& browse, Instant now) {
    if (browse.events.is_closed()) return false;
    const Browser::Output output = browse.browser.poll(now);
    send(output.queries);
    return std::ranges::all_of(
        output.events, [&](const ServiceEvent& event) { return browse.events.try_send(event); });
  }

  void send(const std::vector<Outgoing>& messages) {
    for (const Outgoing& outgoing : messages) sockets_.send(outgoing);
  }

  MulticastSockets sockets_;
  std::map<std::string, Responder> responders_;
  std::list<Browse> browses_;
  Notifier changed_;
  JobSet jobs_;
};

}  // namespace

struct Daemon::State {
  ~State() {
    runtime.call([this] { runner.reset(); });
  }

  template <class T>
  Result<T> call(const std::function<Result<T>(Runner&)>& request) {
    return runtime.call([&]() -> Result<T> {
      if (!runner) return fail("the DNS-SD daemon has shut down");
      return request(*runner);
    });
  }

  Done post(std::function<void(std::optional<Runner>&)> request) {
    auto [sender, done] = oneshot<std::monostate>();
    runtime.post([this, request = std::move(request), reply = std::move(sender)]() mutable {
      if (!runner) return;
      request(runner);
      reply.send({});
    });
    return std::move(done);
  }

  std::optional<Runner> runner;
  Runtime runtime{"dns-sd"};
};

Result<Daemon> Daemon::start() {
  auto state = std::make_shared<State>();
  RETURN_IF_ERROR(state->runtime.call([&] { return state->runner.emplace().start(); }));
  return Daemon(std::move(state));
}

Result<> Daemon::register_service(Service service) const {
  ASSIGN_OR_RETURN(const auto advertisement, Advertisement::from(service));
  return state_->call<void>([&](Runner& runner) {
    runner.add(service.full_name(), advertisement);
    return Result<>();
  });
}

Daemon::Done Daemon::unregister(std::string full_name) const {
  return state_->post([name = std::move(full_name)](auto& runner) { runner->remove(name); });
}

Result<Receiver<ServiceEvent>> Daemon::browse(std::string type) const {
  const auto name = Name::parse(type);
  if (!name) return fail("invalid service type");
  return state_->call<Receiver<ServiceEvent>>(
      [&](Runner& runner) { return runner.browse(*name, type); });
}

Daemon::Done Daemon::shutdown() const {
  return state_->post([](auto& runner) { runner.reset(); });
}

}  // namespace velmorak::p2p::dns_sd
