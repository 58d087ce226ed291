// Saving survives being killed at any moment. A child process saves records in a loop through
// the real save path and is killed with SIGKILL at a random moment, again and again; after every
// kill the settings file must parse and be one of the records that were being saved.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "settings/feature.h"
#include "support/files.h"
#include "support/recording_platform.h"

namespace orvan::settings {
namespace {

namespace fs = std::filesystem;
using test_support::RecordingPlatform;
using test_support::ScopedTempDir;

constexpr std::string_view kAddressPrefix = "https://orvan.example/kayit/";

// Record n: every field depends on n, and the file's length changes from one to the next, so a
// file that mixes two records, or holds a cut one, shows.
Settings record(int n) {
  Settings s;
  s.server_url = std::string(kAddressPrefix) + std::to_string(n);
  s.fallback_local = n % 2 == 0;
  s.notifications = n % 3 == 0;
  s.badge = n % 7 != 0;
  s.toggle_shortcut = "CmdOrCtrl+Shift+" + std::string(1 + n % 37, 'E');
  s.auto_update = n % 5 == 0;
  s.close_to_tray = n % 4 != 0;
  return s;
}

// The record the file holds, by the number in its address; none when it is not one of them.
std::optional<int> record_number(const Settings& s) {
  if (!s.server_url.starts_with(kAddressPrefix)) return std::nullopt;
  const std::string digits = s.server_url.substr(kAddressPrefix.size());
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoi(digits);
}

// Saves records first, first + 1, … until killed, counting the finished saves in `saved`.
[[noreturn]] void save_forever(const fs::path& roaming, const fs::path& local, int first,
                               std::atomic<int>* saved) {
  RecordingPlatform folders;
  folders.set_roaming_dir(roaming);
  const Log log{local};
  Store store{Settings{}};
  for (int n = first;; ++n) {
    if (!save(store, folders, log, record(n)).ok()) ::_exit(3);
    saved->fetch_add(1, std::memory_order_relaxed);
  }
}

TEST(SaveTorture, AKillAtAnyMomentLeavesOneWholeSavedRecord) {
  constexpr int kSaves = 1000;
  constexpr int kMinKills = 100;
  // In memory where the machine has it: a kill tests the replace, not the disk, and without
  // the disk's flushes a thousand saves take a moment.
  const char* tmpdir = std::getenv("TMPDIR");
  if (fs::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
  ScopedTempDir temp;
  if (tmpdir)
    ::setenv("TMPDIR", tmpdir, 1);
  else
    ::unsetenv("TMPDIR");
  const fs::path roaming = temp.path() / "roaming";
  const fs::path local = temp.path() / "local";
  const fs::path file = roaming / "dev.orvan.desktop" / "settings.json";

  // Shared with the children: how many saves finished.
  void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* saved = new (shared) std::atomic<int>(0);

  std::mt19937 random(std::random_device{}());
  int kills = 0;
  int next = 0;
  // Anywhere from before the first save to a few saves in. A slow build (sanitizers) needs
  // longer before its first save: the window widens while children save nothing.
  unsigned window_us = 8000;
  while (saved->load() < kSaves || kills < kMinKills) {
    const int before = saved->load();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) save_forever(roaming, local, next, saved);

    std::this_thread::sleep_for(std::chrono::microseconds(random() % window_us));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the saving child ended by itself, status " << status;
    ++kills;
    if (saved->load() == before && window_us < 1'000'000) window_us *= 2;
    // The numbers a later child saves never repeat earlier ones.
    next += saved->load() - before + 1;

    if (saved->load() == 0) {
      // Nothing was saved yet: no file, or a whole record all the same.
      if (!fs::exists(file)) continue;
    }
    const auto text = test_support::read_file_text(file);
    const auto loaded = settings_from_file_text(text);
    ASSERT_TRUE(loaded.has_value()) << "after kill " << kills << " the file does not parse:\n"
                                    << text;
    const auto n = record_number(*loaded);
    ASSERT_TRUE(n.has_value()) << "after kill " << kills << ": " << loaded->server_url;
    ASSERT_LT(*n, next) << "after kill " << kills << ": a record that was never saved";
    ASSERT_EQ(*loaded, record(*n))
        << "after kill " << kills << ": record " << *n << " is not whole:\n"
        << text;
  }
  EXPECT_GE(saved->load(), kSaves);
  ::munmap(shared, sizeof(std::atomic<int>));
}

}  // namespace
}  // namespace orvan::settings
