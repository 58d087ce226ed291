/*
 * Turns the icon sources in the tray options into square RGBA images and a theme icon name.
 * tray_picture() gathers both: the raw icon comes first, decoded PNGs add further sizes, and the
 * list ends up sorted by size. largest_pixbuf() relies on that order when it takes the last image.
 */
#include "platform/gtk/tray_images.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace orvan::gtk {
namespace {

// A square RGBA image with tightly packed rows, or nothing.
std::optional<TrayImage> decode_png(std::span<const unsigned char> png) {
  GObjectPtr<GdkPixbufLoader> loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return std::nullopt;
  const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
  // The loader has to be closed before it is released, even after a failed write, so both results
  // are checked only afterwards.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed) return std::nullopt;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || !gdk_pixbuf_get_has_alpha(pixbuf) ||
      gdk_pixbuf_get_n_channels(pixbuf) != 4) {
    return std::nullopt;
  }
  const int size = gdk_pixbuf_get_width(pixbuf);
  if (size <= 0 || size != gdk_pixbuf_get_height(pixbuf)) return std::nullopt;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  TrayImage image{size, {}};
  image.rgba.reserve(static_cast<std::size_t>(size) * size * 4);
  for (int row = 0; row < size; ++row) {
    // Rows in the pixbuf can be padded up to the stride, so each is copied separately: 22 pixels
    // take 88 bytes, whatever the stride.
    const guchar* start = pixels + static_cast<std::ptrdiff_t>(row) * stride;
    image.rgba.insert(image.rgba.end(), start, start + static_cast<std::ptrdiff_t>(size) * 4);
  }
  return image;
}

std::vector<TrayImage> decode_images(const platform::TrayOptions& options) {
  std::vector<TrayImage> images;
  // Goes in first so that it wins over a PNG of the same size: a 32-pixel icon with PNGs of 16, 32
  // and 64 gives 16, 32, 64, the 32 being the raw icon. A PNG that cannot be used is skipped.
  images.push_back({options.icon_size, {options.icon_rgba.begin(), options.icon_rgba.end()}});
  for (const auto& png : options.icon_pngs) {
    auto image = decode_png(png);
    if (!image) continue;
    const bool known = std::any_of(images.begin(), images.end(),
                                   [&](const TrayImage& i) { return i.size == image->size; });
    if (!known) images.push_back(std::move(*image));
  }
  std::sort(images.begin(), images.end(),
            [](const TrayImage& a, const TrayImage& b) { return a.size < b.size; });
  return images;
}

// A name the current theme lacks comes back empty, so no panel is pointed to an icon that this
// theme cannot supply.
std::string themed_name(const platform::TrayOptions& options) {
  if (options.icon_name.empty()) return {};
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  return theme && gtk_icon_theme_has_icon(theme, options.icon_name.c_str()) ? options.icon_name
                                                                            : std::string();
}

}  // namespace

TrayPicture tray_picture(const platform::TrayOptions& options) {
  return {decode_images(options), themed_name(options)};
}

GObjectPtr<GdkPixbuf> largest_pixbuf(const std::vector<TrayImage>& images) {
  if (images.empty()) return {};
  const TrayImage& image = images.back();
  // Copies the pixels, and the pixbuf keeps the copy alive, so the result may outlive `images`.
  BytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
  return adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, image.size,
                                         image.size, image.size * 4));
}

}  // namespace orvan::gtk
