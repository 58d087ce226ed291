/*
 * Settles each permission request a page makes, at once or after a prompt, and passes permitted
 * page notifications on to the desktop. on_request() takes its verdict from decide(); a request
 * that needs the user joins a queue, and prompt_next() puts up one dialog for the front of it.
 * answered() settles that request and its duplicates, then calls prompt_next() again. Remembered
 * answers live in the store, while a yes to notifications is also held in memory for
 * on_notification().
 */
#include "permissions/feature.h"

#include <algorithm>

#include "core/config.h"
#include "core/stored_file_log.h"

namespace orvan::permissions {

platform::ChoiceDialog prompt_dialog(std::string_view origin, std::span<const Kind> kinds) {
  std::string wishes;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // The last of several wishes is joined with " ve ", the earlier ones with a comma: three give
    // "a, b ve c", two give "a ve b".
    if (i > 0) wishes += i + 1 == kinds.size() ? " ve " : ", ";
    wishes += wish(kinds[i]);
  }
  const bool any_rememberable = std::any_of(kinds.begin(), kinds.end(), rememberable);
  platform::ChoiceDialog dialog;
  dialog.parent = std::string(config::kMainLabel);
  dialog.title = "Orvan izin isteği";
  dialog.text = std::string(origin) + " " + wishes + " istiyor.";
  // An underscore marks the access key.
  dialog.accept = "İzin _ver";
  dialog.decline = "_Reddet";
  // One rememberable kind is enough for the box. For microphone plus screen sharing it is shown,
  // but the store keeps the answer for the microphone only.
  if (any_rememberable) dialog.check = "Bu kararı _hatırla";
  return dialog;
}

Permissions::Permissions(platform::Platform& platform, ServicePage service_page,
                         std::optional<std::filesystem::path> file, const Log& log)
    : platform_(platform),
      service_page_(std::move(service_page)),
      file_(std::move(file)),
      log_(log) {}

Permissions::~Permissions() {
  // The handlers hold a plain reference to this object, so the platform must drop them before it
  // is gone.
  platform_.set_permission_handler({});
  platform_.set_page_notification_handler({});
  // The waiting answers deny as they go.
}

Store& Permissions::store() {
  if (!store_) store_.emplace(file_);
  return *store_;
}

std::optional<bool> Permissions::remembered(const std::string& origin, Kind kind) {
  return store().lookup(origin, kind);
}

void Permissions::on_request(const platform::PermissionRequest& request,
                             std::shared_ptr<platform::PermissionAnswer> answer) {
  const std::string origin = origin_of(request.page_url);
  const bool service = service_page_(request.label, request.page_url);
  // The store is read only for a page that may use it.
  const Decision decision = decide(request.kinds, {service, request.foreign_frames},
                                   [&](Kind kind) { return remembered(origin, kind); });
  log_("izin isteği: " + origin + " " + log_names(request.kinds) + ": " +
       std::string(decision.why));
  switch (decision.verdict) {
    case Verdict::Allow:
      answer->allow();
      return;
    case Verdict::Deny:
      answer->deny();
      return;
    case Verdict::Prompt:
      break;
  }
  // The request on show stays at the front of the queue and counts too: one shown and seven behind
  // it fill the limit of 8, and the next is denied.
  if (waiting_.size() >= kMaxWaiting) {
    log_("izin isteği reddedildi: çok fazla bekleyen istek");
    answer->deny();
    return;
  }
  waiting_.push_back({request.label, origin, request.kinds, std::move(answer)});
  prompt_next();
}

void Permissions::prompt_next() {
  while (!prompt_ && !waiting_.empty()) {
    Waiting& next = waiting_.front();
    // An answer remembered while it waited settles it.
    const Decision decision = decide(next.kinds, {.service_page = true},
                                     [&](Kind kind) { return remembered(next.origin, kind); });
    if (decision.verdict != Verdict::Prompt) {
      if (decision.verdict == Verdict::Allow) {
        next.answer->allow();
      } else {
        next.answer->deny();
      }
      waiting_.pop_front();
      continue;
    }
    const std::uint64_t id = ++last_prompt_;
    prompt_ = id;
    platform_.choose(prompt_dialog(next.origin, next.kinds),
                     [this, alive = std::weak_ptr<const bool>(alive_), id](platform::Choice c) {
                       if (alive.lock()) answered(id, c);
                     });
  }
}

void Permissions::answered(std::uint64_t prompt, platform::Choice choice) {
  // An answer that does not carry the current prompt's number is dropped, so it cannot settle
  // another request.
  if (prompt_ != prompt || waiting_.empty()) return;
  prompt_.reset();
  // Taken out of the queue before anything is answered, so the duplicate search below sees only
  // the requests behind it.
  Waiting shown = std::move(waiting_.front());
  waiting_.pop_front();
  const bool remember =
      choice.checked && std::any_of(shown.kinds.begin(), shown.kinds.end(), rememberable);
  log_(std::string(choice.accepted ? "izin verildi: " : "izin reddedildi: ") + shown.origin + " " +
       log_names(shown.kinds) + (remember ? " (hatırlanacak)" : ""));
  // Stored before prompt_next() runs, which looks the answers up again: a yes remembered for
  // microphone and camera also settles a waiting microphone request of that origin without a
  // prompt.
  if (remember) {
    log_replaced(log_, "izin dosyası",
                 store().remember(shown.origin, shown.kinds, choice.accepted));
  }
  if (choice.accepted &&
      std::find(shown.kinds.begin(), shown.kinds.end(), Kind::Notifications) != shown.kinds.end()) {
    notifying_origins_.insert(shown.origin);
  }
  // The same question from the same page waiting behind it gets the same answer.
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    // The kinds must match in order as well: camera then microphone is no duplicate of microphone
    // then camera and gets its own turn in prompt_next().
    if (it->label == shown.label && it->origin == shown.origin && it->kinds == shown.kinds) {
      if (choice.accepted) {
        it->answer->allow();
      } else {
        it->answer->deny();
      }
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  if (choice.accepted) {
    shown.answer->allow();
  } else {
    shown.answer->deny();
  }
  prompt_next();
}

void Permissions::on_notification(const platform::PageNotification& notification) {
  const std::string origin = origin_of(notification.page_url);
  if (!service_page_(notification.label, notification.page_url)) return;
  // A missing answer counts as no: it takes a stored yes, or one given since the start or the last
  // reset, to let the notification through.
  const bool permitted =
      notifying_origins_.contains(origin) || remembered(origin, Kind::Notifications) == true;
  if (!permitted) return;
  if (auto sent = platform_.notify(notification.title, notification.body); !sent) {
    log_("bildirim gönderilemedi: " + sent.error());
  }
}

Result<> Permissions::reset() {
  // Cleared first, so a yes given for this run ends even when the file cannot be removed.
  notifying_origins_.clear();
  log_("izinler sıfırlandı");
  return store().clear();
}

host::Installed<Permissions> install(host::Registries& registries, platform::Platform& platform,
                                     ServicePage service_page,
                                     std::optional<std::filesystem::path> roaming_dir,
                                     const Log& log) {
  auto permissions = std::make_unique<Permissions>(platform, std::move(service_page),
                                                   permissions_path(roaming_dir), log);
  // The object is on the heap, so this reference stays good when the owning pointer is handed to
  // the caller.
  Permissions& running = *permissions;
  platform.set_permission_handler([&running](const platform::PermissionRequest& request,
                                             std::shared_ptr<platform::PermissionAnswer> answer) {
    running.on_request(request, std::move(answer));
  });
  platform.set_page_notification_handler(
      [&running](const platform::PageNotification& notification) {
        running.on_notification(notification);
      });
  // Not among the service's commands: only the shell's own pages may call it.
  registries.commands.add("reset_permissions", [&running](const host::Args&) {
    if (auto cleared = running.reset(); !cleared) throw host::CommandError{cleared.error()};
    return nlohmann::ordered_json(nullptr);
  });
  return permissions;
}

}  // namespace orvan::permissions
