/*
 * Starts a helper program, the probe, and checks how sibling programs are found, waited for and
 * given their arguments. The first argument tells the probe what to do, and results come back
 * through its exit code or through files. The last test has the probe die in the middle of
 * writing, to show that a sealed file is whole at any moment.
 */
#include "common/sibling.h"

#include <gtest/gtest.h>

#include "common/store/sealed_file.h"
#include "os/environment.h"
#include "os/file.h"
#include "support/temp_folder.h"
#include "support/wait.h"

namespace velmorak::common {
namespace {

constexpr std::string_view kProbe = "sibling_probe";

std::filesystem::path beside_this_program(std::string_view name) {
  // Siblings are looked up in the folder of the running program, so the probe must be built next
  // to this test.
  return os::own_executable()->replace_filename(os::executable_name(name));
}

TEST(Sibling, ThatIsMissingIsNamedInTheError) {
  EXPECT_EQ(launch_sibling("nobody", {}).error().text,
            os::path_text(beside_this_program("nobody")) + " not found");
}

TEST(Sibling, SucceedsByEndingWellOrByRunningOn) {
  EXPECT_EQ(run_sibling_and_wait(kProbe, {"exit", "0"}, 60s), true);
  EXPECT_EQ(run_sibling_and_wait(kProbe, {"exit", "1"}, 60s), false);

  const test::TempFolder folder;
  const auto sign = folder / "sign";
  // The sign does not exist yet, so the probe is still waiting when the 60 ms are over, and that
  // counts as success.
  EXPECT_EQ(run_sibling_and_wait(kProbe, {"remove-when-there", os::path_text(sign)}, 60ms), true);
  // Creating the sign lets the probe remove it and end, which also proves that it outlived the
  // call.
  test::set_file_contents(sign, "");
  EXPECT_TRUE(test::wait_until([&] { return !os::file_exists(sign); }));
}

TEST(Sibling, IsFoundInAnyFolderAndGetsItsArgumentsUnchanged) {
  const test::TempFolder root;
  const auto folder = root / u8"Año nuevo 電脳";
  ASSERT_TRUE(os::create_folders(folder));
  for (const char* name : {"first one", "second"}) {
    // The copies make "second" a sibling of "first one" in the new folder.
    std::filesystem::copy_file(beside_this_program(kProbe), folder / os::executable_name(name));
  }

  // The arguments pass through two starts, from here to "first one" and from there to "second",
  // which joins them with bars. The empty argument shows as two bars in a row.
  const auto first = os::DetachedProcess::start(
      folder / os::executable_name("first one"),
      {"run", "second", "echo", os::path_text(folder / "out"), "a b", "", R"(q"\")", R"(ñ\)", "*"});
  ASSERT_TRUE(test::wait_until([&] { return first.value().exit_code().value().has_value(); }));
  EXPECT_EQ(test::file_contents(folder / "out"), R"(a b||q"\"|ñ\|*)");
}

TEST(SealedFile, IsWholeWheneverItsWriterDies) {
  const test::TempFolder folder;
  const auto file = folder / "state.bin";
  // Makes sure there is a whole file to read even if the probe dies before its first write is
  // done.
  ASSERT_TRUE(store::write_sealed_file(file, Bytes(100'000)));
  // The delays grow by half, 500, 750, 1125 and so on, so that death comes at different points of
  // a write.
  for (int micros = 500; micros < 30'000; micros = micros * 3 / 2) {
    const std::vector<std::string> errand{"rewrite-and-die", os::path_text(file),
                                          std::to_string(micros)};
    ASSERT_EQ(run_sibling_and_wait(kProbe, errand, 60s), true);
    // Which fill byte was last depends on timing, so just the size is compared.
    EXPECT_EQ(store::read_sealed_file(file).value().value().size(), 100'000U);
  }
}

}  // namespace
}  // namespace velmorak::common
