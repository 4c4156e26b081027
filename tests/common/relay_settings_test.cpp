/*
 * Holds two checks of the same setting against each other: the CMake script that runs at configure
 * time and parse_relay_list, which the programs use. Each list goes to both, the script being run
 * as a separate process with files for input and output. The table doesn't say which lists are
 * good; the parser's verdict decides what the script must answer.
 */
#include <gtest/gtest.h>

#include "common/network/relays.h"
#include "os/environment.h"
#include "os/process.h"
#include "support/paths.h"
#include "support/temp_folder.h"
#include "support/wait.h"

namespace velmorak::common::network {
namespace {

// What the configure step says of a relay list: nothing when it takes the list.
std::string configure_fault(std::string_view list) {
  const test::TempFolder folder;
  // A file carries quotes, backslashes and line breaks to the script without the quoting rules of
  // a command line.
  test::set_file_contents(folder / "in", list);
  const auto cmake = os::DetachedProcess::start(
      VELMORAK_CMAKE_COMMAND,
      {"-DIN=" + os::path_text(folder / "in"), "-DOUT=" + os::path_text(folder / "out"), "-P",
       os::path_text(test::source_path("tests/common/relay_urls_fault.cmake"))});
  // start does not wait for the process, and exit_code holds nothing until it has ended; the
  // output is read after that.
  EXPECT_TRUE(test::wait_until([&] { return cmake.value().exit_code().value().has_value(); }));
  // A refused list also ends with 0, so any other code means that the script itself failed.
  EXPECT_EQ(cmake->exit_code().value(), 0);
  return test::file_contents(folder / "out");
}

TEST(RelaySettings, TheConfigureStepRefusesEveryListThatTheProgramsWouldRefuse) {
  const char* lists[] = {
      "",
      " ,\t\n",
      "https://relay.example",
      " HTTPS://Relay.Example:443/x?y#z, https://b.example/%41 https://[::1]:7842",
      "https://[::ffff:1.2.3.4]/",
      "http://relay.example",
      "https://a.example ftp://b.example",
      "https://a.example:65536",
      "https://[1.2.3.4]",
      "nonsense",
      "https://a.example/a|b",
      "https://a.example/<x>",
      "https://a.example/{x}",
      "https://a.example/\"x",
      "https://a.example/^",
      "https://a.example/`",
      "https://a.example/\\",
  };
  for (const char* list : lists) {
    const auto parsed = parse_relay_list(list);
    const std::string fault = configure_fault(list);
    if (parsed) {
      EXPECT_EQ(fault, "") << list;
    } else {
      // The middle of the message, which names the entry, is left open; the setting's name and the
      // reason are fixed.
      EXPECT_TRUE(fault.starts_with("VELMORAK_RELAY_URLS: ") &&
                  fault.ends_with(" is not an https URL"))
          << list << ": " << fault;
    }
  }
  // Stricter than the programs, which take a user name too.
  EXPECT_NE(configure_fault("https://me@relay.example"), "");
}

}  // namespace
}  // namespace velmorak::common::network
