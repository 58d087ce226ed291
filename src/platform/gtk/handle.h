// Owning handles for GLib, GObject and WebKit resources: base's Handle with GLib's release
// functions.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>

#include "base/handle.h"

#include <memory>
#include <string>
#include <string_view>

namespace orvan::gtk {

template <typename T>
using GObjectPtr = Handle<T, g_object_unref>;
using GCharPtr = Handle<gchar, g_free>;
using VariantPtr = Handle<GVariant, g_variant_unref>;
using BytesPtr = Handle<GBytes, g_bytes_unref>;

// Adopts a reference the caller already owns (a "transfer full" result).
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}
// Takes a new reference to a borrowed object.
template <typename T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// The GError out-parameter of a GLib call, freed at scope end.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  ~ErrorSlot() { g_clear_error(&error_); }

  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  // The call was cancelled because its caller went away: touch nothing of the caller.
  bool cancelled() const { return g_error_matches(error_, G_IO_ERROR, G_IO_ERROR_CANCELLED); }
  std::string message(std::string_view fallback) const {
    return error_ ? std::string(error_->message) : std::string(fallback);
  }

 private:
  GError* error_ = nullptr;
};

}  // namespace orvan::gtk
