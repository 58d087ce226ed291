/*
 * Turns one paste or drop into a single log line: the files handed on, then those refused with the
 * reason, then whether the page took them.
 */
#include "page_files/report.h"

namespace orvan::page_files {
namespace {

std::string why(platform::Refusal refusal) {
  switch (refusal) {
    case platform::Refusal::TooLarge:
      return std::to_string(platform::page_files::kMaxFileBytes / (1024 * 1024)) + " MB'tan büyük";
    case platform::Refusal::Empty:
      return "boş";
    case platform::Refusal::NotOfItsType:
      return "içeriği türüne uymuyor";
    case platform::Refusal::Unreadable:
      return "okunamadı";
    case platform::Refusal::TooMany:
      return "en çok " + std::to_string(platform::page_files::kMaxDroppedFiles) + " dosya";
  }
  // Reached only by a value outside the enumerators; with no default case, a compiler can warn
  // when a new one is left out.
  return "?";
}

}  // namespace

std::string report_line(const platform::FileTransfer& transfer) {
  std::string line = transfer.kind == platform::Transfer::Paste ? "yapıştırma: " : "bırakma: ";
  // Empty until the first part is added, so it also tells at the end whether the line has any.
  std::string_view between;
  const auto add = [&](const std::string& part) {
    line += between;
    line += part;
    between = ", ";
  };
  for (const auto& file : transfer.given) {
    // A pasted a.png of 2048 bytes gives "yapıştırma: a.png (image/png, 2048 bayt)"; without a
    // type only the size stands in the brackets.
    add(file.name + " (" + (file.type.empty() ? "" : file.type + ", ") + std::to_string(file.size) +
        " bayt)");
  }
  for (const auto& refused : transfer.refused) {
    add(refused.name + " verilmedi (" + why(refused.why) + ")");
  }
  if (!transfer.received) add("sayfa almadı");
  if (between.empty()) add("dosya yok");
  return line;
}

}  // namespace orvan::page_files
