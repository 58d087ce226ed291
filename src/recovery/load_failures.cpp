/*
 * Turns a failed load into the forms other code needs: the address of the error page, a JSON
 * record of the certificate's problem, and a log line. They draw on the same two helpers,
 * cause_text for the cause and certificate_faults for the list of faults, so page, JSON and log
 * agree. The functions keep no state and work only from the event or certificate passed in.
 */
#include "recovery/load_failures.h"

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "url/url.h"

namespace orvan::recovery {
namespace {

using platform::LoadFailure;

// The cause as the error page's query names it, and in the log's words.
struct CauseText {
  std::string_view key;
  std::string_view words;
};

// Other leaves the switch and shares the final return with a value outside the enum.
CauseText cause_text(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::Refused:
      return {"ulasilamiyor", "sunucu bağlantıyı kabul etmedi"};
    case LoadFailure::HostNotFound:
      return {"ad", "sunucunun adı bulunamadı"};
    case LoadFailure::TimedOut:
      return {"zaman", "sunucu zamanında yanıt vermedi"};
    case LoadFailure::NoNetwork:
      return {"ag", "ağ bağlantısı yok"};
    case LoadFailure::Certificate:
      return {"sertifika", "sertifika kabul edilmedi"};
    case LoadFailure::Other:
      break;
  }
  return {"diger", "yüklenemedi"};
}

// What is wrong with the certificate, by the keys the error page knows.
std::vector<std::string_view> certificate_faults(const platform::CertificateProblem& c) {
  std::vector<std::string_view> faults;
  if (c.untrusted) faults.push_back("guvenilmeyen");
  if (c.expired) faults.push_back("suresi-dolmus");
  if (c.not_yet_valid) faults.push_back("henuz-gecerli-degil");
  if (c.wrong_host) faults.push_back("baska-ad");
  if (c.revoked) faults.push_back("iptal");
  if (c.insecure) faults.push_back("guvensiz");
  return faults;
}

// A certificate that is expired and names another host gives "suresi-dolmus,baska-ad"; no faults
// give an empty text.
std::string joined(const std::vector<std::string_view>& parts) {
  std::string text;
  for (auto part : parts) {
    if (!text.empty()) text += ",";
    text += part;
  }
  return text;
}

}  // namespace

// An address that does not parse counts as no web page. The protocol is compared with its colon.
bool shows_failure_page(const platform::WindowEvent& failed) {
  const auto address = url::parse(failed.address);
  return address && (address->protocol() == "http:" || address->protocol() == "https:");
}

std::string failure_page(const platform::WindowEvent& failed) {
  std::vector<std::pair<std::string, std::string>> query{
      {"adres", failed.address}, {"neden", std::string(cause_text(failed.failure).key)}};
  // Both tests are needed: without certificate details the query ends after the address and the
  // cause.
  if (failed.failure == LoadFailure::Certificate && failed.certificate) {
    const auto& c = *failed.certificate;
    query.emplace_back("ana", c.host);
    query.emplace_back("konu", c.subject);
    query.emplace_back("veren", c.issuer);
    // A zero date is left out of the query, while certificate_json writes it as 0.
    if (c.not_before) query.emplace_back("baslangic", std::to_string(c.not_before));
    if (c.not_after) query.emplace_back("bitis", std::to_string(c.not_after));
    query.emplace_back("sorun", joined(certificate_faults(c)));
  }
  // The encoding keeps the lost address in one piece: an "&" in it becomes %26 and cannot start a
  // new parameter.
  return std::string(config::kLocalOrigin) + "/error.html?" + url::serialize_form_urlencoded(query);
}

std::string certificate_json(const platform::CertificateProblem& c) {
  nlohmann::ordered_json value{{"ana", c.host},        {"konu", c.subject},
                               {"veren", c.issuer},    {"baslangic", c.not_before},
                               {"bitis", c.not_after}, {"sorun", joined(certificate_faults(c))}};
  // Certificate names may hold bytes that are not UTF-8; with the replace handler dump puts U+FFFD
  // there, where the default one would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string failure_log_line(const platform::WindowEvent& failed) {
  std::string line =
      "sayfa açılamadı: " + failed.address + ": " + std::string(cause_text(failed.failure).words);
  // A certificate failure without details falls through to the engine's own words, if there are
  // some.
  if (failed.failure == LoadFailure::Certificate && failed.certificate) {
    const auto& c = *failed.certificate;
    line += " (" + joined(certificate_faults(c)) + "; konu " + c.subject + ")";
  } else if (!failed.failure_text.empty()) {
    line += " (" + failed.failure_text + ")";
  }
  return line;
}

}  // namespace orvan::recovery
