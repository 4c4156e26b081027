#include "support/network_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <system_error>

namespace velmorak::test {
namespace {

int checked(int result, const char* what) {
  if (result < 0) throw std::system_error(errno, std::generic_category(), what);
  return result;
}

int open_current() {
  return checked(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC), "opening a namespace");
}

}  // namespace

NetworkNamespace::Visit::Visit(const NetworkNamespace& network) : home_(open_current()) {
  checked(setns(network.handle_, CLONE_NEWNET), "entering a network namespace");
}

NetworkNamespace::Visit::~Visit() {
  setns(home_, CLONE_NEWNET);
  close(home_);
}

NetworkNamespace::NetworkNamespace() : handle_(open_current()) {
  {
    const Visit comes_back(*this);
    close(handle_);
    checked(unshare(CLONE_NEWNET), "making a network namespace");
    handle_ = open_current();
  }
  shell("ip link set lo up");
}

NetworkNamespace::~NetworkNamespace() { close(handle_); }

Command NetworkNamespace::command(Command command) const {
  command.arguments.insert(command.arguments.begin(), {"nsenter", "--net=" + path()});
  return command;
}

std::string NetworkNamespace::shell(const std::string& script) const {
  return output_of(command({{"sh", "-ec", script}}));
}

void NetworkNamespace::connect(const std::string& device, const NetworkNamespace& peer,
                               const std::string& peer_device) const {
  shell("ip link add name " + device + " up type veth peer name " + peer_device + " netns " +
        peer.path());
  peer.shell("ip link set dev " + peer_device + " up");

  // The kernel notices the carrier a little later, and drops packets until then.
  const auto is_up = [](const NetworkNamespace& network, const std::string& name) {
    return network.shell("ip link show dev " + name).contains("state UP");
  };
  if (!wait_until([&] { return is_up(*this, device) && is_up(peer, peer_device); })) {
    throw std::runtime_error(device + " did not come up");
  }
}

std::string NetworkNamespace::path() const {
  return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(handle_);
}

}  // namespace velmorak::test
