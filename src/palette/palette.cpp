#include "palette/palette.h"

#include <string>

#include "base/utf8.h"
#include "core/config.h"
#include "host/local_page_window.h"
#include "palette/scripts.h"

namespace orvan::palette {
namespace {

constexpr std::string_view kQuick = config::kQuickLabel;
constexpr std::string_view kMain = config::kMainLabel;

// Compact JSON of any value the page sent; text that is not UTF-8 is replaced, not refused.
std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

platform::WindowOptions window_options() {
  auto options = host::local_page_window(kQuick, "quick.html", "Orvan — Hızlı Sor", 720, 420);
  options.decorated = false;
  options.transparent = true;
  options.always_on_top = true;
  options.skip_taskbar = true;
  options.skip_pager = true;
  options.sticky = true;
  options.overlay = true;
  options.visible = true;
  options.centered_at_pointer = true;
  // Its page fits the height to its content as soon as it has loaded.
  options.first_showing_waits_for_size = std::chrono::milliseconds(1000);
  return options;
}

Result<> Palette::toggle() {
  log_("hızlı sor paleti");
  if (windows_.window_exists(kQuick)) {
    if (windows_.is_visible(kQuick).value_or(false)) {
      windows_.hide(kQuick);
      return {};
    }
    windows_.bring_forward(kQuick, platform::Minimised::Keep);
    windows_.eval_script(kQuick, focus_script());
    return {};
  }
  // The new page takes a waiting question by itself.
  return windows_.create_window(window_options());
}

void Palette::close() {
  windows_.hide(kQuick);
}

void Palette::ask(std::string_view text, std::uint64_t id, std::function<void(Result<>)> done) {
  if (!windows_.window_exists(kMain)) return done(error("ana pencere yok"));
  log_("hızlı sor #" + std::to_string(id) + ": " + std::to_string(utf8::decode(text).size()) +
       " karakter");
  // The main window stays where it is: the palette keeps the front. A relay that does not
  // run (a page whose process is gone, say) would leave the palette waiting for an answer
  // that cannot come: the palette hears of it at once.
  windows_.eval_script_with_result(kMain, ask_script(text, id), std::move(done));
}

void Palette::reply(const nlohmann::json& payload) {
  const std::string text = compact(payload);
  log_("hızlı sor cevap: " + utf8::first_scalars(text, 200));
  windows_.emit_event(kQuick, "quick-reply", text);
}

void Palette::hand_over(std::string_view text, bool send) {
  close();
  if (!windows_.window_exists(kMain)) return;
  windows_.eval_script(kMain, prefill_script(text, send));
  main_.show();
}

void Palette::open_session(std::string_view session) {
  close();
  main_.navigate("/#session=" + std::string(session));
}

void Palette::put_in_box(std::string_view text) {
  if (windows_.window_exists(kQuick)) {
    windows_.bring_forward(kQuick, platform::Minimised::Keep);
    windows_.emit_event(kQuick, "quick-prefill",
                        compact(nlohmann::json{{"text", std::string(text)}, {"ask", false}}));
    return;
  }
  pending_.set(std::string(text));
  (void)toggle();
}

}  // namespace orvan::palette
