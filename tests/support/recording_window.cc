#include "tests/support/recording_window.h"

#include <sstream>

#include "src/core/render/render_resource_registry.h"

namespace ovtest {

using lumetra::Color;
using lumetra::RenderResourceRegistry;

RecordingWindow::Mesh::Mesh(RecordingWindow* window, const lumetra::VertexBuffer& buffer,
                            uint32_t resource_id)
    : VertexBufferInstance(window, buffer, resource_id), owner_(window) {
  ++owner_->meshes_created;
}

RecordingWindow::Mesh::~Mesh() {
  ++owner_->meshes_destroyed;
}

void RecordingWindow::Mesh::Release(bool) {}

void RecordingWindow::Mesh::Restore() {}

RecordingWindow::RecordingWindow(lumetra::WindowController* controller)
    : lumetra::Window(controller) {}

RecordingWindow::~RecordingWindow() {
  RenderResourceRegistry::Instance().NotifyWindow(this, RenderResourceRegistry::kWindowClosing);
}

void RecordingWindow::Close() {
  closed = true;
  RenderResourceRegistry::Instance().NotifyWindow(this, RenderResourceRegistry::kWindowClosing);
}

void RecordingWindow::SimulateDeviceRebuild() {
  RenderResourceRegistry& registry = RenderResourceRegistry::Instance();
  registry.NotifyWindow(this, RenderResourceRegistry::kDeviceReleasing);
  registry.NotifyWindow(this, RenderResourceRegistry::kDeviceRestored);
}

lumetra::VertexBufferInstance* RecordingWindow::CreateVertexBuffer(
    const lumetra::VertexBuffer& buffer, uint32_t resource_id) {
  return new Mesh(this, buffer, resource_id);
}

RecordingWindow::Call& RecordingWindow::Record(Op op) {
  Call c;
  c.op = op;
  c.color = current_color;
  c.blend = blend_mode;
  c.scissor_enabled = scissor_enabled;
  c.scissor = scissor;
  c.world = world_matrix;
  c.model = TopMatrix();
  calls.push_back(c);
  return calls.back();
}

bool RecordingWindow::MoveBy(int dx, int dy) {
  bounds.x += static_cast<float>(dx);
  bounds.y += static_cast<float>(dy);
  return true;
}

void RecordingWindow::SetBlendMode(lumetra::BlendMode mode) {
  blend_mode = mode;
  Record(Op::kSetBlendMode);
}

void RecordingWindow::SetAlpha(float alpha) {
  const float k = alpha * opacity;
  current_color = Color{k, k, k, k};
  Record(Op::kSetAlpha).value = alpha;
}

void RecordingWindow::SetColor(float red, float green, float blue, float alpha) {
  const float k = alpha * opacity;
  current_color = Color{red * k, green * k, blue * k, k};
  Record(Op::kSetColor);
}

void RecordingWindow::Clear(float red, float green, float blue, float alpha) {
  Record(Op::kClear).colors[0] = Color{red, green, blue, alpha};
}

void RecordingWindow::DrawMesh(lumetra::VertexBufferInstance* instance, lumetra::Bitmap* image) {
  ApplyTransform();
  Call& c = Record(Op::kDrawMesh);
  c.image = image;
  c.mesh = instance;
}

void RecordingWindow::DrawImageQuadColored(const lumetra::Quad& quad, lumetra::Bitmap* image,
                                           const lumetra::TextureQuad& tex,
                                           const Color (&colors)[4]) {
  ApplyTransform();
  Call& c = Record(Op::kDrawImageQuadColored);
  c.quad = quad;
  c.image = image;
  c.tex = tex;
  for (int i = 0; i < 4; ++i)
    c.colors[i] = colors[i];
}

void RecordingWindow::DrawImageQuad(const lumetra::Quad& quad, lumetra::Bitmap* image,
                                    const lumetra::TextureQuad& tex) {
  ApplyTransform();
  Call& c = Record(Op::kDrawImageQuad);
  c.quad = quad;
  c.image = image;
  c.tex = tex;
}

void RecordingWindow::DrawImage(const lumetra::Quad& quad, lumetra::Bitmap* bitmap) {
  if (!bitmap)
    return;
  ApplyTransform();
  Call& c = Record(Op::kDrawImage);
  c.quad = quad;
  c.image = bitmap;
}

void RecordingWindow::DrawGradientQuad(const lumetra::Quad& quad, const Color (&colors)[4]) {
  ApplyTransform();
  Call& c = Record(Op::kDrawGradientQuad);
  c.quad = quad;
  for (int i = 0; i < 4; ++i)
    c.colors[i] = colors[i];
}

void RecordingWindow::DrawSolidQuad(const lumetra::Quad& quad) {
  ApplyTransform();
  Record(Op::kDrawSolidQuad).quad = quad;
}

void RecordingWindow::SetCursor(lumetra::CursorKind kind) {
  Record(Op::kSetCursor).value = static_cast<float>(static_cast<int>(kind));
}

bool RecordingWindow::BeginFrame() {
  Record(Op::kBeginFrame);
  return begin_frame_result;
}

void RecordingWindow::Present() {
  ++frames_presented;
  Record(Op::kPresent);
}

void RecordingWindow::SetWorldMatrix() {
  Record(Op::kSetWorldMatrix);
}

void RecordingWindow::SetScissorRect(const lumetra::LmRect& rect) {
  scissor_enabled = true;
  scissor = rect;
  Record(Op::kSetScissorRect);
}

void RecordingWindow::DisableScissor() {
  scissor_enabled = false;
  Record(Op::kDisableScissor);
}

std::vector<RecordingWindow::Call> RecordingWindow::CallsOf(Op op) const {
  std::vector<Call> out;
  for (const Call& c : calls) {
    if (c.op == op)
      out.push_back(c);
  }
  return out;
}

std::vector<RecordingWindow::Call> RecordingWindow::Draws() const {
  std::vector<Call> out;
  for (const Call& c : calls) {
    switch (c.op) {
      case Op::kDrawMesh:
      case Op::kDrawImageQuadColored:
      case Op::kDrawImageQuad:
      case Op::kDrawImage:
      case Op::kDrawGradientQuad:
      case Op::kDrawSolidQuad:
        out.push_back(c);
        break;
      default:
        break;
    }
  }
  return out;
}

std::string RecordingWindow::Describe(const Call& c) {
  static const char* const kNames[] = {
      "blend", "alpha", "color", "clear", "mesh", "image-colored", "image-quad", "image",
      "gradient", "solid", "world", "scissor", "no-scissor", "begin", "present", "cursor",
  };
  std::ostringstream s;
  s << kNames[static_cast<int>(c.op)];
  switch (c.op) {
    case Op::kDrawImageQuadColored:
    case Op::kDrawImageQuad:
    case Op::kDrawImage:
    case Op::kDrawGradientQuad:
    case Op::kDrawSolidQuad:
      // Upper-left corner, then lower-right: x0 y0 x1 y1.
      s << ' ' << c.quad.v[9] << ' ' << c.quad.v[10] << ' ' << c.quad.v[3] << ' ' << c.quad.v[4];
      break;
    case Op::kSetScissorRect:
      s << ' ' << c.scissor.x << ' ' << c.scissor.y << ' ' << c.scissor.width << ' '
        << c.scissor.height;
      break;
    case Op::kSetAlpha:
      s << ' ' << c.value;
      break;
    default:
      break;
  }
  return s.str();
}

}  // namespace ovtest
