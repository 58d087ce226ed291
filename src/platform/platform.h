// The one seam between the shell's host logic and the desktop it runs on. Host logic talks
// to windows, web views, the tray and the loop only through these interfaces; a backend
// (platform/gtk/ on Linux) implements them and knows nothing of the application it serves:
// what it needs to know arrives in StartOptions.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "base/result.h"
#include "platform/autostart.h"
#include "platform/clipboard.h"
#include "platform/context_menu.h"
#include "platform/desktop_keybindings.h"
#include "platform/desktop_shortcuts.h"
#include "platform/dialogs.h"
#include "platform/downloads.h"
#include "platform/folders.h"
#include "platform/global_shortcuts.h"
#include "platform/local_scheme.h"
#include "platform/loop.h"
#include "platform/network.h"
#include "platform/notifications.h"
#include "platform/page_asks.h"
#include "platform/page_files.h"
#include "platform/permissions.h"
#include "platform/screen_capture.h"
#include "platform/single_instance.h"
#include "platform/spell_checking.h"
#include "platform/tray.h"
#include "platform/web_data.h"
#include "platform/window_placement.h"
#include "platform/windows.h"

namespace orvan::platform {

class Platform : public EventLoop,
                 public KnownFolders,
                 public WebWindows,
                 public TrayService,
                 public NotificationService,
                 public GlobalShortcuts,
                 public DesktopShortcuts,
                 public DesktopKeybindings,
                 public Clipboard,
                 public Autostart,
                 public WindowPlacements,
                 public ScreenCapture,
                 public Dialogs,
                 public Downloads,
                 public PermissionRequests,
                 public ContextMenus,
                 public PageFiles,
                 public PageAsks,
                 public SpellChecking,
                 public NetworkWatch,
                 public WebData {};

struct Icon {
  std::span<const unsigned char> rgba;  // square, 32-bit RGBA rows; must outlive the platform
  int size = 16;
};

struct StartOptions {
  // Reverse-DNS identifier: desktop entry and folder names. The backend keeps the pages' web
  // session under it: data in DATA_HOME/APP_ID/web (the cookies in cookies.sqlite there),
  // caches in CACHE_HOME/APP_ID/web.
  std::string app_id;
  // Executable name, the window class. Earlier releases' web data, which the engine named after
  // the program (DATA_HOME/PROGRAM, CACHE_HOME/PROGRAM), moves under app_id at start.
  std::string program_name;
  std::string display_name;  // shown in notifications and task switchers
  Icon icon;                 // default window icon and the notifications' image
  LocalScheme local_scheme;  // where the embedded pages come from
  // What start at login runs: a path that stays valid across updates (empty: the running
  // executable). An enabled entry that names another program under `installation` (a bundle's
  // root; empty: none) is of this installation and is rewritten to `program` at start.
  std::string program;
  std::string installation;
};

// What a backend offers before any window exists.
class Backend {
 public:
  virtual ~Backend() = default;
  // Claims the single-instance guard. When another instance holds it and takes the
  // message, answers nullptr: this copy should end.
  virtual std::unique_ptr<InstanceGuard> claim_single_instance(
      const SingleInstanceOptions& options) = 0;
  // The token a launcher gave this process for bringing a window forward; empty when none.
  // Read before start, which hands it to the toolkit.
  virtual std::string activation_token() const = 0;
  // Brings up the desktop services (display, web engine).
  virtual Result<std::unique_ptr<Platform>> start(StartOptions options) = 0;
};

}  // namespace orvan::platform
