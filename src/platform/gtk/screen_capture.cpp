#include "platform/gtk/screen_capture.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/gtk/handle.h"
#include "platform/gtk/portal.h"
#include "platform/gtk/session_bus.h"

namespace orvan::gtk {
namespace {

namespace fs = std::filesystem;
using Result = platform::ScreenCaptureResult;
using Kind = Result::Kind;

// People take their time choosing an area; a dialog left open for longer is given up.
constexpr auto kWaitLimit = std::chrono::minutes(5);
// How often a wait looks at its stop token and the clock.
constexpr guint kTickMs = 100;
// A portal hands back the request object at once and shows its dialog afterwards, so a call
// that takes longer means a portal that is stuck, not a user who takes time: the tools take
// over then. The user's own time is the Response signal's wait (kWaitLimit).
constexpr int kCallTimeoutMs = 5000;
// Starting the portal by bus activation runs the program and its backends first.
constexpr int kStartTimeoutMs = 10000;

using portal::kPath;
using portal::kRequestInterface;
using portal::SignalSubscription;
constexpr const char* kPortalName = portal::kName;
constexpr const char* kScreenshotInterface = "org.freedesktop.portal.Screenshot";

Result failed(std::string detail) {
  Result result;
  result.kind = Kind::Failed;
  result.detail = std::move(detail);
  return result;
}

Result of_kind(Kind kind) {
  Result result;
  result.kind = kind;
  return result;
}

// A main context of the worker's own, the thread-default one while this object lives. GDBus
// delivers signals, and GSubprocess the end of its child, in the thread-default context of the
// thread that asked for them; so the worker waits by iterating this context and the UI thread's
// loop is never involved. Callbacks run only inside those iterations, on this thread, while the
// data they write to is alive.
class ThreadContext {
 public:
  ThreadContext() : context_(g_main_context_new()) {
    g_main_context_push_thread_default(context_.get());
  }
  ~ThreadContext() { g_main_context_pop_thread_default(context_.get()); }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;

  enum class End { Finished, Stopped, TimedOut };

  // Iterates until `finished` holds, a stop is requested or the wait limit passes.
  End wait(const std::function<bool()>& finished, const std::stop_token& stop) {
    using Source = Handle<GSource, g_source_unref>;
    // Wakes the iteration now and then, so that stop requests and the clock are seen.
    Source tick(g_timeout_source_new(kTickMs));
    g_source_set_callback(
        tick.get(), [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(tick.get(), context_.get());
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    End end = End::Finished;
    while (!finished()) {
      if (stop.stop_requested()) {
        end = End::Stopped;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        end = End::TimedOut;
        break;
      }
      g_main_context_iteration(context_.get(), TRUE);
    }
    g_source_destroy(tick.get());
    return end;
  }

 private:
  Handle<GMainContext, g_main_context_unref> context_;
};

// A picture file's bytes, when it is a regular file of at most `max_bytes`.
Result read_picture(const fs::path& file, std::size_t max_bytes) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) {
    return failed("görüntü dosyası okunamadı: " + file.string());
  }
  const auto size = fs::file_size(file, error);
  if (error) return failed("görüntü dosyası okunamadı: " + error.message());
  if (size > max_bytes) return of_kind(Kind::TooLarge);
  std::ifstream in(file, std::ios::binary);
  Result result;
  result.kind = Kind::Image;
  result.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) return failed("görüntü dosyası okunamadı: " + file.string());
  if (result.bytes.size() > max_bytes) return of_kind(Kind::TooLarge);
  return result;
}

// --- The desktop portal -----------------------------------------------------------------------

struct PortalAnswer {
  std::string portal_owner;  // the unique name the answer must come from
  bool answered = false;
  guint32 response = 2;
  VariantPtr results;
};

void on_response(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                 GVariant* parameters, gpointer data) {
  auto& answer = *static_cast<PortalAnswer*>(data);
  // Any program on the bus may emit a signal on the request's path; only the portal's counts.
  if (answer.answered || g_strcmp0(sender, answer.portal_owner.c_str()) != 0) return;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &answer.response, &results);
  answer.results.reset(results);
  answer.answered = true;
}

std::unique_ptr<SignalSubscription> subscribe_response(GDBusConnection* bus,
                                                       const std::string& request_path,
                                                       PortalAnswer& answer) {
  const guint id = g_dbus_connection_signal_subscribe(
      bus, answer.portal_owner.c_str(), kRequestInterface, "Response", request_path.c_str(),
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &on_response, &answer, nullptr);
  return std::make_unique<SignalSubscription>(bus, id);
}

std::optional<std::string> name_owner(GDBusConnection* bus, const char* name) {
  ErrorSlot error;
  VariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
      nullptr, error.out()));
  if (!reply) return std::nullopt;
  const char* owner = nullptr;
  g_variant_get(reply.get(), "(&s)", &owner);
  return std::string(owner);
}

// Starts the portal when the bus can; none when no portal answers on the bus.
std::optional<std::string> start_portal(GDBusConnection* bus) {
  if (!name_has_owner(bus, kPortalName)) {
    if (!name_activatable(bus, kPortalName)) return std::nullopt;
    ErrorSlot error;
    VariantPtr started(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "StartServiceByName", g_variant_new("(su)", kPortalName, 0u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kStartTimeoutMs, nullptr, error.out()));
    if (!started) return std::nullopt;
  }
  return name_owner(bus, kPortalName);
}

// The picture the portal answered with: its "uri" names a local file.
Result picture_of(GVariant* results, std::size_t max_bytes) {
  const char* uri = nullptr;
  if (!results || !g_variant_lookup(results, "uri", "&s", &uri)) {
    return failed("ekran görüntüsü portalı görüntü adresi göndermedi");
  }
  GObjectPtr<GFile> file = adopt(g_file_new_for_uri(uri));
  GCharPtr path(g_file_get_path(file.get()));
  if (!path || !g_str_has_prefix(uri, "file:")) {
    return failed(std::string("ekran görüntüsü portalının adresi yerel bir dosya değil: ") + uri);
  }
  return read_picture(path.get(), max_bytes);
}

// None when the portal cannot take the picture: there is none on the session bus, it has no
// screenshots, it fails or it does not answer the call.
std::optional<Result> capture_with_portal(ThreadContext& context, std::size_t max_bytes,
                                          const std::stop_token& stop) {
  GObjectPtr<GDBusConnection> bus = session_bus();
  if (!bus) return std::nullopt;
  PortalAnswer answer;
  auto owner = start_portal(bus.get());
  if (!owner) return std::nullopt;
  answer.portal_owner = *owner;

  // Subscribed before the call: a portal may answer before the call's reply is read.
  const std::string token = portal::new_handle_token();
  const std::string predicted = portal::predicted_path(bus.get(), "request", token);
  auto subscription = subscribe_response(bus.get(), predicted, answer);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(TRUE));
  ErrorSlot error;
  VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), answer.portal_owner.c_str(), kPath, kScreenshotInterface, "Screenshot",
      g_variant_new("(s@a{sv})", "", g_variant_builder_end(&options)), G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, error.out()));
  // No Screenshot interface, a backend that refuses, a portal that does not answer in time:
  // whatever the error, the tools may still do it.
  if (!reply) return std::nullopt;
  const char* handle = nullptr;
  g_variant_get(reply.get(), "(&o)", &handle);
  const std::string request_path = handle;
  // Older portals make the request object under a path of their own choosing.
  if (request_path != predicted && !answer.answered) {
    subscription = subscribe_response(bus.get(), request_path, answer);
  }

  const auto end = context.wait([&] { return answer.answered; }, stop);
  if (end != ThreadContext::End::Finished) {
    // Take the dialog away: nobody waits for it any more.
    g_dbus_connection_call(bus.get(), answer.portal_owner.c_str(), request_path.c_str(),
                           kRequestInterface, "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
    g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
    if (end == ThreadContext::End::Stopped) return of_kind(Kind::Cancelled);
    return failed("ekran görüntüsü 5 dakika içinde alınmadı");
  }
  switch (answer.response) {
    case 0:
      return picture_of(answer.results.get(), max_bytes);
    case 1:
      return of_kind(Kind::Cancelled);
    default:
      // Only 1 is the user's cancel; any other end is the portal's own failure (a backend
      // without screenshots answers 2), which the tools may not share.
      return std::nullopt;
  }
}

// --- Area-selection tools ---------------------------------------------------------------------

struct Tool {
  const char* name;
  std::vector<const char*> args;  // after the program; nullptr stands for the output file
  bool writes_stdout = false;     // the picture comes on standard output instead
  // It reads the X server's screen: in a Wayland session it would see only Xwayland's windows
  // on black and hand that over as the picture.
  bool x11_only = false;
};

// Each one lets the user drag out an area and writes it as PNG, in this order of preference.
const std::array<Tool, 5>& tools() {
  static const std::array<Tool, 5> list = {{
      {"gnome-screenshot", {"--area", "--file", nullptr}},
      {"spectacle", {"--region", "--background", "--nonotify", "--output", nullptr}},
      // flameshot's --path takes a folder or a new file, and ours exists already: the raw PNG
      // it prints goes into it instead.
      {"flameshot", {"gui", "--raw"}, true},
      {"maim", {"--select", "--format=png", nullptr}, false, true},
      {"scrot", {"--select", "--overwrite", nullptr}, false, true},
  }};
  return list;
}

// A temporary file only this user can read, removed with the object.
class TempFile {
 public:
  explicit TempFile(const fs::path& folder) {
    std::string pattern = (folder / "capture-XXXXXX.png").string();
    fd_ = g_mkstemp_full(pattern.data(), O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) path_ = pattern;
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) g_unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

bool usable(const Tool& tool, bool x11) {
  return x11 || !tool.x11_only;
}

// The first tool of the list on PATH that works on this display, with its full path.
std::optional<std::pair<const Tool*, std::string>> installed_tool(bool x11) {
  for (const Tool& tool : tools()) {
    if (!usable(tool, x11)) continue;
    GCharPtr found(g_find_program_in_path(tool.name));
    if (found) return std::make_pair(&tool, std::string(found.get()));
  }
  return std::nullopt;
}

Result capture_with_tool(ThreadContext& context, const fs::path& scratch_dir, std::size_t max_bytes,
                         const std::stop_token& stop, bool x11) {
  auto found = installed_tool(x11);
  if (!found) {
    Result none = of_kind(Kind::NoTool);
    for (const Tool& tool : tools()) {
      if (usable(tool, x11)) none.tools.emplace_back(tool.name);
    }
    return none;
  }
  const auto& [tool, program] = *found;
  TempFile output(scratch_dir);
  if (!output.ok()) {
    return failed("geçici dosya oluşturulamadı: " + std::string(g_strerror(errno)));
  }

  std::vector<const char*> argv = {program.c_str()};
  for (const char* arg : tool->args) argv.push_back(arg ? arg : output.path().c_str());
  argv.push_back(nullptr);

  auto flags = G_SUBPROCESS_FLAGS_STDERR_SILENCE;
  if (!tool->writes_stdout) {
    flags = static_cast<GSubprocessFlags>(flags | G_SUBPROCESS_FLAGS_STDOUT_SILENCE);
  }
  GObjectPtr<GSubprocessLauncher> launcher = adopt(g_subprocess_launcher_new(flags));
  if (tool->writes_stdout) {
    const int out = fcntl(output.fd(), F_DUPFD_CLOEXEC, 3);
    if (out < 0) return failed("geçici dosya açılamadı: " + std::string(g_strerror(errno)));
    g_subprocess_launcher_take_stdout_fd(launcher.get(), out);
  }
  ErrorSlot error;
  GObjectPtr<GSubprocess> process =
      adopt(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), error.out()));
  if (!process) {
    return failed(std::string(tool->name) + " başlatılamadı: " + error.message("bilinmeyen hata"));
  }

  bool ended = false;
  g_subprocess_wait_async(
      process.get(), nullptr,
      [](GObject*, GAsyncResult*, gpointer flag) { *static_cast<bool*>(flag) = true; }, &ended);
  const auto end = context.wait([&] { return ended; }, stop);
  if (end != ThreadContext::End::Finished) {
    g_subprocess_force_exit(process.get());
    // Reaped before the file goes; the callback above still sees `ended` alive.
    context.wait([&] { return ended; }, std::stop_token{});
    if (end == ThreadContext::End::Stopped) return of_kind(Kind::Cancelled);
    return failed("ekran görüntüsü 5 dakika içinde alınmadı");
  }

  std::error_code size_error;
  const auto size = fs::file_size(output.path(), size_error);
  // Closing the selection leaves the file as it was made: empty.
  if (size_error || size == 0) return of_kind(Kind::Cancelled);
  if (!g_subprocess_get_if_exited(process.get()) ||
      g_subprocess_get_exit_status(process.get()) != 0) {
    return failed(std::string(tool->name) + " hata ile bitti");
  }
  return read_picture(output.path(), max_bytes);
}

}  // namespace

platform::ScreenCaptureResult capture_screen_area(const std::filesystem::path& scratch_dir,
                                                  std::size_t max_bytes, std::stop_token stop,
                                                  bool x11) {
  ThreadContext context;
  if (auto result = capture_with_portal(context, max_bytes, stop)) return std::move(*result);
  return capture_with_tool(context, scratch_dir, max_bytes, stop, x11);
}

}  // namespace orvan::gtk
