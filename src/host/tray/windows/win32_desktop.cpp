#include <windows.h>

// Needs the types of windows.h.
#include <shellapi.h>

#include <atomic>

#include "host/shell_log.h"
#include "host/tray/desktop.h"
#include "host/tray/tray_ui.h"
#include "host/tray/windows/win32_pairing_window.h"
#include "host/tray/windows/window_class.h"
#include "os/windows/running_instance.h"
#include "os/windows/wide.h"

namespace velmorak::host {
namespace {

constexpr UINT WM_TRAY_EVENTS = WM_APP + 1;
constexpr UINT WM_TRAY_ICON = WM_APP + 2;
constexpr UINT WM_QUIT_HOST = WM_APP + 3;
constexpr UINT WM_OPEN_PAIRING = WM_APP + 4;

// The shell takes the size of the structure for its version, and this one has balloons.
static_assert(sizeof(NOTIFYICONDATAW) == 976);

// The console calls its handler on a thread of its own and gives it no context.
std::atomic<HWND> ctrl_c_window = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;
  if (const HWND window = ctrl_c_window.exchange(nullptr)) {
    kMainLog.info("Ctrl+C");
    PostMessageW(window, WM_QUIT_HOST, 0, 0);
  }
  return TRUE;
}

// Cuts the text where the field ends, which leaves the field's last zero in place.
template <std::size_t Size>
void fill_field(wchar_t (&field)[Size], std::string_view text) {
  os::to_wide(text).copy(field, Size - 1);
}

// A device's name is in the menu, and a lone ampersand would underline the next letter.
std::wstring menu_text(std::string_view text) {
  std::wstring escaped;
  for (const wchar_t unit : os::to_wide(text)) escaped.append(unit == L'&' ? 2 : 1, unit);
  return escaped;
}

// The icon belongs to a window that is never shown. It is a top-level one, since only those hear
// that the taskbar has been restarted.
class Win32Desktop final : public Desktop {
 public:
  Result<> start(TrayUi& ui) override {
    ui_ = &ui;
    const std::wstring class_name = os::to_wide(kHostInstanceName);
    RETURN_IF_ERROR(register_window_class<Win32Desktop>(class_name.c_str()));
    RETURN_IF_ERROR(pairing_window_.start(ui.pairing()));
    taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    if (taskbar_created_ == 0) return os::last_failure();
    window_ = CreateWindowExW(0, class_name.c_str(), os::to_wide(kProductName).c_str(), 0, 0, 0, 0,
                              0, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window_) return os::last_failure();

    ctrl_c_window = window_;
    SetConsoleCtrlHandler(on_console_event, TRUE);
    add_tray_icon();
    return {};
  }

  void run() override {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (pairing_window_.route_key(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  void quit() override { DestroyWindow(window_); }

  void announce_events() override { PostMessageW(window_, WM_TRAY_EVENTS, 0, 0); }

  void set_tip(std::string_view text) override { update_icon(NIM_MODIFY, text); }

  void show_balloon(std::string_view text) override {
    NOTIFYICONDATAW data = icon_data(NIF_INFO);
    data.dwInfoFlags = NIIF_INFO;
    fill_field(data.szInfoTitle, kProductName);
    fill_field(data.szInfo, text);
    Shell_NotifyIconW(NIM_MODIFY, &data);
  }

  void confirm(std::string_view question, std::function<void()> on_yes) override {
    // The box would otherwise open right behind the pairing window. Despite its name, this flag
    // only makes it topmost as well, and unlike MB_TOPMOST it does so under Wine too.
    const UINT layer = pairing_window_.is_open() ? MB_SYSTEMMODAL : 0;
    const int answer =
        MessageBoxW(window_, os::to_wide(question).c_str(), os::to_wide(kProductName).c_str(),
                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 | MB_SETFOREGROUND | layer);
    if (answer == IDYES) on_yes();
  }

  PairingWindow& pairing_window() override { return pairing_window_; }

  LRESULT window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_TRAY_EVENTS:
        ui_->drain_events(Clock::now());
        return 0;
      case WM_TRAY_ICON:
        if (is_click(LOWORD(lparam))) open_menu();
        return 0;
      case WM_QUIT_HOST:
        quit();
        return 0;
      case WM_OPEN_PAIRING:
        ui_->pairing().show_pairing_ui(Clock::now());
        return 0;
      case WM_DESTROY:
        ui_->pairing().close();
        update_icon(NIM_DELETE, {});
        PostQuitMessage(0);
        return 0;
      default:
        if (message != taskbar_created_) return DefWindowProcW(window, message, wparam, lparam);
        add_tray_icon();
        return 0;
    }
  }

 private:
  static bool is_click(UINT mouse) {
    return mouse == WM_CONTEXTMENU || mouse == WM_LBUTTONUP || mouse == WM_RBUTTONUP;
  }

  NOTIFYICONDATAW icon_data(UINT fields) const {
    return {.cbSize = sizeof(NOTIFYICONDATAW), .hWnd = window_, .uID = 1, .uFlags = fields};
  }

  bool update_icon(DWORD action, std::string_view tip) const {
    NOTIFYICONDATAW data = icon_data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    data.uCallbackMessage = WM_TRAY_ICON;
    data.hIcon = icon_ ? icon_.get() : LoadIconW(nullptr, IDI_APPLICATION);
    fill_field(data.szTip, tip);
    return Shell_NotifyIconW(action, &data);
  }

  void add_tray_icon() const {
    if (update_icon(NIM_ADD, ui_->tip())) {
      kTrayLog.info("tray created");
    } else {
      kTrayLog.error("adding the tray icon failed");
    }
  }

  void open_menu() {
    const os::Owned<HMENU, DestroyMenu> menu(CreatePopupMenu());
    if (!menu) return;
    for (const MenuItem& item : ui_->menu()) {
      UINT flags = item.text.empty() ? MF_SEPARATOR : MF_STRING;
      if (item.command == MenuCommand::Nothing) flags |= MF_GRAYED;
      if (item.checked == true) flags |= MF_CHECKED;
      AppendMenuW(menu.get(), flags, std::to_underlying(item.command),
                  menu_text(item.text).c_str());
    }

    POINT cursor{};
    GetCursorPos(&cursor);
    // The menu of a window in the background would not close on a click elsewhere.
    SetForegroundWindow(window_);
    const int chosen = TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                      cursor.x, cursor.y, 0, window_, nullptr);
    // Without a message after it, the next menu of a tray icon closes as soon as it opens.
    PostMessageW(window_, WM_NULL, 0, 0);
    ui_->run_command(MenuCommand{chosen}, Clock::now());
  }

  TrayUi* ui_ = nullptr;
  HWND window_ = nullptr;
  os::Owned<HICON, DestroyIcon> icon_ =
      load_program_icon({GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)});
  UINT taskbar_created_ = 0;
  Win32PairingWindow pairing_window_;
};

}  // namespace

Result<std::unique_ptr<Desktop>> Desktop::open() { return std::make_unique<Win32Desktop>(); }

Result<> signal_running_host() {
  ASSIGN_OR_RETURN(const HWND window, os::find_running_instance(kHostInstanceName));
  if (!PostMessageW(window, WM_OPEN_PAIRING, 0, 0)) return os::last_failure();
  return {};
}

}  // namespace velmorak::host
