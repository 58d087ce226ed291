/*
 * Turns the outcome of replacing a stored file into log lines: first the file kept aside, if any,
 * then at most one line for a failure.
 */
#include "core/stored_file_log.h"

namespace orvan {

std::string kept_aside_line(std::string_view subject, const std::filesystem::path& kept_as) {
  return std::string(subject) + " okunamadı, " + kept_as.filename().string() + " olarak saklandı";
}

void log_replaced(const Log& log, std::string_view subject, const files::Replaced& replaced,
                  bool write_failures) {
  if (replaced.kept_as) log(kept_aside_line(subject, *replaced.kept_as));
  if (!replaced.failure) return;
  // Logged whatever `write_failures` says.
  if (replaced.keeping) {
    log(std::string(subject) + " okunamadı ve saklanamadı, yazılmadı: " + *replaced.failure);
  } else if (write_failures) {
    log(std::string(subject) + " yazılamadı: " + *replaced.failure);
  }
}

}  // namespace orvan
