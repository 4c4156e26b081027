#pragma once

#include <objbase.h>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "os/windows/com_ptr.h"

// WebView2 as its binary interface shows it. It knows methods by their slot numbers and handlers by
// their ids, and shares no declaration with the program, so a slip in either fails a test.

namespace velmorak::app {

// A COM object whose methods are given by slot. A call of any other fails the test.
class SlotObject {
 public:
  // Every argument that we meet is one machine word: a RECT is passed by its address.
  using Words = std::array<std::uintptr_t, 5>;

  SlotObject();
  SlotObject(const SlotObject&) = delete;
  // Fails the test when a reference was leaked, or released twice.
  ~SlotObject();

  template <class Method>
  void on(int slot, Method method) {
    define(slot, std::function(method));
  }
  // A getter of a text.
  void on_text(int slot, const std::string& text);

  // With a reference for the caller.
  SlotObject* share() { return ++references_, this; }
  HRESULT call(int slot, const Words& words);

 private:
  template <class Outcome, class... Args>
  void define(int slot, std::function<Outcome(Args...)> method) {
    methods_[slot] = [method](const Words& words) {
      return [&]<std::size_t... Index>(std::index_sequence<Index...>)->HRESULT {
        if constexpr (std::is_void_v<Outcome>) {
          return method((Args)words[Index]...), S_OK;
        } else {
          return method((Args)words[Index]...);
        }
      }
      (std::index_sequence_for<Args...>());
    };
  }

  const void* table_;  // First, where a caller expects it.
  long references_ = 0;
  std::map<int, std::function<HRESULT(const Words&)>> methods_;
};

// What loader_double.cpp hands out while this lives. Like the real engine, it finishes each
// asynchronous operation later, from the thread's message loop.
class EngineDouble {
 public:
  struct Response {
    int status;
    std::string reason;
    std::string headers;
    std::string body;

    bool operator==(const Response&) const = default;
  };

  EngineDouble();
  ~EngineDouble();

  // What the page does. Each returns the program's answer.
  void post_message(const std::string& source, const char* text_or_null);
  bool navigate(const std::string& url);
  bool open_window(const std::string& url);
  Response request(const std::string& url);
  void lose_process(int kind);

  // What goes wrong.
  bool installed = true;
  HRESULT environment_result = S_OK;
  HRESULT controller_result = S_OK;
  int responses_to_refuse = 0;

  // What the program has done.
  std::string profile;
  HWND parent = nullptr;
  std::map<int, BOOL> settings_by_slot;
  std::vector<std::string> confirmed_scripts;
  std::size_t scripts_at_navigation = 0;
  std::string filter;
  std::vector<std::string> navigations;
  std::vector<std::string> posted;
  RECT bounds{};
  BOOL visible = FALSE;
  int focus_moves = 0;
  int position_changes = 0;
  bool closed = false;

  HRESULT create_environment(const wchar_t* folder, IUnknown* handler);

 private:
  void define_environment();
  void define_controller();
  void define_view();
  void complete_later(
      IUnknown* handler, const wchar_t* id, HRESULT result, const void* value,
      std::function<void()> before = [] {});
  void raise(int slot, SlotObject& arguments);

  SlotObject environment_, controller_, view_, settings_, response_;
  std::map<int, os::ComPtr<IUnknown>> handlers_by_slot_;
  std::deque<std::function<void()>> completions_;
  Response last_response_;
};

}  // namespace velmorak::app
