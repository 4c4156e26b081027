#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "common/store/progress.h"

namespace velmorak::host {

enum class OnboardingAction { Nothing, ShowConnected, Close };

// A step that the user took. It is logged and counted, and never leaves the PC.
struct OnboardingEvent {
  std::string name;
  std::map<std::string, std::string> props;
};

// The first-run guide: a page that waits for the first device, and one that says it has come.
// Belongs to the UI thread.
class Onboarding {
 public:
  explicit Onboarding(Instant now);

  [[nodiscard]] OnboardingAction paired(Instant now);
  [[nodiscard]] OnboardingAction close_clicked();
  [[nodiscard]] OnboardingAction continue_clicked() const;

  [[nodiscard]] std::vector<OnboardingEvent> take_events() { return std::exchange(events_, {}); }

 private:
  enum class Step { WelcomePair, Connected };

  void show(Step step);
  void queue(std::string name, std::map<std::string, std::string> props);

  Instant started_at_;
  Step step_ = Step::WelcomePair;
  std::vector<OnboardingEvent> events_;
};

// What the host remembers of its onboardings from one run to the next. Belongs to the UI thread.
class OnboardingProgress {
 public:
  // Without a data folder it is kept in memory only.
  explicit OnboardingProgress(const Result<std::filesystem::path>& data_folder);

  [[nodiscard]] bool first_run_done() const { return progress_.first_run_done; }
  [[nodiscard]] bool dismissed() const { return progress_.dismissed; }

  void record(const std::vector<OnboardingEvent>& events);
  // For a device that paired outside the onboarding.
  void finish_first_run();

 private:
  void save() const;

  std::optional<std::filesystem::path> folder_;
  common::store::Progress progress_;
};

}  // namespace velmorak::host
