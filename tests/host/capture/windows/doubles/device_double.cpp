#include "host/capture/windows/doubles/device_double.h"

#include <d3d10.h>
#include <d3d11_1.h>

#include <optional>

namespace velmorak::test {
namespace {

using host::Size;

struct Enumerator : ComDouble {
  explicit Enumerator(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& content)
      : input{content.InputWidth, content.InputHeight},
        output{content.OutputWidth, content.OutputHeight} {
    add<ID3D11VideoProcessorEnumerator>();
  }

  Size input;
  Size output;
};

// It starts with a driver's defaults, none of which suits a desktop.
struct Processor : ComDouble {
  Processor() { add<ID3D11VideoProcessor>(); }

  bool progressive = false;
  bool automatic = true;
  DXGI_COLOR_SPACE_TYPE input_colours = DXGI_COLOR_SPACE_CUSTOM;
  DXGI_COLOR_SPACE_TYPE output_colours = DXGI_COLOR_SPACE_CUSTOM;
  Size source, destination, target;
};

struct View : ComDouble {
  template <class Interface>
  static HRESULT create(ID3D11Resource* texture, Size expected, Interface** out) {
    if (!require(size_of(texture) == expected,
                 "a view has the size that the enumerator was given")) {
      return E_INVALIDARG;
    }
    auto* view = new View;
    view->add<Interface>();
    view->texture = ComPtr<ID3D11Resource>::share(texture);
    return view->give(out);
  }

  ComPtr<ID3D11Resource> texture;
};

Size area(BOOL enabled, const RECT* rectangle) {
  if (!enabled || rectangle->left != 0 || rectangle->top != 0) return {};
  return Size(rectangle->right, rectangle->bottom);
}

class Context : public ComDouble {
 public:
  explicit Context(DeviceRecord& record) : record_(record) {
    using Plain = ID3D11DeviceContext;
    add<Plain>()
        .on<&Plain::CopyResource>(copy)
        .on<&Plain::Map>(std::bind_front(&Context::map, this))
        .on<&Plain::Unmap>([this](auto...) { mapped_.reset(); });
    add_video_context();
  }
  ~Context() override { require(!mapped_, "what is mapped is unmapped"); }

 private:
  static void copy(ID3D11Resource* to, ID3D11Resource* from) {
    require(image_in(from) != 0, "a texture is copied only while it holds an image");
    if (require(size_of(to) == size_of(from) &&
                    description_of(to).Format == description_of(from).Format,
                "a copy is between textures of one size and format")) {
      put_image(to, image_in(from));
    }
  }

  HRESULT map(ID3D11Resource* texture, UINT, D3D11_MAP, UINT, D3D11_MAPPED_SUBRESOURCE* out) {
    const bool readable = description_of(texture).CPUAccessFlags & D3D11_CPU_ACCESS_READ;
    if (!require(readable && !mapped_, "only a readable texture is mapped, and only once")) {
      return E_INVALIDARG;
    }
    ++record_.read_backs;
    const UINT pitch = size_of(texture).width + 192;
    mapped_ = nv12_pixels(image_in(texture), size_of(texture), pitch);
    *out = {.pData = mapped_->data(), .RowPitch = pitch};
    return S_OK;
  }

  static Processor& state(ID3D11VideoProcessor* processor) { return behind<Processor>(processor); }

  void add_video_context() {
    using Video = ID3D11VideoContext1;
    add<Video, ID3D11VideoContext>()
        .on<&Video::VideoProcessorSetStreamFrameFormat>([](auto* of, UINT, auto format) {
          state(of).progressive = format == D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE;
        })
        .on<&Video::VideoProcessorSetStreamAutoProcessingMode>(
            [](auto* of, UINT, BOOL on) { state(of).automatic = on; })
        .on<&Video::VideoProcessorSetStreamColorSpace1>(
            [](auto* of, UINT, auto colours) { state(of).input_colours = colours; })
        .on<&Video::VideoProcessorSetOutputColorSpace1>(
            [](auto* of, auto colours) { state(of).output_colours = colours; })
        .on<&Video::VideoProcessorSetStreamSourceRect>(
            [](auto* of, UINT, BOOL on, auto* rectangle) {
              state(of).source = area(on, rectangle);
            })
        .on<&Video::VideoProcessorSetStreamDestRect>([](auto* of, UINT, BOOL on, auto* rectangle) {
          state(of).destination = area(on, rectangle);
        })
        .on<&Video::VideoProcessorSetOutputTargetRect>(
            [](auto* of, BOOL on, auto* rectangle) { state(of).target = area(on, rectangle); })
        .on<&Video::VideoProcessorBlt>(std::bind_front(&Context::convert, this));
  }

  HRESULT convert(ID3D11VideoProcessor* processor, ID3D11VideoProcessorOutputView* output, UINT,
                  UINT stream_count, const D3D11_VIDEO_PROCESSOR_STREAM* streams) {
    if (!require(stream_count == 1 && streams->Enable, "one stream is converted"))
      return E_INVALIDARG;
    const Processor& state = behind<Processor>(processor);
    ID3D11Resource* const from = behind<View>(streams->pInputSurface).texture.get();
    ID3D11Resource* const to = behind<View>(output).texture.get();

    require(state.progressive && !state.automatic, "the processor leaves the image as it is");
    require(state.input_colours == DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 &&
                state.output_colours == DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709,
            "full-range RGB becomes limited-range BT.709");
    require(state.source == size_of(from) && state.destination == size_of(to) &&
                state.target == size_of(to),
            "the whole image fills the whole picture");
    put_image(to, image_in(from));
    record_.conversion_targets.push_back(to);
    return S_OK;
  }

  DeviceRecord& record_;
  std::optional<Bytes> mapped_;
};

class Device : public ComDouble {
 public:
  explicit Device(DeviceRecord& record) : ComDouble(&real_device()), record_(record) {
    (new Context(record))->give(context_.put());
    add<ID3D11Device>()
        .on<&ID3D11Device::CreateTexture2D>(std::bind_front(&Device::create_texture, this))
        .on<&ID3D11Device::GetImmediateContext>(
            [this](auto** out) { context_->QueryInterface(IID_PPV_ARGS(out)); });
    add<ID3D10Multithread>().on<&ID3D10Multithread::SetMultithreadProtected>(
        [this](BOOL on) { return std::exchange(record_.multithread_protected, on); });
    add_video_device();
  }

 private:
  HRESULT create_texture(const D3D11_TEXTURE2D_DESC* asked, const D3D11_SUBRESOURCE_DATA* data,
                         ID3D11Texture2D** out) {
    D3D11_TEXTURE2D_DESC description = *asked;
    require(asked->Usage == D3D11_USAGE_STAGING || (asked->BindFlags & D3D11_BIND_RENDER_TARGET),
            "a texture for the video processor is a render target");
    if (description.Format == DXGI_FORMAT_NV12) {
      require(asked->Width % 2 == 0 && asked->Height % 2 == 0, "NV12 has even sides");
      description.BindFlags = 0;
    }
    const HRESULT created = real_device().CreateTexture2D(&description, data, out);
    if (SUCCEEDED(created)) record_.textures.push_back(ComPtr<ID3D11Texture2D>::share(*out));
    return created;
  }

  void add_video_device() {
    using Video = ID3D11VideoDevice;
    add<Video>()
        .on<&Video::CreateVideoProcessorEnumerator>(
            [](auto* content, auto** out) { return (new Enumerator(*content))->give(out); })
        .on<&Video::CreateVideoProcessor>(
            [](auto*, UINT, auto** out) { return (new Processor)->give(out); })
        .on<&Video::CreateVideoProcessorInputView>([](auto* texture, auto* sizes, auto* view,
                                                      auto** out) {
          require(view->ViewDimension == D3D11_VPIV_DIMENSION_TEXTURE2D, "a view is of a texture");
          return View::create(texture, behind<Enumerator>(sizes).input, out);
        })
        .on<&Video::CreateVideoProcessorOutputView>([](auto* texture, auto* sizes, auto* view,
                                                       auto** out) {
          require(view->ViewDimension == D3D11_VPOV_DIMENSION_TEXTURE2D, "a view is of a texture");
          return View::create(texture, behind<Enumerator>(sizes).output, out);
        });
  }

  DeviceRecord& record_;
  ComPtr<ID3D11DeviceContext> context_;
};

}  // namespace

HRESULT create_device_double(DeviceRecord& record, ID3D11Device** device,
                             ID3D11DeviceContext** context) {
  (new Device(record))->give(device);
  (*device)->GetImmediateContext(context);
  return S_OK;
}

}  // namespace velmorak::test
