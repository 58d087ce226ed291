/*
 * Wires recovery into the host: install registers window event handlers, a command and a network
 * handler, then returns the retry policy. A web page that fails to load is logged, remembered
 * under its window's label and replaced by the failure page; the next web page committed there
 * clears the entry and logs how long that took. An ended web process goes to the policy instead,
 * whose step says what the window loads next. The handlers keep references to windows, network and
 * log, which must outlive them.
 */
#include "recovery/feature.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/config.h"
#include "recovery/load_failures.h"

namespace orvan::recovery {
namespace {

std::string_view reason_text(platform::ProcessEnd reason) {
  switch (reason) {
    case platform::ProcessEnd::Crashed:
      return "çöktü";
    case platform::ProcessEnd::MemoryLimit:
      return "bellek sınırı aşıldı";
    case platform::ProcessEnd::Terminated:
      return "durduruldu";
    case platform::ProcessEnd::Unknown:
      break;
  }
  return "bilinmeyen neden";
}

// The page a window could not load, until a web page is shown there again.
struct Lost {
  std::string address;
  // Taken from the clock given to install, at the first failure of a run.
  std::chrono::steady_clock::time_point since;
};

bool is_web_page(std::string_view address) {
  return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

}  // namespace

host::Installed<RetryPolicy> install(host::Registries& registries, platform::WebWindows& windows,
                                     platform::NetworkWatch& network, const Log& log, Limits limits,
                                     Clock clock) {
  auto policy = std::make_unique<RetryPolicy>(limits, clock);
  // Shared, so that the map outlives install and copies of the handler still work on one map.
  auto lost = std::make_shared<std::map<std::string, Lost, std::less<>>>();
  registries.windows.add_for_every_window([lost, &windows, &log,
                                           clock](const platform::WindowEvent& event) {
    using platform::WindowEventKind;
    if (event.kind == WindowEventKind::LoadFailed && shows_failure_page(event)) {
      log(failure_log_line(event));
      // try_emplace keeps an existing entry, so repeated failures do not restart the time:
      // failures at 0 s and 20 s and a commit at 45 s log 45.
      lost->try_emplace(event.label, Lost{event.address, clock()});
      windows.load(event.label, failure_page(event));
    } else if (event.kind == WindowEventKind::PageCommitted && is_web_page(event.address)) {
      // The committed address is not compared with the lost one: whichever web page appears first
      // ends the entry.
      if (auto found = lost->find(event.label); found != lost->end()) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(clock() - found->second.since).count();
        log("sayfa geri geldi: " + event.address + " (" + std::to_string(seconds) + " sn sonra)");
        lost->erase(found);
      }
    } else if (event.kind == WindowEventKind::Destroyed) {
      if (auto found = lost->find(event.label); found != lost->end()) lost->erase(found);
    }
    return platform::EventVerdict::Proceed;
  });
  // The start page's question when a server does not answer: is its certificate the reason?
  // The start page's question when a server does not answer: is its certificate the reason?
  // It asks at every try; the log hears of each fault once in a row.
  auto last_logged = std::make_shared<std::string>();
  registries.commands.add_async(
      "connection_problem",
      [&network, &log, last_logged](host::Args args, std::shared_ptr<platform::InvokeReply> reply) {
        const std::string address = args.text("address");
        // The callback holds its own copies of address and reply, as the answer may come after the
        // command handler has returned.
        network.check_certificate(address, [address, reply, &log, last_logged](
                                               std::optional<platform::CertificateProblem> found) {
          if (!found) {
            reply->resolve("null");
            return;
          }
          // This event is never dispatched; it only lends failure_log_line its fields, so both
          // paths log a certificate fault in the same words.
          platform::WindowEvent failed{"", platform::WindowEventKind::LoadFailed, address};
          failed.failure = platform::LoadFailure::Certificate;
          failed.certificate = found;
          // Only the line logged last is compared: faults A, A, B, A give the lines A, B, A. A
          // check that finds nothing leaves it in place.
          if (std::string line = failure_log_line(failed); line != *last_logged) {
            log(line);
            *last_logged = std::move(line);
          }
          reply->resolve(certificate_json(*found));
        });
      });
  network.set_network_back_handler([&windows, &log](platform::NetworkBack why) {
    log(why == platform::NetworkBack::Resumed ? "uykudan uyanıldı: sayfalar yeniden deneniyor"
                                              : "ağ bağlantısı geri geldi");
    // Only the shell's own pages listen: the error page and the start page try again at once.
    windows.emit_event(
        config::kMainLabel, "network-back",
        why == platform::NetworkBack::Resumed ? R"({"neden":"uyku"})" : R"({"neden":"ag"})");
  });
  // The handler holds a bare pointer to the policy, so the returned object must live as long as
  // events can arrive.
  registries.windows.add_for_every_window(
      [policy = policy.get(), &windows, &log](const platform::WindowEvent& event) {
        using platform::WindowEventKind;
        // Has to come before the early return below, which Destroyed takes too; otherwise a new
        // window under this label would inherit the old count of ends.
        if (event.kind == WindowEventKind::Destroyed) policy->forget(event.label);
        if (event.kind != WindowEventKind::WebProcessTerminated) {
          return platform::EventVerdict::Proceed;
        }
        log("web süreci sonlandı: " + event.label + " (" + std::string(reason_text(event.reason)) +
            ")");
        const Step step = policy->on_terminated(event.label, event.address);
        switch (step.kind) {
          case Step::Kind::Reload:
            log("sayfa yeniden yükleniyor: " + event.label);
            break;
          case Step::Kind::ShowError:
            log("hata sayfası açılıyor: " + event.label);
            break;
          // Returns before the load below, because the step's address is empty here.
          case Step::Kind::GiveUp:
            log("yeniden yükleme bırakıldı: " + event.label);
            return platform::EventVerdict::Proceed;
        }
        windows.load(event.label, step.address);
        return platform::EventVerdict::Proceed;
      });
  return policy;
}

}  // namespace orvan::recovery
