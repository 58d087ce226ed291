// Whether pages can be drawn by a GPU here, or only by GL on the CPU.
#pragma once

#include <filesystem>

namespace orvan::gtk {

// True when a GPU render node under `dri_dir` (renderD*) can be opened for reading and writing
// and `always_software` (the value of Mesa's LIBGL_ALWAYS_SOFTWARE, null when unset) does not
// force the CPU. Without such a node Mesa can only draw on the CPU (llvmpipe).
bool gpu_rendering_available(const std::filesystem::path& dri_dir, const char* always_software);

// The same for this machine and environment.
bool gpu_rendering_available();

}  // namespace orvan::gtk
