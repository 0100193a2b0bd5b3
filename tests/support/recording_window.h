#pragma once

// A Window that draws nothing and records every primitive it is asked for,
// with the state it would draw with: current colour, blend mode, scissor,
// world matrix and the top of the matrix stack. Layers and the frame loop
// are tested against its call list instead of pixels.
//
// Like a back end, it makes its textures and vertex-buffer instances when
// they are first drawn (a bitmap's mip level chosen by its on-screen size),
// uploads dirty rectangles before drawing, and deletes its instances when it
// is closed or destroyed; it counts what it made and deleted, so tests can
// check that nothing is left behind.

#include <memory>
#include <string>
#include <vector>

#include "src/core/render/bitmap_texture_instance.h"
#include "src/core/render/vertex_buffer_instance.h"
#include "src/core/render/window.h"

namespace ovtest {

class RecordingWindow : public lumetra::Window {
 public:
  enum class Op {
    kSetBlendMode,
    kSetAlpha,
    kSetColor,
    kClear,
    kDrawMesh,
    kDrawImageQuadColored,
    kDrawImageQuad,
    kDrawImage,
    kDrawGradientQuad,
    kDrawSolidQuad,
    kSetWorldMatrix,
    kSetScissorRect,
    kDisableScissor,
    kBeginFrame,
    kPresent,
    kSetCursor,
  };

  struct Call {
    Op op;
    lumetra::Quad quad;
    lumetra::TextureQuad tex;
    lumetra::Bitmap* image = nullptr;
    lumetra::Color colors[4];
    // State at the time of the call.
    lumetra::Color color;
    lumetra::BlendMode blend = lumetra::kBlendPremultiplied;
    bool scissor_enabled = false;
    lumetra::LmRect scissor;
    lumetra::Matrix4 world;
    lumetra::Matrix4 model;
    float value = 0;  // the alpha of SetAlpha, the cursor kind
    // For image and mesh draws: the mip level drawn and its texture (null
    // when the texture could not be prepared).
    int level = -1;
    lumetra::BitmapTextureInstance* texture = nullptr;
    lumetra::VertexBufferInstance* mesh = nullptr;
  };

  // One texture upload: the level, and the rectangle in level-0 pixels.
  struct Upload {
    uint32_t serial = 0;
    int level = 0;
    lumetra::LmRect rect;
  };

  // A texture that keeps its level's pixel buffer, as the software back end
  // does, and tells its window what is asked of it.
  class Texture : public lumetra::BitmapTextureInstance {
   public:
    Texture(RecordingWindow* window, uint32_t serial, lumetra::Bitmap* bitmap, int level);
    ~Texture() override;
    void Release(bool final) override;
    void Restore() override;
    bool Update(const lumetra::LmRect& rect) override;
    std::shared_ptr<lumetra::BitmapBufferBase> ReadPixels() override { return buffer_; }

   private:
    RecordingWindow* owner_;
    std::shared_ptr<lumetra::BitmapBufferBase> buffer_;
  };

  class Mesh : public lumetra::VertexBufferInstance {
   public:
    Mesh(RecordingWindow* window, const lumetra::VertexBuffer& buffer, uint32_t resource_id);
    ~Mesh() override;
    void Release(bool final) override;
    void Restore() override;

   private:
    RecordingWindow* owner_;
  };

  explicit RecordingWindow(lumetra::WindowController* controller = nullptr);
  ~RecordingWindow() override;

  using lumetra::Window::SetColor;

  // Deletes every texture and vertex-buffer instance of this window.
  void Close() override;
  void* GetNativeHandle() override { return nullptr; }
  void ShowCursor(bool visible) override { cursor_visible = visible; }
  void Show() override { shown = true; }
  void Hide() override { shown = false; }
  void ToggleFullScreen() override { placement_mode = placement_mode == 1 ? 3 : 1; }
  bool MoveBy(int dx, int dy) override;
  void SetBounds(const lumetra::LmRect& rect) override { bounds = rect; }
  bool IsShown() override { return shown; }
  bool IsVisible() override { return shown; }
  void SetBlendMode(lumetra::BlendMode mode) override;
  void SetAlpha(float alpha) override;
  void SetColor(float red, float green, float blue, float alpha) override;
  void Clear(float red, float green, float blue, float alpha) override;
  void DrawMesh(lumetra::VertexBufferInstance* instance, lumetra::Bitmap* image) override;
  void DrawImageQuadColored(const lumetra::Quad& quad, lumetra::Bitmap* image,
                            const lumetra::TextureQuad& tex,
                            const lumetra::Color (&colors)[4]) override;
  void DrawImageQuad(const lumetra::Quad& quad, lumetra::Bitmap* image,
                     const lumetra::TextureQuad& tex) override;
  void DrawImage(const lumetra::Quad& quad, lumetra::Bitmap* bitmap) override;
  void DrawGradientQuad(const lumetra::Quad& quad, const lumetra::Color (&colors)[4]) override;
  void DrawSolidQuad(const lumetra::Quad& quad) override;
  void SetCursor(lumetra::CursorKind kind) override;
  lumetra::RendererKind GetRendererKind() override { return lumetra::kRendererPixomatic; }
  bool BeginFrame() override;
  HRESULT Present() override;
  void SetWorldMatrix() override;
  // Null for a bitmap that is not loaded, or while refuse_textures is set.
  lumetra::BitmapTextureInstance* CreateTexture(uint32_t serial, lumetra::Bitmap* bitmap,
                                                int index) override;
  lumetra::VertexBufferInstance* CreateVertexBuffer(const lumetra::VertexBuffer& buffer,
                                                    uint32_t resource_id) override;
  void SetScissorRect(const lumetra::LmRect& rect) override;
  void DisableScissor() override;
  void ShowOutOfMemory(bool silent) override { out_of_memory_shown = silent ? 1 : 2; }

  // Releases every instance of this window, then restores them, as a back
  // end does around rebuilding its device.
  void SimulateDeviceRebuild();
  int LiveTextures() const { return textures_created - textures_destroyed; }
  int LiveMeshes() const { return meshes_created - meshes_destroyed; }

  // The recorded calls of one kind, or only the drawing primitives.
  std::vector<Call> CallsOf(Op op) const;
  std::vector<Call> Draws() const;
  void ClearCalls() { calls.clear(); }
  // The frame's calls as short lines ("solid 0 0 1 4"), for traces.
  static std::string Describe(const Call& call);

  std::vector<Call> calls;
  lumetra::Color current_color{1, 1, 1, 1};
  lumetra::BlendMode blend_mode = lumetra::kBlendPremultiplied;
  bool scissor_enabled = false;
  lumetra::LmRect scissor;
  bool begin_frame_result = true;
  bool shown = false;
  bool closed = false;
  bool cursor_visible = true;
  int out_of_memory_shown = 0;
  int frames_presented = 0;
  // Stands in for the native window's invalidation after a tick.
  int invalidations = 0;

  // Textures and vertex-buffer instances of this window.
  bool refuse_textures = false;
  int textures_created = 0;
  int textures_destroyed = 0;
  int texture_releases = 0;
  int texture_restores = 0;
  std::vector<Upload> uploads;
  int meshes_created = 0;
  int meshes_destroyed = 0;

 private:
  Call& Record(Op op);
  // Prepares and fetches the texture of |bitmap| for drawing |tex| over
  // |quad|, noting it in |call|.
  void BindImage(Call& call, lumetra::Bitmap* bitmap, const lumetra::Quad& quad,
                 const lumetra::TextureQuad& tex);
};

}  // namespace ovtest
