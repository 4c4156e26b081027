#pragma once

#include <d3d11_1.h>

#include <array>

#include "host/encode/size.h"
#include "host/encode/windows/com_call.h"
#include "host/encode/windows/picture.h"

namespace velmorak::host {

// Scales desktop images and turns them into NV12, in one pass of the graphics card's video
// processor. Belongs to the capture thread.
class VideoConverter {
 public:
  static WinResult<VideoConverter> build(const ComPtr<ID3D11Device>& device,
                                         const ComPtr<ID3D11DeviceContext>& context, Size captured,
                                         Size encoded);

  // Where the desktop image goes: BGRA, of the captured size.
  [[nodiscard]] ID3D11Texture2D& input() const { return *input_; }

  // A hardware encoder reads a picture only when it comes to it, and may hold `kMostPicturesInside`
  // of them unread while the next is written. So the ring has one texture more than that.
  WinResult<const Picture*> convert();

 private:
  struct Output {
    Picture picture;
    ComPtr<ID3D11VideoProcessorOutputView> view;
  };

  VideoConverter() = default;

  WinResult<> create_processor(Size captured, Size encoded);
  WinResult<> create_input(ID3D11Device& device, Size size);
  WinResult<Output> create_output(ID3D11Device& device, Size size) const;
  void set_processor_state(Size captured, Size encoded) const;

  ComPtr<ID3D11VideoDevice> video_device_;
  ComPtr<ID3D11VideoContext1> video_context_;
  ComPtr<ID3D11VideoProcessorEnumerator> enumerator_;
  ComPtr<ID3D11VideoProcessor> processor_;
  ComPtr<ID3D11Texture2D> input_;
  ComPtr<ID3D11VideoProcessorInputView> input_view_;
  std::array<Output, kMostPicturesInside + 1> outputs_;
  std::size_t next_output_ = 0;
};

}  // namespace velmorak::host
