#include "support/wine.h"

#include <fstream>

namespace velmorak::test {
namespace {

namespace fs = std::filesystem;

// The first prefix on a machine is made from nothing.
constexpr std::chrono::minutes kPrefixPatience{3};

fs::path profile_in(const fs::path& prefix) {
  for (const auto& user : fs::directory_iterator(prefix / "drive_c/users")) {
    if (user.path().filename() != "Public") return user;
  }
  throw std::runtime_error("the Wine prefix has no user");
}

}  // namespace

Wine::Wine() {
  output_of({{source_path("tests/support/wine_prefix"), prefix_.path()}}, kPrefixPatience);
}

Wine::~Wine() {
  const ChildProcess stop({{"wineserver", "-k"}, {{"WINEPREFIX", prefix_.path()}}});
  stop.wait();
}

// Debian's wineserver ends as soon as its last program has, and a program that starts just then
// can reach it before it closes its socket, to be cut off ("recvmsg: Connection reset by peer").
// So each program first starts the prefix's server to stay until the destructor ends it; where
// one runs already, that start does nothing. The program starts it, not the fixture, so that the
// server shares the network of the first program, which may have one of its own.
//
// With the address space laid out at random, Wine's loader now and then finds the fixed addresses
// of Windows taken ("failed to map the shared user data"), and the program, or the desktop that it
// waits for, never starts: about one start in two thousand on a busy machine.
Command Wine::command(std::string_view program, const std::vector<std::string>& arguments) const {
  Command command{{"sh", "-c", "wineserver --persistent; exec \"$@\"", "wine", "setarch",
                   "--addr-no-randomize", "wine", windows_program_path(program)},
                  {{"WINEPREFIX", prefix_.path()}, {"WINEDEBUG", "-all"}}};
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  return command;
}

void Wine::set_dpi(int dpi) const {
  std::ofstream(prefix_ / "user.reg", std::ios::app)
      << "\n[Control Panel\\\\Desktop]\n\"LogPixels\"=dword:" << std::hex << dpi << "\n";
}

fs::path Wine::app_data() const { return profile_in(prefix_.path()) / "AppData/Roaming"; }

fs::path Wine::local_app_data() const { return profile_in(prefix_.path()) / "AppData/Local"; }

}  // namespace velmorak::test
