// The sign-in rules of the main window: which navigations out of the service stay in it, and
// which pages there are shown as not the service's.
#include "main_window/navigation.h"

#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvan {
namespace {

using main_window::LoginOrigins;
using platform::NavigationKind;
using platform::NavigationRequest;
using platform::NavigationVerdict;

constexpr auto Allow = NavigationVerdict::Allow;
constexpr auto Outside = NavigationVerdict::OpenOutside;
constexpr auto Refuse = NavigationVerdict::Refuse;
constexpr auto Link = NavigationKind::LinkClicked;
constexpr auto Form = NavigationKind::FormSubmitted;
constexpr auto Other = NavigationKind::Other;

// The address handed to the rules as the server's, while the next constant is the page that
// navigations start from. Their values are equal here but they play different parts in a call.
constexpr std::string_view kServer = "http://127.0.0.1:48160/";
constexpr std::string_view kService = "http://127.0.0.1:48160/";
// Same host as the service but another port, so a rule that compared hosts alone would take the
// provider for the service.
constexpr std::string_view kProvider = "http://127.0.0.1:48170/giris";
constexpr std::string_view kProviderForm = "http://127.0.0.1:48170/giris/onay";

// One navigation and its expected verdict: `from` is the page shown when it starts and `to` is its
// target. `gesture` matters for links, where a click by the user and one by a script get different
// verdicts for the same site.
struct ChainCase {
  std::string_view what;
  std::string_view from;
  std::string_view to;
  bool redirect;
  NavigationKind kind;
  bool gesture;
  NavigationVerdict verdict;
};

// From a page of the service, the same pair of addresses is allowed as a redirect and goes outside
// as a link, a form or a script. Once the window shows a page of the provider, its forms,
// redirects and scripts may move on to other hosts, and a link the user clicks to another site
// goes outside. With no page before it, even a redirect goes outside. A target with another scheme
// is refused, redirect or not.
TEST(SignInNavigation, TheServicesRedirectsAndWhatFollowsStayALinkOutGoesToTheBrowser) {
  const ChainCase cases[] = {
      {"the service's redirect to its provider", kService, kProvider, true, Other, false, Allow},
      {"a service page's link out", kService, kProvider, false, Link, true, Outside},
      {"a service page's script out", kService, kProvider, false, Other, false, Outside},
      {"a service page's form out", kService, kProvider, false, Form, true, Outside},
      {"the provider's form to itself", kProvider, kProviderForm, false, Form, true, Allow},
      {"the provider's form to another host", kProvider, "https://idp.example/x", false, Form, true,
       Allow},
      {"the provider's redirect on", kProviderForm, "https://idp.example/x", true, Other, false,
       Allow},
      {"the provider's script on", kProvider, "https://idp.example/x", false, Other, false, Allow},
      {"the provider's link within itself", kProvider, kProviderForm, false, Link, true, Allow},
      {"a link the user clicks on the provider's page to another site", kProvider,
       "https://yardim.example/sss", false, Link, true, Outside},
      {"a link a script clicks there", kProvider, "https://yardim.example/", false, Link, false,
       Allow},
      {"back to the service", kProviderForm, "http://127.0.0.1:48160/giris-tamam?kod=1", true,
       Other, false, Allow},
      {"the service by a link", kProvider, "http://127.0.0.1:48160/", false, Link, true, Allow},
      {"a redirect to another scheme", kService, "file:///etc/passwd", true, Other, false, Refuse},
      {"a redirect into the shell's pages", kProvider, "orvan-app://app/index.html", true, Other,
       false, Refuse},
      {"a redirect before any page", "", kProvider, true, Other, false, Outside},
      {"the start page hands over", "orvan-app://app/index.html", kProvider, false, Other, false,
       Allow},
  };
  for (const auto& c : cases) {
    NavigationRequest request{std::string(c.from), std::string(c.to)};
    request.redirect = c.redirect;
    request.kind = c.kind;
    request.user_gesture = c.gesture;
    // No sign-in origins are passed, so these verdicts hold with none set up.
    EXPECT_EQ(main_window::navigation_verdict(request, kServer), c.verdict) << c.what;
  }
}

TEST(SignInNavigation, NewWindowsOutOfTheServiceGoToTheBrowserUnlessTheyAreOfASignInOrigin) {
  const auto login = LoginOrigins::parse("https://giris.kurum.example");
  const struct {
    std::string_view from;
    std::string_view to;
    NavigationVerdict verdict;
  } cases[] = {
      {kService, "http://127.0.0.1:48160/onizleme", Allow},
      {kService, "about:blank", Allow},
      {kService, "https://giris.kurum.example/oauth?x=1", Allow},
      {kService, "https://elsewhere.example/", Outside},
      {"https://giris.kurum.example/", "https://elsewhere.example/", Outside},
      {kService, "javascript:alert(1)", Refuse},
  };
  for (const auto& c : cases) {
    // The trailing `true` asks for a new window; kind, redirect and gesture keep their defaults.
    NavigationRequest request{std::string(c.from), std::string(c.to), true};
    EXPECT_EQ(main_window::navigation_verdict(request, kServer, login), c.verdict) << c.to;
  }
}

// Blanks, commas and semicolons all part the entries. A bad entry is reported in the order it was
// met and does not keep the good ones around it from working.
TEST(LoginOrigins, PatternsFromTheBuildMatchEveryPathOfTheirOrigins) {
  std::vector<std::string> rejected;
  const auto login = LoginOrigins::parse(
      " https://giris.kurum.example, https://*.sso.kurum.example:8443;http://127.0.0.1:48170 "
      "file:///etc orvan-app://app yok",
      &rejected);
  EXPECT_THAT(rejected, testing::ElementsAre("file:///etc", "orvan-app://app", "yok"));
  // Scheme and port both count, and https without a port means 443. `*.` needs at least one label
  // but takes more: a.b.sso.kurum.example matches, sso.kurum.example does not. A host that merely
  // begins with a listed name is no match.
  const struct {
    std::string_view address;
    bool contained;
  } cases[] = {
      {"https://giris.kurum.example/", true},
      {"https://giris.kurum.example/oauth/authorize?x=1", true},
      {"https://giris.kurum.example:443/a", true},
      {"https://giris.kurum.example:8443/a", false},
      {"http://giris.kurum.example/", false},
      {"https://giris.kurum.example.evil.example/", false},
      {"https://a.b.sso.kurum.example:8443/x", true},
      {"https://sso.kurum.example:8443/x", false},
      {"http://127.0.0.1:48170/giris", true},
      {"http://127.0.0.1:48171/giris", false},
      {"file:///etc/passwd", false},
      {"not an address", false},
  };
  for (const auto& c : cases) EXPECT_EQ(login.contains(c.address), c.contained) << c.address;
  // A set built without patterns holds no address, so nothing is a sign-in origin by default.
  EXPECT_FALSE(LoginOrigins{}.contains("https://giris.kurum.example/"));
}

TEST(LoginOrigins, KeepASignInPageInTheWindowEvenWhenNoRedirectLedThere) {
  const auto login = LoginOrigins::parse("https://giris.kurum.example");
  NavigationRequest request{std::string(kService), "https://giris.kurum.example/oauth"};
  request.kind = Link;
  request.user_gesture = true;
  EXPECT_EQ(main_window::navigation_verdict(request, kServer, login), Allow);
  // The same click without the list is an ordinary link out, so the list alone makes the
  // difference.
  EXPECT_EQ(main_window::navigation_verdict(request, kServer), Outside);
}

// orvan.example and its subdomain count as the service even though the server address given is a
// loopback one. An address that is not http or https, the empty one included, is not foreign, so
// the shell's own pages are not marked.
TEST(ForeignPages, OnlyWebPagesOutsideTheServiceAreShownAsSuch) {
  const struct {
    std::string_view address;
    bool foreign;
  } cases[] = {
      {"http://127.0.0.1:48170/giris", true},
      {"https://accounts.example.com/signin", true},
      {"http://127.0.0.1:48160/", false},
      {"https://orvan.example/desktop", false},
      {"https://chat.orvan.example/", false},
      {"orvan-app://app/index.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(main_window::is_foreign_page(c.address, kServer), c.foreign) << c.address;
  }
  // The bar shows the host with its port and leaves out the path.
  EXPECT_EQ(main_window::origin_bar_of("https://accounts.example.com:8443/signin").text,
            "Orvan dışı sayfa: accounts.example.com:8443");
  EXPECT_TRUE(main_window::origin_bar_of("https://accounts.example.com/").secure);
  // Plain http is not marked secure, even on the loopback address.
  EXPECT_FALSE(main_window::origin_bar_of("http://127.0.0.1:48170/giris").secure);
}

TEST(PageScript, RunsBehindATestOfTheServicesOriginsAndTheServerAddress) {
  const std::string script =
      main_window::page_script_for("BRIDGE();", "https://kurum.example:8443/desktop");
  // A page that another page opened fails this first condition and gets the else branch.
  EXPECT_THAT(script, testing::StartsWith("if (!window.opener && "));
  EXPECT_THAT(script, testing::HasSubstr("\n}"));
  // The quotation marks belong to the search, so a match is a whole string literal and not the
  // start of a longer origin. The server's address appears as its origin: /desktop is dropped, the
  // port stays.
  for (std::string_view origin :
       {"\"orvan-app://app\"", "\"https://orvan.example\"", "\"https://kurum.example:8443\"",
        "\"http://127.0.0.1:48160\"", "\"http://localhost:8787\""}) {
    EXPECT_THAT(script, testing::HasSubstr(origin));
  }
  EXPECT_THAT(script, testing::HasSubstr("/^https:\\/\\/.*\\.orvan\\.example$/.test(o)"));
  EXPECT_THAT(script, testing::HasSubstr("{\nBRIDGE();\n} else {\n"));
  // defineProperty makes a new property read-only and fixed unless told otherwise, so a script on
  // any other page cannot put its own object under this name later.
  EXPECT_THAT(script,
              testing::HasSubstr(
                  R"(Object.defineProperty(window, "__orvanDesktop", { value: undefined });)"));
}

}  // namespace
}  // namespace orvan
