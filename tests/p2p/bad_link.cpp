/*
 * Passes UDP packets between a client and a server while losing, queueing and delaying them.
 * on_packet decides a packet's fate on arrival and files it in under_way_ by the time it is due;
 * the alarm then has deliver send what is due and is set again for the next one. A later change to
 * conditions leaves packets already under way as they are.
 */
#include "p2p/bad_link.h"

namespace velmorak::test {

BadLink::BadLink(const SocketAddress& server, const LinkConditions& initial)
    : conditions(initial),
      server_(server),
      socket_(
          p2p::UdpSocket::bind({server.ip, 0}, {std::bind_front(&BadLink::on_packet, this), [] {}})
              .value()) {}

void BadLink::on_packet(const SocketAddress& source, ByteView packet) {
  // Whoever is not the server is taken for the client, so the client has to speak first for
  // replies to find it.
  if (source != server_) client_ = source;
  const SocketAddress& destination = source == server_ ? client_ : server_;
  if (tap) tap(destination, packet);
  std::uniform_real_distribution<> chance;
  if (chance(random_) < conditions.loss) return;

  Instant leaves = Clock::now();
  if (conditions.bits_per_second > 0) {
    const auto time_for = [this](std::size_t bytes) {
      return duration_cast<Duration>(1s * (8.0 * bytes / conditions.bits_per_second));
    };
    Instant& busy_until = busy_until_[destination];
    // At 8000 bits per second a queue of 1000 bytes takes one second to empty, so a packet is
    // dropped if the line is already taken for longer than that. Its own size does not count.
    if (busy_until > leaves + time_for(conditions.queue_bytes)) return;
    // max keeps an idle line from saving up time: a packet starts now or when the one before it is
    // through, whichever is later.
    leaves = busy_until = std::max(busy_until, leaves) + time_for(packet.size());
  }
  const Instant arrives =
      leaves + conditions.delay + duration_cast<Duration>(conditions.jitter * chance(random_));
  under_way_.emplace(arrives, std::pair(destination, to_bytes(packet)));
  alarm_.ring_by(arrives);
}

void BadLink::deliver() {
  while (!under_way_.empty() && under_way_.begin()->first <= Clock::now()) {
    const auto [destination, packet] = std::move(under_way_.extract(under_way_.begin()).mapped());
    socket_.send(destination, packet);
  }
  socket_.flush();
  if (!under_way_.empty()) alarm_.ring_by(under_way_.begin()->first);
}

}  // namespace velmorak::test
