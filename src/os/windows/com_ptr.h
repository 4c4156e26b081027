#pragma once

#include <objbase.h>

#include <utility>

#include "os/windows/win_error.h"

namespace velmorak::os {

// One reference to a COM object.
template <class Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over the reference that the caller holds.
  static ComPtr adopt(Interface* pointer) {
    ComPtr owner;
    owner.pointer_ = pointer;
    return owner;
  }

  // Adds a reference to an object that the caller has only borrowed.
  static ComPtr share(Interface* pointer) {
    if (pointer) pointer->AddRef();
    return adopt(pointer);
  }

  [[nodiscard]] Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  Interface& operator*() const { return *pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  void reset() {
    if (pointer_) std::exchange(pointer_, nullptr)->Release();
  }

  // For an out parameter, also inside IID_PPV_ARGS. Lets go of the present object first.
  [[nodiscard]] Interface** put() {
    reset();
    return &pointer_;
  }

  // The same object through another of its interfaces.
  template <class Other>
  [[nodiscard]] WinResult<ComPtr<Other>> as(const IID& id = __uuidof(Other)) const {
    ComPtr<Other> other;
    RETURN_IF_ERROR(check(pointer_->QueryInterface(id, reinterpret_cast<void**>(other.put()))));
    return other;
  }

 private:
  Interface* pointer_ = nullptr;
};

// Keeps COM initialised on the thread that made it.
class ComApartment {
 public:
  static WinResult<ComApartment> enter(COINIT model) {
    RETURN_IF_ERROR(check(CoInitializeEx(nullptr, model)));
    return ComApartment();
  }

  ComApartment(ComApartment&& other) noexcept : entered_(std::exchange(other.entered_, false)) {}
  ~ComApartment() {
    if (entered_) CoUninitialize();
  }

 private:
  ComApartment() = default;

  bool entered_ = true;
};

}  // namespace velmorak::os
