// Pages that could not be loaded: the shell's error page that stands for one, naming what went
// wrong, and the log's words for it.
#pragma once

#include <string>
#include <string_view>

#include "platform/windows.h"

namespace orvan::recovery {

// The error page for the failed load `failed` (a LoadFailed event): the lost address, the
// cause, and for a certificate its host, subject, issuer, validity and what is wrong with it.
std::string failure_page(const platform::WindowEvent& failed);

// "sayfa açılamadı: ADDRESS: WHY (ENGINE'S WORDS)".
std::string failure_log_line(const platform::WindowEvent& failed);

// The certificate's problem as the start page reads it: {"ana", "konu", "veren", "baslangic",
// "bitis", "sorun"}, the same keys as the error page's query.
std::string certificate_json(const platform::CertificateProblem& problem);

// Whether the failed load is one the shell stands in for: a web page's.
bool shows_failure_page(const platform::WindowEvent& failed);

}  // namespace orvan::recovery
