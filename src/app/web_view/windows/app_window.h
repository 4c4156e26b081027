#pragma once

#include <windows.h>

#include <optional>

#include "app/web_view/web_view.h"

namespace velmorak::app {

// The app's top-level window, which draws nothing itself. It belongs to the UI thread.
class AppWindow {
 public:
  // What fills the window. It is called from the window procedure, so also from inside any call
  // that moves, sizes or activates the window.
  class Content {
   public:
    virtual void on_resized() = 0;
    virtual void on_moved() = 0;
    virtual void on_focused() = 0;
    // The window stays until it is destroyed.
    virtual void on_close_requested() = 0;

   protected:
    ~Content() = default;
  };

  explicit AppWindow(Content& content) : content_(content) {}
  AppWindow(const AppWindow&) = delete;
  ~AppWindow();

  Result<> open(const WebViewOptions& options);

  [[nodiscard]] HWND handle() const { return handle_; }
  [[nodiscard]] RECT inner_area() const;
  [[nodiscard]] bool is_minimised() const { return IsIconic(handle_); }

  [[nodiscard]] bool is_in_front() const { return GetForegroundWindow() == handle_; }
  void bring_to_front();

  [[nodiscard]] bool is_fullscreen() const { return windowed_.has_value(); }
  void set_fullscreen(bool on);

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  std::optional<LRESULT> on_message(UINT message, LPARAM lparam);

  [[nodiscard]] SIZE outer_size(WindowSize inner) const;
  [[nodiscard]] MONITORINFO monitor() const;
  void take_first_place(WindowSize inner);
  void move_to(const RECT& place);

  Content& content_;
  HWND handle_ = nullptr;
  WindowSize minimum_size_{};
  // Where to return to from full screen.
  std::optional<WINDOWPLACEMENT> windowed_;
};

}  // namespace velmorak::app
