#include "platform/gtk/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <array>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "base/unique_fd.h"
#include "platform/gtk/handle.h"
#include "platform/gtk/known_folders.h"

namespace orvan::gtk {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxMessage = 1 << 20;

void put_u32(unsigned char* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t get_u32(const unsigned char* in) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return v;
}

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Folder for the lock and the socket: private to the user.
std::optional<fs::path> rendezvous_dir(std::string_view identifier) {
  if (auto runtime = xdg_runtime_dir()) return runtime;
  auto data = xdg_data_home();
  if (!data) return std::nullopt;
  fs::path dir = *data / std::string(identifier);
  std::error_code ec;
  fs::create_directories(dir, ec);
  ::chmod(dir.c_str(), 0700);
  return dir;
}

// Hands `message` to the instance listening at `socket_path`; true when it took it.
bool hand_over(const fs::path& socket_path, std::uint32_t tag, const std::string& message) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.native().size() >= sizeof(address.sun_path)) return false;
  std::strcpy(address.sun_path, socket_path.c_str());

  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return false;
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    return false;
  }
  // Only an instance of the same user may receive our arguments.
  ucred peer{};
  socklen_t len = sizeof(peer);
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
    return false;
  }
  std::array<unsigned char, 8> header{};
  put_u32(header.data(), tag);
  put_u32(header.data() + 4, static_cast<std::uint32_t>(message.size()));
  if (!write_all(fd.get(), header.data(), header.size()) ||
      !write_all(fd.get(), message.data(), message.size())) {
    return false;
  }
  // The receiver acknowledges with one byte once it has the whole message.
  char ack = 0;
  timeval timeout{5, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  return ::recv(fd.get(), &ack, 1, 0) == 1;
}

class UnixInstanceGuard;

// One incoming hand-over, read without blocking the loop.
struct Incoming {
  UnixInstanceGuard* guard;
  GObjectPtr<GSocketConnection> connection;
  std::array<unsigned char, 8> header{};
  std::string body;
};

class UnixInstanceGuard final : public platform::InstanceGuard {
 public:
  UnixInstanceGuard(UniqueFd lock, fs::path socket_path, std::uint32_t tag)
      : lock_(std::move(lock)), socket_path_(std::move(socket_path)), tag_(tag) {}

  ~UnixInstanceGuard() override {
    if (service_) {
      g_socket_service_stop(service_.get());
      g_signal_handlers_disconnect_by_data(service_.get(), this);
      ::unlink(socket_path_.c_str());
    }
  }

  bool listen() {
    ::unlink(socket_path_.c_str());
    service_ = adopt(g_socket_service_new());
    GObjectPtr<GSocketAddress> address = adopt(g_unix_socket_address_new(socket_path_.c_str()));
    ErrorSlot error;
    mode_t old_mask = ::umask(0077);
    gboolean ok = g_socket_listener_add_address(G_SOCKET_LISTENER(service_.get()), address.get(),
                                                G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT,
                                                nullptr, nullptr, error.out());
    ::umask(old_mask);
    if (!ok) {
      service_.reset();
      return false;
    }
    g_signal_connect(service_.get(), "incoming", G_CALLBACK(&UnixInstanceGuard::on_incoming), this);
    g_socket_service_start(service_.get());
    return true;
  }

  void set_message_handler(std::function<void(std::string)> handler) override {
    handler_ = std::move(handler);
  }

 private:
  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*,
                              gpointer self) {
    auto* guard = static_cast<UnixInstanceGuard*>(self);
    GSocket* socket = g_socket_connection_get_socket(connection);
    GObjectPtr<GCredentials> credentials = adopt(g_socket_get_credentials(socket, nullptr));
    if (!credentials || g_credentials_get_unix_user(credentials.get(), nullptr) != ::getuid()) {
      return TRUE;  // dropping the connection closes it
    }
    auto incoming = std::make_unique<Incoming>();
    incoming->guard = guard;
    incoming->connection = retain(connection);
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    Incoming* raw = incoming.release();
    g_input_stream_read_all_async(in, raw->header.data(), raw->header.size(), G_PRIORITY_DEFAULT,
                                  nullptr, &UnixInstanceGuard::on_header, raw);
    return TRUE;
  }

  static void on_header(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Incoming> incoming(static_cast<Incoming*>(data));
    gsize read = 0;
    if (!g_input_stream_read_all_finish(G_INPUT_STREAM(source), result, &read, nullptr) ||
        read != incoming->header.size() ||
        get_u32(incoming->header.data()) != incoming->guard->tag_) {
      return;
    }
    std::uint32_t size = get_u32(incoming->header.data() + 4);
    if (size > kMaxMessage) return;
    incoming->body.resize(size);
    Incoming* raw = incoming.release();
    g_input_stream_read_all_async(G_INPUT_STREAM(source), raw->body.data(), raw->body.size(),
                                  G_PRIORITY_DEFAULT, nullptr, &UnixInstanceGuard::on_body, raw);
  }

  static void on_body(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Incoming> incoming(static_cast<Incoming*>(data));
    gsize read = 0;
    if (!g_input_stream_read_all_finish(G_INPUT_STREAM(source), result, &read, nullptr) ||
        read != incoming->body.size()) {
      return;
    }
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(incoming->connection.get()));
    const char ack = 1;
    g_output_stream_write_all(out, &ack, 1, nullptr, nullptr, nullptr);
    if (incoming->guard->handler_) incoming->guard->handler_(std::move(incoming->body));
  }

  UniqueFd lock_;
  fs::path socket_path_;
  std::uint32_t tag_;
  GObjectPtr<GSocketService> service_;
  std::function<void(std::string)> handler_;
};

// A copy that found the lock taken but no one to hand over to runs on its own.
class LoneGuard final : public platform::InstanceGuard {
 public:
  void set_message_handler(std::function<void(std::string)>) override {}
};

}  // namespace

std::unique_ptr<platform::InstanceGuard> claim_single_instance(
    const platform::SingleInstanceOptions& options) {
  auto dir = rendezvous_dir(options.identifier);
  if (!dir) return std::make_unique<LoneGuard>();
  fs::path lock_path = *dir / (options.identifier + "-sim");
  fs::path socket_path = *dir / (options.identifier + "-siw");

  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.valid() && ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
    auto guard = std::make_unique<UnixInstanceGuard>(std::move(lock), socket_path, options.tag);
    if (!guard->listen()) return std::make_unique<LoneGuard>();
    return guard;
  }
  // The running instance may still be setting up its socket: try for a moment.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (hand_over(socket_path, options.tag, options.message)) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::make_unique<LoneGuard>();
}

}  // namespace orvan::gtk
