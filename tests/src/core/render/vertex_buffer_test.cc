#include "src/core/render/vertex_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "src/core/render/render_resource_registry.h"
#include "src/core/render/vertex_buffer_instance.h"
#include "tests/support/recording_window.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;
using Op = RecordingWindow::Op;

// Quads stored as the glyph batches store them: one 48-byte record each, the
// rectangle and then the eight corner floats.
struct QuadRecord {
  LmRect rect;
  float corners[8];
};
static_assert(sizeof(QuadRecord) == 48);

void Describe(VertexBuffer& buffer, const std::vector<QuadRecord>& quads) {
  buffer.positions = VertexStream{VertexStream::kPositions, 48, quads.data()};
  buffer.texture_corners =
      VertexStream{VertexStream::kTextureCorners, 48,
                   reinterpret_cast<const unsigned char*>(quads.data()) + 16};
  buffer.quad_count = static_cast<int32_t>(quads.size());
  buffer.texture_width = 256;
  buffer.texture_height = 128;
}

// A glyph of w x h at (x, y) cut from texels (u, v) at |scale| texels a unit.
QuadRecord Glyph(float x, float y, float w, float h, float u, float v, float scale) {
  const float u1 = u + w * scale, v1 = v + h * scale;
  return QuadRecord{{x, y, w, h}, {u, v1, u1, v1, u1, v, u, v}};
}

// The base with nothing on a device.
class PlainInstance : public VertexBufferInstance {
 public:
  using VertexBufferInstance::VertexBufferInstance;
  void Release(bool) override {}
  void Restore() override {}
};

TEST(VertexBufferInstance, BoundsCoverEveryQuadAtTheFirstQuadsTexelScale) {
  struct Case {
    const char* name;
    std::vector<QuadRecord> quads;
    float quad[12];
    float corners[8];
  } cases[] = {
      {"two glyphs",
       {Glyph(2, 1, 4, 6, 10, 20, 2), Glyph(7, 0, 3, 8, 40, 20, 2)},
       {2, 8, 0, 10, 8, 0, 10, 0, 0, 2, 0, 0},
       {0, 16, 16, 16, 16, 0, 0, 0}},
      // The all-zero start is empty, so the first rectangle replaces it and
      // the origin is not taken in.
      {"away from the origin",
       {Glyph(5, 5, 2, 2, 0, 0, 1)},
       {5, 7, 0, 7, 7, 0, 7, 5, 0, 5, 5, 0},
       {0, 2, 2, 2, 2, 0, 0, 0}},
      {"no quads", {}, {}, {}},
      // A first quad without width has no texel scale.
      {"zero-width first quad",
       {QuadRecord{{0, 0, 0, 4}, {0, 4, 3, 4, 3, 0, 0, 0}}, Glyph(0, 0, 2, 4, 0, 0, 1)},
       {0, 4, 0, 2, 4, 0, 2, 0, 0, 0, 0, 0},
       {}},
  };
  RecordingWindow window;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VertexBuffer buffer;
    Describe(buffer, c.quads);
    PlainInstance instance(&window, buffer, buffer.EnsureResourceId());
    EXPECT_EQ(instance.quad_count, static_cast<int32_t>(c.quads.size()));
    for (int i = 0; i < 12; ++i)
      EXPECT_FLOAT_EQ(instance.bounds_quad[i], c.quad[i]) << i;
    for (int i = 0; i < 8; ++i)
      EXPECT_FLOAT_EQ(instance.bounds_corners[i], c.corners[i]) << i;
    EXPECT_FALSE(instance.Reload());
    EXPECT_EQ(instance.kind(), kResourceVertexBuffer);
  }
}

TEST(VertexBuffer, TakesItsIdOnTheFirstDraw) {
  RecordingWindow window;
  std::vector<QuadRecord> quads = {Glyph(0, 0, 4, 4, 0, 0, 1)};
  VertexBuffer buffer;
  Describe(buffer, quads);
  EXPECT_EQ(buffer.id(), 0u);
  window.DrawVertexBuffer(buffer, nullptr);
  const uint32_t id = buffer.id();
  EXPECT_EQ(id >> 24, 2u);
  window.DrawVertexBuffer(buffer, nullptr);
  EXPECT_EQ(buffer.id(), id);
  // Both draws used the one instance made by the first.
  auto meshes = window.CallsOf(Op::kDrawMesh);
  ASSERT_EQ(meshes.size(), 2u);
  EXPECT_NE(meshes[0].mesh, nullptr);
  EXPECT_EQ(meshes[0].mesh, meshes[1].mesh);
  EXPECT_EQ(meshes[0].mesh->resource_id(), id);
  EXPECT_EQ(window.meshes_created, 1);
}

TEST(VertexBuffer, EachWindowHasItsOwnInstance) {
  auto first = std::make_unique<RecordingWindow>();
  RecordingWindow second;
  std::vector<QuadRecord> quads = {Glyph(0, 0, 4, 4, 0, 0, 1)};
  auto buffer = std::make_unique<VertexBuffer>();
  Describe(*buffer, quads);
  first->DrawVertexBuffer(*buffer, nullptr);
  second.DrawVertexBuffer(*buffer, nullptr);
  const uint32_t id = buffer->id();
  EXPECT_EQ(RenderResourceRegistry::Instance().GetInstances(id).size(), 2u);
  EXPECT_NE(first->CallsOf(Op::kDrawMesh)[0].mesh, second.CallsOf(Op::kDrawMesh)[0].mesh);

  // Closing one window deletes only its instance.
  first->Close();
  EXPECT_EQ(first->LiveMeshes(), 0);
  EXPECT_EQ(second.LiveMeshes(), 1);
  first.reset();
  second.DrawVertexBuffer(*buffer, nullptr);
  EXPECT_EQ(second.meshes_created, 1);

  // Destroying the buffer deletes the rest.
  buffer.reset();
  EXPECT_EQ(second.LiveMeshes(), 0);
  EXPECT_TRUE(RenderResourceRegistry::Instance().GetInstances(id).empty());
}

}  // namespace
}  // namespace lumetra
