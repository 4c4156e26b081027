// Something to look at on the demo's host: a wallpaper, and a notepad that prints what is typed.

#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

constexpr const char* kStyle = R"(
* { font-family: Inter; }
decoration { margin: 0; padding: 0; border: none; box-shadow: none; }
headerbar { background: #1c1f2a; color: #f7f3ee; margin: 0; border: none; box-shadow: none; }
textview { font-size: 22px; caret-color: #ff8a5c; }
textview text { background: #f7f3ee; color: #14161f; }
)";

void set_colour(cairo_t* canvas, const char* name) {
  GdkRGBA colour;
  gdk_rgba_parse(&colour, name);
  gdk_cairo_set_source_rgba(canvas, &colour);
}

// Sizes are shares of the widget, so the scene fits any screen: at 1180 by 820 the circle has its
// centre near (968, 221) and a radius of about 98. Returning TRUE stops GTK from running further
// draw handlers.
gboolean draw_wallpaper(GtkWidget* widget, cairo_t* canvas) {
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  set_colour(canvas, "#ffd9b8");
  cairo_paint(canvas);
  set_colour(canvas, "#fff4e0");
  cairo_arc(canvas, 0.82 * width, 0.27 * height, 0.12 * height, 0, 2 * G_PI);
  cairo_fill(canvas);

  // Hills are painted from back to front, each covering the lower part of the one before. Their
  // base lines go from 0.33 to 0.83 of the height in steps of 0.125, and `level` also shifts the
  // waves so that no two ridges match.
  double level = 0.33;
  for (const char* hill : {"#8fb4c4", "#5d8ba6", "#3d6487", "#2a4466", "#1b2945"}) {
    for (double x = 0; x <= width; ++x) {
      const double wave =
          std::sin(5 * x / width + 19 * level) + std::sin(9 * x / width + level) / 3;
      // After a fill the path is empty, so the first call only sets the starting point. The wave
      // stays within 4/3 either way, which moves the ridge by at most 0.06 of the height.
      cairo_line_to(canvas, x, height * (level + 0.045 * wave));
    }
    // The two bottom corners turn the ridge into a closed shape that reaches the foot of the
    // screen.
    cairo_line_to(canvas, width, height);
    cairo_line_to(canvas, 0, height);
    set_colour(canvas, hill);
    cairo_fill(canvas);
    level += 0.125;
  }
  return TRUE;
}

void show_wallpaper() {
  GdkRectangle screen;
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
  GtkWidget* const window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Asks the window manager to keep this window beneath the others, so the notepad stays visible.
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DESKTOP);
  gtk_window_set_default_size(GTK_WINDOW(window), screen.width, screen.height);
  g_signal_connect(window, "draw", G_CALLBACK(draw_wallpaper), nullptr);
  gtk_widget_show(window);
}

// GTK passes the length in bytes, and the text need not end in a null, so exactly that many are
// written. The flush matters because the demo waits for this output while the notepad is still
// running, and a pipe would otherwise hold it back. Deletions print nothing.
void print_text(GtkTextBuffer*, GtkTextIter*, const char* text, int length) {
  std::fwrite(text, 1, length, stdout);
  std::fflush(stdout);
}

void show_notepad() {
  GtkWidget* const title = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(title), "Notes");

  GtkWidget* const page = gtk_text_view_new();
  g_object_set(page, "left-margin", 32, "top-margin", 28, "pixels-below-lines", 10, nullptr);
  g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(page)), "insert-text",
                   G_CALLBACK(print_text), nullptr);

  GtkWidget* const window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // GTK wants the title bar set before the window is realized, so this comes ahead of showing it.
  gtk_window_set_titlebar(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), 600, 260);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), page);
  gtk_widget_show_all(window);
}

}  // namespace

// The style is installed before either window is made. Nothing here ends the main loop, so the
// program runs until it is stopped from outside.
int main() {
  gtk_init(nullptr, nullptr);
  GtkCssProvider* const style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, kStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  show_wallpaper();
  show_notepad();
  gtk_main();
}
