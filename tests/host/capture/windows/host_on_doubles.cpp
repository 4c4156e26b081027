// Usage: host_on_doubles [OPTIONS OF velmorak-host], with VELMORAK_RECORDING naming an H.264 file
//
// The whole host on a PC whose desktop never stands still, and whose graphics card "encodes" it by
// replaying the file. The file has one slice to a picture and one key frame, at its start.

#include <thread>

#include "base/clock.h"
#include "common/annexb.h"
#include "host/capture/windows/doubles/pc_double.h"
#include "host/startup/host_main.h"
#include "os/environment.h"
#include "support/temp_folder.h"

namespace velmorak::test {
namespace {

void load_recording(EncoderDouble& encoder, ByteView stream) {
  namespace annexb = common::annexb;
  for (const ByteView unit : annexb::split_annexb(stream)) {
    Bytes& to = annexb::is_coded_slice(annexb::nal_type(unit)) ? encoder.recording.emplace_back()
                                                               : encoder.recorded_header;
    append(to, Bytes{0, 0, 1});
    append(to, unit);
  }
}

}  // namespace
}  // namespace velmorak::test

int main(int argc, char** argv) {
  using namespace velmorak;
  test::PcDouble pc;
  const auto recording = os::environment_path("VELMORAK_RECORDING").value();
  test::load_recording(pc.hardware, bytes_of(test::file_contents(recording)));

  const std::jthread animation([&](const std::stop_token& stop) {
    for (; !stop.stop_requested(); std::this_thread::sleep_for(16ms)) pc.desktop.present();
  });
  return host::host_main(os::arguments(argc, argv));
}
