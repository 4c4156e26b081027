#include "support/host_pc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "base/clock.h"
#include "support/log_capture.h"
#include "support/paths.h"

namespace velmorak::test {
namespace {

constexpr int kTraySize = 32;

struct Units {
  int x;
  int y;
};

// In the order of `Page`.
constexpr Units kPageSizes[] = {{380, 276}, {380, 196}, {380, 524}, {640, 528}};
// In the order of `Button`: its middle, from the window's left and bottom edges.
constexpr Units kButtonMiddles[] = {{118, 36}, {262, 36}, {190, 36}, {560, 30}, {554, 30}};
constexpr Units kOnboardingCopyLinkMiddle = {422, 30};
// In the order of `MenuItem`: how far down the menu it is, in percent.
constexpr int kMenuPositions[] = {9, 45, 59, 73, 91};

bool is_hosts(const VisibleWindow& window) { return window.title == "Fenwiq" && !window.is_popup; }

// Between "streaming" and the capture's first word on how it went, the video thread is setting up.
// A viewer chooses a display as soon as it has the list, so a stream is on its way from "sending
// displays", though its "streaming" comes only once the choice has crossed the network: a test
// that goes on when its viewer has the list would otherwise open the menu before it.
bool sets_up_a_stream(std::string_view log) {
  const auto last = [&](std::string_view text) {
    const std::size_t found = log.rfind(text);
    return found == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(found);
  };
  return std::max(last("sending displays"), last("video: streaming ")) >
         std::max(last("capturing the primary display"), last("stopped streaming"));
}

std::string value_after(std::string_view log, std::string_view name) {
  const std::string_view rest = log.substr(log.find(name) + name.size());
  return std::string(rest.substr(0, rest.find_first_of(" \r\n")));
}

}  // namespace

HostPc::HostPc(HostPcOptions options)
    : options_(std::move(options)),
      display_({.width = options_.width, .height = options_.height, .window_manager = true}) {
  if (options_.tray) {
    const std::string size = std::to_string(kTraySize);
    tray_.emplace(display_.command({{"trayer", "--edge", "bottom", "--align", "right",
                                     "--widthtype", "pixel", "--width", size, "--height", size}}));
    wait_for_window("the tray",
                    [](const VisibleWindow& window) { return window.title == "panel"; });
  }
  if (options_.build == Build::Windows) {
    wine_.emplace();
    wine_->set_dpi(options_.dpi);
  } else if (options_.dpi != 96) {
    set_file_contents(home_ / "resources", fmt::format("Xft.dpi: {}\n", options_.dpi));
    output_of(display_.command({{"xrdb", "-nocpp", home_ / "resources"}}));
  }
}

HostPc::~HostPc() {
  if (host_ && testing::Test::HasFailure()) std::cerr << "The host's log:\n" << log();
}

std::filesystem::path HostPc::data_folder() const {
  return (wine_ ? wine_->app_data() : home_ / "config") / "Velmorak";
}

std::filesystem::path HostPc::log_file() const {
  return (wine_ ? wine_->local_app_data() : home_ / "state") / "Velmorak" / "host.log";
}

Command HostPc::command(const std::vector<std::string>& arguments) const {
  Command command = wine_ ? wine_->command("velmorak-host")
                          : Command{{program_path("velmorak-host")},
                                    {{"XDG_CONFIG_HOME", home_ / "config"},
                                     {"XDG_DATA_HOME", home_ / "data"},
                                     {"XDG_STATE_HOME", home_ / "state"},
                                     {"XDG_RUNTIME_DIR", home_ / "run"},
                                     {"COMPUTERNAME", options_.name}}};
  if (options_.program) command.arguments.back() = *options_.program;
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  command.environment["LANGUAGE"] = std::nullopt;
  command.environment["LC_ALL"] = options_.spanish ? "es_ES.UTF-8" : "C.UTF-8";
  if (wine_ && !options_.media_foundation) command.environment["WINEDLLOVERRIDES"] = "mfplat=d";
  return display_.command(options_.network ? options_.network->command(command) : command);
}

void HostPc::start(const std::vector<std::string>& arguments) {
  host_.emplace(command(arguments));
  // Wine has a tray of its own for a desktop without one.
  const bool has_tray = options_.tray || wine_;
  require(logs(has_tray ? "tray created" : "adding the tray icon failed"), "the host to start");
}

bool HostPc::logs(std::string_view text, int times) const {
  const auto written = [&] { return count_in_log(text) >= times; };
  return wait_until([&] { return process().exit_code() || written(); }) && written();
}

proto::EndpointAddr HostPc::loopback_address() const {
  return {.id = proto::EndpointId::parse(value_after(log(), "listening node=")).value(),
          .direct = {SocketAddress::parse("127.0.0.1:" + value_after(log(), " port=")).value()}};
}

VisibleWindow HostPc::window(Page page) const {
  return wait_for_window("a page", [&](const auto& window) { return page_of(window) == page; });
}

bool HostPc::window_closes() const {
  return wait_until([&] {
    return std::ranges::none_of(visible_windows(display_),
                                [&](const auto& window) { return page_of(window).has_value(); });
  });
}

std::string HostPc::read_link() const {
  const auto picture = home_ / "window.png";
  std::string link;
  const bool found = wait_until([&] {
    const auto shown =
        wait_for_window("a QR code", [&](const auto& w) { return page_of(w).has_value(); });
    // Enlarged, because the reader often misses modules of two pixels.
    output_of(display_.command(
        {{"import", "-silent", "-window", "root", "-crop",
          fmt::format("{}x{}+{}+{}", shown.width, shown.height, shown.x, shown.y), picture}}));
    output_of({{"mogrify", "+repage", "-sample", "200%", picture}});
    link = run({{"zbarimg", "--nodbus", "--quiet", "--raw", "-Sdisable", "-Sqr.enable", picture}})
               .output;
    return !link.empty();
  });
  require(found, "a readable QR code");
  return link.substr(0, link.find('\n'));
}

void HostPc::click(Button button) const {
  const auto has_button = [&](const VisibleWindow& window) {
    const auto page = page_of(window);
    if (button == Button::CopyLink) return page == Page::Invite || page == Page::Onboarding;
    if (button == Button::Close || button == Button::GetStarted) return page == Page::Onboarding;
    return page == Page::CodePrompt || page == Page::LinkPrompt;
  };
  const VisibleWindow shown = wait_for_window("a button", has_button);
  const bool on_onboarding = page_of(shown) == Page::Onboarding;
  const Units middle = button == Button::CopyLink && on_onboarding
                           ? kOnboardingCopyLinkMiddle
                           : kButtonMiddles[std::to_underlying(button)];
  click_at(shown.x + px(middle.x), shown.y + shown.height - px(middle.y));
}

std::string HostPc::copy_link() const {
  const int copies = count_in_log("invite link copied");
  click(Button::CopyLink);
  require(logs("invite link copied", copies + 1), "the link to be copied");
  std::string link;
  const bool pasted = wait_until([&] {
    link = clipboard().value_or("");
    return !link.empty();
  });
  require(pasted, "the link on the clipboard");
  return link;
}

std::optional<std::string> HostPc::clipboard() const {
  const ChildProcess xclip(display_.command({{"xclip", "-selection", "clipboard", "-out"}}));
  if (!xclip.wait(2s)) return std::nullopt;
  return xclip.output();
}

void HostPc::allow() const {
  const auto answers = [&] { return count_in_log("pairing answered"); };
  const auto clicks = [&] { return answers() + count_in_log("Allow ignored"); };
  const int answers_before = answers();
  const bool answered = wait_until([&] {
    if (answers() > answers_before) return true;
    const int clicks_before = clicks();
    click(Button::Allow);
    std::ignore = wait_until([&] { return clicks() > clicks_before; }, 2s);
    // As slowly as a person, to whom the prompt's first second applies.
    return wait_until([&] { return answers() > answers_before; }, 500ms);
  });
  require(answered, "Allow to count");
}

void HostPc::press(const std::string& key) const {
  wait_for_window("the focus",
                  [](const auto& window) { return is_hosts(window) && window.has_focus; });
  output_of(display_.command({{"xdotool", "key", key}}));
}

void HostPc::close_window() const {
  press("alt+F4");
  require(window_closes(), "the window to close");
}

void HostPc::choose(MenuItem item) const {
  // Under Wine, a new DXGI factory sets up OpenGL, which can deadlock with a menu that opens on
  // another thread meanwhile: the menu never shows, and the host's UI thread hangs for good.
  // Windows' DXGI has no OpenGL beneath it, and a stream sets up in a fraction of a second.
  if (wine_) std::ignore = wait_until([&] { return !sets_up_a_stream(log()); });
  // The icon is a window inside the tray's, which it enters a moment after it is created.
  const auto is_menu = [&](const VisibleWindow& window) {
    return window.is_popup && window.height > px(100);
  };
  const bool opened = wait_until([&] {
    click_at(options_.width - kTraySize / 2, options_.height - kTraySize / 2);
    return wait_until([&] { return std::ranges::any_of(visible_windows(display_), is_menu); }, 5s);
  });
  require(opened, "the tray menu");

  const VisibleWindow menu = wait_for_window("the tray menu", is_menu);
  click_at(menu.x + menu.width / 2,
           menu.y + menu.height * kMenuPositions[std::to_underlying(item)] / 100);
  require(wait_until([&] { return std::ranges::none_of(visible_windows(display_), is_menu); }),
          "the tray menu to close");
}

void HostPc::answer_question(bool yes) const {
  const auto is_question = [&](const VisibleWindow& window) {
    return is_hosts(window) && window.width > px(200) && !page_of(window);
  };
  wait_for_window("the question", is_question);
  press(yes ? "alt+y" : "Return");
  require(wait_until([&] { return std::ranges::none_of(visible_windows(display_), is_question); }),
          "the question to close");
}

void HostPc::require(bool condition, std::string_view what) const {
  if (condition) return;
  throw std::runtime_error(fmt::format("waited in vain for {}\n{}", what, host_ ? log() : ""));
}

int HostPc::count_in_log(std::string_view text) const { return occurrences(log(), text); }

std::optional<HostPc::Page> HostPc::page_of(const VisibleWindow& window) const {
  for (std::size_t page = 0; is_hosts(window) && page < std::size(kPageSizes); ++page) {
    const Units size = kPageSizes[page];
    if (window.width == px(size.x) && window.height == px(size.y)) return Page(page);
  }
  return std::nullopt;
}

// A window is sized and moved in separate steps, so it must be seen twice in the same place.
template <class Match>
VisibleWindow HostPc::wait_for_window(std::string_view what, Match match) const {
  std::optional<VisibleWindow> last;
  const bool settled = wait_until([&] {
    const auto windows = visible_windows(display_);
    const auto found = std::ranges::find_if(windows, match);
    if (found == windows.end()) return false;
    return std::exchange(last, *found) == *found;
  });
  require(settled, what);
  return *last;
}

void HostPc::click_at(int x, int y) const {
  // Menus select an item only for a pointer that moves inside them.
  output_of(display_.command({{"xdotool", "mousemove", std::to_string(x - 1), std::to_string(y),
                               "mousemove", std::to_string(x), std::to_string(y), "click", "1"}}));
}

}  // namespace velmorak::test
