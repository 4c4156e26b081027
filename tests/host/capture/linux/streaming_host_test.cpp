// What the whole host program streams, on Linux and under Wine, as the Linux viewer gets it.

#include <gmock/gmock.h>

#include <cstdlib>

#include "support/host_pc.h"
#include "support/rgb_image.h"
#include "support/test_viewer.h"

namespace velmorak::host {
namespace {

namespace output = viewer::output;
using testing::HasSubstr;
using testing::StartsWith;

constexpr std::string_view kHostOnDoubles = "../tests/host_on_doubles";

// A third of a second of a moving picture, all of one colour at its top left.
void record(const std::filesystem::path& file) {
  // Without B-frames (-bf 0) the pictures are stored in the order in which they are shown.
  test::output_of({{"ffmpeg", "-nostdin", "-f", "lavfi", "-i",
                    "testsrc2=size=320x180:rate=60,drawbox=w=64:h=64:color=0xE08020:t=fill",
                    "-frames:v", "20", "-c:v", "libx264", "-bf", "0", file}});
}

TEST(WindowsHost, StreamsWhatItsEncoderGivesAndDumpsTheSame) {
  SKIP_WITHOUT_WINDOWS_PROGRAM(kHostOnDoubles);
  const test::TempFolder folder;
  record(folder / "recording.h264");
  // A child process gets its environment when it is created, so this has to be set before the host
  // starts.
  setenv("VELMORAK_RECORDING", (folder / "recording.h264").c_str(), 1);
  test::HostPc pc(
      {.build = test::Build::Windows, .program = test::windows_program_path(kHostOnDoubles)});
  pc.start({"--open-pairing", "--dump-h264", folder / "dump.h264"});

  test::TestViewer viewer;
  viewer.pair_by_link(pc.read_link());
  pc.allow();
  std::vector<std::string> units;
  std::string stream;
  while (units.size() < 50) {
    const auto frame = viewer.next<output::VideoFrame>();
    ASSERT_TRUE(frame);
    // emplace_back returns the new unit, so each one is kept by itself and also joined to the
    // stream.
    stream += units.emplace_back(text_of(frame->data));
  }
  pc.choose(test::HostPc::MenuItem::Quit);
  // The dump is read only after the host has exited, when nothing more can be written to it.
  EXPECT_EQ(pc.process().wait(), 0);

  const std::string dump = test::file_contents(folder / "dump.h264");
  // The dump may hold units that this viewer didn't get, such as those from before it joined, so
  // each unit is looked for instead of comparing the two as a whole.
  for (const std::string& unit : units) EXPECT_TRUE(dump.contains(unit));
  for (const std::string& h264 : {stream, dump}) {
    // The point (32, 32) is the middle of the 64 by 64 box that record() draws, well away from
    // edges where compression mixes colours.
    EXPECT_TRUE(test::last_picture_of(h264).shows(32, 32, 0xE08020, 8));
  }
  EXPECT_THAT(pc.log(), HasSubstr("Encoder 2"));
  EXPECT_THAT(pc.log(), testing::Not(HasSubstr("contract breached")));
}

TEST(WindowsHost, WithoutDesktopDuplicationItSaysThatItCannotStream) {
  SKIP_WITHOUT_WINDOWS_PROGRAM("velmorak-host");
  test::HostPc pc({.build = test::Build::Windows});
  pc.start({"--open-pairing"});

  test::TestViewer viewer;
  viewer.pair_by_link(pc.read_link());
  pc.allow();
  const auto notice = viewer.next<output::Notice>();
  ASSERT_TRUE(notice);
  // Only the beginning is compared, because the reason after the colon depends on the system.
  EXPECT_THAT(notice->text, StartsWith("The PC can't stream its screen: "));
  EXPECT_TRUE(pc.logs("stopped streaming display=1"));
}

TEST(LinuxHost, AViewerSeesTheDesktopButNotThePairingWindow) {
  test::HostPc pc;
  // The root window gets a known colour before the host starts, so that the desktop can be told
  // from the black that stands in for the pairing window.
  test::output_of(pc.display().command({{"xsetroot", "-solid", "#20A0C0"}}));
  pc.start({"--open-pairing"});
  test::TestViewer viewer;
  viewer.pair_by_link(pc.read_link());
  pc.allow();
  // The window stays, to say that the pairing has worked.
  const test::VisibleWindow window = pc.window(test::HostPc::Page::Onboarding);

  std::string stream;
  test::RgbImage picture;
  do {
    const auto frame = viewer.next<output::VideoFrame>();
    ASSERT_TRUE(frame) << "the window never went black";
    // The whole stream so far is decoded each time, because a frame between key frames builds on
    // those before it. The loop ends when the window's centre is black, or fails when no further
    // frame comes.
    picture = test::last_picture_of(stream += text_of(frame->data));
  } while (!picture.shows(window.x + window.width / 2, window.y + window.height / 2, 0x000000));
  // Taken from the same picture as the black centre, so a picture that is black all over doesn't
  // pass.
  EXPECT_TRUE(picture.shows(10, 10, 0x20A0C0));

  // The wire knows no Linux: such a host says Windows, and tells itself apart by its model.
  EXPECT_EQ(viewer.next<output::HostOs>().value().os, proto::Os::Windows);
  const auto page = viewer.next<output::Page>().value();
  EXPECT_THAT(std::get<proto::HostInfo>(page.message).model_name, StartsWith("Linux"));
}

}  // namespace
}  // namespace velmorak::host
