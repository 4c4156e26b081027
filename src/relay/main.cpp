#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>

#include "base/build_settings.h"
#include "base/log.h"
#include "base/runtime.h"
#include "os/file.h"
#include "p2p/address_discovery.h"
#include "relay/options.h"
#include "relay/server.h"
#include "relay/trim_rule.h"

namespace velmorak::relay {
namespace {

constexpr Logger kLog{"velmorak_relay"};
constexpr int kUsageError = 2;

Result<std::string> read_text(const std::filesystem::path& path) {
  const auto bytes = os::read_file(path);
  if (!bytes) return fail("cannot read {}: {}", path.string(), bytes.error());
  if (!*bytes) return fail("{} does not exist", path.string());
  return std::string(text_of(**bytes));
}

Result<p2p::relay::TlsCredentials> load_credentials(const Options& options) {
  ASSIGN_OR_RETURN(const std::string chain, read_text(options.certificate));
  ASSIGN_OR_RETURN(const std::string key, read_text(options.key));
  auto credentials = p2p::relay::TlsCredentials::for_server(chain, key);
  if (credentials) return credentials;
  return fail("cannot use {} with {}: {}", options.certificate.string(), options.key.string(),
              credentials.error());
}

// Each client takes a descriptor, and the usual soft limit is 1,024.
void make_room_for(Limits& limits) {
  constexpr rlim_t kOwnDescriptors = 32;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  const rlimit raised{files.rlim_max, files.rlim_max};
  if (setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
  if (files.rlim_cur >= limits.clients + kOwnDescriptors) return;
  limits.clients = files.rlim_cur - std::min(files.rlim_cur, kOwnDescriptors);
  kLog.warn("the limit on open files leaves room for only {} clients", limits.clients);
}

// Connections begin on the handshake thread and live on the forwarding one. With an arena of the
// allocator for each thread, what one of them frees could not serve the other, and both would grow
// to their own peak.
void share_one_arena() { mallopt(M_ARENA_MAX, 1); }

// What the clients hold, roughly: their buffers and the queues. Those still in their handshake
// count too, or the memory that a flood of handshakes took would never go back.
std::size_t held_by_clients(Runtime& forwarding, const Server& server) {
  constexpr std::size_t kClientCost = 32 * 1024;
  return forwarding.call(
      [&] { return server.connections() * kClientCost + server.queued_bytes(); });
}

Task<> give_memory_back(Runtime& forwarding, const Server& server) {
  constexpr auto kInterval = 5s;
  TrimRule rule;
  for (;;) {
    co_await sleep_for(kInterval);
    if (rule.worth_it(held_by_clients(forwarding, server))) malloc_trim(0);
  }
}

// Threads inherit the mask, so this comes before the first is started.
sigset_t block_stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

// As it does for TCP, [::] stands for both families.
Result<p2p::AddressDiscoveryServer> start_discovery(const IpAddress& ip) {
  constexpr std::uint16_t kPort = p2p::RelayConfig::kAddressDiscoveryPort;
  std::vector<SocketAddress> addresses{{ip, kPort}};
  if (ip.is_v6() && ip.is_unspecified()) addresses.push_back({IpAddress(), kPort});
  auto discovery = p2p::AddressDiscoveryServer::bind(std::move(addresses));
  if (!discovery) return fail("no address discovery: {}", discovery.error());
  for (const SocketAddress& bound : discovery->bound_sockets()) {
    kLog.info("address discovery on UDP {}", bound);
  }
  return discovery;
}

Result<> serve_until_stopped(Options options) {
  start_log({{"", options.verbose ? LogLevel::Debug : LogLevel::Info}});
  ASSIGN_OR_RETURN(const auto credentials, load_credentials(options));
  make_room_for(options.limits);
  share_one_arena();
  const sigset_t stop_signals = block_stop_signals();

  Runtime runtime("relay");
  ASSIGN_OR_RETURN(Server server, runtime.call([&] {
    return Server::start({options.listen, credentials, options.limits});
  }));
  // A thread of its own keeps a flood of handshakes from delaying the forwarding.
  Runtime discovery_runtime("discovery");
  auto discovery = discovery_runtime.call([&] { return start_discovery(options.listen.ip); });
  if (discovery) {
    // On a thread that does not forward, and gone before the server is.
    const Job trimming =
        discovery_runtime.call([&] { return spawn(give_memory_back(runtime, server)); });
    kLog.info("listening on {}", server.address());
    int received = 0;
    sigwait(&stop_signals, &received);
    discovery_runtime.call([&] { const auto stopping = *std::move(discovery); });
  }
  runtime.call([&] { const Server stopping = std::move(server); });
  RETURN_IF_ERROR(std::move(discovery));
  kLog.info("stopped");
  return {};
}

int run(std::span<const std::string_view> arguments) {
  const auto options = Options::parse(arguments);
  if (!options) {
    fmt::print(stderr, "velmorak-relay: {}\n\n{}", options.error(), usage());
    return kUsageError;
  }
  if (options->action == Options::Action::PrintHelp) {
    fmt::print("{}", usage());
  } else if (options->action == Options::Action::PrintVersion) {
    fmt::print("velmorak-relay {}\n", build_settings::kVersion);
  } else if (const Result<> served = serve_until_stopped(*options); !served) {
    fmt::print(stderr, "velmorak-relay: {}\n", served.error());
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace velmorak::relay

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
  return velmorak::relay::run(arguments);
}
