// The scene backend a start picks: software where OpenGL would draw on the
// processor or cannot be had, the default with a graphics processor, and
// whatever Qt's own variables say when the user set them.
#include <gtest/gtest.h>

#include <optional>

#include "app/Startup/SceneBackend.h"

namespace Quorvelle::App::Startup {
namespace {

struct BackendCase {
  const char* name;
  const char* quick_backend;
  const char* rhi_backend;
  std::optional<QString> renderer;
  bool software;
  bool renderer_asked;
};

class SceneBackendTest : public ::testing::TestWithParam<BackendCase> {};

TEST_P(SceneBackendTest, PicksTheBackend) {
  const BackendCase& c = GetParam();
  bool asked = false;
  const SceneBackendChoice choice =
      DecideSceneBackend(QString::fromLatin1(c.quick_backend), QString::fromLatin1(c.rhi_backend), [&] {
        asked = true;
        return c.renderer;
      });
  EXPECT_EQ(choice.software, c.software);
  EXPECT_EQ(asked, c.renderer_asked);
  EXPECT_FALSE(choice.note.isEmpty());
  if (c.renderer && c.renderer_asked) {
    EXPECT_TRUE(choice.note.contains(*c.renderer)) << choice.note.toStdString();
  }
}

const QString kLlvmpipe = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");

INSTANTIATE_TEST_SUITE_P(
    Renderers, SceneBackendTest,
    ::testing::Values(BackendCase{"Llvmpipe", "", "", kLlvmpipe, true, true},
                      BackendCase{"Softpipe", "", "", QStringLiteral("softpipe"), true, true},
                      BackendCase{"SwrastInAnyCase", "", "", QStringLiteral("Mesa SWRast"), true, true},
                      BackendCase{"NoContext", "", "", std::nullopt, true, true},
                      BackendCase{"RealGpu", "", "", QStringLiteral("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"), false,
                                  true},
                      BackendCase{"OtherGpu", "", "", QStringLiteral("AMD Radeon RX 6600 (radeonsi, navi23)"), false,
                                  true},
                      // The user's word wins and spares the probe.
                      BackendCase{"UserAskedForOpenGlOnLlvmpipe", "", "opengl", kLlvmpipe, false, false},
                      BackendCase{"UserAskedForSoftware", "software", "", QStringLiteral("NVIDIA GeForce"), false,
                                  false},
                      BackendCase{"UserNamedTheRhiBackend", "rhi", "", std::nullopt, false, false}),
    [](const ::testing::TestParamInfo<BackendCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace Quorvelle::App::Startup
