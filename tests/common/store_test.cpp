/*
 * Checks what the programs keep on disk: sealed files, the identity made from them, the approved
 * devices, the onboarding progress and the pairing switch. Most tests share a fixture that gives
 * them a fresh folder, helpers to write and read sealed files, and a capture of the log. The same
 * few questions come back for each store: what a missing, damaged or unwritable file leads to, and
 * what remains on disk and in memory afterwards.
 */
#include <gtest/gtest.h>

#include "base/build_settings.h"
#include "common/store/approved_devices.h"
#include "common/store/identity.h"
#include "common/store/pair_switch.h"
#include "common/store/progress.h"
#include "common/store/sealed_file.h"
#include "os/environment.h"
#include "os/process.h"
#include "os/seal.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace velmorak::common::store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The start of 2001 in Unix time. The device list counts lastConnected from here, so this moment
// is written as 0.0.
constexpr DeviceStore::WallClock::time_point k2001{978'307'200s};

class Store : public testing::Test {
 protected:
  // A failed ASSERT leaves just this helper, and the test that called it goes on.
  void write(std::string_view name, std::string_view plain) {
    ASSERT_TRUE(write_sealed_file(folder / name, bytes_of(plain)));
  }
  std::string read(std::string_view name) {
    return std::string(text_of(read_sealed_file(folder / name).value().value()));
  }
  // A folder in the place of the temporary file makes every write of the target fail.
  void block_writes(std::string_view stem) {
    // The name must be the one that write_sealed_file uses in this process: the stem without its
    // extension, so "approved-devices" blocks approved-devices.json.
    fs::create_directories(folder / fmt::format("{}.{}.tmp", stem, os::process_id()));
  }

  // Must come before folder, whose initialiser uses it. The folder itself is not created here, so
  // the first write has to do that.
  test::TempFolder root;
  fs::path folder = root / u8"José Ñ" / u8"データ";
  test::LogCapture log;
};

TEST_F(Store, ASealedFileIsWrittenWholeIntoNewFoldersAndLeavesNothingBehind) {
  // A missing file is a success without a value, which callers can tell from a file that cannot be
  // read.
  EXPECT_EQ(read_sealed_file(folder / "a.json").value(), std::nullopt);
  write("a.json", "the first text");
  // A leftover temporary file that is longer than the new text; if it were not cut short, some of
  // its x's would end up in the result.
  test::set_file_contents(folder / fmt::format("a.{}.tmp", os::process_id()),
                          std::string(999, 'x'));
  write("a.json", "second");

  EXPECT_EQ(read("a.json"), "second");
  // The raw file must not show the plain text.
  EXPECT_FALSE(test::file_contents(folder / "a.json").contains("second"));
  // One entry means that the temporary file is gone as well.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
}

TEST_F(Store, AFileThatCannotBeUnsealedIsAnErrorThatNamesIt) {
  // Sealed properly but with other entropy, so unsealing must fail just as it does for the empty
  // file.
  const Bytes foreign = os::seal(bytes_of("text"), bytes_of("another entropy")).value();
  for (const std::string_view contents : {std::string_view(), text_of(foreign)}) {
    test::set_file_contents(folder / "a", contents);
    EXPECT_TRUE(read_sealed_file(folder / "a")
                    .error()
                    .text.starts_with(os::path_text(folder / "a") + ": "));
  }
}

TEST_F(Store, AFileSealedWithoutTheEntropyIsReadAndSealedAgainWhenPossible) {
  const std::string old(text_of(os::seal(bytes_of("text"), {}).value()));
  test::set_file_contents(folder / "a", old);
  EXPECT_EQ(read("a"), "text");
  // Reading had a side effect: the file now opens with the store's entropy.
  EXPECT_TRUE(os::unseal(bytes_of(test::file_contents(folder / "a")),
                         bytes_of(build_settings::kStoreEntropy)));

  test::set_file_contents(folder / "b", old);
  // With the second sealing blocked, the read still succeeds, the old bytes stay as they were and
  // the failure goes to the log.
  block_writes("b");
  EXPECT_EQ(read("b"), "text");
  EXPECT_EQ(test::file_contents(folder / "b"), old);
  EXPECT_TRUE(log.contains("b: can't seal it again with the entropy: "));
}

TEST_F(Store, IdentitiesAreMadeOnceAndKept) {
  const auto key = load_or_create_secret_key(folder).value();
  const auto device = load_or_create_device_id(folder).value();
  // These are the marks of a random UUID: version 4 in the upper half of byte 6, and the bits 10
  // at the top of byte 8.
  EXPECT_EQ(device[6] >> 4, 4);
  EXPECT_EQ(device[8] >> 6, 2);
  EXPECT_EQ(load_or_create_secret_key(folder)->seed(), key.seed());
  EXPECT_EQ(load_or_create_device_id(folder), device);
  // Another folder gets another key, so the key is tied to the folder.
  EXPECT_NE(load_or_create_secret_key(root / "other")->seed(), key.seed());
}

TEST_F(Store, AnIdentityIsNeitherReplacedWhenDamagedNorUsedUnlessStored) {
  // One byte too many. Making a new key here would silently change the identity, so the file must
  // be reported and left alone.
  write("secret-key.bin", std::string(33, 'k'));
  EXPECT_EQ(load_or_create_secret_key(folder).error().text,
            os::path_text(folder / "secret-key.bin") + ": 33 bytes, expected 32");
  EXPECT_EQ(read("secret-key.bin").size(), 33U);

  block_writes("device-id");
  // An identity that could not be stored is not handed out, since the next start would come up
  // with a different one.
  EXPECT_FALSE(load_or_create_device_id(folder));
}

TEST_F(Store, DevicesAreKeptInOrderOfTheirLowerCasedNames) {
  auto store = load_approved_devices(folder);
  ASSERT_TRUE(store.add("1", "old name", k2001));
  ASSERT_TRUE(store.add("2", "Émile", k2001));
  ASSERT_TRUE(store.add("3", "Alpha", k2001 + 1250ms));
  ASSERT_TRUE(store.add("4", "éa", k2001));
  // Adding a known id again replaces its record. The time lies 5 seconds before 1970 and is raised
  // to 1970, which is -978307200.0 counted from 2001.
  ASSERT_TRUE(store.add("1", "alpha", DeviceStore::WallClock::time_point(-5s)));
  ASSERT_TRUE(store.touch("4", k2001 + 800'000'000s));

  // Lower-cased, "éa" comes before "émile"; by plain bytes the capital É would have put Émile
  // first.
  EXPECT_EQ(read("approved-devices.json"),
            R"([{"nodeID":"3","name":"Alpha","lastConnected":1.25},)"
            R"({"nodeID":"1","name":"alpha","lastConnected":-978307200.0},)"
            R"({"nodeID":"4","name":"éa","lastConnected":800000000.0},)"
            R"({"nodeID":"2","name":"Émile","lastConnected":0.0}])");
  EXPECT_EQ(load_approved_devices(folder).devices(), store.devices());
}

TEST_F(Store, OfTwoRecordsWithOneIdTouchChangesTheFirstAndRemoveTakesBoth) {
  // Fields may come in any order, the unknown "x" is ignored, and a null lastConnected counts as
  // none, so the second record is written back without it.
  write("approved-devices.json", R"( [{"name":"a","nodeID":"1","lastConnected":7,"x":[{}]},
                                      {"nodeID":"1","name":"b","lastConnected":null}] )");
  auto store = load_approved_devices(folder);
  ASSERT_TRUE(store.touch("1", k2001));
  EXPECT_EQ(read("approved-devices.json"),
            R"([{"nodeID":"1","name":"a","lastConnected":0.0},{"nodeID":"1","name":"b"}])");
  ASSERT_TRUE(store.remove("1"));
  EXPECT_EQ(read("approved-devices.json"), "[]");
}

TEST_F(Store, AFailedWriteApprovesNobodyButStillForgets) {
  auto store = load_approved_devices(folder);
  ASSERT_TRUE(store.add("1", "a", k2001));
  const auto before = store.devices();
  block_writes("approved-devices");

  // Touching an unknown id succeeds although writes are blocked, so it does not try to write.
  EXPECT_TRUE(store.touch("unknown"));
  EXPECT_FALSE(store.touch("1"));
  EXPECT_FALSE(store.add("2", "b"));
  // After a failed add or touch the list in memory is as before, in step with the file.
  EXPECT_EQ(store.devices(), before);
  EXPECT_FALSE(store.remove("1"));
  // Removal is the exception: the device is gone from memory although the file still lists it.
  EXPECT_TRUE(store.devices().empty());
}

TEST_F(Store, AnUnreadableDeviceListCountsAsEmptyAndStays) {
  // One bad record refuses the whole list, be it for a missing field, a wrong type or a repeated
  // key.
  for (const char* text : {"{}", R"([{"nodeID":"1"}])", R"([{"nodeID":1,"name":""}])",
                           R"([{"nodeID":"1","name":"a","name":"a"}])",
                           R"([{"nodeID":"1","name":"a","lastConnected":"x"}])", "[],"}) {
    EXPECT_FALSE(parse_devices_json(text)) << text;
  }
  write("approved-devices.json", R"([["1","a"]])");
  EXPECT_TRUE(load_approved_devices(folder).devices().empty());
  EXPECT_TRUE(
      log.contains("approved devices unreadable, starting with none: invalid type: array, "
                   "expected struct ApprovedDevice"));
  // Loading does not overwrite the file that it could not read, so its contents are still there.
  EXPECT_EQ(read("approved-devices.json"), R"([["1","a"]])");
}

TEST_F(Store, ProgressIsSavedAndFallsBackOnWhetherADeviceIsApproved) {
  EXPECT_EQ(load_progress(folder), Progress());
  ASSERT_TRUE(load_approved_devices(folder).add("1", "a"));
  // With no progress file, an approved device is taken as a sign that the first run is done.
  EXPECT_EQ(load_progress(folder), Progress{.first_run_done = true});

  // The device is still approved, yet first_run_done comes back as false below: a readable file
  // wins over the fallback. The events are given as b, a and are written in sorted order.
  const Progress progress{.dismissed = true, .funnel = {{{"b", 2}, {"a", 1}}}};
  ASSERT_TRUE(save_progress(folder, progress));
  EXPECT_EQ(read("onboarding.json"),
            R"({"first_run_done":false,"dismissed":true,"funnel":{"counts":{"a":1,"b":2}}})");
  EXPECT_EQ(load_progress(folder), progress);

  write("onboarding.json", "[]");
  // A damaged file leads to the same fallback as a missing one.
  EXPECT_EQ(load_progress(folder), Progress{.first_run_done = true});
  EXPECT_TRUE(log.contains("onboarding progress unreadable, starting fresh: "));
}

TEST(Progress, MayLackKeysAndRepeatAnEventButNothingElse) {
  EXPECT_EQ(parse_progress_json("{}"), Progress());
  // For a repeated event the last count holds, whereas a repeated "counts" field is refused below.
  EXPECT_EQ(parse_progress_json(R"({"funnel":{"counts":{"a":1,"a":5}}})")->funnel.counts.at("a"),
            5U);
  for (const char* text : {R"({"funnel":{}})", R"({"funnel":{"counts":{"a":-1}}})",
                           R"({"funnel":{"counts":{"a":1.5}}})", R"({"dismissed":null})",
                           R"({"funnel":{"counts":{},"counts":{}}})"}) {
    EXPECT_FALSE(parse_progress_json(text)) << text;
  }
}

TEST_F(Store, ThePairingSwitchIsAMarkerFile) {
  EXPECT_TRUE(pair_requests_allowed(folder));
  // Repeated values show that setting the current state again is no error, whether the marker has
  // to exist or to be absent.
  for (const bool allowed : {true, false, false, true, true}) {
    ASSERT_TRUE(set_pair_requests_allowed(folder, allowed));
    EXPECT_EQ(pair_requests_allowed(folder), allowed);
    EXPECT_EQ(fs::exists(folder / "pair-requests.off"), !allowed);
  }
}

}  // namespace
}  // namespace velmorak::common::store
