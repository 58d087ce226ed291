#include "platform/gtk/page_popups.h"

#include <algorithm>
#include <utility>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/page_channel.h"
#include "platform/gtk/page_navigation.h"

namespace orvan::gtk {
namespace {

using SecurityOriginPtr = Handle<WebKitSecurityOrigin, webkit_security_origin_unref>;

constexpr int kDefaultWidth = 520;
constexpr int kDefaultHeight = 640;

// "host[:port]" of a web address; empty for about:blank and the like.
std::string host_of(const char* uri) {
  if (!uri || (!g_str_has_prefix(uri, "http://") && !g_str_has_prefix(uri, "https://"))) {
    return {};
  }
  SecurityOriginPtr origin(webkit_security_origin_new_for_uri(uri));
  if (!origin) return {};
  const char* host = webkit_security_origin_get_host(origin.get());
  const guint16 port = webkit_security_origin_get_port(origin.get());
  std::string text = host ? host : "";
  if (port != 0) text += ":" + std::to_string(port);
  return text;
}

// A popup's menu offers editing only: it opens nothing and saves nothing.
gboolean keep_editing_entries(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                              WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> drop;
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        break;
      default:
        drop.push_back(item);
    }
  }
  for (auto* item : drop) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) == 0;
}

// A popup has no room for a notice over its page, and nothing to print that its opener needs:
// its page neither goes full screen nor opens the print dialog.
gboolean refuse_fullscreen(WebKitWebView*, gpointer) {
  return TRUE;
}

gboolean refuse_print(WebKitWebView*, WebKitPrintOperation*, gpointer) {
  return TRUE;
}

// Nothing is granted to a popup: it is no page of the service's window.
gboolean deny_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace

class PagePopups::Popup {
 public:
  // `related`: in the opener's process, as a window the page opened itself (it keeps its
  // opener); else a window of its own in the same session, as a link to a new window gets.
  Popup(PagePopups& popups, WebKitWebView* opener, bool related)
      : popups_(popups),
        content_(adopt(webkit_user_content_manager_new())),
        view_(adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(
            related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener,
                                   "user-content-manager", content_.get(), "settings",
                                   webkit_web_view_get_settings(opener), nullptr)
                    : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                   webkit_web_view_get_context(opener), "user-content-manager",
                                   content_.get(), "settings", webkit_web_view_get_settings(opener),
                                   nullptr))))),
        navigation_(std::make_unique<PageNavigation>(popups.owner_, view_.get(), popups.policy_)) {
    WebKitWebView* view = view_.get();
    g_signal_connect(view, "ready-to-show", G_CALLBACK(&Popup::on_ready_to_show), this);
    g_signal_connect(view, "close", G_CALLBACK(&Popup::on_close), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&Popup::on_close), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(&Popup::on_load_changed), this);
    g_signal_connect(view, "create", G_CALLBACK(&Popup::on_create), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(keep_editing_entries), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(deny_permission), nullptr);
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(refuse_fullscreen), nullptr);
    g_signal_connect(view, "print", G_CALLBACK(refuse_print), nullptr);
  }

  ~Popup() {
    navigation_.reset();
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    if (window_) {
      g_signal_handlers_disconnect_by_data(window_, this);
      gtk_widget_destroy(window_);
    }
  }
  Popup(const Popup&) = delete;
  Popup& operator=(const Popup&) = delete;

  WebKitWebView* view() const { return view_.get(); }
  // The opener's policy let this first address through already.
  void expect_first_load(const char* uri) {
    if (uri) navigation_->expect_own_load(uri);
  }
  // A window of its own: it loads and shows the address itself.
  void open(const char* uri) {
    expect_first_load(uri);
    webkit_web_view_load_uri(view_.get(), uri);
    on_ready_to_show(view_.get(), this);
  }

 private:
  static void on_ready_to_show(WebKitWebView* view, gpointer self) {
    auto* p = static_cast<Popup*>(self);
    if (p->window_) return;
    GdkRectangle geometry{0, 0, 0, 0};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
    const int width = geometry.width > 0 ? std::clamp(geometry.width, 240, 1600) : kDefaultWidth;
    const int height =
        geometry.height > 0 ? std::clamp(geometry.height, 200, 1200) : kDefaultHeight;
    p->window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(p->window_);
    gtk_window_set_default_size(window, width, height);
    GtkWidget* opener_top = gtk_widget_get_toplevel(GTK_WIDGET(p->popups_.opener_));
    if (GTK_IS_WINDOW(opener_top)) {
      gtk_window_set_transient_for(window, GTK_WINDOW(opener_top));
      gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    }
    gtk_container_add(GTK_CONTAINER(p->window_), GTK_WIDGET(view));
    g_signal_connect(p->window_, "delete-event", G_CALLBACK(&Popup::on_delete), self);
    p->show_title();
    gtk_widget_show_all(p->window_);
    gtk_window_present(window);
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* p = static_cast<Popup*>(self);
    p->popups_.close_later(p);
    return TRUE;
  }

  static void on_close(WebKitWebView*, gpointer self) {
    auto* p = static_cast<Popup*>(self);
    p->popups_.close_later(p);
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<Popup*>(self)->show_title();
  }

  // A popup of a popup: the sign-in flows it is for need none.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  void show_title() {
    if (!window_) return;
    std::string host = host_of(webkit_web_view_get_uri(view_.get()));
    // A document a script writes into an empty popup is its opener's.
    if (host.empty()) host = host_of(webkit_web_view_get_uri(popups_.opener_));
    const std::string title =
        host.empty() ? popups_.title_prefix_ : popups_.title_prefix_ + " — " + host;
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  }

  PagePopups& popups_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitWebView> view_;
  std::unique_ptr<PageNavigation> navigation_;
  GtkWidget* window_ = nullptr;  // made when the page is ready to be shown
};

PagePopups::PagePopups(GtkPlatform& owner, WebKitWebView* opener, platform::NavigationPolicy policy,
                       std::string title_prefix)
    : owner_(owner),
      opener_(opener),
      policy_(std::move(policy)),
      title_prefix_(std::move(title_prefix)) {
  g_signal_connect(opener_, "create", G_CALLBACK(&PagePopups::on_create), this);
}

PagePopups::~PagePopups() {
  *alive_ = false;
  g_signal_handlers_disconnect_by_data(opener_, this);
  popups_.clear();
}

// The navigation policy has let the new window open by now (its decision comes first).
GtkWidget* PagePopups::on_create(WebKitWebView* opener, WebKitNavigationAction* action,
                                 gpointer self) {
  auto* p = static_cast<PagePopups*>(self);
  if (p->popups_.size() >= kMostOpen) return nullptr;
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // WebKit runs a window it creates for a page with the page's scripts and message channel,
  // whatever view it is given. A link to a new window needs no opener (links open without one
  // by default): it gets a window of its own, with nothing of the shell's.
  if (uri &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    p->popups_.push_back(std::make_unique<Popup>(*p, opener, false));
    p->popups_.back()->open(uri);
    return nullptr;
  }
  auto popup = std::make_unique<Popup>(*p, opener, true);
  popup->expect_first_load(uri);
  p->popups_.push_back(std::move(popup));
  return GTK_WIDGET(p->popups_.back()->view());
}

bool PagePopups::any_shows_origin(std::string_view origin) const {
  return std::any_of(popups_.begin(), popups_.end(), [origin](const auto& popup) {
    const char* uri = webkit_web_view_get_uri(popup->view());
    // An empty popup's document is of its opener's origin.
    if (!uri || !*uri || g_str_has_prefix(uri, "about:")) return true;
    return origin_of(uri) == origin;
  });
}

void PagePopups::close_later(Popup* popup) {
  owner_.run_on_ui([this, popup, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.expired()) return;
    auto found = std::find_if(popups_.begin(), popups_.end(),
                              [popup](const auto& held) { return held.get() == popup; });
    if (found != popups_.end()) popups_.erase(found);
  });
}

}  // namespace orvan::gtk
