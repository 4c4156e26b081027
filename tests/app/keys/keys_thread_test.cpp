#include "app/keys/keys_thread.h"

#include <gmock/gmock.h>

#include <mutex>
#include <ranges>

#include "desk.h"
#include "support/log_capture.h"
#include "support/wait.h"

namespace velmorak::app {
namespace {

using enum Key;
using test::wait_until;

class Keys : public testing::Test {
 protected:
  void start() {
    auto keys = spawn_keys_thread(desk_->app_window(), proto::Os::Windows, [this](proto::Key key) {
      const std::scoped_lock lock(mutex_);
      sent_ += fmt::format("{}{}{}", sent_.empty() ? "" : " ", key.is_down ? '+' : '-', key.code);
    });
    ASSERT_TRUE(keys) << keys.error().text;
    keys_ = *std::move(keys);
  }

  void press(const std::vector<Key>& chord) {
    for (const Key key : chord) desk_->set_key(key, true);
  }
  void release(const std::vector<Key>& chord) {
    for (const Key key : chord | std::views::reverse) desk_->set_key(key, false);
  }
  void type(const std::vector<Key>& chord) {
    press(chord);
    release(chord);
  }

  // Everything that the host has been sent: "+4" is a press of that usage, and "-4" its release.
  testing::AssertionResult host_got(std::string_view expected) {
    const auto sent = [this] {
      const std::scoped_lock lock(mutex_);
      return sent_;
    };
    if (wait_until([&] { return sent() == expected; })) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "it got " << sent();
  }

  testing::AssertionResult pc_got(const std::vector<Key>& expected) {
    if (wait_until([&] { return desk_->typed_locally() == expected; })) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << testing::PrintToString(desk_->typed_locally());
  }

  test::LogCapture log_;
  std::unique_ptr<Desk> desk_ = Desk::create();
  std::mutex mutex_;
  std::string sent_;
  std::unique_ptr<KeysThread> keys_;
};

TEST_F(Keys, SystemCombinationsGoToTheSessionAndNowhereElse) {
  start();
  type({Alt, Tab});
  type({Gui});
  // Quick typing: Alt is down before the last letter is up.
  press({A, Alt});
  release({A});
  type({Tab});
  release({Alt});
  EXPECT_TRUE(host_got("+226 +43 -43 -226 +227 -227 +4 +226 -4 +43 -43 -226"));
  EXPECT_TRUE(pc_got({}));
}

TEST_F(Keys, CtrlAltHomeKeepsTheKeysOnThisPcAndHandsThemBack) {
  start();
  type({Control, Alt, Home});
  EXPECT_TRUE(host_got("+224 +226 -226 -224"));
  EXPECT_FALSE(keys_->capturing());
  EXPECT_TRUE(wait_until([&] { return log_.contains("keys: Ctrl+Alt+Home capturing=false"); }));
  type({A});
  EXPECT_TRUE(pc_got({A}));

  type({Control, Alt, Home});
  type({Control, A});
  EXPECT_TRUE(host_got("+224 +226 -226 -224 +224 +4 -4 -224"));
  EXPECT_TRUE(keys_->capturing());
  EXPECT_TRUE(pc_got({A, Control, Alt}));
}

TEST_F(Keys, LosingTheFrontReleasesHeldKeysAndLeavesTypingAlone) {
  start();
  press({Shift, A});
  ASSERT_TRUE(host_got("+225 +4"));
  desk_->put_app_in_front(false);
  EXPECT_TRUE(host_got("+225 +4 -4 -225"));
  type({B});
  release({Shift, A});
  EXPECT_TRUE(pc_got({B}));

  desk_->put_app_in_front(true);
  type({A});
  EXPECT_TRUE(host_got("+225 +4 -4 -225 +4 -4"));
}

TEST_F(Keys, AKeyThatWasDownBeforeStaysOnThisPc) {
  press({Control, Alt});
  start();
  // The chord needs both to be known as held.
  type({Home});
  EXPECT_TRUE(wait_until([&] { return !keys_->capturing(); }));
  release({Control, Alt});
  keys_.reset();
  EXPECT_TRUE(host_got(""));
}

TEST_F(Keys, StoppingReleasesHeldKeysAndGivesTheKeyboardBack) {
  start();
  press({Shift, A});
  ASSERT_TRUE(host_got("+225 +4"));
  keys_.reset();
  EXPECT_TRUE(host_got("+225 +4 -4 -225"));
  EXPECT_TRUE(log_.contains("keys: the hook is off"));
  type({B});
  release({Shift, A});
  EXPECT_TRUE(pc_got({B}));

  start();
  type({B});
  EXPECT_TRUE(host_got("+225 +4 -4 -225 +5 -5"));
}

}  // namespace
}  // namespace velmorak::app
