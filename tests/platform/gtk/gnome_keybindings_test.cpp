// GNOME's keybindings through real GSettings with the installed media-keys schemas, held in
// GSettings' key-file backend in a folder of the test's own, so that no test touches the
// user's settings.
#include "platform/gtk/gnome_keybindings.h"

#include <gio/gio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/gtk/handle.h"
#include "support/temp_dir.h"

namespace orvan::gtk {
namespace {

using testing::ElementsAre;

// Ends in a slash because GSettings takes only paths that begin and end with one and have no two
// slashes in a row.
constexpr const char* kFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// Gives a well-formed entry path: at("custom0") is the folder followed by "custom0/".
std::string at(const char* name) {
  return std::string(kFolder) + name + "/";
}

// The environment and the settings folder are shared by the tests of one process, so each test
// starts by putting back what an earlier one may have changed.
class GnomeKeybindingsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Chosen once per process, at the first use of GSettings: before anything else here. The
    // folder lasts as long as the process, which may run every test here.
    static const test_support::ScopedTempDir config;
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    // Set again for each test, since SupportedOnlyOnGnome changes this variable and leaves it
    // unset.
    setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    // Null when no schemas are installed at all, hence the check before the lookup.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    // g_settings_new ends the whole process when a schema is not installed. Looking one up first
    // turns that into an ordinary test failure with a hint.
    Handle<GSettingsSchema, g_settings_schema_unref> schema(
        source ? g_settings_schema_source_lookup(
                     source, "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", TRUE)
               : nullptr);
    ASSERT_TRUE(schema) << "the media-keys schemas are missing: tools/setup.sh installs them";
    list_ = adopt(g_settings_new("org.gnome.settings-daemon.plugins.media-keys"));
    // The folder outlives a single test, so a list written by the previous one would still be
    // there.
    g_settings_reset(list_.get(), "custom-keybindings");
  }

  // The array borrows its strings from paths and ends in a null pointer, which is how GSettings
  // finds its length.
  void set_list(const std::vector<std::string>& paths) {
    std::vector<const gchar*> values;
    for (const auto& path : paths) values.push_back(path.c_str());
    values.push_back(nullptr);
    ASSERT_TRUE(g_settings_set_strv(list_.get(), "custom-keybindings", values.data()));
  }

  // What another user of GSettings reads: a fresh settings object at the entry's path.
  std::string read(const std::string& path, const char* key) {
    // This schema is relocatable: it has no path of its own, so the entry's path must be given
    // when the object is made.
    auto settings = adopt(g_settings_new_with_path(
        "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", path.c_str()));
    // GSettings hands over a newly allocated string. The pointer frees it after the return has
    // copied the text.
    GCharPtr value(g_settings_get_string(settings.get(), key));
    return value.get();
  }

  // What the gsettings tool prints in another process with the same environment.
  static std::string gsettings_get(const std::string& path, const char* key) {
    // The tool names a relocatable schema as "schema:path".
    const std::string schema =
        std::string("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:") + path;
    const gchar* argv[] = {"gsettings", "get", schema.c_str(), key, nullptr};
    gchar* out = nullptr;
    gint status = 0;
    // No shell is involved, so the path needs no quoting. A null environment lets the child
    // inherit this process's variables, among them the backend and folder chosen in SetUp.
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                      nullptr, &out, nullptr, &status, nullptr)) {
      // Matches no expected value, so a comparison fails and shows the reason in its message.
      return "(no gsettings)";
    }
    GCharPtr owned(out);
    std::string text = owned ? owned.get() : "";
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Still in the tool's own notation, with string values in single quotes, so callers compare
    // with the quotes included.
    return text;
  }

  GnomeKeybindings keybindings;
  // Separate from the object under test: it sets up the user's list without going through the code
  // being tested.
  GObjectPtr<GSettings> list_;
};

TEST(NamesGnome, ReadsTheDesktopsListOfNames) {
  // Names are compared whole and with their case, between colons. "GNOME-Flashback:GNOME" passes
  // by its second name, while "GNOME-Classic" alone fails although it starts the same way.
  const struct {
    const char* desktops;
    bool gnome;
  } cases[] = {
      {"GNOME", true},
      {"ubuntu:GNOME", true},
      {"GNOME:GNOME-Classic", true},
      {"GNOME-Flashback:GNOME", true},
      {"GNOME-Classic", false},
      {"gnome", false},
      {"KDE", false},
      {"", false},
      {":", false},
      {"XGNOME", false},
  };
  for (const auto& [desktops, gnome] : cases) EXPECT_EQ(names_gnome(desktops), gnome) << desktops;
}

// The names are those of GIO's backend types. The memory backend loses its values with the process
// and the null backend stores none.
TEST(BackendKeepsSettings, OnlyBackendsThatOutliveTheProcess) {
  EXPECT_TRUE(backend_keeps_settings("DConfSettingsBackend"));
  EXPECT_TRUE(backend_keeps_settings("GKeyfileSettingsBackend"));
  EXPECT_FALSE(backend_keeps_settings("GMemorySettingsBackend"));
  EXPECT_FALSE(backend_keeps_settings("GNullSettingsBackend"));
}

TEST_F(GnomeKeybindingsTest, SupportedOnlyOnGnome) {
  EXPECT_TRUE(keybindings.supported().ok());
  // The same object has to change its answer, so the desktop's name must be read at each call and
  // not kept from an earlier one.
  setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  ASSERT_FALSE(keybindings.supported().ok());
  EXPECT_EQ(keybindings.supported().error(), "masaüstü GNOME değil");
  // An unset variable reads as null rather than as an empty string, a case that the names_gnome
  // table does not reach.
  unsetenv("XDG_CURRENT_DESKTOP");
  EXPECT_FALSE(keybindings.supported().ok());
}

TEST_F(GnomeKeybindingsTest, WritesEntriesAndTheListThenResetsWhatIsTakenOut) {
  const std::string user = at("custom0");
  const std::string ours = at("orvan-desktop-quick");
  set_list({user});
  // A change has three parts in this order: the entries to write, the full list of paths to store,
  // and the paths whose keys are reset. The list replaces the old one, so the user's own path has
  // to be passed again.
  ASSERT_TRUE(keybindings
                  .change({{{ours, "Orvan: Hızlı Sor", "/usr/bin/orvan-desktop orvan://quick",
                             "<Control><Shift>space"}},
                           {user, ours},
                           {}})
                  .ok());
  auto listed = keybindings.paths();
  ASSERT_TRUE(listed.ok()) << listed.error();
  // The order counts too: the user's entry stays ahead of the added one.
  EXPECT_THAT(*listed, ElementsAre(user, ours));
  EXPECT_EQ(read(ours, "binding"), "<Control><Shift>space");
  EXPECT_EQ(read(ours, "command"), "/usr/bin/orvan-desktop orvan://quick");
  EXPECT_EQ(read(ours, "name"), "Orvan: Hızlı Sor");
  // Another process reads the same, from the backend's file.
  EXPECT_EQ(gsettings_get(ours, "binding"), "'<Control><Shift>space'");
  auto entry = keybindings.entry(ours);
  ASSERT_TRUE(entry.ok()) << entry.error();
  EXPECT_EQ(entry->binding, "<Control><Shift>space");

  // Taking an entry out needs both parts: a list without its path, and the path among the resets.
  // The list alone would leave the three keys stored.
  ASSERT_TRUE(keybindings.change({{}, {user}, {ours}}).ok());
  EXPECT_THAT(*keybindings.paths(), ElementsAre(user));
  // A reset key reads as its schema default, the empty string for these keys.
  for (const char* key : {"name", "command", "binding"}) EXPECT_EQ(read(ours, key), "") << key;
}

TEST_F(GnomeKeybindingsTest, AMalformedPathFailsTheWholeChangeBeforeAnyWrite) {
  const std::string user = at("custom0");
  set_list({user});
  // In turn: no closing slash, two slashes in a row, no leading slash, and nothing at all.
  for (const std::string bad : {std::string(kFolder) + "orvan", std::string(kFolder) + "a//",
                                std::string("relative/"), std::string()}) {
    SCOPED_TRACE(bad);
    // The well-formed entry stands before the bad one on purpose. Code that checked each path just
    // before writing it would already have stored "<Super>o" by the time it failed.
    const auto written = keybindings.change(
        {{{at("orvan-desktop-toggle"), "n", "c", "<Super>o"}, {bad, "n", "c", "b"}},
         {user, bad},
         {}});
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "geçersiz ayar yolu: " + bad);
    // Reading an entry refuses the same paths as writing one.
    EXPECT_FALSE(keybindings.entry(bad).ok());
    EXPECT_THAT(*keybindings.paths(), ElementsAre(user));
    EXPECT_EQ(read(at("orvan-desktop-toggle"), "binding"), "");
  }
}

}  // namespace
}  // namespace orvan::gtk
