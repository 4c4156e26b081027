#pragma once

#include <objidl.h>

#include <cstdint>

// The part of WebView2's COM interfaces that the app calls. A method is found by its place in the
// table, so those that we skip still stand here, named by that place; IUnknown has 0 to 2. A text
// that a method returns is the caller's to give to CoTaskMemFree.

// A COM object is destroyed by its last Release, and a virtual destructor would shift the slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace velmorak::app::webview2 {

struct Controller;
struct Environment;
struct View;

// What the engine calls back: with (result, value) when something it was asked for is done, and
// with (view, arguments) for an event.
template <class First, class Second>
struct Handler : IUnknown {
  virtual HRESULT Invoke(First first, Second second) = 0;
};

// Names a subscription. Ours all last until the controller closes.
using EventToken = std::int64_t;

struct Settings : IUnknown {
  virtual void slot_3() = 0, slot_4() = 0, slot_5() = 0, slot_6() = 0, slot_7() = 0, slot_8() = 0,
               slot_9() = 0;
  virtual HRESULT put_IsStatusBarEnabled(BOOL enabled) = 0;
  virtual void slot_11() = 0;
  virtual HRESULT put_AreDevToolsEnabled(BOOL enabled) = 0;
  virtual void slot_13() = 0;
  virtual HRESULT put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  virtual void slot_15() = 0, slot_16() = 0, slot_17() = 0;
  virtual HRESULT put_IsZoomControlEnabled(BOOL enabled) = 0;
};

struct WebResourceRequest : IUnknown {
  virtual HRESULT get_Uri(wchar_t** uri) = 0;
};

struct WebResourceResponse : IUnknown {};

struct WebMessageReceivedEventArgs : IUnknown {
  virtual HRESULT get_Source(wchar_t** uri) = 0;
  virtual void slot_4() = 0;
  virtual HRESULT TryGetWebMessageAsString(wchar_t** text) = 0;
};

struct NavigationStartingEventArgs : IUnknown {
  virtual HRESULT get_Uri(wchar_t** uri) = 0;
  virtual void slot_4() = 0, slot_5() = 0, slot_6() = 0, slot_7() = 0;
  virtual HRESULT put_Cancel(BOOL cancel) = 0;
};

struct NavigationCompletedEventArgs : IUnknown {
  virtual HRESULT get_IsSuccess(BOOL* success) = 0;
};

struct NewWindowRequestedEventArgs : IUnknown {
  virtual HRESULT get_Uri(wchar_t** uri) = 0;
  virtual void slot_4() = 0, slot_5() = 0;
  virtual HRESULT put_Handled(BOOL handled) = 0;
};

struct WebResourceRequestedEventArgs : IUnknown {
  virtual HRESULT get_Request(WebResourceRequest** request) = 0;
  virtual void slot_4() = 0;
  virtual HRESULT put_Response(WebResourceResponse* response) = 0;
};

// There are more kinds, from which the engine recovers by itself.
enum class ProcessFailedKind : int { BrowserProcessExited = 0, RenderProcessExited = 1 };

struct ProcessFailedEventArgs : IUnknown {
  virtual HRESULT get_ProcessFailedKind(ProcessFailedKind* kind) = 0;
};

struct EnvironmentCreatedHandler : Handler<HRESULT, Environment*> {
  static constexpr IID kId{
      0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
};
struct ControllerCreatedHandler : Handler<HRESULT, Controller*> {
  static constexpr IID kId{
      0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
};
struct ScriptAddedHandler : Handler<HRESULT, const wchar_t*> {
  static constexpr IID kId{
      0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
};
struct WebMessageReceivedHandler : Handler<View*, WebMessageReceivedEventArgs*> {
  static constexpr IID kId{
      0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
};
struct NavigationStartingHandler : Handler<View*, NavigationStartingEventArgs*> {
  static constexpr IID kId{
      0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
};
struct NavigationCompletedHandler : Handler<View*, NavigationCompletedEventArgs*> {
  static constexpr IID kId{
      0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
};
struct NewWindowRequestedHandler : Handler<View*, NewWindowRequestedEventArgs*> {
  static constexpr IID kId{
      0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
};
struct WebResourceRequestedHandler : Handler<View*, WebResourceRequestedEventArgs*> {
  static constexpr IID kId{
      0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
};
struct ProcessFailedHandler : Handler<View*, ProcessFailedEventArgs*> {
  static constexpr IID kId{
      0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
};

enum class WebResourceContext : int { All = 0 };

struct View : IUnknown {
  virtual HRESULT get_Settings(Settings** settings) = 0;
  virtual HRESULT get_Source(wchar_t** uri) = 0;
  virtual HRESULT Navigate(const wchar_t* uri) = 0;
  virtual void slot_6() = 0;
  virtual HRESULT add_NavigationStarting(NavigationStartingHandler* handler, EventToken* token) = 0;
  virtual void slot_8() = 0, slot_9() = 0, slot_10() = 0, slot_11() = 0, slot_12() = 0,
               slot_13() = 0, slot_14() = 0;
  virtual HRESULT add_NavigationCompleted(NavigationCompletedHandler* handler,
                                          EventToken* token) = 0;
  virtual void slot_16() = 0, slot_17() = 0, slot_18() = 0, slot_19() = 0, slot_20() = 0,
               slot_21() = 0, slot_22() = 0, slot_23() = 0, slot_24() = 0;
  virtual HRESULT add_ProcessFailed(ProcessFailedHandler* handler, EventToken* token) = 0;
  virtual void slot_26() = 0;
  virtual HRESULT AddScriptToExecuteOnDocumentCreated(const wchar_t* script,
                                                      ScriptAddedHandler* handler) = 0;
  virtual void slot_28() = 0, slot_29() = 0, slot_30() = 0, slot_31() = 0;
  virtual HRESULT PostWebMessageAsJson(const wchar_t* json) = 0;
  virtual void slot_33() = 0;
  virtual HRESULT add_WebMessageReceived(WebMessageReceivedHandler* handler, EventToken* token) = 0;
  virtual void slot_35() = 0, slot_36() = 0, slot_37() = 0, slot_38() = 0, slot_39() = 0,
               slot_40() = 0, slot_41() = 0, slot_42() = 0, slot_43() = 0;
  virtual HRESULT add_NewWindowRequested(NewWindowRequestedHandler* handler, EventToken* token) = 0;
  virtual void slot_45() = 0, slot_46() = 0, slot_47() = 0, slot_48() = 0, slot_49() = 0,
               slot_50() = 0, slot_51() = 0, slot_52() = 0, slot_53() = 0, slot_54() = 0;
  virtual HRESULT add_WebResourceRequested(WebResourceRequestedHandler* handler,
                                           EventToken* token) = 0;
  virtual void slot_56() = 0;
  virtual HRESULT AddWebResourceRequestedFilter(const wchar_t* pattern,
                                                WebResourceContext context) = 0;
};

enum class MoveFocusReason : int { Programmatic = 0 };

struct Controller : IUnknown {
  virtual void slot_3() = 0;
  virtual HRESULT put_IsVisible(BOOL visible) = 0;
  virtual void slot_5() = 0;
  virtual HRESULT put_Bounds(RECT bounds) = 0;
  virtual void slot_7() = 0, slot_8() = 0, slot_9() = 0, slot_10() = 0, slot_11() = 0;
  virtual HRESULT MoveFocus(MoveFocusReason reason) = 0;
  virtual void slot_13() = 0, slot_14() = 0, slot_15() = 0, slot_16() = 0, slot_17() = 0,
               slot_18() = 0, slot_19() = 0, slot_20() = 0, slot_21() = 0, slot_22() = 0;
  virtual HRESULT NotifyParentWindowPositionChanged() = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT get_CoreWebView2(View** view) = 0;
};

struct Environment : IUnknown {
  virtual HRESULT CreateCoreWebView2Controller(HWND parent, ControllerCreatedHandler* handler) = 0;
  virtual HRESULT CreateWebResourceResponse(IStream* content, int status, const wchar_t* reason,
                                            const wchar_t* headers,
                                            WebResourceResponse** response) = 0;
};

}  // namespace velmorak::app::webview2

#pragma GCC diagnostic pop
