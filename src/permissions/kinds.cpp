/*
 * Keeps the names and wording of each kind in one table, which the lookups scan row by row.
 * Whether the user is asked is set apart from it, in a switch, and rememberable() needs both: an
 * asked kind with a file name, the clipboard excepted.
 */
#include "permissions/kinds.h"

#include <array>
#include <utility>

namespace orvan::permissions {
namespace {

struct Entry {
  Kind kind;
  std::string_view file;  // empty: never stored
  std::string_view wish;
  std::string_view log;
};

// The row for Other must stay last, since entry() falls back to the final row for a kind it does
// not find.
constexpr std::array<Entry, 11> kEntries = {{
    {Kind::Microphone, "microphone", "mikrofonunuzu kullanmak", "mikrofon"},
    {Kind::Camera, "camera", "kameranızı kullanmak", "kamera"},
    {Kind::DisplayCapture, "", "ekranınızı paylaşmak", "ekran paylaşımı"},
    {Kind::ClipboardRead, "clipboard-read", "panonuzdakini okumak", "pano okuma"},
    {Kind::Geolocation, "geolocation", "konumunuzu öğrenmek", "konum"},
    {Kind::Notifications, "notifications", "size bildirim göstermek", "bildirim"},
    {Kind::DeviceInfo, "", "aygıtlarınızın adlarını görmek", "aygıt bilgisi"},
    {Kind::PointerLock, "", "fare imlecini kilitlemek", "imleç kilidi"},
    {Kind::MediaKeySystem, "", "şifreli ortam oynatmak", "şifreli ortam"},
    {Kind::WebsiteDataAccess, "", "site verilerine erişmek", "site verisi"},
    {Kind::Other, "", "bilinmeyen bir izin almak", "bilinmeyen"},
}};

const Entry& entry(Kind kind) {
  for (const auto& e : kEntries) {
    if (e.kind == kind) return e;
  }
  return kEntries.back();
}

}  // namespace

bool asked(Kind kind) {
  switch (kind) {
    case Kind::Microphone:
    case Kind::Camera:
    case Kind::DisplayCapture:
    case Kind::ClipboardRead:
    case Kind::Geolocation:
    case Kind::Notifications:
      return true;
    default:
      return false;
  }
}

bool rememberable(Kind kind) {
  return asked(kind) && kind != Kind::ClipboardRead && !entry(kind).file.empty();
}

std::string_view file_name(Kind kind) {
  return entry(kind).file;
}

std::optional<Kind> kind_from_file_name(std::string_view name) {
  // Kinds that are never stored have an empty name, so without this check an empty name would
  // match the first of them, DisplayCapture.
  if (name.empty()) return std::nullopt;
  for (const auto& e : kEntries) {
    if (e.file == name) return e.kind;
  }
  return std::nullopt;
}

std::string_view wish(Kind kind) {
  return entry(kind).wish;
}

std::string log_names(std::span<const Kind> kinds) {
  std::string names;
  for (Kind kind : kinds) {
    // Microphone and camera together give "mikrofon+kamera"; no kinds give an empty text.
    if (!names.empty()) names += "+";
    names += entry(kind).log;
  }
  return names;
}

}  // namespace orvan::permissions
