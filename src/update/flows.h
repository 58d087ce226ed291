// The update flows: the shared check with its dialogs, the tray's check, the two page
// commands and the automatic schedule.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/worker_threads.h"
#include "platform/dialogs.h"
#include "update/install_gate.h"
#include "update/updater.h"

namespace orvan::update {

// What the flows use; tests hand in doubles.
struct FlowContext {
  std::function<Result<Updater>()> make_updater;
  platform::Dialogs* dialogs = nullptr;
  std::function<void(std::string_view)> log;
  // After a successful installation: the program ends, then starts `next`, the new version.
  std::function<void(const std::filesystem::path& next)> end_program;
  std::string current_version;
  // Shared by every copy of the context: one installation at a time.
  std::shared_ptr<InstallGate> install_gate = std::make_shared<InstallGate>();
};

// Release notes as the install question shows them: at most kMaxNoteScalars characters and
// kMaxNoteLines lines, cut at a character boundary and ended with "…" when longer, so that a
// manifest cannot fill the screen.
inline constexpr std::size_t kMaxNoteScalars = 2000;
inline constexpr std::size_t kMaxNoteLines = 30;
std::string bounded_notes(std::string_view notes);

// The install question's text, with the (bounded) notes when they hold more than white space.
std::string install_question(std::string_view version, const std::optional<std::string>& notes);

// Downloads and installs `update` unless another installation of this user runs (the gate's
// busy text then).
Result<std::filesystem::path> install_once(const FlowContext& context, const Updater& updater,
                                           const Update& update, std::stop_token stop = {});

// Checks, logs the outcome, asks before installing and installs on consent. Found: whether a
// newer release was offered (declined or not); an error text when the set-up, the check or the
// installation failed.
Result<bool> run_update_check(const FlowContext& context, std::stop_token stop = {});

// The tray's check: run_update_check, then a dialog for "up to date" and for a failure.
void tray_check(const FlowContext& context, std::stop_token stop = {});

// Waits `first`, then checks every `every` until the runner stops; the outcomes are dropped.
void start_schedule(WorkerThreads& runner, FlowContext context, std::chrono::milliseconds first,
                    std::chrono::milliseconds every);

inline constexpr std::chrono::seconds kFirstCheck{8};
inline constexpr std::chrono::seconds kCheckInterval{21600};

}  // namespace orvan::update
