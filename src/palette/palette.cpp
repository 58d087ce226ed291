#include "palette/palette.h"

#include <string>

#include "base/utf8.h"
#include "core/config.h"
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
  platform::WindowOptions options;
  options.label = std::string(kQuick);
  options.url = std::string(config::kLocalOrigin) + "/quick.html";
  options.title = "Orvan — Hızlı Sor";
  options.width = 720;
  options.height = 420;
  options.resizable = false;
  options.centered = true;
  options.decorated = false;
  options.transparent = true;
  options.always_on_top = true;
  options.skip_taskbar = true;
  options.skip_pager = true;
  options.sticky = true;
  options.visible = true;
  options.process_group = std::string(config::kLocalPagesProcess);
  return options;
}

Result<> Palette::open() {
  log_("hızlı sor paleti");
  if (windows_.window_exists(kQuick)) {
    if (windows_.is_visible(kQuick).value_or(false)) {
      windows_.hide(kQuick);
      return {};
    }
    windows_.show(kQuick);
    windows_.focus(kQuick);
    windows_.eval_script(kQuick, focus_script());
    return {};
  }
  // The new page takes a waiting question by itself.
  return windows_.create_window(window_options());
}

void Palette::close() {
  windows_.hide(kQuick);
}

Result<> Palette::ask(std::string_view text, std::uint64_t id) {
  if (!windows_.window_exists(kMain)) return error("ana pencere yok");
  log_("hızlı sor #" + std::to_string(id) + ": " + std::to_string(utf8::decode(text).size()) +
       " karakter");
  // The main window stays where it is: the palette keeps the front.
  windows_.eval_script(kMain, ask_script(text, id));
  return {};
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

void Palette::ask_from_outside(std::string_view text) {
  if (windows_.window_exists(kQuick)) {
    windows_.show(kQuick);
    windows_.focus(kQuick);
    windows_.emit_event(kQuick, "quick-prefill",
                        compact(nlohmann::json{{"text", std::string(text)}, {"ask", true}}));
    return;
  }
  pending_.set(std::string(text));
  (void)open();
}

}  // namespace orvan::palette
