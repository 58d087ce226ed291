// The names downloads are saved under, whatever a server or page suggests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::downloads {

// The last piece of `suggested` as one plain file name: no folder pieces, no control or
// invisible characters, no leading dot (a hidden file) and no trailing dots or spaces, valid
// UTF-8, at most 200 bytes with its extension kept; "indirme" when nothing is left.
std::string safe_file_name(std::string_view suggested);

// "rapor (2).pdf"; a compound extension stays whole: "kaynak (1).tar.gz".
std::string numbered_name(std::string_view name, int number);

// The first of `name`, "name (1)", "name (2)", … that `taken` says is free; none after 999.
std::optional<std::string> free_name(std::string_view name,
                                     const std::function<bool(const std::string&)>& taken);

}  // namespace orvan::downloads
