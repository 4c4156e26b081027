#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>

#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/paths.h"
#include "support/temp_folder.h"
#include "support/wine.h"

namespace velmorak::host {
namespace {

namespace fs = std::filesystem;

std::string resource(const fs::path& program, int type) {
  return test::output_of({{"wrestool", "--extract", "--raw", fmt::format("--type={}", type),
                           "--name=1", program.string()}});
}

// The texts of a version block are UTF-16; its ASCII is enough to find them.
std::string narrowed(std::string_view utf16) {
  std::string narrow;
  for (std::size_t at = 0; at + 1 < utf16.size(); at += 2) narrow += utf16[at] ? utf16[at] : '|';
  return narrow;
}

std::uint32_t little_endian_at(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

TEST(WindowsHostProgram, IsAWindowedProgramWithItsIconsVersionAndManifest) {
  SKIP_WITHOUT_WINDOWS_PROGRAM("velmorak-host");
  const fs::path program = test::windows_program_path("velmorak-host");

  constexpr std::size_t kSubsystemInPeHeader = 92;
  constexpr char kWindowsGui = 2;
  const std::string image = test::file_contents(program);
  EXPECT_EQ(image.at(image.find(std::string_view("PE\0\0", 4)) + kSubsystemInPeHeader),
            kWindowsGui);

  const test::TempFolder folder;
  test::output_of({{"wrestool", "--extract", "--type=14", "--name=1", "--output",
                    folder / "icon.ico", program.string()}});
  const std::string icons = test::output_of({{"icotool", "--list", folder / "icon.ico"}});
  for (const int size : {16, 20, 24, 32, 40, 48, 64, 256}) {
    EXPECT_TRUE(icons.contains(fmt::format("--width={0} --height={0} --bit-depth=32", size)))
        << icons;
  }
  EXPECT_EQ(test::occurrences(icons, "--icon"), 8);

  const std::string version = resource(program, 16);
  const std::string texts = narrowed(version);
  const auto entry = [&](std::string_view key) {
    const std::size_t found = texts.find(key);
    if (found == std::string::npos) return std::string();
    const std::size_t value = texts.find_first_not_of('|', found + key.size());
    return texts.substr(value, texts.find('|', value) - value);
  };
  EXPECT_EQ(entry("FileDescription"), "Fenwiq");
  EXPECT_EQ(entry("ProductName"), "Fenwiq");
  EXPECT_EQ(entry("InternalName"), "velmorak-host");
  EXPECT_EQ(entry("OriginalFilename"), "velmorak-host.exe");
  EXPECT_EQ(entry("FileVersion"), "0.1.4");
  EXPECT_EQ(entry("ProductVersion"), "0.1.4");
  constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
  const std::size_t fixed = version.find(std::string_view("\xBD\x04\xEF\xFE", 4));
  ASSERT_NE(fixed, std::string::npos);
  EXPECT_EQ(little_endian_at(version, fixed), kFixedSignature);
  EXPECT_EQ(little_endian_at(version, fixed + 8), 0x0000'0001U);   // File version 0.1
  EXPECT_EQ(little_endian_at(version, fixed + 12), 0x0004'0000U);  // .4.0
  EXPECT_EQ(little_endian_at(version, fixed + 16), 0x0000'0001U);  // Product version 0.1
  EXPECT_EQ(little_endian_at(version, fixed + 20), 0x0004'0000U);  // .4.0

  const std::string manifest = resource(program, 24);
  for (const char* setting : {">true/pm<", ">PerMonitorV2<", "level=\"asInvoker\"",
                              "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""}) {
    EXPECT_TRUE(manifest.contains(setting)) << setting;
  }
}

}  // namespace
}  // namespace velmorak::host
