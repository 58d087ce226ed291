/*
 * Checks the rules of the shell's built-in scheme: which requests get a file, which pages may
 * navigate into it, which addresses belong to it, and which navigation is the shell's own load. A
 * small scheme with three files serves as the fixture, and each rule is a function of its
 * arguments, so no browser engine runs. Serving also checks the host and the method, whereas
 * belonging to the scheme depends on the scheme alone.
 */
#include "platform/local_scheme.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace orvan::platform {
namespace {

// The map is static because the returned lookup refers to it after this function ends; being
// static it needs no capture. std::less<> lets find take a string_view without building a string.
LocalScheme scheme() {
  static const std::map<std::string, LocalFile, std::less<>> files = {
      {"/index.html", {"text/html; charset=utf-8", "<start>"}},
      {"/settings.html", {"text/html; charset=utf-8", "<settings>"}},
      {"/assets/core.js", {"text/javascript; charset=utf-8", "export {}"}},
  };
  // Scheme, host and lookup, in this order. The lookup reports an unknown path as nullopt, which
  // serve_local turns into "not found".
  return {"orvan-app", "app", [](std::string_view path) -> std::optional<LocalFile> {
            auto it = files.find(path);
            if (it == files.end()) return std::nullopt;
            return it->second;
          }};
}

TEST(ServeLocal, AnswersOnlyKnownFilesToReadRequests) {
  // The lookup sees only the path: "/settings.html?x=1#y" is looked up as "/settings.html", and a
  // bare host or "/" as "/index.html". Methods are compared with case, so "get" is refused. HEAD
  // gets the same file as GET.
  const struct {
    std::string_view method;
    std::string_view uri;
    std::optional<std::string_view> body;  // none: refused
    std::string_view error = {};
  } cases[] = {
      {"GET", "orvan-app://app/index.html", "<start>"},
      {"HEAD", "orvan-app://app/settings.html", "<settings>"},
      {"", "orvan-app://app/assets/core.js", "export {}"},
      {"GET", "orvan-app://app/", "<start>"},
      {"GET", "orvan-app://app", "<start>"},
      {"GET", "orvan-app://app/settings.html?x=1#y", "<settings>"},
      // Any other path is not found, never the start page.
      {"GET", "orvan-app://app/nope.html", std::nullopt, "not found"},
      {"GET", "orvan-app://app/assets/", std::nullopt, "not found"},
      {"GET", "orvan-app://app/index.html/", std::nullopt, "not found"},
      // Reading only: a page can make requests to the scheme, and they must have no effect.
      {"POST", "orvan-app://app/index.html", std::nullopt, "method not allowed"},
      {"PUT", "orvan-app://app/settings.html", std::nullopt, "method not allowed"},
      {"get", "orvan-app://app/index.html", std::nullopt, "method not allowed"},
      // Only the scheme's own host.
      {"GET", "orvan-app://other/index.html", std::nullopt, "not found"},
      {"GET", "orvan-app://app:1/index.html", std::nullopt, "not found"},
      {"GET", "https://app/index.html", std::nullopt, "not found"},
      {"GET", "not a url", std::nullopt, "not found"},
  };
  const LocalScheme local = scheme();
  for (const auto& c : cases) {
    auto file = serve_local(local, c.method, c.uri);
    if (c.body) {
      // ASSERT and not EXPECT: the next line reads the file, which does not exist if the call was
      // refused.
      ASSERT_TRUE(file.ok()) << c.method << " " << c.uri << ": " << file.error();
      EXPECT_EQ(file->body, *c.body) << c.uri;
    } else {
      ASSERT_FALSE(file.ok()) << c.method << " " << c.uri;
      EXPECT_EQ(file.error(), c.error) << c.method << " " << c.uri;
    }
  }
}

TEST(ServeLocal, KeepsTheFilesMimeType) {
  auto file = serve_local(scheme(), "GET", "orvan-app://app/assets/core.js");
  ASSERT_TRUE(file.ok());
  // The type has to come through with its charset, because the engine decides from it how to run
  // or show the file.
  EXPECT_EQ(file->mime, "text/javascript; charset=utf-8");
}

// Both addresses count. Leaving the local scheme is allowed, and so is moving between remote
// pages; a refusal needs a local target and a starting page that is neither local nor the blank
// first page of a view. "about:srcdoc" does not pass as blank, since a remote page can fill such a
// frame.
TEST(MayNavigate, OnlyTheShellsOwnPagesLeadIntoTheLocalScheme) {
  const struct {
    std::string_view from;
    std::string_view to;
    bool allowed;
  } cases[] = {
      // The first page of a new view, and local pages among themselves.
      {"", "orvan-app://app/index.html", true},
      {"about:blank", "orvan-app://app/index.html", true},
      {"orvan-app://app/index.html", "orvan-app://app/settings.html", true},
      // Out of the local scheme, and anywhere else: not this rule's business.
      {"orvan-app://app/index.html", "https://orvan.example/desktop", true},
      {"https://orvan.example/desktop", "https://orvan.example/studio", true},
      {"https://orvan.example/desktop", "about:blank", true},
      // A remote page never leads into the local scheme, however it writes it.
      {"https://orvan.example/desktop", "orvan-app://app/settings.html", false},
      {"http://127.0.0.1:48160/", "orvan-app://app/index.html", false},
      {"https://orvan.example/desktop", "ORVAN-APP://app/index.html", false},
      {"https://orvan.example/desktop", "orvan-app://other/x", false},
      {"about:srcdoc", "orvan-app://app/index.html", false},
  };
  const LocalScheme local = scheme();
  for (const auto& c : cases) {
    // Both addresses go into the message because several rows share the same target.
    EXPECT_EQ(may_navigate(local, c.from, c.to), c.allowed) << c.from << " -> " << c.to;
  }
}

TEST(IsLocal, OnlyAddressesOfTheScheme) {
  const struct {
    std::string_view uri;
    bool local;
  } cases[] = {
      {"orvan-app://app/index.html", true},
      {"ORVAN-APP://app/error.html?adres=x", true},
      {"orvan-app://other/x", true},
      {"http://127.0.0.1:48160/", false},
      {"orvan-apps://app/index.html", false},
      {"about:blank", false},
      {"", false},
      {"orvan-app", false},
  };
  const LocalScheme local = scheme();
  for (const auto& c : cases) EXPECT_EQ(is_local(local, c.uri), c.local) << c.uri;
}

TEST(IsOwnLoad, OnlyTheAddressTheShellLoadsItself) {
  const struct {
    std::string_view own;
    std::string_view to;
    bool own_load;
  } cases[] = {
      {"orvan-app://app/error.html?adres=x", "orvan-app://app/error.html?adres=x", true},
      // The engine hands the address back in its parsed form.
      {"orvan-app://app/error.html?adres=a b", "orvan-app://app/error.html?adres=a%20b", true},
      {"HTTP://127.0.0.1:48160", "http://127.0.0.1:48160/", true},
      // Anything else, however close, is a page's own navigation.
      {"orvan-app://app/error.html?adres=x", "orvan-app://app/error.html?adres=y", false},
      {"orvan-app://app/error.html", "orvan-app://app/error.html#x", false},
      {"orvan-app://app/error.html", "orvan-app://app/index.html", false},
      // No load of the shell's own is pending.
      {"", "orvan-app://app/index.html", false},
      {"", "", false},
      {"not an address", "not an address", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_own_load(c.own, c.to), c.own_load) << c.own << " -> " << c.to;
  }
}

}  // namespace
}  // namespace orvan::platform
