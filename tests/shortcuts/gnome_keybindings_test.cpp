/*
 * Checks how the app's three shortcuts are kept as custom keybindings in GNOME's settings, next to
 * entries that belong to the user. The first tests cover plain functions: the paths, the merging
 * of path lists, and the entries planned from the settings. The fixture then installs the whole
 * feature on the recording platform and drives it through its commands and through settings
 * changes. Two rules run through these tests: foreign entries are left as they were, and the
 * feature writes nothing until the user asks for it.
 */
#include "shortcuts/gnome_keybindings.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shortcuts/feature.h"
#include "shortcuts/shortcuts_harness.h"
#include "support/files.h"
#include "support/recording_platform.h"

namespace orvan {
namespace {

using shortcuts::gnome_path_of;
using shortcuts::kGnomeKeybindingFolder;
using test_support::Harness;
using test_support::log_messages;
using test_support::with_shortcuts;
using testing::ElementsAre;

// The constants below are built from this one, so it has to stay first: within one source file
// such objects are initialised from top to bottom. The trailing slash is part of each path.
const std::string kFolder(kGnomeKeybindingFolder);
const std::string kToggle = kFolder + "orvan-desktop-toggle/";
const std::string kQuick = kFolder + "orvan-desktop-quick/";
const std::string kShot = kFolder + "orvan-desktop-screenshot/";
const std::string kUser0 = kFolder + "custom0/";
const std::string kUser1 = kFolder + "custom1/";
// The order matters: missing paths are appended to a list in this order, and the expected lists
// below rely on it.
const std::vector<std::string> kOurs{kToggle, kQuick, kShot};

TEST(GnomePaths, EachActionHasItsOwnPathUnderGnomesFolder) {
  EXPECT_EQ(gnome_path_of(shortcuts::Action::Toggle), kToggle);
  EXPECT_EQ(gnome_path_of(shortcuts::Action::Quick), kQuick);
  EXPECT_EQ(gnome_path_of(shortcuts::Action::Screenshot), kShot);
  // The match is exact: a missing or doubled slash, another letter case, a suffix or another
  // folder makes a path foreign. A looser match would let a removal take out entries the app did
  // not write.
  for (const auto& path : kOurs) EXPECT_TRUE(shortcuts::is_our_gnome_path(path)) << path;
  // Paths that only look like ours belong to somebody else.
  for (const std::string& path : std::vector<std::string>{
           kFolder + "orvan-desktop-quick", kFolder + "orvan-desktop-quick-old/",
           kFolder + "Orvan-desktop-quick/", std::string("/other/orvan-desktop-quick/"),
           kFolder + "orvan-desktop-quick//", kFolder + "x/orvan-desktop-quick/", std::string()}) {
    EXPECT_FALSE(shortcuts::is_our_gnome_path(path)) << path;
  }
}

// One list as found in GNOME, the same list after ours were added, and after ours were taken out.
// The last column holds for both the first and the second list, since adding must not disturb what
// a removal leaves.
struct ListCase {
  const char* what;
  std::vector<std::string> before;
  std::vector<std::string> with_ours;
  std::vector<std::string> without_ours;
};

// Traced on the row with copies: from shot, user0, shot, quick, shot the later two shots go, shot
// and quick keep their places, and the missing toggle is appended, giving shot, user0, quick,
// toggle. The user's own duplicates are not merged, because just our paths are counted.
TEST(GnomeList, OursAreAddedOnceAndTakenOutAloneOthersKeepTheirPlaces) {
  const std::string look_alike = kFolder + "orvan-desktop-quick-old/";
  const std::string no_slash = kFolder + "orvan-desktop-toggle";
  const ListCase cases[] = {
      {"an empty list", {}, kOurs, {}},
      {"the user's entries stay first, in their order",
       {kUser1, kUser0},
       {kUser1, kUser0, kToggle, kQuick, kShot},
       {kUser1, kUser0}},
      {"the user's own duplicates are theirs to keep",
       {kUser0, kUser0},
       {kUser0, kUser0, kToggle, kQuick, kShot},
       {kUser0, kUser0}},
      {"ours already listed stay in place: a second press adds nothing",
       {kUser0, kToggle, kQuick, kShot, kUser1},
       {kUser0, kToggle, kQuick, kShot, kUser1},
       {kUser0, kUser1}},
      {"some of ours listed: the missing ones go at the end",
       {kQuick, kUser0},
       {kQuick, kUser0, kToggle, kShot},
       {kUser0}},
      {"copies of ours go, the first place stays",
       {kShot, kUser0, kShot, kQuick, kShot},
       {kShot, kUser0, kQuick, kToggle},
       {kUser0}},
      {"look-alike paths are foreign",
       {look_alike, no_slash},
       {look_alike, no_slash, kToggle, kQuick, kShot},
       {look_alike, no_slash}},
      {"odd entries of other programs pass through",
       {"", "not a path", kUser0},
       {"", "not a path", kUser0, kToggle, kQuick, kShot},
       {"", "not a path", kUser0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shortcuts::list_with(c.before, kOurs), c.with_ours);
    EXPECT_EQ(shortcuts::list_without_ours(c.before), c.without_ours);
    // Adding twice is adding once; removing after adding is removing.
    EXPECT_EQ(shortcuts::list_with(c.with_ours, kOurs), c.with_ours);
    EXPECT_EQ(shortcuts::list_without_ours(c.with_ours), c.without_ours);
  }
}

// The planner sorts the settings into three groups: entries to write, paths whose setting is
// blank, and messages for settings that cannot be written. Default settings fill the first group
// alone.
TEST(GnomeEntries, TheSettingsBecomeNamedEntriesWithTheLinkCommands) {
  // The blank in this program path makes the quotes necessary: GNOME is given a command line, and
  // without them it would be split after "Orvan". The path without a blank further down stays
  // unquoted.
  const auto planned = shortcuts::gnome_entries_of(Settings{}, "/opt/Orvan Desktop/orvan");
  EXPECT_THAT(
      planned.entries,
      ElementsAre(platform::CustomKeybinding{kToggle, "Orvan: Pencereyi getir/gizle",
                                             "'/opt/Orvan Desktop/orvan' orvan://toggle",
                                             "<Control><Shift>e"},
                  platform::CustomKeybinding{kQuick, "Orvan: Hızlı Sor",
                                             "'/opt/Orvan Desktop/orvan' orvan://quick",
                                             "<Control><Shift>space"},
                  platform::CustomKeybinding{kShot, "Orvan: Ekran görüntüsü → sohbet",
                                             "'/opt/Orvan Desktop/orvan' orvan://screenshot",
                                             "<Control><Shift>s"}));
  EXPECT_TRUE(planned.blank.empty());
  EXPECT_TRUE(planned.refusals.empty());

  // One setting of each kind: the blank toggle yields its path in blank, Alt+F2 yields an entry,
  // and Ctrl+Nope yields a refusal that starts with the name of the setting.
  const auto mixed = shortcuts::gnome_entries_of(with_shortcuts(" ", "Alt+F2", "Ctrl+Nope"),
                                                 "/usr/bin/orvan-desktop");
  // ASSERT, because the next checks index the first element.
  ASSERT_EQ(mixed.entries.size(), 1u);
  EXPECT_EQ(mixed.entries[0].path, kQuick);
  EXPECT_EQ(mixed.entries[0].binding, "<Alt>F2");
  EXPECT_EQ(mixed.entries[0].command, "/usr/bin/orvan-desktop orvan://quick");
  EXPECT_THAT(mixed.blank, ElementsAre(kToggle));
  ASSERT_EQ(mixed.refusals.size(), 1u);
  EXPECT_THAT(mixed.refusals[0], testing::StartsWith("screenshot_shortcut: bilinmeyen ad"));
}

// The shortcuts feature on a desktop without key grabs or the portal, GNOME's keybindings
// offered by the recording platform with the user's own entry in them.
class GnomeFeatureTest : public testing::Test, public Harness {
 protected:
  // Prepares the platform before installing, since the feature asks what the session offers while
  // it is being installed. Without key grabs it falls back to GNOME if keybindings are offered;
  // with gnome set to false nothing is left. The user's entry is there from the start so that
  // tests can see it survive.
  void install_on_gnome(Settings settings = {}, bool gnome = true) {
    platform.set_shortcuts_unsupported("no X11");
    if (gnome) {
      platform.offer_custom_keybindings({kUser0},
                                        {{kUser0, "Terminal", "gnome-terminal", "<Super>t"}});
    }
    install(std::move(settings), /*with_commands=*/true, "/usr/bin/orvan-desktop");
  }

  // The command's answer, or its rejection as {"error": text}.
  nlohmann::ordered_json call(const char* name) {
    // An unregistered command gives an object with "missing" instead of a null dereference, so the
    // comparison in the test fails and shows the name.
    const host::AsyncCommand* command = registries.commands.find(name);
    if (!command) return {{"missing", name}};
    auto reply = std::make_shared<test_support::RecordingReply>();
    (*command)(host::Args(nlohmann::json::object()), reply);
    if (reply->rejected()) return {{"error", *reply->rejected()}};
    // The reply is read as soon as the command returns. One that has neither resolved nor rejected
    // by then reads as JSON null.
    return nlohmann::ordered_json::parse(reply->resolved().value_or("null"));
  }

  // The placeholder tells a removed entry apart from one that exists with an empty binding.
  std::string binding_at(const std::string& path) const {
    auto entry = platform.keybinding_entry(path);
    return entry ? entry->binding : "(none)";
  }
};

// Installing must leave GNOME's settings untouched. The page learns from the "gnome" object that
// adding is possible and that nothing has been added yet, shown as an empty key for the quick
// shortcut.
TEST_F(GnomeFeatureTest, NothingIsWrittenAtStartAndThePageIsOfferedTheButton) {
  install_on_gnome();
  EXPECT_EQ(platform.keybinding_changes(), 0);
  EXPECT_THAT(platform.keybinding_list(), ElementsAre(kUser0));
  const auto status = call("shortcut_status");
  EXPECT_EQ(status["service"], "none");
  EXPECT_EQ(status["gnome"]["added"], false);
  EXPECT_EQ(status["gnome"]["keys"]["quick_shortcut"], "");
}

// The absence of the "gnome" object is what tells the page to show no button. The command still
// refuses by itself, so calling it directly writes nothing either.
TEST_F(GnomeFeatureTest, OutsideGnomeThereIsNoButtonAndNoWrite) {
  install_on_gnome(Settings{}, /*gnome=*/false);
  EXPECT_FALSE(call("shortcut_status").contains("gnome"));
  EXPECT_EQ(call("add_gnome_shortcuts")["error"], "GNOME kısayolları kullanılamıyor: not GNOME");
  EXPECT_EQ(platform.keybinding_changes(), 0);
}

// Follows one full cycle and checks the list and the entries separately: the path list decides
// what GNOME shows, while each entry holds name, command and binding. A removal has to clear both,
// for our paths alone.
TEST_F(GnomeFeatureTest, AddTwiceThenRemoveLeavesTheUsersOwnEntry) {
  install_on_gnome();
  const auto added = call("add_gnome_shortcuts");
  EXPECT_EQ(added["gnome"]["added"], true);
  EXPECT_EQ(added["gnome"]["keys"],
            nlohmann::ordered_json({{"toggle_shortcut", "<Control><Shift>e"},
                                    {"quick_shortcut", "<Control><Shift>space"},
                                    {"screenshot_shortcut", "<Control><Shift>s"}}));
  EXPECT_THAT(platform.keybinding_list(), ElementsAre(kUser0, kToggle, kQuick, kShot));
  EXPECT_EQ(platform.keybinding_entry(kQuick)->command, "/usr/bin/orvan-desktop orvan://quick");

  // Adding again must not list our paths a second time.
  call("add_gnome_shortcuts");
  EXPECT_THAT(platform.keybinding_list(), ElementsAre(kUser0, kToggle, kQuick, kShot));

  const auto removed = call("remove_gnome_shortcuts");
  EXPECT_EQ(removed["gnome"]["added"], false);
  EXPECT_THAT(platform.keybinding_list(), ElementsAre(kUser0));
  EXPECT_EQ(binding_at(kQuick), "(none)");
  EXPECT_EQ(binding_at(kUser0), "<Super>t");
  EXPECT_THAT(log_messages(temp.path()),
              testing::IsSupersetOf({"GNOME kısayolları eklendi", "GNOME kısayolları kaldırıldı"}));
}

// Adding is all or nothing: the toggle text could be written, but the unreadable quick text stops
// the command first. The count of changes stays 0, so no half-written set is left behind.
TEST_F(GnomeFeatureTest, ASettingGnomeCannotWriteFailsTheAddBeforeAnyWrite) {
  install_on_gnome(with_shortcuts("CmdOrCtrl+Shift+E", "Ctrl+Nope", ""));
  const auto answer = call("add_gnome_shortcuts");
  EXPECT_THAT(answer["error"].get<std::string>(),
              testing::StartsWith("GNOME kısayolu yazılamadı: quick_shortcut: bilinmeyen ad"));
  EXPECT_EQ(platform.keybinding_changes(), 0);
  EXPECT_THAT(platform.keybinding_list(), ElementsAre(kUser0));
}

// The platform's error text is passed on to the caller behind a message of our own. The removal
// reports it as well, although none of our entries is listed at that point.
TEST_F(GnomeFeatureTest, AFailedWriteIsReportedAndLogged) {
  install_on_gnome();
  platform.fail_keybinding_changes("dconf gone");
  EXPECT_EQ(call("add_gnome_shortcuts")["error"], "GNOME kısayolları eklenemedi: dconf gone");
  EXPECT_EQ(call("remove_gnome_shortcuts")["error"], "GNOME kısayolları kaldırılamadı: dconf gone");
  EXPECT_THAT(platform.keybinding_list(), ElementsAre(kUser0));
  EXPECT_THAT(log_messages(temp.path()),
              testing::IsSupersetOf({"GNOME kısayolları eklenemedi: dconf gone"}));
}

// Once added, the entries follow the settings; before that, a settings change must not create
// them. The change counter tells a skipped write from one that wrote the same values again.
TEST_F(GnomeFeatureTest, ASettingsChangeUpdatesOnlyEntriesAddedBefore) {
  install_on_gnome();
  store->replace(with_shortcuts("Super+O", "Alt+Space", "Ctrl+Alt+S"));
  EXPECT_EQ(platform.keybinding_changes(), 0) << "not added: nothing to update";
  EXPECT_THAT(platform.keybinding_list(), ElementsAre(kUser0));

  call("add_gnome_shortcuts");
  // Taken as a baseline, so the test does not depend on how many changes the platform counts for
  // adding.
  const int after_add = platform.keybinding_changes();
  // A save that leaves the shortcuts as they were writes nothing.
  store->replace(store->get());
  EXPECT_EQ(platform.keybinding_changes(), after_add);
  // Three outcomes in a single counted change: the toggle keeps Super+O, the blank quick setting
  // removes its entry, and Ctrl+Nope leaves the screenshot entry with its earlier Ctrl+Alt+S.
  // Compare the add command, where an unreadable text stops everything.
  store->replace(with_shortcuts("Super+O", "", "Ctrl+Nope"));
  EXPECT_EQ(platform.keybinding_changes(), after_add + 1);
  // The toggle follows, the blank quick shortcut is taken out, the unreadable one stays.
  EXPECT_THAT(platform.keybinding_list(), ElementsAre(kUser0, kToggle, kShot));
  EXPECT_EQ(binding_at(kToggle), "<Super>o");
  EXPECT_EQ(binding_at(kQuick), "(none)");
  EXPECT_EQ(binding_at(kShot), "<Control><Alt>s");
  const auto status = call("shortcut_status");
  EXPECT_EQ(status["gnome"]["keys"]["quick_shortcut"], "");
  EXPECT_EQ(status["gnome"]["keys"]["toggle_shortcut"], "<Super>o");
  EXPECT_THAT(log_messages(temp.path()),
              testing::Contains(testing::StartsWith(
                  "GNOME kısayolu güncellenemedi: screenshot_shortcut: bilinmeyen ad")));
}

// Both ways at once would let one press be claimed twice, so a session with key grabs refuses to
// add entries even though GNOME's settings are reachable.
TEST_F(GnomeFeatureTest, WhereKeysCanBeGrabbedGnomesEntriesAreNotOffered) {
  platform.offer_custom_keybindings({kUser0});
  install();
  EXPECT_EQ(call("shortcut_status")["service"], "grabs");
  EXPECT_FALSE(call("shortcut_status").contains("gnome"));
  EXPECT_EQ(call("add_gnome_shortcuts")["error"], "genel kısayollar zaten kullanılabiliyor");
  EXPECT_THAT(platform.keybinding_list(), ElementsAre(kUser0));
}

// Where keys are grabbed the "gnome" object normally stays away, but entries left in the list
// bring it back so that they can be removed. The binding shown is the one stored in GNOME,
// Super+q, not the one from the settings. After the removal the object is gone again.
TEST_F(GnomeFeatureTest, EntriesLeftFromAnotherSessionCanBeTakenOutWhereKeysAreGrabbed) {
  platform.offer_custom_keybindings({kUser0, kQuick},
                                    {{kQuick, "Orvan: Hızlı Sor", "x", "<Super>q"}});
  install();
  const auto status = call("shortcut_status");
  EXPECT_EQ(status["service"], "grabs");
  EXPECT_EQ(status["gnome"]["added"], true);
  EXPECT_EQ(status["gnome"]["keys"]["quick_shortcut"], "<Super>q");
  EXPECT_FALSE(call("remove_gnome_shortcuts").contains("gnome"));
  EXPECT_THAT(platform.keybinding_list(), ElementsAre(kUser0));
  EXPECT_EQ(binding_at(kQuick), "(none)");
}

}  // namespace
}  // namespace orvan
