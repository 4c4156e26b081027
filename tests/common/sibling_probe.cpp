// The program that sibling_test.cpp starts. Its first argument says what it does.

#include <fmt/ranges.h>

#include "common/sibling.h"
#include "common/store/sealed_file.h"
#include "os/environment.h"
#include "os/file.h"
#include "support/wait.h"

int main(int argc, char** argv) {
  using namespace velmorak;
  const auto all = os::arguments(argc, argv);
  const std::string& verb = all.at(0);
  const std::string& object = all.at(1);
  const std::vector<std::string> rest(all.begin() + 2, all.end());
  const auto file = os::path_from_text(object);

  if (verb == "exit") return std::stoi(object);
  if (verb == "run") return !common::run_sibling_and_wait(object, rest, 60s).value();
  if (verb == "echo")
    return !os::write_file(file, bytes_of(fmt::format("{}", fmt::join(rest, "|"))));
  if (verb == "remove-when-there") {
    // The test may still be writing the file when it appears, and Windows removes no open file.
    return !test::wait_until(
        [&] { return os::file_exists(file) && os::remove_file_if_exists(file).has_value(); });
  }
  if (verb == "rewrite-and-die") {
    const std::jthread killer([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(std::stoi(rest.at(0))));
      std::_Exit(0);
    });
    for (std::uint8_t fill = 0;; ++fill) {
      std::ignore = common::store::write_sealed_file(file, Bytes(100'000, fill));
    }
  }
  return 2;
}
