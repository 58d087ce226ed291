/*
 * Checks how the GTK shell decides whether the GPU can draw, from the device folder's file names
 * and the value of a variable that forces software rendering. Each case builds its own folder and
 * passes both inputs as arguments, so neither the machine's hardware nor its environment plays a
 * part.
 */
#include "platform/gtk/gpu_rendering.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace orvan::gtk {
namespace {

using test_support::ScopedTempDir;
using test_support::write_file_text;

struct GpuCase {
  std::string name;
  std::vector<std::string> nodes;  // files in the device folder
  // The value of the variable, or nullptr when it is not set.
  const char* always_software;
  bool expected;
};

class GpuRendering : public testing::TestWithParam<GpuCase> {};

TEST_P(GpuRendering, NeedsARenderNodeMesaIsNotToldToIgnore) {
  ScopedTempDir dir;
  const auto dri = dir.path() / "dri";
  std::filesystem::create_directories(dri);
  // The nodes are plain empty files, so the check has to go by their names and must not try to
  // open a device.
  for (const auto& node : GetParam().nodes) write_file_text(dri / node, "");
  EXPECT_EQ(gpu_rendering_available(dri, GetParam().always_software), GetParam().expected);
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, GpuRendering,
    testing::Values(GpuCase{"RenderNode", {"card0", "renderD128"}, nullptr, true},
                    GpuCase{"SecondGpuOnly", {"renderD129"}, nullptr, true},
                    // A display controller alone draws nothing for GL.
                    GpuCase{"CardWithoutRenderNode", {"card0"}, nullptr, false},
                    GpuCase{"EmptyFolder", {}, nullptr, false},
                    GpuCase{"SoftwareForced", {"renderD128"}, "1", false},
                    GpuCase{"SoftwareForcedInWords", {"renderD128"}, "True", false},
                    GpuCase{"SoftwareForcedYes", {"renderD128"}, "yes", false},
                    GpuCase{"SoftwareNotForced", {"renderD128"}, "0", true},
                    GpuCase{"SoftwareVariableEmpty", {"renderD128"}, "", true}),
    [](const auto& info) { return info.param.name; });

TEST(GpuRendering, NoDeviceFolderMeansNoGpu) {
  ScopedTempDir dir;
  EXPECT_FALSE(gpu_rendering_available(dir.path() / "missing", nullptr));
}

}  // namespace
}  // namespace orvan::gtk
