// An owning pointer to a C library's resource, released by that library's own function.
#pragma once

#include <memory>

namespace orvan {

template <auto Free>
struct Release {
  template <typename T>
  void operator()(T* resource) const noexcept {
    if (resource) Free(resource);
  }
};

// `Free` is the resource's release function: g_object_unref, zip_discard, curl_easy_cleanup, …
template <typename T, auto Free>
using Handle = std::unique_ptr<T, Release<Free>>;

}  // namespace orvan
