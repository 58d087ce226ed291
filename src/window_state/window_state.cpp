#include "window_state/window_state.h"

#include <system_error>
#include <vector>

#include "base/stored_file.h"
#include "core/config.h"
#include "core/stored_file_log.h"

namespace orvan::window_state {
namespace {

Records load(const std::optional<std::filesystem::path>& file, const Log& log) {
  if (!file) return {};
  auto records = files::load_stored(*file, parse_records);
  if (!records) {
    log("pencere durumu okunamadı: " + records.error());
    return {};
  }
  return records->value_or(Records{});
}

}  // namespace

bool is_tracked(std::string_view label) {
  return label != config::kQuickLabel && label != config::kSettingsLabel;
}

WindowState::WindowState(platform::Platform& windows, std::optional<std::filesystem::path> file,
                         const Log& log, Clock clock)
    : windows_(windows),
      file_(std::move(file)),
      log_(log),
      clock_(std::move(clock)),
      tracker_(load(file_, log)) {}

WindowState::~WindowState() {
  // Detached before saving, so no report reaches an object being destroyed.
  windows_.set_placement_handler({});
  save();
}

void WindowState::restore(const std::string& label) {
  if (!is_tracked(label) || !windows_.window_exists(label)) return;
  const WindowRecord* record = tracker_.find(label);
  if (!record) return;
  const std::vector<platform::Monitor> monitors = windows_.monitors();
  const auto placement = windows_.placement(label);
  // A window whose placement can't be read is treated as positioned.
  auto plan = plan_restore(*record, monitors, !placement || placement->positioned);
  if (!plan) return;
  // Must come before the calls below: the tracker would otherwise take the moves they cause for
  // the user's.
  tracker_.restore_started(label, *plan, clock_());
  windows_.set_decorated(label, plan->decorated);
  if (plan->position) windows_.move(label, plan->position->x, plan->position->y);
  if (plan->size) windows_.resize(label, plan->size->width, plan->size->height);
  if (plan->maximize) windows_.set_maximized(label, true);
  windows_.set_fullscreen(label, plan->fullscreen);
  // A record saying hidden does not hide the window: it was created visible.
  if (plan->show_and_focus) {
    windows_.bring_forward(label, platform::Minimised::Keep);
  }
}

void WindowState::changed(const std::string& label, const platform::WindowPlacement& placement) {
  if (is_tracked(label)) tracker_.changed(label, placement, clock_());
}

void WindowState::close_requested(const std::string& label) {
  if (!is_tracked(label)) return;
  if (auto placement = windows_.placement(label)) tracker_.capture(label, *placement);
}

void WindowState::save() {
  // The main window may not have reported anything yet; it is read all the same.
  std::vector<std::string> labels{std::string(config::kMainLabel)};
  for (const auto& [label, record] : tracker_.records()) labels.push_back(label);
  for (const auto& label : labels) {
    if (auto placement = windows_.placement(label)) tracker_.capture(label, *placement);
  }
  if (!file_) return;
  // A file that could not be read is kept aside first; a failure to write is not the user's.
  std::error_code ignored;  // a folder that cannot be made fails the write, with its reason
  std::filesystem::create_directories(file_->parent_path(), ignored);
  const auto saved = files::replace_stored(
      *file_, [this](const auto& current) { return state_file_text(tracker_.records(), current); });
  log_replaced(log_, "pencere durumu dosyası", saved, /*write_failures=*/false);
}

}  // namespace orvan::window_state
