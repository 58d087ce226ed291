#include "downloads/sources.h"

#include <string_view>

#include "core/access.h"
#include "url/url.h"

namespace orvan::downloads {
namespace {

std::string origin_of(std::string_view address) {
  auto url = url::parse(address);
  return url ? url->origin() : "null";
}

std::string scheme_of(std::string_view address) {
  auto url = url::parse(address);
  return url ? url->scheme() : "";
}

}  // namespace

std::optional<std::string> refusal(const platform::DownloadOffer& offer, bool service_page) {
  if (offer.window.empty()) return "pencere yok";
  if (offer.window != "main" || access::is_local_page(offer.page) || !service_page) {
    return offer.window;
  }
  const std::string scheme = scheme_of(offer.url);
  if (scheme != "http" && scheme != "https" && scheme != "blob" && scheme != "data") {
    return "adres türü";
  }
  const std::string page = origin_of(offer.page);
  // A file a script made carries the origin of its maker in its address.
  if (scheme == "blob" && origin_of(offer.url) != page) return "başka kökenden dosya";
  if (offer.from_frame) {
    // A frame's own document: only one of the page's origin may save. Who made a data: address
    // in a frame cannot be told.
    if (scheme == "data" || origin_of(offer.url) != page) return "başka kökenden çerçeve";
  }
  // A document of another origin asked for it (a frame, or a page navigating this one).
  if (!offer.referrer.empty() && origin_of(offer.referrer) != page) return "başka kökenden istek";
  return std::nullopt;
}

}  // namespace orvan::downloads
