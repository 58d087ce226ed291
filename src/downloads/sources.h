// Which offered downloads may be saved at all: those of the service's pages in the main window,
// of web content, made by the page's own origin as far as the engine tells.
#pragma once

#include <optional>
#include <string>

#include "platform/downloads.h"

namespace orvan::downloads {

// Why `offer` is refused (a few words for the log), or none when it may be saved.
// `service_page`: whether the page that shows it carries the service's grant.
std::optional<std::string> refusal(const platform::DownloadOffer& offer, bool service_page);

}  // namespace orvan::downloads
