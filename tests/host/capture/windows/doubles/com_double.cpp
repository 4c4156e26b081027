#include "host/capture/windows/doubles/com_double.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace velmorak::test {
namespace {

std::mutex breaches_mutex;
std::vector<std::string> breaches;

[[noreturn]] void unexpected_call() {
  require(false, "only methods that the double has are called");
  std::abort();
}

}  // namespace

bool require(bool holds, const char* rule) {
  if (holds) return true;
  std::fprintf(stderr, "contract breached: %s\n", rule);
  const std::scoped_lock lock(breaches_mutex);
  breaches.emplace_back(rule);
  return false;
}

std::vector<std::string> take_breaches() {
  const std::scoped_lock lock(breaches_mutex);
  return std::exchange(breaches, {});
}

ComDouble::Face::Face(ComDouble& owner, std::vector<IID> ids) : ids_(std::move(ids)) {
  slots_.fill(reinterpret_cast<void*>(unexpected_call));
  using Query = HRESULT (IUnknown::*)(const IID&, void**);
  on<static_cast<Query>(&IUnknown::QueryInterface)>(std::bind_front(&ComDouble::query, &owner));
  on<&IUnknown::AddRef>([&owner] { return ++owner.references_; });
  on<&IUnknown::Release>([&owner] {
    const ULONG left = --owner.references_;
    if (left == 0) delete &owner;
    return left;
  });
}

ComDouble::ComDouble(IUnknown* real) : real_(ComPtr<IUnknown>::share(real)) { ++alive_; }

ComDouble::~ComDouble() { --alive_; }

HRESULT ComDouble::query(const IID& id, void** out) {
  *out = id == kOwnerId ? this : nullptr;
  if (*out) return S_OK;
  for (Face& face : faces_) {
    if (id != IID_IUnknown && std::ranges::count(face.ids_, id) == 0) continue;
    ++references_;
    *out = &face;
    return S_OK;
  }
  return real_ ? real_->QueryInterface(id, out) : E_NOINTERFACE;
}

ComDouble& ComDouble::owner_of(IUnknown* object) {
  void* owner = nullptr;
  if (FAILED(object->QueryInterface(kOwnerId, &owner))) unexpected_call();
  return *static_cast<ComDouble*>(owner);
}

}  // namespace velmorak::test
