#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace velmorak::test {

// While it lives, it may change the frames of every QUIC packet that this thread encrypts. That
// makes a hostile peer of a session: a stranger needs nobody's key but its own to be listened to.
class Tampering {
 public:
  using Change = std::function<void(std::span<std::uint8_t> frames)>;

  explicit Tampering(Change change);
  Tampering(const Tampering&) = delete;
  Tampering& operator=(const Tampering&) = delete;
  ~Tampering();

 private:
  Change change_;
};

}  // namespace velmorak::test
