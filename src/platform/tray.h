// The notification-area icon with its context menu.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvan::platform {

struct TrayMenuEntry {
  std::string id;  // empty for a separator
  std::string label;
};

struct TrayOptions {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuEntry> menu;
  std::span<const unsigned char> icon_rgba;  // square, 32-bit RGBA rows
  int icon_size = 16;
  // Sharper forms for larger or scaled panels: the icon theme's name for it (used where the
  // theme has it) and square PNG images of other sizes. Both may be empty.
  std::string icon_name;
  std::vector<std::span<const unsigned char>> icon_pngs;
};

// PanelChanged: a panel began or stopped showing the icon (see tray_shown).
enum class TrayEventKind { Click, DoubleClick, PanelChanged };
enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };

struct TrayEvent {
  TrayEventKind kind;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
};

using TrayEventHandler = std::function<void(const TrayEvent&)>;
using TrayMenuHandler = std::function<void(const std::string& item_id)>;

class TrayService {
 public:
  virtual ~TrayService() = default;

  // One icon per process. Handlers run on the UI thread.
  virtual Result<> create_tray(const TrayOptions& options, TrayEventHandler on_event,
                               TrayMenuHandler on_menu) = 0;
  virtual bool tray_exists(std::string_view id) = 0;
  // Whether a panel shows the icon now; false without a tray or while no panel that can show it
  // runs, so that nothing is hidden where the user could not get it back.
  virtual bool tray_shown(std::string_view id) = 0;
  virtual void set_tray_tooltip(std::string_view id, std::string tooltip) = 0;
  // None clears the title.
  virtual void set_tray_title(std::string_view id, std::optional<std::string> title) = 0;
};

}  // namespace orvan::platform
