// Where a page in the main window may lead it, and which pages there are not the service's.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows.h"

namespace orvan::main_window {

// The address the start page falls back to when the configured service is out of reach.
inline constexpr std::string_view kLocalServerUrl = "http://127.0.0.1:48160/";

// Whether `address` is a web address of the service: the remote grant's patterns, the configured
// server address and the local fallback.
bool is_service_address(std::string_view address, std::string_view server_url);

// The deployment's sign-in origins (origin patterns; any path of a matching origin counts).
class LoginOrigins {
 public:
  LoginOrigins() = default;
  // From patterns separated by spaces, commas or semicolons; `rejected` gets the entries that are
  // no origin pattern, which count for nothing.
  static LoginOrigins parse(std::string_view text, std::vector<std::string>* rejected = nullptr);
  bool contains(std::string_view address) const;

 private:
  struct Patterns;
  std::shared_ptr<const Patterns> patterns_;
};

// The shell's own pages lead anywhere (the start page hands the window to the service). From any
// other page:
// - the service's addresses and the sign-in origins stay in the window;
// - a server's redirect stays too, from a page of the service or one that came after it: that
//   is how a service sends its user through its sign-in;
// - a page that is shown but is not the service's (such a sign-in page) leads the window on to
//   other addresses, except a link the user clicks to another origin, which goes to the default
//   browser as any link out of the service does;
// - other web addresses go to the default browser, and everything else is refused.
platform::NavigationVerdict navigation_verdict(const platform::NavigationRequest& request,
                                               std::string_view server_url,
                                               const LoginOrigins& login = {});

// Whether the window's page at `address` is a web page that is not the service's (a sign-in
// page it sent the user to): it gets no rights and its origin is shown.
bool is_foreign_page(std::string_view address, std::string_view server_url);

// The page script as the window carries it: run only on the service's pages and the shell's
// own, so that a sign-in page the service sends the user to gets none of it; there the page
// script's name (window.__orvanDesktop) is held empty for good. The test is made from the
// service's origins and `server_url` as they are now.
std::string page_script_for(std::string_view page_script, std::string_view server_url);

// What the window shows above such a page: its host (and port), and whether it is https.
platform::OriginBar origin_bar_of(std::string_view address);

}  // namespace orvan::main_window
