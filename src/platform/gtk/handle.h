// Owning handles for GLib, GObject and WebKit resources: one template, one release function
// per kind.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>

#include <memory>
#include <string>
#include <string_view>

namespace orvan::gtk {

template <auto Free>
struct Release {
  template <typename T>
  void operator()(T* resource) const noexcept {
    if (resource) Free(resource);
  }
};

// `Free` is the resource's release function: g_object_unref, g_free, g_variant_unref, …
template <typename T, auto Free>
using Handle = std::unique_ptr<T, Release<Free>>;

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
  std::string message(std::string_view fallback) const {
    return error_ ? std::string(error_->message) : std::string(fallback);
  }

 private:
  GError* error_ = nullptr;
};

}  // namespace orvan::gtk
