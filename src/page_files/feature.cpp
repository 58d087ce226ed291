#include "page_files/feature.h"

#include <memory>
#include <utility>

#include "page_files/report.h"

namespace orvan::page_files {
namespace {

// Takes the handlers back when dropped: they refer to the log, which the shell drops after its
// features.
class PageFileFeature final : public host::Feature {
 public:
  PageFileFeature(platform::PageFiles& files, ServicePage service_page, const Log& log)
      : files_(files) {
    files_.set_page_file_handlers(
        {std::move(service_page),
         [&log](const platform::FileTransfer& transfer) { log(report_line(transfer)); }});
  }
  ~PageFileFeature() override { files_.set_page_file_handlers({}); }

 private:
  platform::PageFiles& files_;
};

}  // namespace

host::Installed<host::Feature> install(host::Registries&, platform::Platform& platform,
                                       ServicePage service_page, const Log& log) {
  return std::unique_ptr<host::Feature>(
      std::make_unique<PageFileFeature>(platform, std::move(service_page), log));
}

}  // namespace orvan::page_files
