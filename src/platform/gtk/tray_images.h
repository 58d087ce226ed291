// The tray icon's images at every size it comes in, decoded once for both tray forms.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>
#include <vector>

#include "platform/gtk/handle.h"
#include "platform/tray.h"

namespace orvan::gtk {

struct TrayImage {
  int size = 0;
  std::vector<unsigned char> rgba;  // size × size, 32-bit RGBA rows
};

// What both tray forms draw, worked out once.
struct TrayPicture {
  // The raw image and every PNG that decodes to a square RGBA image, smallest first; a PNG
  // that does not is left out.
  std::vector<TrayImage> images;
  // The icon's themed name when the desktop's icon theme has it, so that panels draw it at
  // their own size; empty otherwise (a panel given a name it cannot find may draw nothing).
  std::string themed_name;
};

TrayPicture tray_picture(const platform::TrayOptions& options);

// The largest image as a pixbuf (null when there is none).
GObjectPtr<GdkPixbuf> largest_pixbuf(const std::vector<TrayImage>& images);

}  // namespace orvan::gtk
