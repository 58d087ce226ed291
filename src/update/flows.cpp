/*
 * Runs a check from building the updater to ending the program, with the user's consent in
 * between. run_update_check is the common path; the tray wraps its result in dialogs and the
 * schedule repeats it on a worker thread. Installations go through install_once and so through the
 * context's gate.
 */
#include "update/flows.h"

#include "base/utf8.h"

namespace orvan::update {
namespace {

// Empty text counts as blank too, since the search then finds nothing either.
bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

void tell(const FlowContext& context, platform::DialogKind kind, std::string text) {
  context.dialogs->ask({"Güncelleme", std::move(text), kind, {}});
}

}  // namespace

Result<std::filesystem::path> install_once(const FlowContext& context, const Updater& updater,
                                           const Update& update, std::stop_token stop) {
  return context.install_gate->run(
      [&] { return updater.download_and_install(update, std::move(stop)); });
}

std::string bounded_notes(std::string_view notes) {
  std::size_t end = 0;
  std::size_t lines = 1;
  for (std::size_t count = 0; end < notes.size(); ++count) {
    if (count == kMaxNoteScalars) break;
    if (notes[end] == '\n' && ++lines > kMaxNoteLines) break;
    end += utf8::decode_at(notes, end).length;
  }
  if (end >= notes.size()) return std::string(notes);
  return std::string(notes.substr(0, end)) + "…";
}

std::string install_question(std::string_view version, const std::optional<std::string>& notes) {
  const std::string head = "Orvan " + std::string(version) + " hazır.";
  if (notes && !blank(*notes)) {
    return head + "\n\n" + bounded_notes(*notes) + "\n\nŞimdi kurulup yeniden başlatılsın mı?";
  }
  return head + " Şimdi kurulup yeniden başlatılsın mı?";
}

Result<bool> run_update_check(const FlowContext& context, std::stop_token stop) {
  auto updater = context.make_updater();
  if (!updater) return Error{updater.error()};
  auto found = updater->check(stop);
  if (!found) {
    context.log("güncelleme denetimi: HATA " + found.error());
    return Error{found.error()};
  }
  if (!*found) {
    context.log("güncelleme denetimi: güncel");
    return false;
  }
  const Update& update = **found;
  context.log("güncelleme denetimi: yeni sürüm " + update.version);
  const bool accepted = context.dialogs->ask({"Yeni sürüm",
                                              install_question(update.version, update.notes),
                                              platform::DialogKind::information,
                                              {"Şimdi güncelle", "Sonra"}});
  // Declining still answers true: false is kept for "no newer release", which tray_check reports
  // as up to date.
  if (!accepted) return true;
  auto installed = install_once(context, *updater, update, stop);
  if (!installed) return Error{installed.error()};
  context.end_program(*installed);
  return true;
}

// Speaks for an error and for false. On true it stays silent, because the user has already seen
// the question.
void tray_check(const FlowContext& context, std::stop_token stop) {
  const auto outcome = run_update_check(context, stop);
  if (!outcome) {
    tell(context, platform::DialogKind::warning, "Güncelleme denetlenemedi: " + outcome.error());
  } else if (!*outcome) {
    tell(context, platform::DialogKind::information,
         "Orvan " + context.current_version + " güncel.");
  }
}

void start_schedule(WorkerThreads& runner, FlowContext context, std::chrono::milliseconds first,
                    std::chrono::milliseconds every) {
  runner.start([context = std::move(context), first, every](std::stop_token stop) {
    if (!WorkerThreads::sleep_for(stop, first)) return;
    // The interval counts from the end of one check to the start of the next, including the time a
    // dialog stays open, so the schedule's own checks never overlap. A false from sleep_for ends
    // the thread.
    do {
      (void)run_update_check(context, stop);
    } while (WorkerThreads::sleep_for(stop, every));
  });
}

}  // namespace orvan::update
