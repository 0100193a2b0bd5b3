/*
 * Plays a rendering back end without a device: state setters change the window's public fields,
 * and recorded operations append a Call holding a copy of that state. Draws with an image apply
 * the transform, then bind the texture, which may create it and upload to it, and only then
 * record. Textures and meshes report back to counters in the window that made them, so they must
 * not outlive it. Closing and device rebuilds go through the shared resource registry, which
 * passes the notice on to the instances.
 */
#include "tests/support/recording_window.h"

#include <algorithm>
#include <iterator>
#include <sstream>

#include "src/core/render/bitmap.h"
#include "src/core/render/render_resource_registry.h"

namespace ovtest {

using lumetra::Bitmap;
using lumetra::Color;
using lumetra::RenderResourceRegistry;

// |bitmap| is read in the initializers and must not be null; CreateTexture checks that first. The
// shared pointer keeps this level's pixels alive for ReadPixels for as long as the texture exists.
RecordingWindow::Texture::Texture(RecordingWindow* window, uint32_t serial, Bitmap* bitmap,
                                  int level)
    : BitmapTextureInstance(window, serial, bitmap, level),
      owner_(window),
      buffer_(bitmap->GetLevelBuffer(level)) {
  ++owner_->textures_created;
  ++owner_->textures_created_this_tick;
}

// Writes to the window, so the texture has to be deleted while the window's members still exist.
RecordingWindow::Texture::~Texture() {
  ++owner_->textures_destroyed;
}

// Only counts. The pixel buffer is kept, so ReadPixels still answers after a release.
void RecordingWindow::Texture::Release(bool) {
  ++owner_->texture_releases;
}

void RecordingWindow::Texture::Restore() {
  ++owner_->texture_restores;
}

bool RecordingWindow::Texture::Update(const lumetra::LmRect& rect) {
  owner_->uploads.push_back(Upload{serial(), level(), rect});
  ++owner_->texture_uploads_this_tick;
  // The bytes a back end would copy: the rectangle at this level's scale.
  const float s = 1.0f / static_cast<float>(1 << level());
  // A 64 by 32 rectangle at level 2 has s = 0.25 and counts 16 * 8 * 4 = 512 bytes. The casts drop
  // fractions: 3 pixels at level 1 count as one column.
  const int columns = static_cast<int>(rect.width * s), rows = static_cast<int>(rect.height * s);
  owner_->bytes_uploaded_this_tick += columns * rows * 4;
  return true;
}

RecordingWindow::Mesh::Mesh(RecordingWindow* window, const lumetra::VertexBuffer& buffer,
                            uint32_t resource_id)
    : VertexBufferInstance(window, buffer, resource_id), owner_(window) {
  ++owner_->meshes_created;
}

RecordingWindow::Mesh::~Mesh() {
  ++owner_->meshes_destroyed;
}

// A mesh has nothing to give up here, and unlike a texture it counts neither releases nor
// restores.
void RecordingWindow::Mesh::Release(bool) {}

void RecordingWindow::Mesh::Restore() {}

RecordingWindow::RecordingWindow(lumetra::WindowController* controller)
    : lumetra::Window(controller) {}

// The notice is sent from this body, while the counters are still alive. Left to the base class
// destructor, the instances would write to members already destroyed. After Close the notice goes
// out a second time.
RecordingWindow::~RecordingWindow() {
  RenderResourceRegistry::Instance().NotifyWindow(this, RenderResourceRegistry::kWindowClosing);
}

// The flag is set first, so code run by the notice already sees a closed window. The object itself
// stays usable for reading its calls and counters.
void RecordingWindow::Close() {
  closed = true;
  RenderResourceRegistry::Instance().NotifyWindow(this, RenderResourceRegistry::kWindowClosing);
}

// Releasing must come before restoring. Textures show the round trip in texture_releases and
// texture_restores.
void RecordingWindow::SimulateDeviceRebuild() {
  RenderResourceRegistry& registry = RenderResourceRegistry::Instance();
  registry.NotifyWindow(this, RenderResourceRegistry::kDeviceReleasing);
  registry.NotifyWindow(this, RenderResourceRegistry::kDeviceRestored);
}

lumetra::BitmapTextureInstance* RecordingWindow::CreateTexture(uint32_t serial, Bitmap* bitmap,
                                                               int index) {
  // The null test has to precede state(). No existing instance is looked for, so each call that
  // passes these tests adds one to textures_created.
  if (refuse_textures || !bitmap || bitmap->state() != Bitmap::kLoaded)
    return nullptr;
  return new Texture(this, serial, bitmap, index);
}

lumetra::VertexBufferInstance* RecordingWindow::CreateVertexBuffer(
    const lumetra::VertexBuffer& buffer, uint32_t resource_id) {
  return new Mesh(this, buffer, resource_id);
}

void RecordingWindow::BindImage(Call& call, Bitmap* bitmap, const lumetra::Quad& quad,
                                const lumetra::TextureQuad& tex) {
  // Without an image the call keeps level -1 and a null texture, which marks an untextured draw.
  if (!bitmap)
    return;
  int level = 0;
  // A bitmap without the mipmap flag stays at level 0, and its on-screen size is not computed.
  if (bitmap->flags() & Bitmap::kMipmapped) {
    float w = 0, h = 0;
    ProjectedQuadSize(quad, &w, &h);
    level = bitmap->SelectMipLevel(tex, w, h).level;
  }
  // Held while it is prepared, as the back ends do.
  lumetra::BitmapPtr hold(bitmap);
  // Noted before the texture is prepared, so a draw whose texture fails still tells which level it
  // wanted.
  call.level = level;
  if (PrepareBitmapTexture(bitmap, level))
    call.texture = bitmap->mip_textures().GetTexture(this, level);
}

// Copies the current state into a new entry, so a setter must change its field before calling
// this. The returned reference points into |calls| and holds only until the next entry, as growth
// can move the elements; callers fill in their fields at once.
RecordingWindow::Call& RecordingWindow::Record(Op op) {
  // Built in place: a frame of a large tree records tens of thousands.
  Call& c = calls.emplace_back();
  c.op = op;
  c.color = current_color;
  c.blend = blend_mode;
  c.scissor_enabled = scissor_enabled;
  c.scissor = scissor;
  c.world = world_matrix;
  c.model = TopMatrix();
  return c;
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

// The colour is white premultiplied by alpha and window opacity: 0.5 at opacity 0.5 sets all four
// channels to 0.25. The recorded value stays the 0.5 passed in.
void RecordingWindow::SetAlpha(float alpha) {
  const float k = alpha * opacity;
  current_color = Color{k, k, k, k};
  Record(Op::kSetAlpha).value = alpha;
}

// Colour channels are premultiplied too: red 1 with alpha 0.5 at opacity 1 becomes {0.5, 0, 0,
// 0.5}.
void RecordingWindow::SetColor(float red, float green, float blue, float alpha) {
  const float k = alpha * opacity;
  current_color = Color{red * k, green * k, blue * k, k};
  Record(Op::kSetColor);
}

// The clear colour goes into colors[0] as given, without opacity, and current_color is untouched.
void RecordingWindow::Clear(float red, float green, float blue, float alpha) {
  Record(Op::kClear).colors[0] = Color{red, green, blue, alpha};
}

// The mip level is chosen from the bounds stored in the instance, since a mesh comes without a
// quad. A null instance is still recorded, but its image is not bound, leaving level -1.
void RecordingWindow::DrawMesh(lumetra::VertexBufferInstance* instance, Bitmap* image) {
  ApplyTransform();
  Call c;
  if (instance) {
    lumetra::Quad bounds;
    lumetra::TextureQuad corners;
    std::copy(std::begin(instance->bounds_quad), std::end(instance->bounds_quad), bounds.v);
    std::copy(std::begin(instance->bounds_corners), std::end(instance->bounds_corners),
              corners.uv);
    BindImage(c, image, bounds, corners);
  }
  Call& recorded = Record(Op::kDrawMesh);
  recorded.image = image;
  recorded.mesh = instance;
  recorded.level = c.level;
  recorded.texture = c.texture;
}

void RecordingWindow::DrawImageQuadColored(const lumetra::Quad& quad, lumetra::Bitmap* image,
                                           const lumetra::TextureQuad& tex,
                                           const Color (&colors)[4]) {
  ApplyTransform();
  // Binding fills a scratch Call, so no reference into |calls| is held while the texture is
  // prepared.
  Call bound;
  BindImage(bound, image, quad, tex);
  Call& c = Record(Op::kDrawImageQuadColored);
  c.level = bound.level;
  c.texture = bound.texture;
  c.quad = quad;
  c.image = image;
  c.tex = tex;
  for (int i = 0; i < 4; ++i)
    c.colors[i] = colors[i];
}

void RecordingWindow::DrawImageQuad(const lumetra::Quad& quad, lumetra::Bitmap* image,
                                    const lumetra::TextureQuad& tex) {
  ApplyTransform();
  Call bound;
  BindImage(bound, image, quad, tex);
  Call& c = Record(Op::kDrawImageQuad);
  c.level = bound.level;
  c.texture = bound.texture;
  c.quad = quad;
  c.image = image;
  c.tex = tex;
}

void RecordingWindow::DrawImage(const lumetra::Quad& quad, lumetra::Bitmap* bitmap) {
  // A null bitmap leaves no record at all here, whereas DrawImageQuad records the draw with a null
  // image. The return must precede whole_image_quad(), which needs the bitmap.
  if (!bitmap)
    return;
  ApplyTransform();
  Call bound;
  BindImage(bound, bitmap, quad, bitmap->whole_image_quad());
  Call& c = Record(Op::kDrawImage);
  c.level = bound.level;
  c.texture = bound.texture;
  c.quad = quad;
  c.image = bitmap;
}

// Corner colours are stored as passed; neither opacity nor current_color is multiplied in.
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

// The attempt is recorded even when begin_frame_result makes it fail.
bool RecordingWindow::BeginFrame() {
  Record(Op::kBeginFrame);
  return begin_frame_result;
}

HRESULT RecordingWindow::Present() {
  ++frames_presented;
  Record(Op::kPresent);
  return S_OK;
}

// Does not change world_matrix; it records the value already set there.
void RecordingWindow::SetWorldMatrix() {
  Record(Op::kSetWorldMatrix);
}

void RecordingWindow::SetScissorRect(const lumetra::LmRect& rect) {
  scissor_enabled = true;
  scissor = rect;
  Record(Op::kSetScissorRect);
}

// Only the flag is cleared, so the record still carries the last rectangle, with scissor_enabled
// false.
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

// State changes, clears, cursor changes and frame marks are left out. A new drawing Op must be
// added to these cases, or the default drops it silently.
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
  // Indexed by the value of Op, so the names must keep the order of the enumerators, one for each:
  // kDrawSolidQuad is 9 and finds "solid".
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
