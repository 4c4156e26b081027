#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "os/windows/com_ptr.h"

namespace velmorak::test {

using os::ComPtr;

// Notes a breach of the platform's documented contract, and says so on standard error, unless
// `holds`. Returns `holds`.
bool require(bool holds, const char* rule);
std::vector<std::string> take_breaches();

// A COM object that has only the methods that a test gives it; a call of any other ends the
// program. It is made with `new`, and goes with its last reference.
//
//   auto& output = object->add<IDXGIOutput5, IDXGIOutput>();
//   output.on<&IDXGIOutput::GetDesc>([](DXGI_OUTPUT_DESC* out) { ... });
class ComDouble {
 public:
  // What an interface pointer points to.
  class Face {
   public:
    Face(ComDouble& owner, std::vector<IID> ids);

    template <auto kMethod>
    Face& on(auto handler) {
      install<kMethod>(kMethod, std::move(handler));
      return *this;
    }

   private:
    friend ComDouble;
    static constexpr std::size_t kSlots = 160;

    // A pointer to a virtual method holds one more than the method's offset in the table.
    static std::size_t slot_of(auto method) {
      return (std::bit_cast<std::array<std::size_t, 2>>(method)[0] - 1) / sizeof(void*);
    }

    template <auto kMethod, class Return, class Interface, class... Arguments>
    void install(Return (Interface::*)(Arguments...), auto handler) {
      using Handler = std::function<Return(Arguments...)>;
      Return (*const call)(Face*, Arguments...) = [](Face* self, Arguments... arguments) {
        return (*static_cast<Handler*>(self->handlers_[slot_of(kMethod)].get()))(arguments...);
      };
      handlers_[slot_of(kMethod)] = std::make_shared<Handler>(std::move(handler));
      slots_[slot_of(kMethod)] = reinterpret_cast<void*>(call);
    }

    void** table_ = slots_.data();
    std::array<void*, kSlots> slots_;
    std::array<std::shared_ptr<void>, kSlots> handlers_;
    std::vector<IID> ids_;
  };

  // Interfaces that the double lacks are looked for on `real`.
  explicit ComDouble(IUnknown* real = nullptr);
  ComDouble(const ComDouble&) = delete;
  ComDouble& operator=(const ComDouble&) = delete;
  virtual ~ComDouble();

  static int alive() { return alive_; }

  // One interface, under its own id and those of its bases.
  template <class... Interfaces>
  Face& add() {
    return add({__uuidof(Interfaces)...});
  }
  Face& add(std::vector<IID> ids) { return faces_.emplace_back(*this, std::move(ids)); }

  // Each gives a new reference.
  HRESULT query(const IID& id, void** out);
  template <class Interface>
  HRESULT give(Interface** out) {
    return query(IID_PPV_ARGS(out));
  }

  // The double behind a pointer that one has given.
  template <class Double>
  static Double& behind(IUnknown* object) {
    return dynamic_cast<Double&>(owner_of(object));
  }

 private:
  static constexpr IID kOwnerId{0x7d0a6f31, 0x52c4, 0x4e0b, {0x9a, 0x11, 0, 0, 0, 0, 0, 1}};
  static ComDouble& owner_of(IUnknown* object);

  static inline std::atomic<int> alive_ = 0;

  std::atomic<ULONG> references_ = 0;
  ComPtr<IUnknown> real_;
  std::list<Face> faces_;
};

}  // namespace velmorak::test
