#include "host/capture/windows/video_converter.h"

#include "host/encode/encoder.h"
#include "host/encode/windows/texture.h"

namespace velmorak::host {
namespace {

RECT whole(Size size) {
  return {0, 0, static_cast<LONG>(size.width), static_cast<LONG>(size.height)};
}

}  // namespace

WinResult<VideoConverter> VideoConverter::build(const ComPtr<ID3D11Device>& device,
                                                const ComPtr<ID3D11DeviceContext>& context,
                                                Size captured, Size encoded) {
  VideoConverter converter;
  ASSIGN_OR_RETURN(converter.video_device_, device.as<ID3D11VideoDevice>());
  ASSIGN_OR_RETURN(converter.video_context_, context.as<ID3D11VideoContext1>());
  RETURN_IF_ERROR(converter.create_processor(captured, encoded));
  RETURN_IF_ERROR(converter.create_input(*device, captured));
  for (Output& output : converter.outputs_) {
    ASSIGN_OR_RETURN(output, converter.create_output(*device, encoded));
  }
  converter.set_processor_state(captured, encoded);
  return converter;
}

WinResult<> VideoConverter::create_processor(Size captured, Size encoded) {
  const D3D11_VIDEO_PROCESSOR_CONTENT_DESC content{
      .InputFrameFormat = D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE,
      .InputFrameRate = {kFrameRate, 1},
      .InputWidth = captured.width,
      .InputHeight = captured.height,
      .OutputFrameRate = {kFrameRate, 1},
      .OutputWidth = encoded.width,
      .OutputHeight = encoded.height,
      .Usage = D3D11_VIDEO_USAGE_OPTIMAL_SPEED};
  const auto enumerate = [&](auto out) {
    return video_device_->CreateVideoProcessorEnumerator(&content, out);
  };
  ASSIGN_OR_RETURN(enumerator_, obtain<ID3D11VideoProcessorEnumerator>(
                                    "no video processor enumerator", enumerate));
  ASSIGN_OR_RETURN(processor_, obtain<ID3D11VideoProcessor>("no video processor", [&](auto out) {
                     return video_device_->CreateVideoProcessor(enumerator_.get(), 0, out);
                   }));
  return {};
}

WinResult<> VideoConverter::create_input(ID3D11Device& device, Size size) {
  constexpr UINT kBindings = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
  ASSIGN_OR_RETURN(input_, create_texture(device, describe_texture(size, DXGI_FORMAT_B8G8R8A8_UNORM,
                                                                   kBindings)));

  const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC view{.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D};
  const auto create_view = [&](auto out) {
    return video_device_->CreateVideoProcessorInputView(input_.get(), enumerator_.get(), &view,
                                                        out);
  };
  ASSIGN_OR_RETURN(input_view_, obtain<ID3D11VideoProcessorInputView>(
                                    "no video processor input view", create_view));
  return {};
}

WinResult<VideoConverter::Output> VideoConverter::create_output(ID3D11Device& device,
                                                                Size size) const {
  Output output;
  ASSIGN_OR_RETURN(
      output.picture.texture,
      create_texture(device, describe_texture(size, DXGI_FORMAT_NV12, D3D11_BIND_RENDER_TARGET)));

  const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC view{.ViewDimension =
                                                        D3D11_VPOV_DIMENSION_TEXTURE2D};
  const auto create_view = [&](auto out) {
    return video_device_->CreateVideoProcessorOutputView(output.picture.texture.get(),
                                                         enumerator_.get(), &view, out);
  };
  ASSIGN_OR_RETURN(output.view, obtain<ID3D11VideoProcessorOutputView>(
                                    "no video processor output view", create_view));
  return output;
}

void VideoConverter::set_processor_state(Size captured, Size encoded) const {
  ID3D11VideoContext1& context = *video_context_;
  ID3D11VideoProcessor* const processor = processor_.get();
  const RECT source = whole(captured);
  const RECT target = whole(encoded);

  context.VideoProcessorSetStreamFrameFormat(processor, 0, D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
  // A driver would otherwise improve the desktop as if it were a film.
  context.VideoProcessorSetStreamAutoProcessingMode(processor, 0, FALSE);
  context.VideoProcessorSetStreamColorSpace1(processor, 0, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
  context.VideoProcessorSetOutputColorSpace1(processor,
                                             DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709);
  context.VideoProcessorSetStreamSourceRect(processor, 0, TRUE, &source);
  context.VideoProcessorSetStreamDestRect(processor, 0, TRUE, &target);
  context.VideoProcessorSetOutputTargetRect(processor, TRUE, &target);
}

WinResult<const Picture*> VideoConverter::convert() {
  const Output& output = outputs_[next_output_];
  next_output_ = (next_output_ + 1) % outputs_.size();

  const D3D11_VIDEO_PROCESSOR_STREAM stream{.Enable = TRUE, .pInputSurface = input_view_.get()};
  RETURN_IF_ERROR(
      check(video_context_->VideoProcessorBlt(processor_.get(), output.view.get(), 0, 1, &stream)));
  return &output.picture;
}

}  // namespace velmorak::host
