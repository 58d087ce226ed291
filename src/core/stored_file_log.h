// The log's words for what writing over a stored file did besides writing it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/stored_file.h"
#include "core/log.h"

namespace orvan {

// "SUBJECT okunamadı, NAME olarak saklandı"
std::string kept_aside_line(std::string_view subject, const std::filesystem::path& kept_as);

// Logs under `subject` ("izin dosyası") an unreadable file kept aside (kept_aside_line), one
// that could not be kept ("SUBJECT okunamadı ve saklanamadı, yazılmadı: REASON") and, with
// `write_failures`, a write that failed ("SUBJECT yazılamadı: REASON").
void log_replaced(const Log& log, std::string_view subject, const files::Replaced& replaced,
                  bool write_failures = true);

}  // namespace orvan
