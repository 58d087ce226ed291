#include "platform/gtk/web_window.h"

#include "platform/gtk/gtk_platform.h"

namespace orvan::gtk {

WebWindow::WebWindow(GtkPlatform& owner, const platform::WindowOptions& options,
                     WebKitWebView* related, const std::string& activation_token)
    : process_group_(options.process_group),
      channel_(owner, options.label, options.page_script),
      page_(owner, options, channel_.content(), related),
      navigation_(owner, page_.view(), options.navigation_policy),
      failures_(owner, options.label, page_.view()),
      context_menu_(owner, options.label, page_.view()),
      permissions_(owner, options.label, page_.view(), channel_) {
  channel_.serve(page_.view());
  if (options.popups) {
    popups_ =
        std::make_unique<PagePopups>(owner, page_.view(), options.navigation_policy, options.title);
    channel_.refuse_when([popups = popups_.get()](std::string_view origin) {
      return popups->any_shows_origin(origin);
    });
  }
  // Before the first load, which gets the script.
  if (options.browser_keys) files_ = std::make_unique<PageFileChannel>(channel_, page_.view());
  // The page's process starts with the load, and starts up while the toolkit builds the window
  // (its theme is loaded then, the first time).
  load(options.url);
  // The lookup starts the engine's network process too, which the page's first request would
  // otherwise wait for, after its own process and its scripts.
  if (!options.first_host.empty()) page_.prefetch(options.first_host);

  toplevel_ = std::make_unique<Toplevel>(owner, options);
  GtkWidget* overlay = nullptr;
  if (options.browser_keys) {
    // Room over the page for the find bar, made at its first showing, and the full-screen
    // notice.
    overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), page_.widget());
    // The origin bar sits above the page, never over it: the page cannot draw on it.
    origin_bar_ = std::make_unique<OriginBar>();
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), origin_bar_->widget(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), overlay, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(toplevel_->widget()), column);
    gtk_widget_show(overlay);
    gtk_widget_show(column);
    keys_ = std::make_unique<BrowserKeys>(owner, options.label, toplevel_->widget(), page_.view());
    // After the browser keys, which come first.
    paste_ = std::make_unique<PagePaste>(owner, options.label, toplevel_->widget(), page_.view(),
                                         *files_);
    context_menu_.use_paste(paste_->menu_action());
    drop_ = std::make_unique<PageDrop>(owner, options.label, page_.view(), *files_);
  } else {
    gtk_container_add(GTK_CONTAINER(toplevel_->widget()), page_.widget());
  }
  controls_ = std::make_unique<PageControls>(owner, options.label, *toplevel_, page_.view(),
                                             overlay ? GTK_OVERLAY(overlay) : nullptr);
  if (overlay) {
    fullscreen_ = std::make_unique<PageFullscreen>(owner, options.label, *toplevel_, page_.view(),
                                                   GTK_OVERLAY(overlay));
  }
  gtk_widget_grab_focus(page_.widget());
  gtk_widget_show(page_.widget());
  if (options.visible) toplevel_->show(activation_token);
}

void WebWindow::load(const std::string& url) {
  navigation_.expect_own_load(url);
  page_.load(url);
}

}  // namespace orvan::gtk
