#pragma once

#include <dxgi1_5.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "host/capture/windows/doubles/pictures.h"

namespace velmorak::test {

// A PC's desktop as DXGI shows it. The primary display is the second output of the second of two
// adapters. Safe on any thread.
class DesktopDouble {
 public:
  static constexpr UINT kOtherVendor = 0x8086;
  static constexpr UINT kVendor = 0x10DE;

  // Draws the next image and returns its number. The desktop starts with image 1.
  ImageNumber present();
  void move_pointer();
  // Takes a duplication away, and answers attempts at another with `refusal` from now on.
  void interrupt(HRESULT refusal);
  void resume() {
    set([&] { refusal_ = S_OK; });
  }
  // Takes a duplication away. On a rotated display, the images keep the panel's own shape.
  void change_mode(host::Size size, bool rotated = false);

  [[nodiscard]] int refusals() const;
  // Whether everything that has happened was acquired and released.
  [[nodiscard]] bool is_caught_up() const;

  // What CreateDXGIFactory1 gives.
  HRESULT create_factory(const IID& id, void** out);

 private:
  class Duplication;

  void set(auto change) {
    const std::scoped_lock lock(mutex_);
    change();
    changed_.notify_all();
  }

  HRESULT create_adapter(UINT index, IDXGIAdapter1** out);
  HRESULT create_output(bool primary, IDXGIOutput** out);
  HRESULT duplicate(IDXGIOutputDuplication** out);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  host::Size size_{320, 180};
  bool rotated_ = false;
  ImageNumber image_ = 1;
  HRESULT refusal_ = S_OK;
  int refusals_ = 0;

  // Of the present duplication.
  bool duplicated_ = false;
  bool lost_ = false;
  bool presented_ = false;
  bool pointer_moved_ = false;
  bool frame_held_ = false;
};

}  // namespace velmorak::test
