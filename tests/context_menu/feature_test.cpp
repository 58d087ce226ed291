/*
 * Checks that the context menu feature ties the platform's spelling and menu callbacks to the log.
 * Each test installs it on a recording platform, fires the callbacks as the platform would, and
 * then drops the feature to see them gone.
 */
#include "context_menu/feature.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/recording_platform.h"

namespace orvan::context_menu {
namespace {

using test_support::log_messages;
using test_support::RecordingPlatform;
using test_support::ScopedTempDir;

// With LANG alone set, the request starts with de_DE, ahead of the fixed tr_TR and en_US.
std::optional<std::string> german(std::string_view name) {
  if (name == "LANG") return "de_DE.UTF-8";
  return std::nullopt;
}

TEST(ContextMenuFeature, AsksForTheDictionariesAndLogsThoseInForceOnceOpened) {
  ScopedTempDir dir;
  RecordingPlatform platform;
  platform.set_installed_dictionaries({"en_US", "tr_TR"});
  Log log(dir.path());
  host::Registries registries;
  auto installed = install(registries, platform, log, german);
  ASSERT_TRUE(installed);
  EXPECT_EQ(platform.spelling_requests(), (std::vector<std::string>{"de_DE tr_TR en_US"}));
  EXPECT_TRUE(log_messages(dir.path()).empty());
  // The languages in force are known only now. de_DE was asked for but is not installed, so the
  // log names the other two, in the order of the request.
  ASSERT_TRUE(platform.open_dictionaries());
  EXPECT_EQ(log_messages(dir.path()), (std::vector<std::string>{"yazım denetimi: tr_TR, en_US"}));

  // Dropped before any field was used, the feature hears nothing more.
  installed->reset();
  EXPECT_FALSE(platform.open_dictionaries());
}

TEST(ContextMenuFeature, ChoosesAndLogsMenusUntilDropped) {
  ScopedTempDir dir;
  RecordingPlatform platform;
  Log log(dir.path());
  host::Registries registries;
  auto installed = install(registries, platform, log, german);
  ASSERT_TRUE(installed);
  const auto& handlers = platform.context_menu_handlers();
  ASSERT_TRUE(handlers.choose && handlers.shown);

  // Only the page is given, so nothing but the page itself was clicked. That leaves Reload on a
  // service page and no entry on the shell's own.
  platform::MenuContext plain{"http://127.0.0.1:48160/"};
  const auto service = handlers.choose("main", plain);
  ASSERT_EQ(service.size(), 1u);
  EXPECT_EQ(service[0], (platform::MenuSection{{platform::MenuEntry::Reload, "Yeniden yükle"}}));
  plain.page = "orvan-app://app/index.html";
  EXPECT_TRUE(handlers.choose("main", plain).empty());
  handlers.shown("main", {{"Kes", "Kopyala"}});
  EXPECT_EQ(log_messages(dir.path()).back(), "menü main: Kes, Kopyala");

  installed->reset();
  EXPECT_FALSE(platform.context_menu_handlers().choose);
  EXPECT_FALSE(platform.context_menu_handlers().shown);
}

}  // namespace
}  // namespace orvan::context_menu
