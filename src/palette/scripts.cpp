/*
 * Builds expressions that test for the page's hook before calling it, so a page without the hook
 * raises no script error.
 */
#include "palette/scripts.h"

#include "host/page_script.h"

namespace orvan::palette {

std::string focus_script() {
  return "window.__quickFocus && window.__quickFocus()";
}

std::string ask_script(std::string_view text, std::uint64_t id) {
  const std::string number = std::to_string(id);
  // Without the bridge, question 7 comes back as a quick_reply payload with id 7 and an error
  // text, the same route a real answer takes.
  return "(function(){ if (window.__orvanDesktop) { window.__orvanDesktop.quickAsk(" +
         host::js_string_literal(text) + ", " + number +
         "); } else { window.__KABUK__ && window.__KABUK__.core.invoke('quick_reply', { payload: "
         "{ id: " +
         number + ", error: 'Orvan sunucusuna bağlı değil — ana pencereden bağlan.' } }); } })()";
}

std::string prefill_script(std::string_view text, bool send) {
  return "(window.__orvanDesktop && window.__orvanDesktop.prefill(" +
         host::js_string_literal(text) + ", " + (send ? "true" : "false") + ")) || false";
}

}  // namespace orvan::palette
