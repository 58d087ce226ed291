/*
 * Decides whether a GPU can draw here by testing the software override first and then the file
 * permissions of the render nodes, without starting GL.
 */
#include "platform/gtk/gpu_rendering.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <system_error>

namespace orvan::gtk {
namespace {

// Mesa's reading of a boolean variable: these words, in any case, mean yes.
bool truthy(const char* value) {
  if (!value) return false;
  std::string word(value);
  // The unsigned char parameter keeps a byte above 127 from reaching tolower as a negative value,
  // which would be undefined.
  std::ranges::transform(word, word.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return word == "1" || word == "true" || word == "y" || word == "yes";
}

}  // namespace

bool gpu_rendering_available(const std::filesystem::path& dri_dir, const char* always_software) {
  if (truthy(always_software)) return false;
  std::error_code error;
  // A missing or unreadable directory sets the error code instead of throwing, so the loop ends
  // and the answer is no.
  for (std::filesystem::directory_iterator it(dri_dir, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("renderD") && ::access(it->path().c_str(), R_OK | W_OK) == 0) {
      return true;
    }
  }
  return false;
}

bool gpu_rendering_available() {
  return gpu_rendering_available("/dev/dri", std::getenv("LIBGL_ALWAYS_SOFTWARE"));
}

}  // namespace orvan::gtk
