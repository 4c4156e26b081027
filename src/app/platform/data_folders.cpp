/*
 * Appends the viewer's own folder names to the base folders that the system reports, and passes
 * the error on when a base folder cannot be had.
 */
#include "app/platform/data_folders.h"

#include "os/folders.h"

namespace velmorak::app {

Result<std::filesystem::path> app_data_dir() {
  ASSIGN_OR_RETURN(const auto folder, os::app_data_folder());
  return folder / "Velmorak Viewer";
}

Result<std::filesystem::path> webview_data_dir(bool fixture_run) {
  ASSIGN_OR_RETURN(const auto folder, os::local_app_data_folder());
  return folder / "Velmorak" / (fixture_run ? "WebView2-fixture" : "WebView2");
}

}  // namespace velmorak::app
