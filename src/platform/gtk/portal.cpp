#include "platform/gtk/portal.h"

#include <atomic>

#include "platform/gtk/handle.h"

namespace orvan::gtk::portal {

std::string new_handle_token() {
  // Unique per call: two calls running side by side each wait for their own request.
  static std::atomic<unsigned> counter{0};
  GCharPtr token(g_strdup_printf("orvan_%08x_%u", g_random_int(), counter.fetch_add(1)));
  return token.get();
}

std::string predicted_path(GDBusConnection* bus, const char* kind, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPath) + "/" + kind + "/" + sender + "/" + token;
}

}  // namespace orvan::gtk::portal
