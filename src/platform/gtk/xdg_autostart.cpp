/*
 * Builds the desktop entry that starts a program at login, and writes, reads, refreshes or removes
 * its file. The object keeps just its Entry, so enabled() and update_within() read the file again
 * on each call and see changes made by others. enable() composes the text before it touches the
 * disk, so a path that cannot be encoded leaves an existing entry as it was. Exec values are
 * compared in their escaped form: desktop_entry_value undoes no escapes, and desktop_exec_value
 * produces them.
 */
#include "platform/gtk/xdg_autostart.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/file_io.h"
#include "base/utf8.h"

namespace orvan::gtk {
namespace {

namespace fs = std::filesystem;

// Characters that make the desktop split or reinterpret an unquoted argument, and a carriage
// return, which some desktops take for a separator too.
constexpr std::string_view kReserved = " \t\n\r\"'\\><~|&;$*?#()`";

bool valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto decoded = utf8::decode_at(text, pos);
    if (!decoded.valid) return false;
    pos += decoded.length;
  }
  return true;
}

std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

Result<std::string> desktop_exec_value(std::string_view program) {
  if (program.empty()) return error("çalıştırılabilir dosyanın yolu boş");
  if (!valid_utf8(program)) return error("çalıştırılabilir dosyanın yolu UTF-8 değil");
  for (unsigned char c : program) {
    // Tab, newline and carriage return pass because the second loop below has escapes for them.
    // The unsigned type keeps UTF-8 bytes from 0x80 up from counting as negative and so as control
    // characters.
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) {
      return error("çalıştırılabilir dosyanın yolunda denetim karakteri var");
    }
  }
  const bool quote = program.find_first_of(kReserved) != std::string_view::npos;
  // First the argument as the Exec key reads it (quoting, literal "%" as "%%"), then that text
  // as a string value, whose own escapes come first when the desktop reads the file.
  std::string argument;
  if (quote) argument += '"';
  for (char c : program) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
    // Doubled with or without quotes, since "%" alone does not cause quoting.
    if (c == '%') argument += '%';
    argument += c;
  }
  if (quote) argument += '"';

  std::string value;
  // Backslashes added above are doubled here: the path /opt/a $b becomes "/opt/a \$b" as an
  // argument and "/opt/a \\$b" as the value. A backslash in the path itself ends up as four.
  for (char c : argument) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value;
}

std::optional<std::string> desktop_entry_value(std::string_view entry, std::string_view key) {
  bool in_group = false;
  while (!entry.empty()) {
    const auto end = entry.find('\n');
    // Without a newline `end` is npos and the line is all that remains, so an unterminated last
    // line still counts.
    std::string_view line = entry.substr(0, end);
    entry = end == std::string_view::npos ? std::string_view{} : entry.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_group = line == "[Desktop Entry]";
      continue;
    }
    const auto equals = line.find('=');
    if (!in_group || equals == std::string_view::npos) continue;
    // The first match wins, and the name must match whole: Name[tr] does not answer for Name.
    if (trim_blanks(line.substr(0, equals)) == key) {
      return std::string(trim_blanks(line.substr(equals + 1)));
    }
  }
  return std::nullopt;
}

Result<std::string> XdgAutostart::text() const {
  auto exec = desktop_exec_value(entry_.program);
  if (!exec) return error(exec.error());
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + entry_.name + "\n";
  text += "Exec=" + *exec + "\n";
  if (!entry_.icon.empty()) text += "Icon=" + entry_.icon + "\n";
  text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

Result<bool> XdgAutostart::enabled() const {
  std::error_code ec;
  const bool exists = fs::exists(entry_.file, ec);
  // A missing file sets no error code; a folder that may not be searched does.
  if (ec) return error(ec.message());
  if (!exists) return false;
  const auto content = files::read(entry_.file);
  if (!content) return error("otomatik başlatma girdisi okunamadı: " + entry_.file.string());
  // An entry without the key yields nullopt, which differs from "true" and so counts as enabled.
  return desktop_entry_value(*content, "Hidden") != "true";
}

Result<> XdgAutostart::enable() const {
  auto content = text();
  if (!content) return error(content.error());
  std::error_code ec;
  fs::create_directories(entry_.file.parent_path(), ec);
  if (ec) return error(ec.message());
  return files::replace_atomically(entry_.file, *content);
}

Result<> XdgAutostart::update_within(const fs::path& installation) const {
  if (installation.empty()) return {};
  auto on = enabled();
  // A missing or hidden entry is success with nothing written, so an update never turns autostart
  // back on.
  if (!on || !*on) return on ? Result<>{} : Result<>(Error{on.error()});
  const auto content = files::read(entry_.file);
  if (!content) return error("otomatik başlatma girdisi okunamadı: " + entry_.file.string());
  const auto exec = desktop_entry_value(*content, "Exec");
  const auto ours = desktop_exec_value(entry_.program);
  if (!exec || !ours || *exec == *ours) return {};
  // The installation's folder as an Exec value begins: without the closing quote when quoted.
  auto prefix = desktop_exec_value((installation / "").string());
  if (!prefix) return {};
  if (prefix->starts_with('"')) prefix->pop_back();
  // Appending an empty component ended the folder with a slash: /opt/app/ matches /opt/app/2/run
  // but not /opt/app2/run.
  if (!exec->starts_with(*prefix)) return {};
  return enable();
}

Result<> XdgAutostart::disable() const {
  // An entry that is already gone counts as disabled.
  if (::unlink(entry_.file.c_str()) != 0 && errno != ENOENT) {
    return error(std::generic_category().message(errno));
  }
  return {};
}

}  // namespace orvan::gtk
