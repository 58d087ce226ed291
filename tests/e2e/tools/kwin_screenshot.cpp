// A picture of the whole KWin workspace for end-to-end tests, taken through KWin's
// org.kde.KWin.ScreenShot2 interface on the session bus, written as a binary PPM file.
//
//   kwin-screenshot OUT.ppm
//
// KWin answers with the picture's size and pixel format and writes the raw pixels into the
// pipe it was given; the picture is too large for a pipe's buffer, so a thread drains the
// pipe while the call is under way. Prints "WIDTHxHEIGHT" on success.
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// QImage::Format values KWin hands out.
constexpr guint32 kRgb32 = 4;
constexpr guint32 kArgb32 = 5;
constexpr guint32 kArgb32Premultiplied = 6;
constexpr guint32 kRgbx8888 = 16;
constexpr guint32 kRgba8888 = 17;
constexpr guint32 kRgba8888Premultiplied = 18;

int fail(const std::string& message) {
  std::fprintf(stderr, "kwin-screenshot: %s\n", message.c_str());
  return 1;
}

guint32 uint_result(GVariant* results, const char* key) {
  guint32 value = 0;
  g_variant_lookup(results, key, "u", &value);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: kwin-screenshot OUT.ppm");

  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return fail(error->message);

  int fds[2];
  if (pipe(fds) != 0) return fail("pipe failed");
  GUnixFDList* fd_list = g_unix_fd_list_new();
  const int handle = g_unix_fd_list_append(fd_list, fds[1], &error);
  close(fds[1]);
  if (handle < 0) return fail(error->message);

  std::vector<unsigned char> pixels;
  std::thread drain([&pixels, fd = fds[0]] {
    unsigned char buffer[65536];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      pixels.insert(pixels.end(), buffer, buffer + n);
    }
  });

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
      "CaptureWorkspace", g_variant_new("(a{sv}h)", &options, handle), G_VARIANT_TYPE("(a{sv})"),
      G_DBUS_CALL_FLAGS_NONE, 20000, fd_list, nullptr, nullptr, &error);
  // The call's copy of the write end must go, or the drain never sees the end of the pipe.
  g_object_unref(fd_list);
  if (!reply) {
    // Nobody else holds the write end now: the drain ends.
    drain.join();
    return fail(error->message);
  }
  drain.join();
  close(fds[0]);

  GVariant* results = g_variant_get_child_value(reply, 0);
  const guint32 width = uint_result(results, "width");
  const guint32 height = uint_result(results, "height");
  const guint32 stride = uint_result(results, "stride");
  const guint32 format = uint_result(results, "format");
  if (width == 0 || height == 0 || stride < width * 4)
    return fail("unexpected answer " + std::string(g_variant_print(results, TRUE)));
  if (pixels.size() < std::size_t{stride} * height)
    return fail("short picture: " + std::to_string(pixels.size()) + " bytes");

  // Byte order of one pixel in memory (little-endian 32-bit words for the ARGB formats).
  int r = 0, g = 0, b = 0;
  switch (format) {
    case kRgb32:
    case kArgb32:
    case kArgb32Premultiplied:
      r = 2, g = 1, b = 0;
      break;
    case kRgbx8888:
    case kRgba8888:
    case kRgba8888Premultiplied:
      r = 0, g = 1, b = 2;
      break;
    default:
      return fail("pixel format " + std::to_string(format) + " not handled");
  }

  std::ofstream out(argv[1], std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (guint32 y = 0; y < height; ++y) {
    const unsigned char* row = pixels.data() + std::size_t{y} * stride;
    for (guint32 x = 0; x < width; ++x) {
      const unsigned char* p = row + std::size_t{x} * 4;
      const char rgb[3] = {static_cast<char>(p[r]), static_cast<char>(p[g]),
                           static_cast<char>(p[b])};
      out.write(rgb, 3);
    }
  }
  out.close();
  if (!out) return fail(std::string("could not write ") + argv[1]);
  std::printf("%ux%u\n", width, height);
  return 0;
}
