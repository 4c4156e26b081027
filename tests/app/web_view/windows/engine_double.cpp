/*
 * Plays the WebView2 engine for a program that calls it through plain COM method tables. Each
 * table entry passes its slot number and arguments to SlotObject::call, which runs what on()
 * defined for that slot. EngineDouble defines the environment, controller and view this way, notes
 * the program's calls in its public fields, and keeps the handlers that it is given. Completions
 * wait in a queue for the thread's message loop, while the event methods call the kept handlers at
 * once.
 */
#include "engine_double.h"

#include <gtest/gtest.h>

#include "os/windows/wide.h"

namespace velmorak::app {
namespace {

using os::from_wide;

// The exported functions and the timer callback have no object of their own and reach the double
// here. The constructor sets it and the destructor clears it, so one double lives at a time, and
// for as long as the program may call the engine.
EngineDouble* engine = nullptr;

// The view's slots for adding event handlers, which are also the keys of handlers_by_slot_.
constexpr int kNavigationStarting = 7;
constexpr int kNavigationCompleted = 15;
constexpr int kProcessFailed = 25;
constexpr int kWebMessageReceived = 34;
constexpr int kNewWindowRequested = 44;
constexpr int kWebResourceRequested = 55;

constexpr std::pair<int, const wchar_t*> kEventHandlerIds[] = {
    {kNavigationStarting, L"{9adbe429-f36d-432b-9ddc-f8881fbd76e3}"},
    {kNavigationCompleted, L"{d33a35bf-1c49-4f98-93ab-006e0533fe1c}"},
    {kProcessFailed, L"{79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1}"},
    {kWebMessageReceived, L"{57213f19-00e6-49fa-8e07-898ea01ecbd2}"},
    {kNewWindowRequested, L"{d4c185fe-c81c-4989-97af-2d3fa7ab5651}"},
    {kWebResourceRequested, L"{ab00b74c-15f1-4646-80e8-e76341d25d71}"},
};
constexpr wchar_t kEnvironmentCreatedId[] = L"{4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d}";
constexpr wchar_t kControllerCreatedId[] = L"{6c4819f3-c9b7-4260-8127-c9f5bde7f68c}";
constexpr wchar_t kScriptAddedId[] = L"{b99369f3-9b11-47b5-bc6f-8e7895fcea17}";

template <int... Slot>
constexpr auto make_table(std::integer_sequence<int, Slot...>) {
  using Word = std::uintptr_t;
  // One function for each slot; the plus turns the lambda into a plain pointer. Each takes five
  // words whatever the caller passed, which the 64-bit Windows calling convention allows because
  // the caller clears the stack. Words beyond the real arguments are arbitrary, and define() reads
  // only as many as the method declares.
  return std::array{+[](SlotObject* self, Word a, Word b, Word c, Word d, Word e) {
    return self->call(Slot, {a, b, c, d, e});
  }...};
}
// Slots 0 to 63. The highest one defined below is 57; a greater number than 63 needs a longer
// table.
constexpr auto kTable = make_table(std::make_integer_sequence<int, 64>());

wchar_t* task_memory_text(const std::string& text) {
  const std::wstring wide = os::to_wide(text);
  // The receiver frees the text with CoTaskMemFree. Two bytes for each unit and two for the
  // terminator: "1.0" takes 8.
  return std::wcscpy(static_cast<wchar_t*>(CoTaskMemAlloc(2 * wide.size() + 2)), wide.c_str());
}

// Checks the handler when the program hands it over, not when it is first called. It has to know
// its own id, and the second check catches one that says yes to every id.
os::ComPtr<IUnknown> keep(IUnknown* handler, const wchar_t* id_text) {
  IID id;
  IIDFromString(id_text, &id);
  const auto shared = os::ComPtr<IUnknown>::share(handler);
  EXPECT_TRUE(shared.as<IUnknown>(id)) << from_wide(id_text);
  EXPECT_FALSE(shared.as<IMarshal>());
  return shared;
}

template <class First>
void invoke(IUnknown* handler, First first, const void* second) {
  using Method = HRESULT (*)(IUnknown*, First, const void*);
  // Slots 0 to 2 belong to IUnknown, so 3 is the handler's Invoke. Its first argument is a result
  // for completions and the sender for events.
  EXPECT_EQ((*reinterpret_cast<Method**>(handler))[3](handler, first, second), S_OK);
}

std::string read_all(IStream* stream) {
  // One read of at most 65536 bytes; a longer body would be cut. No stream gives an empty text.
  std::string bytes(1 << 16, '\0');
  ULONG size = 0;
  if (stream) stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &size);
  return bytes.substr(0, size);
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT engine_double_version(const wchar_t*, wchar_t** version) {
  if (!engine->installed) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  *version = task_memory_text("1.0");
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT
    engine_double_create(const wchar_t*, const wchar_t* profile, void*, IUnknown* handler) {
  return engine->create_environment(profile, handler);
}

SlotObject::SlotObject() : table_(kTable.data()) {
  // AddRef and Release. Slot 0, QueryInterface, stays undefined, so a query fails the test. The
  // count starts at 0 because only share() hands out references, and reaching 0 deletes nothing:
  // the object belongs to its C++ scope.
  on(1, [this] { ++references_; });
  on(2, [this] { EXPECT_GT(references_--, 0); });
}

SlotObject::~SlotObject() { EXPECT_EQ(references_, 0); }

void SlotObject::on_text(int slot, const std::string& text) {
  on(slot, [text](wchar_t** out) { *out = task_memory_text(text); });
}

HRESULT SlotObject::call(int slot, const Words& words) {
  if (methods_.contains(slot)) return methods_[slot](words);
  ADD_FAILURE() << "a call of slot " << slot;
  return E_NOTIMPL;
}

EngineDouble::EngineDouble() {
  engine = this;
  define_environment();
  define_controller();
  define_view();
}

EngineDouble::~EngineDouble() { engine = nullptr; }

HRESULT EngineDouble::create_environment(const wchar_t* folder, IUnknown* handler) {
  APTTYPE apartment = APTTYPE_MTA;
  APTTYPEQUALIFIER qualifier;
  CoGetApartmentType(&apartment, &qualifier);
  // Completions arrive through the message loop, so a thread without COM or in a multithreaded
  // apartment is turned away.
  if (apartment != APTTYPE_STA && apartment != APTTYPE_MAINSTA) return CO_E_NOTINITIALIZED;
  profile = from_wide(folder);
  complete_later(handler, kEnvironmentCreatedId, environment_result, &environment_);
  return S_OK;
}

void EngineDouble::define_environment() {
  environment_.on(3, [this](HWND window, IUnknown* handler) {
    parent = window;
    complete_later(handler, kControllerCreatedId, controller_result, &controller_);
  });
  environment_.on(4, [this](IStream* body, int status, const wchar_t* reason,
                            const wchar_t* headers, SlotObject** response) {
    // With 1, the first call is refused and the next accepted, as 0 is no longer above 0.
    if (responses_to_refuse-- > 0) return E_INVALIDARG;
    last_response_ = {status, from_wide(reason), from_wide(headers), read_all(body)};
    *response = response_.share();
    return S_OK;
  });
}

void EngineDouble::define_controller() {
  controller_.on(4, [this](BOOL on) { visible = on; });
  controller_.on(6, [this](const RECT* area) { bounds = *area; });
  // A wrong reason, or a move after closing, adds 1000, so it can't pass for an ordinary move
  // where a test expects an exact count.
  controller_.on(12, [this](int reason) { focus_moves += reason == 0 && !closed ? 1 : 1000; });
  controller_.on(23, [this] { ++position_changes; });
  controller_.on(24, [this] {
    // The program has to close the controller while its window still exists.
    EXPECT_TRUE(IsWindow(parent));
    // Set before the message below, so that a focus move which that message causes counts as one
    // after closing.
    closed = true;
    handlers_by_slot_.clear();
    // The engine's own window had the focus, which falls to its parent.
    SendMessageW(parent, WM_SETFOCUS, 0, 0);
  });
  controller_.on(25, [this](SlotObject** view) { *view = view_.share(); });
}

void EngineDouble::define_view() {
  for (const int slot : {10, 12, 14, 18}) {
    settings_.on(slot, [this, slot](BOOL on) { settings_by_slot[slot] = on; });
  }
  view_.on(3, [this](SlotObject** settings) { *settings = settings_.share(); });
  view_.on(5, [this](const wchar_t* url) {
    navigations.push_back(from_wide(url));
    // A script counts only once its completion has run, so navigating too early shows up as a
    // smaller number.
    scripts_at_navigation = confirmed_scripts.size();
  });
  view_.on(27, [this](const wchar_t* script, IUnknown* handler) {
    complete_later(handler, kScriptAddedId, S_OK, L"1",
                   [this, text = from_wide(script)] { confirmed_scripts.push_back(text); });
  });
  view_.on(32, [this](const wchar_t* json) {
    if (json[0] != L'{') return E_INVALIDARG;
    posted.push_back(from_wide(json));
    return S_OK;
  });
  view_.on(57, [this](const wchar_t* pattern, int context) {
    if (context == 0) filter = from_wide(pattern);
  });
  for (const auto& event : kEventHandlerIds) {
    view_.on(event.first, [this, event](IUnknown* handler, std::int64_t* token) {
      handlers_by_slot_[event.first] = keep(handler, event.second);
      *token = -1;
    });
  }
}

void EngineDouble::complete_later(IUnknown* handler, const wchar_t* id, HRESULT result,
                                  const void* value, std::function<void()> before) {
  // The handler is checked and kept now, but value is only a pointer, so what it points to must
  // last until the completion runs. A failed result comes with null in its place.
  completions_.emplace_back([=, kept = keep(handler, id)] {
    before();
    invoke(kept.get(), result, SUCCEEDED(result) ? value : nullptr);
  });
  // A timer without a window fires from this thread's message loop. Whichever timer fires, the
  // oldest completion runs, so they finish in the order in which they were started.
  SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR timer, DWORD) {
    // Timers repeat until they are killed.
    KillTimer(nullptr, timer);
    engine->completions_.front()();
    // Removed only after it has run, since the function must not be destroyed while it executes.
    // It may start further operations, which join the back.
    engine->completions_.pop_front();
  });
}

void EngineDouble::raise(int slot, SlotObject& arguments) {
  // at() throws when the program added no handler or has closed the controller. The arguments live
  // on the caller's stack, so the program must have released them by the time the handler returns.
  invoke(handlers_by_slot_.at(slot).get(), &view_, &arguments);
}

void EngineDouble::post_message(const std::string& source, const char* text_or_null) {
  SlotObject event;
  event.on_text(3, source);
  // A message that isn't text makes the getter fail; the next line replaces this answer when there
  // is a text.
  event.on(5, [] { return E_INVALIDARG; });
  if (text_or_null) event.on_text(5, text_or_null);
  raise(kWebMessageReceived, event);
}

bool EngineDouble::navigate(const std::string& url) {
  BOOL cancelled = FALSE;
  SlotObject starting;
  starting.on_text(3, url);
  starting.on(8, [&](BOOL cancel) { cancelled = cancel; });
  raise(kNavigationStarting, starting);

  // The view's own address changes only when the program lets the navigation go on. Completion is
  // reported either way, with success false after a cancel.
  if (!cancelled) view_.on_text(4, url);
  SlotObject completed;
  completed.on(3, [&](BOOL* success) { *success = !cancelled; });
  raise(kNavigationCompleted, completed);
  return !cancelled;
}

bool EngineDouble::open_window(const std::string& url) {
  BOOL handled = FALSE;
  SlotObject event;
  event.on_text(3, url);
  event.on(6, [&](BOOL value) { handled = value; });
  raise(kNewWindowRequested, event);
  // True means that the engine would open its own window.
  return !handled;
}

EngineDouble::Response EngineDouble::request(const std::string& url) {
  Response answer{};
  SlotObject request;
  request.on_text(3, url);
  SlotObject event;
  event.on(3, [&](SlotObject** out) { *out = request.share(); });
  event.on(5, [&](SlotObject* response) {
    // The answer is recognised by the address of the one shared response. If the program sets
    // none, the status stays 0.
    if (response == &response_) answer = last_response_;
  });
  raise(kWebResourceRequested, event);
  return answer;
}

void EngineDouble::lose_process(int kind) {
  SlotObject event;
  event.on(3, [&](int* out) { *out = kind; });
  raise(kProcessFailed, event);
}

}  // namespace velmorak::app
