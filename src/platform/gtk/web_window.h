// One labelled window of the platform, made of its parts: the top-level window, the page view
// with its navigation rules, the page channel, and the browser behaviours (keys, page
// controls, context menu, permission requests, pasted pictures and dropped files). Each part
// owns its signal wiring.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/gtk/browser_keys.h"
#include "platform/gtk/context_menu.h"
#include "platform/gtk/load_failures.h"
#include "platform/gtk/origin_bar.h"
#include "platform/gtk/page_channel.h"
#include "platform/gtk/page_controls.h"
#include "platform/gtk/page_drop.h"
#include "platform/gtk/page_files.h"
#include "platform/gtk/page_fullscreen.h"
#include "platform/gtk/page_navigation.h"
#include "platform/gtk/page_paste.h"
#include "platform/gtk/page_popups.h"
#include "platform/gtk/page_view.h"
#include "platform/gtk/permission_requests.h"
#include "platform/gtk/toplevel.h"
#include "platform/windows.h"

namespace orvan::gtk {

class GtkPlatform;

class WebWindow {
 public:
  // `related`: a view whose web process this one shares; nullptr for a process of its own.
  // `activation_token`: a launcher's permission to bring it forward, when shown at once.
  WebWindow(GtkPlatform& owner, const platform::WindowOptions& options,
            WebKitWebView* related = nullptr, const std::string& activation_token = {});
  ~WebWindow() = default;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& process_group() const { return process_group_; }
  Toplevel& toplevel() { return *toplevel_; }
  PageView& page() { return page_; }
  PageChannel& channel() { return channel_; }
  PageControls& controls() { return *controls_; }
  PagePermissions& permissions() { return permissions_; }
  // Null in a window without browser behaviours.
  OriginBar* origin_bar() { return origin_bar_.get(); }
  WebKitWebView* view() const { return page_.view(); }

  // The application's own load; see WebWindows::load.
  void load(const std::string& url);

 private:
  std::string process_group_;
  // Made after the view has started its first load; destroyed last, with the widgets, after
  // every part has let go of the view's signals.
  std::unique_ptr<Toplevel> toplevel_;
  PageChannel channel_;
  PageView page_;
  PageNavigation navigation_;
  // After the navigation's own handler, which keeps the hand-over to the browser quiet.
  LoadFailures failures_;
  PageContextMenu context_menu_;
  PagePermissions permissions_;
  std::unique_ptr<PagePopups> popups_;  // WindowOptions::popups
  std::unique_ptr<PageControls> controls_;
  std::unique_ptr<BrowserKeys> keys_;  // WindowOptions::browser_keys, as the five below
  std::unique_ptr<PageFullscreen> fullscreen_;
  std::unique_ptr<OriginBar> origin_bar_;
  std::unique_ptr<PageFileChannel> files_;
  std::unique_ptr<PagePaste> paste_;
  std::unique_ptr<PageDrop> drop_;
};

}  // namespace orvan::gtk
