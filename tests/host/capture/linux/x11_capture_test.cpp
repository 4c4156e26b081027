/*
 * Tests screen capture on virtual X displays, and the OpenH264 encoder by itself. A capture test
 * paints a display, runs a RunningCapture and decodes its stream to compare colours, or the whole
 * picture with a screenshot. The capture is given no display, so make_default() has to come before
 * it. Tests that change the screen wait for a frame first, so that the change comes in the middle
 * of the stream.
 */
#include <gmock/gmock.h>

#include <array>
#include <cmath>

#include "host/capture/displays.h"
#include "host/capture/linux/capture_exclusion.h"
#include "host/capture/running_capture.h"
#include "host/encode/linux/openh264_encoder.h"
#include "host/encode/linux/picture.h"
#include "os/linux/x11_display.h"
#include "support/log_capture.h"
#include "support/rgb_image.h"
#include "support/screen_cover.h"
#include "support/temp_folder.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

namespace velmorak::host {
namespace {

using test::RgbImage;
using testing::HasSubstr;

constexpr std::array<std::uint32_t, 8> kColours = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000,
                                                   0xFFFFFF, 0x808080, 0xE08020, 0x20A0C0};

// Waits until a viewer of the stream so far would see what `wanted` looks for.
bool comes_to_show(RunningCapture& capture, auto wanted) {
  std::size_t looked_at = 0;
  return test::wait_until([&] {
    if (capture.frames().size() == looked_at) return false;
    // Noted before decoding, so that a frame which arrives meanwhile causes another look. Without
    // new frames the costly decoding is left out.
    looked_at = capture.frames().size();
    return wanted(test::last_picture_of(capture.stream()));
  });
}

struct Desktop {
  explicit Desktop(test::DisplayOptions options = {640, 360}) : display(options) {
    display.make_default();
  }

  test::LogCapture log;
  test::VirtualDisplay display;
  // Built before the constructor's body makes the display the default, so it is handed the display
  // itself. It is also destroyed first, while the display it draws on still exists.
  test::ScreenCover cover{display};
};

TEST(X11Capture, TheStreamShowsTheScreensColoursAtEverySize) {
  // 641x363 loses its odd column and row and becomes 640x362. 2880x450 is scaled by 1920 / 2880 to
  // 1920x300.
  const std::pair<test::DisplayOptions, Size> cases[] = {
      {{640, 360}, {640, 360}}, {{641, 363}, {640, 362}}, {{2880, 450}, {1920, 300}}};
  for (const auto& [screen, encoded] : cases) {
    SCOPED_TRACE(screen.width);
    Desktop desktop(screen);
    const int bar = screen.width / kColours.size();
    for (int index = 0; const std::uint32_t colour : kColours) {
      desktop.cover.fill(index++ * bar, 0, bar, screen.height / 2, colour);
    }
    RunningCapture capture;
    ASSERT_TRUE(capture.wait_for_frames(1));

    const RgbImage picture = test::last_picture_of(capture.stream());
    ASSERT_EQ(Size(picture.width, picture.height), encoded);
    for (int index = 0; const std::uint32_t colour : kColours) {
      // The middle of bar i lies at (2i + 1) / 16 of the width: in a picture 1920 wide, bar 0 is
      // sampled at 120 and bar 7 at 1800. Using the decoded width makes this hold after scaling
      // too.
      const int middle = (2 * index++ + 1) * picture.width / (2 * kColours.size());
      EXPECT_TRUE(picture.shows(middle, picture.height / 4, colour)) << std::hex << colour;
      // The bars fill only the upper half. The last row is worth a look because 360, 362 and 300
      // are not multiples of 16, the size of an H.264 macroblock, so the encoder has to pad below
      // it.
      EXPECT_TRUE(picture.shows(middle, picture.height - 1, 0xFFFFFF));
    }
    // The list gives the screen's own size, such as 641x363, and not the size that is encoded.
    const proto::DisplayInfo listed{
        1, "Display", std::uint32_t(screen.width), std::uint32_t(screen.height), 1, true};
    EXPECT_EQ(list_displays(), std::vector{listed});
  }
}

TEST(X11Capture, FollowsScrollingTextAndDumpsWhatItSends) {
  Desktop desktop;
  const test::TempFolder folder;
  // Text that is already in the file must survive, which shows that the dump is appended to it.
  test::set_file_contents(folder / "dump", "earlier");
  RunningCapture capture(BitrateController::kInitial, folder / "dump");
  for (std::size_t step = 0; step < 20; ++step) {
    // Waiting for one more frame before each change keeps the twenty changes from merging into a
    // few pictures.
    ASSERT_TRUE(capture.wait_for_frames(step + 1));
    desktop.cover.show_text(4 * step);
  }

  const RgbImage screen = test::screenshot_of(desktop.display);
  EXPECT_TRUE(comes_to_show(capture, [&](const RgbImage& picture) {
    return test::mean_difference(picture, screen) < 2;
  }));
  // The dump and the stream both grow while the capture runs, so they can be compared only after
  // it has stopped.
  capture.stop();
  EXPECT_TRUE(test::file_contents(folder / "dump") == "earlier" + capture.stream());
}

TEST(X11Capture, AStillScreenSendsOnlyTheKeyFramesThatAreAskedFor) {
  Desktop desktop;
  desktop.cover.show_text(0);
  // This dump can't be opened. The capture has to stream all the same, and log the failure once.
  RunningCapture capture(BitrateController::kInitial, "/no/such/folder/dump");
  for (std::size_t count = 1; count < 4; ++count) {
    ASSERT_TRUE(capture.wait_for_frames(count));
    // The first frame comes unasked. The screen is still, so frames 2 to 4 exist only because of
    // the three requests made here.
    capture.shared().force_keyframe = true;
  }
  ASSERT_TRUE(capture.wait_for_frames(4));
  capture.stop();

  ASSERT_EQ(capture.frames().size(), 4u);
  for (const auto& frame : capture.frames()) EXPECT_TRUE(frame.header.is_keyframe);
  // Decoded without the frames before it, which works only if the key frame is complete in itself.
  const RgbImage alone = test::last_picture_of(text_of(capture.frames().back().data));
  EXPECT_LT(test::mean_difference(alone, test::screenshot_of(desktop.display)), 4);
  EXPECT_EQ(desktop.log.count("--dump-h264 /no/such/folder/dump: "), 1);
}

TEST(X11Capture, TheLastPictureArrivesEvenWhenTheBitRateHadNoRoomForIt) {
  Desktop desktop;
  RunningCapture capture(BitrateController::kMin);
  for (unsigned seed = 0; seed < 4; ++seed) {
    ASSERT_TRUE(capture.wait_for_frames(seed + 1));
    desktop.cover.show_noise(seed);
  }
  ASSERT_TRUE(capture.wait_for_frames(5));
  // Drawn once after noise that is costly to encode. No later change would bring this picture out,
  // so it is lost for good if the capture drops it for want of bits.
  desktop.cover.fill(0, 0, 640, 360, 0x20A0C0);
  EXPECT_TRUE(comes_to_show(
      capture, [](const RgbImage& picture) { return picture.shows(320, 180, 0x20A0C0, 16); }));
}

TEST(X11Capture, AnExcludedWindowIsInNoFrame) {
  test::VirtualDisplay display({.width = 640, .height = 360, .window_manager = true});
  display.make_default();
  const auto connection = os::X11Display::open().value();
  Display* const x = connection.get();
  const Window root = DefaultRootWindow(x);
  const auto show = [&](int left, std::uint32_t colour, bool excluded) {
    const Window window = XCreateSimpleWindow(x, root, 0, 0, 120, 120, 0, 0, colour);
    if (excluded) {
      // The property has no elements, so its presence alone marks the window. It is set before
      // mapping, so the window is never visible without it.
      XChangeProperty(x, window, XInternAtom(x, kExcludeFromCaptureProperty, False), XA_STRING, 8,
                      PropModeReplace, nullptr, 0);
    }
    XMapWindow(x, window);
    // A window manager may place a new window as it likes, so the position is set after mapping.
    XMoveWindow(x, window, left, 100);
    XSync(x, False);
    // A plain screenshot proves that the window really is on the screen, without which the absence
    // of red in the stream would mean nothing. At left = -40 the window covers x from 0 to 79, and
    // the sample is taken at 30.
    EXPECT_TRUE(test::wait_until(
        [&] { return test::screenshot_of(display).shows(std::max(left, 0) + 30, 180, colour); }));
  };

  show(-40, 0xFF0000, true);
  RunningCapture capture;
  ASSERT_TRUE(capture.wait_for_frames(1));
  show(200, 0xFF0000, true);
  show(400, 0x00FF00, false);
  // The green window is shown last and isn't excluded, so once it is in the stream, both red ones
  // have been on the screen during the capture.
  ASSERT_TRUE(comes_to_show(
      capture, [](const RgbImage& picture) { return picture.shows(430, 180, 0x00FF00, 16); }));
  capture.stop();

  std::string stream;
  for (const auto& frame : capture.frames()) {
    // Decoding each longer beginning of the stream gives the picture after every single frame, so
    // red that shows only briefly is found too.
    const RgbImage picture = test::last_picture_of(stream += text_of(frame.data));
    int red = 0;
    for (int y = 0; y < picture.height; y += 4) {
      for (int left = 0; left < picture.width; left += 4)
        red += picture.shows(left, y, 0xFF0000, 64);
    }
    EXPECT_EQ(red, 0) << "in frame " << frame.header.sequence;
  }
}

TEST(X11Capture, ANewScreenSizeEndsItWithANotice) {
  Desktop desktop;
  RunningCapture capture;
  ASSERT_TRUE(capture.wait_for_frames(1));

  auto connection = os::X11Display::open().value();
  Display* const x = connection.get();
  XRRScreenResources* const resources = XRRGetScreenResources(x, DefaultRootWindow(x));
  // The CRTC is turned off first, because RandR refuses a screen size that an active CRTC doesn't
  // fit into.
  XRRSetCrtcConfig(x, resources, resources->crtcs[0], CurrentTime, 0, 0, None, RR_Rotate_0, nullptr,
                   0);
  XRRFreeScreenResources(resources);
  XRRSetScreenSize(x, DefaultRootWindow(x), 320, 200, 85, 53);
  ASSERT_TRUE(connection.sync());

  EXPECT_EQ(capture.wait_for_notice(),
            (StreamNotice{"The PC can't stream its screen: the display changed to 320x200", true}));
  EXPECT_EQ(list_displays().at(0).pixel_width, 320u);
}

TEST(X11Capture, LosingOrLackingTheServerEndsItWithANotice) {
  std::optional<test::VirtualDisplay> display(std::in_place);
  display->make_default();
  RunningCapture streaming;
  ASSERT_TRUE(streaming.wait_for_frames(1));
  // Destroys the display while the capture is running; the optional is there to allow this before
  // the test ends.
  display.reset();
  EXPECT_EQ(streaming.wait_for_notice(),
            (StreamNotice{"The PC can't stream its screen: the X server is gone", true}));

  // The default display now names a server that is gone, so this capture fails at the start.
  // Unlike the notices of a capture that was already streaming, this one must not ask to keep the
  // display.
  const StreamNotice notice = RunningCapture().wait_for_notice().value();
  EXPECT_THAT(notice.text, HasSubstr("no X display"));
  EXPECT_FALSE(notice.keep_display);
}

// Encodes half a second of moving noise, which would fill any bit rate.
std::size_t bytes_for_noise(Encoder& encoder) {
  Picture picture(encoder.size());
  std::size_t bytes = 0;
  unsigned noise = 1;
  for (int frame = 0; frame < 30; ++frame) {
    // A linear congruential generator whose top six bits give 0 to 63, so samples lie between 96
    // and 159. Its low bits repeat after a few steps and would make poorer noise.
    for (std::uint8_t& sample : picture.samples) sample = 96 + ((noise = noise * 69069 + 1) >> 26);
    const auto output = encoder.encode_frame(picture, {}, false).value();
    // A picture that the encoder skips to keep to its bit rate gives no output and adds nothing.
    if (output) bytes += output->data.size();
  }
  return bytes;
}

TEST(OpenH264, FollowsABitRateThatChangesMidStream) {
  const auto encoder = create_encoder({320, 180}, BitrateController::kMin).value();
  const Instant start = Clock::now();
  const std::size_t at_lowest = bytes_for_noise(*encoder);
  // What the time taken allows, and a second's worth of slack.
  EXPECT_LT(at_lowest * 8.0, BitrateController::kMin * ((Clock::now() - start) / 1.0s + 1));

  EXPECT_EQ(encoder->set_bitrate(BitrateController::kMax), BitrateSetting{BitrateController::kMax});
  EXPECT_GT(bytes_for_noise(*encoder), 2 * at_lowest);
}

TEST(OpenH264, SpendsNothingOnAPictureThatIsSharpAlready) {
  const auto encoder = create_encoder({320, 180}, BitrateController::kMax).value();
  Picture picture(encoder->size());
  for (int index = 0; std::uint8_t & sample : picture.samples) {
    sample = static_cast<std::uint8_t>(128 + 90 * std::sin(index++ * 0.37));
  }
  std::size_t last = 0;
  for (int frame = 0; frame < 30; ++frame) {
    // Overwritten each time, so only the thirtieth encoding of the same picture is judged. The
    // inner value() also demands that no picture is skipped.
    last = encoder->encode_frame(picture, {}, false).value().value().data.size();
  }
  EXPECT_LT(last, 100u);
}

}  // namespace
}  // namespace velmorak::host
