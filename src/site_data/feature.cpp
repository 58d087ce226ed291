/*
 * Reports what became of an earlier release's website data and carries out the command that
 * deletes the current data. install logs the moves once, then registers clear_site_data, which
 * ends in SiteData::clear. The deletion answers through a callback, and each path of that callback
 * settles the reply exactly once.
 */
#include "site_data/feature.h"

#include <utility>

namespace orvan::site_data {
namespace {

// One folder's part of the line; empty when nothing was there.
std::string move_text(const platform::WebDataMove& move) {
  const std::string from = move.from.string();
  const std::string to = move.to.string();
  switch (move.outcome) {
    case platform::MoveOutcome::Nothing:
      return {};
    case platform::MoveOutcome::Moved:
      return from + " → " + to + " taşındı" +
             (move.error.empty() ? "" : " (eski klasör silinemedi: " + move.error + ")");
    case platform::MoveOutcome::Occupied:
      return from + " taşınmadı: " + to + " dolu";
    case platform::MoveOutcome::NotAFolder:
      return from + " taşınmadı: klasör değil";
    case platform::MoveOutcome::Failed:
      return from + " → " + to + " taşınamadı: " + move.error;
  }
  return {};
}

}  // namespace

std::optional<std::string> move_log_line(std::span<const platform::WebDataMove> moves) {
  std::string parts;
  for (const auto& move : moves) {
    const std::string part = move_text(move);
    if (part.empty()) continue;
    // Two moves with text give "first; second"; a move without text leaves no stray separator.
    parts += (parts.empty() ? "" : "; ") + part;
  }
  if (parts.empty()) return std::nullopt;
  return "eski site verileri: " + parts;
}

void SiteData::clear(std::shared_ptr<platform::InvokeReply> reply) {
  data_.clear_web_data([this, alive = std::weak_ptr<const bool>(alive_),
                        reply = std::move(reply)](Result<> cleared) {
    // The feature may be gone by now, so this path uses only the captured reply and no member.
    if (!alive.lock()) {
      reply->reject("kapanıyor");
      return;
    }
    if (!cleared) {
      log_("site verileri silinemedi: " + cleared.error());
      reply->reject(cleared.error());
      return;
    }
    log_("site verileri silindi");
    // The service's page shows the session that was: it asks again without one.
    main_.reload();
    reply->resolve("null");
  });
}

host::Installed<SiteData> install(host::Registries& registries, platform::WebData& data,
                                  main_window::MainWindow& main, const Log& log) {
  if (auto line = move_log_line(data.web_data_moves())) log(*line);
  auto site_data = std::make_unique<SiteData>(data, main, log);
  // Not among the service's commands: only the shell's own pages may call it.
  registries.commands.add_async(
      "clear_site_data",
      [&running = *site_data](const host::Args&, std::shared_ptr<platform::InvokeReply> reply) {
        running.clear(std::move(reply));
      });
  return site_data;
}

}  // namespace orvan::site_data
