// Usage: demo FOLDER
//
// Takes a new user's first steps with the two real programs, and leaves screenshots in the folder.
// Succeeds only if the picture and the typing arrived. Run it with scripts/run --demo.

#include <fmt/format.h>

#include <fstream>

#include "e2e/harness/picture_meter.h"
#include "e2e/harness/together.h"

namespace velmorak::test {
namespace {

// The size of the viewer's window, so that the picture is not scaled.
constexpr int kWidth = 1180;
constexpr int kHeight = 820;
constexpr std::array kLines = {"Hello from the laptop.", "These words were typed on one computer",
                               "and landed on another."};

void say(std::string_view step) { fmt::print(stderr, "==> {}\n", step); }

// A failed condition becomes an exception, so `run` can save its screenshots before the failure
// ends the program.
void require(bool condition, const char* otherwise) {
  if (!condition) throw std::runtime_error(otherwise);
}

// Pairs the programs, finds where the host's screen lies on the viewer's display, then uses that
// position to time the picture and to aim the click before typing.
class Demo {
 public:
  explicit Demo(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
  }

  void run() {
    try {
      pair();
      const auto picture = live_picture(home_.host, home_.viewer);
      require(picture.has_value(), "the picture did not arrive");
      measure(*picture);
      type(*picture);
    } catch (const std::exception&) {
      // Both screens are kept as they stood at the failure, then the same exception goes on to
      // `main`, which turns it into exit code 1.
      save_host("failed-host");
      home_.viewer.display().save_screenshot(folder_ / "failed-viewer.png");
      throw;
    }
    fmt::print("The picture and the typing arrived. The screenshots are in {}\n", folder_.native());
  }

 private:
  void pair() {
    say("Starting the host and the viewer");
    home_.host.start({});
    home_.viewer.start();
    require(user_.sees("Found: Studio PC"), "the viewer did not find the host");
    save_viewer("1-viewer-first-run");
    save_host("2-host-invite");

    say("Pairing them with the link in the host's QR code");
    home_.viewer.paste_link(home_.host.read_link());
    save_viewer("3-viewer-fingerprint");
    user_.click("Pair");
    home_.host.allow();
    home_.host.click(HostPc::Button::GetStarted);
  }

  void measure(const Picture& picture) {
    say("Scrolling text on the host, and timing it on the viewer");
    // The meter is a temporary, so its scrolling text leaves the host's screen at the end of this
    // statement, before `type` needs the notepad.
    const Readings readings =
        PictureMeter(home_.host.display(), home_.viewer.display(), picture).measure(5s);
    std::string load;
    // Reads up to the first space, which is the load average of the last minute.
    std::ifstream("/proc/loadavg") >> load;
    fmt::print(
        "From screen to screen at {}x{}: {:.0f} ms (median), {:.0f} pictures a second, "
        "at a load average of {}\n",
        kWidth, kHeight, readings.delay(0.5) / 1.0ms, readings.pictures_a_second(), load);
  }

  void type(const Picture& picture) {
    say("Typing into the remote screen");
    // The notepad opens at the centre of the host's screen, so a click in the middle of the
    // picture lands on it.
    user_.click(picture.area.middle());
    for (const char* line : kLines) {
      user_.type(line);
      user_.press("Return");
    }
    // The notepad's output proves that the keys reached the host, and the viewer's screen proves
    // that the result came back. Checking in that order tells which direction failed.
    for (const char* line : kLines) {
      require(desktop_.wait_for_text(line), "the typing did not reach the host");
      require(user_.sees(line), "what was typed did not come back in the picture");
    }
    // A click brings the control strip out.
    user_.click(picture.area.middle());
    save_host("4-host-desktop");
    save_viewer("5-viewer-session");
  }

  void save_host(const std::string& name) const {
    home_.host.display().save_screenshot(folder_ / (name + ".png"));
  }

  void save_viewer(const std::string& name) const {
    // `import` takes the window by its X id, so the image holds the viewer's window and not its
    // whole display.
    const std::string window = std::to_string(home_.viewer.window().id);
    output_of(home_.viewer.display().command(
        {{"import", "-silent", "-window", window, folder_ / (name + ".png")}}));
  }

  const std::filesystem::path folder_;
  // `pair` waits for this name in "Found: Studio PC", so the two must change together.
  Home home_{{.name = "Studio PC", .width = kWidth, .height = kHeight}};
  // Declared after `home_` because it starts on the host's display; it is also destroyed first,
  // while that display still exists.
  ChildProcess desktop_{home_.host.display().command({{DEMO_DESKTOP}})};
  User& user_ = home_.viewer.user();
};

}  // namespace
}  // namespace velmorak::test

int main(int argc, char** argv) try {
  // Line buffering keeps results in step with the progress on stderr even when stdout is a pipe.
  // It has to be set before anything is printed.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc != 2) throw std::runtime_error("usage: demo FOLDER");
  velmorak::test::Demo(argv[1]).run();
} catch (const std::exception& error) {
  fmt::print(stderr, "demo: {}\n", error.what());
  return 1;
}
