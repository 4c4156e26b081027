#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "app/platform/windows/window_messages.h"
#include "app/web_view/windows/webview2.h"
#include "os/windows/com_ptr.h"

// A COM object is destroyed by its last Release, and a virtual destructor would shift the slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace velmorak::app::webview2 {

// A function as one of the engine's handler interfaces.
template <class Interface, class Method = decltype(&Interface::Invoke)>
class Callback;

template <class Interface, class First, class Second>
class Callback<Interface, HRESULT (Handler<First, Second>::*)(First, Second)> final
    : public Interface {
 public:
  using Function = std::function<void(First, Second)>;

  static os::ComPtr<Interface> create(Function function) {
    return os::ComPtr<Interface>::adopt(new Callback(std::move(function)));
  }

  HRESULT QueryInterface(const IID& id, void** object) override {
    *object = id == Interface::kId || id == __uuidof(IUnknown) ? this : nullptr;
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT Invoke(First first, Second second) noexcept override {
    function_(first, second);
    return S_OK;
  }

 private:
  explicit Callback(Function function) : function_(std::move(function)) {}

  std::atomic<ULONG> references_ = 1;
  Function function_;
};

// Starts one of the engine's asynchronous operations with `start(handler)`, and waits for it. The
// answer comes by a window message, so the thread's messages are dispatched meanwhile. This must
// not be called from a handler, inside which the engine calls no other. `take_value` only borrows
// the operation's result.
template <class Interface>
os::WinResult<> complete(const std::function<HRESULT(Interface*)>& start, auto take_value) {
  // The engine may keep the handler for longer than we wait.
  const auto outcome = std::make_shared<std::optional<HRESULT>>();
  const auto handler = Callback<Interface>::create(
      [waiting = std::weak_ptr(outcome), take_value](HRESULT result, auto value) {
        const auto answer = waiting.lock();
        if (!answer) return;
        *answer = value == nullptr && SUCCEEDED(result) ? E_POINTER : result;
        if (SUCCEEDED(**answer)) take_value(value);
      });
  RETURN_IF_ERROR(os::check(start(handler.get())));

  // Not GetMessageW, which would sleep on after an answer that came by a sent message.
  while (!*outcome) {
    if (!dispatch_message() && !*outcome) wait_for_message(INFINITE);
  }
  return os::check(**outcome);
}

}  // namespace velmorak::app::webview2

#pragma GCC diagnostic pop
