#include "platform/gtk/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <list>
#include <memory>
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
// Peers of the same user can still misbehave: a hand-over that has not arrived whole within a
// few seconds is dropped, and only so many are read at once.
constexpr guint kPeerTimeoutSeconds = 3;
constexpr std::size_t kMaxInProgress = 16;
constexpr std::size_t kReadChunk = 16 * 1024;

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

// One incoming hand-over, read piece by piece as it arrives without blocking the loop. It is
// owned by its pending read: each read's callback takes it back, and a dropped one is deleted
// there once the cancelled read has finished.
struct Incoming {
  Incoming(UnixInstanceGuard* owner, GSocketConnection* accepted)
      : guard(owner), connection(retain(accepted)), cancellable(adopt(g_cancellable_new())) {}
  ~Incoming();
  Incoming(const Incoming&) = delete;
  Incoming& operator=(const Incoming&) = delete;

  GInputStream* input() { return g_io_stream_get_input_stream(G_IO_STREAM(connection.get())); }

  UnixInstanceGuard* guard;  // none once dropped: the next callback only deletes
  std::list<Incoming*>::iterator place;
  GObjectPtr<GSocketConnection> connection;
  GObjectPtr<GCancellable> cancellable;
  guint timer = 0;
  std::array<unsigned char, 8> header{};
  std::size_t header_read = 0;
  std::uint32_t size = 0;
  std::string body;  // grows only with what has arrived
  std::array<char, kReadChunk> chunk{};
};

class UnixInstanceGuard final : public platform::InstanceGuard {
 public:
  UnixInstanceGuard(UniqueFd lock, fs::path socket_path, std::uint32_t tag)
      : lock_(std::move(lock)), socket_path_(std::move(socket_path)), tag_(tag) {}

  ~UnixInstanceGuard() override {
    while (!in_progress_.empty()) drop(in_progress_.front());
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

  // Stops reading `incoming`; the pending read finishes as cancelled and deletes it.
  void drop(Incoming* incoming) {
    if (!incoming->guard) return;
    in_progress_.erase(incoming->place);
    incoming->guard = nullptr;
    if (incoming->timer) g_source_remove(incoming->timer);
    incoming->timer = 0;
    g_cancellable_cancel(incoming->cancellable.get());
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
    // A real hand-over arrives whole at once and is done within a few turns of the loop, so
    // making room by dropping the oldest peer only ever costs peers that are stalling.
    if (guard->in_progress_.size() >= kMaxInProgress) guard->drop(guard->in_progress_.front());
    auto* incoming = new Incoming(guard, connection);
    incoming->place = guard->in_progress_.insert(guard->in_progress_.end(), incoming);
    incoming->timer = g_timeout_add_seconds(kPeerTimeoutSeconds, &on_timeout, incoming);
    read_more(incoming);
    return TRUE;
  }

  static gboolean on_timeout(gpointer data) {
    auto* incoming = static_cast<Incoming*>(data);
    incoming->timer = 0;
    incoming->guard->drop(incoming);
    return G_SOURCE_REMOVE;
  }

  // Asks for the rest of the header, then for the body in pieces of at most kReadChunk.
  static void read_more(Incoming* incoming) {
    void* into = incoming->header.data() + incoming->header_read;
    std::size_t want = incoming->header.size() - incoming->header_read;
    if (want == 0) {
      into = incoming->chunk.data();
      want = std::min<std::size_t>(incoming->chunk.size(), incoming->size - incoming->body.size());
    }
    g_input_stream_read_async(incoming->input(), into, want, G_PRIORITY_DEFAULT,
                              incoming->cancellable.get(), &UnixInstanceGuard::on_read, incoming);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Incoming> incoming(static_cast<Incoming*>(data));
    const gssize read = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    UnixInstanceGuard* guard = incoming->guard;
    if (!guard) return;
    if (read <= 0) {  // failed, or the peer closed before the end
      guard->drop(incoming.get());
      return;
    }
    const auto count = static_cast<std::size_t>(read);
    if (incoming->header_read < incoming->header.size()) {
      incoming->header_read += count;
      if (incoming->header_read < incoming->header.size()) {
        read_more(incoming.release());
        return;
      }
      incoming->size = get_u32(incoming->header.data() + 4);
      if (get_u32(incoming->header.data()) != guard->tag_ || incoming->size > kMaxMessage) {
        guard->drop(incoming.get());
        return;
      }
    } else {
      incoming->body.append(incoming->chunk.data(), count);
    }
    if (incoming->body.size() < incoming->size) {
      read_more(incoming.release());
      return;
    }
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(incoming->connection.get()));
    const char ack = 1;
    g_output_stream_write_all(out, &ack, 1, nullptr, nullptr, nullptr);
    std::string message = std::move(incoming->body);
    guard->drop(incoming.get());
    if (guard->handler_) guard->handler_(std::move(message));
  }

  UniqueFd lock_;
  fs::path socket_path_;
  std::uint32_t tag_;
  GObjectPtr<GSocketService> service_;
  std::function<void(std::string)> handler_;
  std::list<Incoming*> in_progress_;  // oldest first
};

Incoming::~Incoming() {
  if (guard) guard->drop(this);
}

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
