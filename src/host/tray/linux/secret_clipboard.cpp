#include "host/tray/linux/secret_clipboard.h"

#include <gtk/gtk.h>

namespace velmorak::host {
namespace {

// Clipboard managers keep no copy of what is offered together with this.
constexpr char kSecretHintTarget[] = "x-kde-passwordManagerHint";
constexpr std::string_view kSecretHint = "secret";

enum Offer : guint { kText, kHint };

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

void serve(GtkClipboard*, GtkSelectionData* request, guint offer, gpointer held) {
  if (offer == kHint) {
    gtk_selection_data_set(request, gtk_selection_data_get_target(request), 8,
                           reinterpret_cast<const guchar*>(kSecretHint.data()), kSecretHint.size());
  } else if (const auto& secret = *static_cast<std::optional<std::string>*>(held)) {
    gtk_selection_data_set_text(request, secret->c_str(), -1);
  }
}

void forget(GtkClipboard*, gpointer held) {
  static_cast<std::optional<std::string>*>(held)->reset();
}

}  // namespace

Result<> SecretClipboard::copy(std::string_view text) {
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, kText);
  gtk_target_list_add(list, gdk_atom_intern_static_string(kSecretHintTarget), 0, kHint);
  int count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  const bool taken =
      gtk_clipboard_set_with_data(clipboard(), targets, count, serve, forget, &secret_);
  gtk_target_table_free(targets, count);
  gtk_target_list_unref(list);

  if (!taken) return fail("the X server refused the clipboard");
  secret_ = text;
  return {};
}

void SecretClipboard::clear() {
  if (secret_) gtk_clipboard_clear(clipboard());
  secret_.reset();
}

}  // namespace velmorak::host
