#include "platform/gtk/web_session.h"

#include <memory>
#include <utility>

#include "platform/gtk/scheme_handler.h"
#include "platform/web_data_move.h"

namespace orvan::gtk {
namespace {

using Done = std::function<void(Result<>)>;

GObjectPtr<WebKitWebsiteDataManager> persistent_manager(const platform::WebFolders& folders) {
  // The folders hold the user's login: private to the user, the cookie database too (SQLite
  // gives its journal the database's mode). A folder that cannot be made leaves the engine to
  // make it, with its own mode.
  (void)platform::make_private_folder(folders.data);
  (void)platform::make_private_folder(folders.cache);
  (void)platform::make_private_file(folders.cookies);
  // The HSTS records stay with the data, where the engine's default session kept them: they are
  // what the service asked for, not a cache to rebuild.
  auto manager = adopt(webkit_website_data_manager_new(
      "base-data-directory", folders.data.c_str(), "base-cache-directory", folders.cache.c_str(),
      "hsts-cache-directory", folders.data.c_str(), nullptr));
  // Without a persistent storage WebKit keeps cookies in memory only: every start would sign
  // the user out. Cookies without an expiry still end with the process, as in a browser.
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), folders.cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return manager;
}

}  // namespace

WebSession::WebSession(const std::optional<platform::WebFolders>& folders,
                       const platform::LocalScheme& scheme) {
  if (folders) {
    moves_ = {platform::move_folder(folders->earlier_data, folders->data),
              platform::move_folder(folders->earlier_cache, folders->cache)};
    manager_ = persistent_manager(*folders);
  } else {
    manager_ = adopt(webkit_website_data_manager_new_ephemeral());
  }
  context_ = adopt(webkit_web_context_new_with_website_data_manager(manager_.get()));
  register_scheme_handler(context_.get(), scheme);
}

void WebSession::clear(Done done) {
  // The task holds the manager until it finishes, and calls back on the UI thread.
  auto boxed = std::make_unique<Done>(std::move(done));
  webkit_website_data_manager_clear(manager_.get(), WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
                                    &WebSession::on_cleared, boxed.release());
}

namespace {

constexpr auto kPageCaches = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                                                 WEBKIT_WEBSITE_DATA_DISK_CACHE);

}  // namespace

void WebSession::forget_cached() {
  webkit_website_data_manager_clear(manager_.get(), kPageCaches, 0, nullptr, nullptr, nullptr);
}

void WebSession::on_cleared(GObject* manager, GAsyncResult* result, gpointer done) {
  std::unique_ptr<Done> call(static_cast<Done*>(done));
  ErrorSlot failure;
  if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result,
                                                failure.out())) {
    (*call)(error(failure.message("clear failed")));
    return;
  }
  (*call)({});
}

}  // namespace orvan::gtk
