#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <utility>

// What makes GLib's C interfaces fit C++: owners for its objects, and lambdas as its callbacks.

namespace velmorak::host {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, Unref>;

struct DestroyWidget {
  void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};

// For a widget that has no parent to destroy it.
using OwnedWidget = std::unique_ptr<GtkWidget, DestroyWidget>;

namespace detail {

template <class Return, class... Args>
void connect(gpointer object, const char* signal, std::function<Return(Args...)> handler) {
  using Handler = decltype(handler);
  Return (*call)(gpointer, Args..., gpointer) = [](gpointer, Args... args, gpointer data) {
    return (*static_cast<Handler*>(data))(args...);
  };
  g_signal_connect_data(
      object, signal, G_CALLBACK(call), new Handler(std::move(handler)),
      [](gpointer data, GClosure*) { delete static_cast<Handler*>(data); }, GConnectFlags{});
}

}  // namespace detail

// The handler takes exactly the signal's arguments after the object, and lives as long as the
// object.
void on_signal(gpointer object, const char* signal, auto handler) {
  detail::connect(object, signal, std::function(std::move(handler)));
}

// Has the main loop call `handler` whenever the source fires, for as long as this object lives.
class Watch {
 public:
  Watch(GSource* source, std::function<void()> handler) : source_(source) {
    using Handler = decltype(handler);
    g_source_set_callback(
        source_,
        [](gpointer data) -> gboolean {
          (*static_cast<Handler*>(data))();
          return G_SOURCE_CONTINUE;
        },
        new Handler(std::move(handler)), [](gpointer data) { delete static_cast<Handler*>(data); });
    g_source_attach(source_, nullptr);
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch() {
    g_source_destroy(source_);
    g_source_unref(source_);
  }

 private:
  GSource* source_;
};

}  // namespace velmorak::host
