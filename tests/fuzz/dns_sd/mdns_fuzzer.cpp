/*
 * Replays one mDNS message to a responder and a browser on a simulated clock, and aborts when
 * either breaks a rule. Input that doesn't parse ends the run at once, and a parsed message must
 * first survive encoding. Each round then delivers the message if it is due, polls both machines,
 * checks their output and moves the clock on.
 */
#include <cstdlib>

#include "base/text.h"
#include "p2p/dns_sd/browser.h"
#include "p2p/dns_sd/responder.h"

namespace velmorak::p2p::dns_sd {
namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

void require_sendable(const std::vector<Outgoing>& messages) {
  for (const Outgoing& outgoing : messages) {
    const Bytes packet = outgoing.message.encode();
    require(packet.size() <= 1500 && Message::parse(packet) == outgoing.message);
  }
}

// The message arrives again and again, so that it meets every phase of both machines.
void fuzz(ByteView packet) {
  const auto message = Message::parse(packet);
  if (!message) return;
  require(Message::parse(message->encode()) == message);

  const std::string type = "_a._udp.local.";
  const IpAddress address = IpAddress::v4({10, 0, 0, 1});
  const Interfaces interfaces = {{1, {address}}};
  Instant now;
  Responder responder(*Advertisement::from({type, "x.y", "own.local."}), interfaces, now, 1);
  Browser browser(*Name::parse(type), type, interfaces, now);

  for (int round = 0; round < 12; ++round) {
    if (round % 5 == 1) {
      // Deliveries fall in rounds 1, 6 and 11. The last one comes from port 40000, so the
      // responder also meets a sender that doesn't use the mDNS port.
      const std::uint16_t port = round < 10 ? kMdnsPort : 40000;
      if (const auto reply = responder.receive(*message, 1, {address, port}, now)) {
        require_sendable({*reply});
      }
      browser.receive(*message, 1, now);
    }
    require_sendable(responder.poll(now));
    const Browser::Output output = browser.poll(now);
    require_sendable(output.queries);
    for (const ServiceEvent& event : output.events) {
      require(std::visit([](const auto& e) { return is_valid_utf8(e.full_name); }, event));
    }
    // A deadline that is not in the future would make the daemon spin.
    require(responder.next_poll() > now && browser.next_poll() > now);
    // The pauses are 0 s, 1 s, 4 s and so on, so rounds 0 and 1 share one instant and round 11
    // runs 385 s after the start.
    now += round * round * 1s;
  }
}

}  // namespace
}  // namespace velmorak::p2p::dns_sd

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmorak::p2p::dns_sd::fuzz({data, size});
  return 0;
}
