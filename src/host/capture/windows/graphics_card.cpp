#include "host/capture/windows/graphics_card.h"

#include <d3d10.h>

#include <array>

namespace velmorak::host {
namespace {

// Empty when the monitor is not on this adapter.
WinResult<ComPtr<IDXGIOutput5>> find_output(IDXGIAdapter1& adapter, HMONITOR monitor) {
  ComPtr<IDXGIOutput> output;
  for (UINT index = 0; SUCCEEDED(adapter.EnumOutputs(index, output.put())) && output; ++index) {
    DXGI_OUTPUT_DESC description{};
    RETURN_IF_ERROR(check(output->GetDesc(&description)));
    if (description.Monitor == monitor) return output.as<IDXGIOutput5>();
  }
  return {};
}

WinResult<> create_d3d11_device(IDXGIAdapter1& adapter, GraphicsCard& card) {
  constexpr std::array kLevels = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
  RETURN_IF_ERROR(check(D3D11CreateDevice(
      &adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr,
      D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT, kLevels.data(),
      kLevels.size(), D3D11_SDK_VERSION, card.device.put(), nullptr, card.context.put())));
  if (!card.device || !card.context) return win_fail("no Direct3D 11 device");

  ASSIGN_OR_RETURN(const auto threads, card.device.as<ID3D10Multithread>());
  threads->SetMultithreadProtected(TRUE);
  return {};
}

}  // namespace

WinResult<GraphicsCard> GraphicsCard::open() {
  const HMONITOR primary = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  ASSIGN_OR_RETURN(const auto factory, obtain<IDXGIFactory1>("no DXGI factory", [](auto out) {
                     return CreateDXGIFactory1(IID_PPV_ARGS(out));
                   }));

  ComPtr<IDXGIAdapter1> adapter;
  for (UINT index = 0; SUCCEEDED(factory->EnumAdapters1(index, adapter.put())) && adapter;
       ++index) {
    GraphicsCard card;
    ASSIGN_OR_RETURN(card.output, find_output(*adapter, primary));
    if (!card.output) continue;

    RETURN_IF_ERROR(create_d3d11_device(*adapter, card));
    DXGI_ADAPTER_DESC1 description{};
    RETURN_IF_ERROR(check(adapter->GetDesc1(&description)));
    card.vendor_id = description.VendorId;
    return card;
  }
  return win_fail("no GPU output shows the primary display");
}

}  // namespace velmorak::host
