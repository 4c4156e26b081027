#pragma once

#include <string>

#include "support/child_process.h"

namespace velmorak::test {

// A machine of its own as far as the network goes, with only its loopback up. Linux only, and it
// takes the rights that tests/support/sandbox gives.
class NetworkNamespace {
 public:
  // While this lives, the sockets, threads and children that the thread makes are in the namespace,
  // and they stay there.
  class Visit {
   public:
    explicit Visit(const NetworkNamespace& network);
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;
    ~Visit();

   private:
    int home_;
  };

  NetworkNamespace();
  NetworkNamespace(const NetworkNamespace&) = delete;
  NetworkNamespace& operator=(const NetworkNamespace&) = delete;
  ~NetworkNamespace();

  [[nodiscard]] Visit enter() const { return Visit(*this); }

  // The command, changed to run in this namespace.
  Command command(Command command) const;

  // Runs shell commands (ip, nft, tc) in this namespace; all must succeed. Returns their output.
  std::string shell(const std::string& script) const;

  // Joins two namespaces with a cable whose ends get the given names, and brings both ends up.
  void connect(const std::string& device, const NetworkNamespace& peer,
               const std::string& peer_device) const;

 private:
  std::string path() const;

  int handle_;
};

}  // namespace velmorak::test
