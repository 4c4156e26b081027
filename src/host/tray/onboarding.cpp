#include "host/tray/onboarding.h"

#include <fmt/ranges.h>

#include "base/build_settings.h"
#include "host/shell_log.h"
#include "os/system.h"

namespace velmorak::host {
namespace {

constexpr char kCompleted[] = "pairing_completed";
constexpr char kSkipped[] = "onboarding_skipped";
constexpr const char* kStepIds[] = {"welcome_pair", "connected"};

std::string time_bucket(Duration elapsed) {
  for (const auto limit : {30s, 60s, 180s}) {
    if (elapsed < limit) return fmt::format("<{}", limit.count());
  }
  return "more";
}

std::string props_text(const OnboardingEvent& event) {
  std::vector<std::string> props;
  for (const auto& [name, value] : event.props) props.push_back(name + ": " + value);
  return fmt::format("{{{}}}", fmt::join(props, ", "));
}

}  // namespace

Onboarding::Onboarding(Instant now) : started_at_(now) {
  show(Step::WelcomePair);
  queue("pairing_started", {{"method", "qr"}});
}

OnboardingAction Onboarding::paired(Instant now) {
  if (step_ != Step::WelcomePair) return OnboardingAction::Nothing;
  queue(kCompleted, {{"seconds_since_start", time_bucket(now - started_at_)}});
  show(Step::Connected);
  return OnboardingAction::ShowConnected;
}

OnboardingAction Onboarding::close_clicked() {
  if (step_ == Step::WelcomePair) queue(kSkipped, {{"step_id", kStepIds[0]}});
  return OnboardingAction::Close;
}

OnboardingAction Onboarding::continue_clicked() const {
  return step_ == Step::Connected ? OnboardingAction::Close : OnboardingAction::Nothing;
}

void Onboarding::show(Step step) {
  step_ = step;
  const int index = std::to_underlying(step);
  queue("onboarding_viewed", {{"step", std::to_string(index + 1)}, {"step_id", kStepIds[index]}});
}

void Onboarding::queue(std::string name, std::map<std::string, std::string> props) {
  props["role"] = "host";
  props["platform"] = os::system_family() == os::SystemFamily::Linux ? "linux" : "windows";
  props["app_version"] = build_settings::kVersion;
  events_.push_back({std::move(name), std::move(props)});
}

OnboardingProgress::OnboardingProgress(const Result<std::filesystem::path>& data_folder) {
  if (!data_folder) {
    kTrayLog.error("onboarding progress: {}", data_folder.error());
    return;
  }
  folder_ = *data_folder;
  progress_ = common::store::load_progress(*folder_);
}

void OnboardingProgress::record(const std::vector<OnboardingEvent>& events) {
  if (events.empty()) return;
  for (const OnboardingEvent& event : events) {
    kTrayLog.info("onboarding", field("event", event.name), field("props", props_text(event)));
    ++progress_.funnel.counts[event.name];
    if (event.name == kCompleted) progress_.first_run_done = true;
    if (event.name == kSkipped) progress_.dismissed = true;
  }
  save();
}

void OnboardingProgress::finish_first_run() {
  if (!std::exchange(progress_.first_run_done, true)) save();
}

void OnboardingProgress::save() const {
  if (!folder_) return;
  if (const auto saved = common::store::save_progress(*folder_, progress_); !saved) {
    kTrayLog.error("saving onboarding progress: {}", saved.error());
  }
}

}  // namespace velmorak::host
