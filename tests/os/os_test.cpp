/*
 * Exercises random bytes, network adapters, sealing, files, locks and the handing over of text
 * between two starts of a program. The code names no system: where a listener may need window
 * messages, it calls pump_messages, which the tests of each system define. Locks and listeners
 * live as long as their scope, so the inner blocks decide when they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

#include "os/adapters.h"
#include "os/file.h"
#include "os/file_lock.h"
#include "os/pump_messages.h"
#include "os/random.h"
#include "os/seal.h"
#include "os/single_instance.h"
#include "os/system.h"
#include "support/temp_folder.h"
#include "support/wait.h"

namespace velmorak::os {
namespace {

TEST(Random, NeverRepeats) { EXPECT_NE(random_bytes_32(), random_bytes_32()); }

TEST(Adapters, IncludeLoopbackWithItsIndexAndPrefix) {
  const auto addresses = interface_addresses().value();
  const auto loopback =
      std::ranges::find(addresses, IpAddress::v4({127, 0, 0, 1}), &InterfaceAddress::address);
  ASSERT_NE(loopback, addresses.end());
  EXPECT_EQ(loopback->prefix_length, 8U);
  EXPECT_NE(loopback->index, 0U);
  EXPECT_TRUE(loopback->is_up);
}

TEST(System, KnowsItsVersionAndName) {
  EXPECT_GT(system_version().value().major, 2U);
  EXPECT_NE(computer_name().value(), "");
}

TEST(Seal, HidesTheBytesAndOpensOnlyUnchangedWithTheSameEntropy) {
  const ByteView secret = bytes_of("a secret of some length");
  const ByteView entropy = bytes_of("entropy");
  Bytes sealed = seal(secret, entropy).value();
  EXPECT_FALSE(text_of(sealed).contains("secret"));
  // Equal secrets must not give equal sealed bytes, or a reader could tell that they match.
  EXPECT_NE(sealed, seal(secret, entropy).value());
  EXPECT_EQ(unseal(sealed, entropy), to_bytes(secret));
  EXPECT_EQ(unseal(seal({}, entropy).value(), entropy), Bytes());

  EXPECT_FALSE(unseal(sealed, bytes_of("another")));
  EXPECT_FALSE(unseal(sealed, {}));
  EXPECT_FALSE(unseal({}, entropy));
  sealed[sealed.size() - 30] ^= 0x10;
  EXPECT_FALSE(unseal(sealed, entropy));
}

TEST(File, MissingIsNoErrorButUnreadableIs) {
  const test::TempFolder folder;
  EXPECT_EQ(read_file(folder / "no" / "file").value(), std::nullopt);
  EXPECT_TRUE(remove_file_if_exists(folder / "no" / "file"));
  EXPECT_FALSE(read_file(folder.path()));

  const Bytes large(100'000, 7);
  ASSERT_TRUE(write_file(folder / "file", large));
  EXPECT_EQ(read_file(folder / "file").value(), large);
  // Writing nothing over 100,000 bytes must cut the file to zero length, which reads as empty
  // bytes and not as nullopt.
  ASSERT_TRUE(write_file(folder / "file", {}));
  EXPECT_EQ(read_file(folder / "file").value(), Bytes());
}

TEST(FileLock, LetsOneHolderInAtATime) {
  const test::TempFolder folder;
  std::atomic<int> holders = 0;
  const auto take_turns = [&] {
    for (int turn = 0; turn < 20; ++turn) {
      // Released at the end of each turn, after the count has gone back down. Were both threads
      // inside at once, the second increment would give 2.
      const auto lock = FileLock::acquire(folder / "turns.lock");
      EXPECT_TRUE(lock);
      EXPECT_EQ(++holders, 1);
      std::this_thread::sleep_for(1ms);
      --holders;
    }
  };
  // Declared last, so its destructor joins the thread before the lambda, the counter and the
  // folder are gone.
  const std::jthread rival(take_turns);
  take_turns();
}

TEST(SingleInstance, OnlyOneIsFirstUntilItLetsGo) {
  {
    const auto first = InstanceLock::acquire("VelmorakTest").value();
    EXPECT_TRUE(first.is_first());
    // This lock dies with the statement and must not free the name that first still holds.
    EXPECT_FALSE(InstanceLock::acquire("VelmorakTest").value().is_first());
    EXPECT_TRUE(InstanceLock::acquire("VelmorakOther").value().is_first());
  }
  EXPECT_TRUE(InstanceLock::acquire("VelmorakTest").value().is_first());
}

TEST(SingleInstance, AHandOverWaitsForTheListenerAndArrivesAsValidText) {
  // Needs a thread of its own, because hand_over waits for a listener that this thread has yet to
  // start.
  auto second_start = std::async(std::launch::async, [] {
    return hand_over("VelmorakTest", "año\xFF") && hand_over("VelmorakTest", "");
  });
  std::vector<std::string> received;
  {
    const auto listener = HandOverListener::start(
        "VelmorakTest", [&](std::string text) { received.push_back(std::move(text)); });
    ASSERT_TRUE(listener);
    ASSERT_TRUE(test::wait_until([&] {
      // The listener may depend on this thread running its messages, so a plain blocking wait
      // could hang.
      pump_messages();
      return second_start.wait_for(0s) == std::future_status::ready;
    }));
  }
  EXPECT_TRUE(second_start.get());
  // A lone 0xFF byte is not UTF-8 and becomes U+FFFD; empty text still counts as a hand-over.
  EXPECT_EQ(received, (std::vector<std::string>{"año\uFFFD", ""}));
}

}  // namespace
}  // namespace velmorak::os
