#include "common/store/progress.h"

#include "base/json.h"
#include "common/store/approved_devices.h"
#include "common/store/sealed_file.h"

namespace velmorak::common::store {
namespace {

constexpr std::string_view kFileName = "onboarding.json";

Result<Funnel> parse_funnel(const json::Value& value) {
  ASSIGN_OR_RETURN(const auto record, value.record("struct Funnel"));
  ASSIGN_OR_RETURN(const json::Value* counts, record.require("counts"));
  ASSIGN_OR_RETURN(const auto members, counts->members());
  Funnel funnel;
  for (const auto& [event, count] : members) {
    ASSIGN_OR_RETURN(funnel.counts[event], count.as<std::uint64_t>());
  }
  return funnel;
}

Result<Progress> read_progress(const std::filesystem::path& folder) {
  ASSIGN_OR_RETURN(const auto plain, read_sealed_file(folder / kFileName));
  if (!plain) return default_progress(folder);
  return parse_progress_json(text_of(*plain));
}

}  // namespace

Progress default_progress(const std::filesystem::path& folder) {
  return {.first_run_done = !load_approved_devices(folder).devices().empty()};
}

Progress load_progress(const std::filesystem::path& folder) {
  auto progress = read_progress(folder);
  if (progress) return *std::move(progress);
  kLog.error("onboarding progress unreadable, starting fresh: {}", progress.error());
  return default_progress(folder);
}

Result<> save_progress(const std::filesystem::path& folder, const Progress& progress) {
  return write_sealed_file(folder / kFileName, bytes_of(write_progress_json(progress)));
}

std::string write_progress_json(const Progress& progress) {
  json::Object counts;
  for (const auto& [event, count] : progress.funnel.counts) counts.push_back({event, count});
  return json::write(json::Object{{"first_run_done", progress.first_run_done},
                                  {"dismissed", progress.dismissed},
                                  {"funnel", json::Object{{"counts", std::move(counts)}}}});
}

Result<Progress> parse_progress_json(std::string_view text) {
  ASSIGN_OR_RETURN(const auto value, json::parse(text));
  ASSIGN_OR_RETURN(const auto record, value.record("struct Progress"));
  Progress progress;
  ASSIGN_OR_RETURN(progress.first_run_done, record.get_or("first_run_done", false));
  ASSIGN_OR_RETURN(progress.dismissed, record.get_or("dismissed", false));
  if (const json::Value* funnel = record.find("funnel")) {
    ASSIGN_OR_RETURN(progress.funnel, parse_funnel(*funnel));
  }
  return progress;
}

}  // namespace velmorak::common::store
