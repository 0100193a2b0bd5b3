#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com_types.h"
#include "platform/win32/win_types.h"
#include "src/core/app/lm_rect.h"
#include "src/core/render/aligned.h"
#include "src/core/app/preferences.h"
#include "src/core/render/color.h"
#include "src/core/render/frame_time_stats.h"
#include "src/core/render/gpu_program.h"
#include "src/core/render/input_event.h"
#include "src/core/render/matrix4.h"
#include "src/core/render/render_buffer.h"
#include "src/core/render/render_types.h"

namespace lumetra {

class Bitmap;
class BitmapTextureInstance;
class Layer;
struct NinePartImage;
class Screen;
class VertexBuffer;
class VertexBufferInstance;
class WindowController;
struct ThreePartImage;

// The drawing window: every layer draws through it and every input event
// enters the layer tree through it. This class is the renderer-independent
// half (matrix and clip stacks, projection, composite drawing, the frame
// tick, paint and input dispatch); the native window and the renderer back
// ends implement the rest. Application thread only: the timer, paint and
// input messages arrive on the thread that owns the window.
class Window : public Preferences::Listener, public Aligned<16> {
 public:
  struct ListenerEntry {
    WindowEventListener* listener;
    Layer* layer;
  };

  explicit Window(WindowController* controller);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The window factory: a new window of the renderer the effects
  // preference chooses, placed on |screen| in |placement_mode| (inside
  // |host| when embedded); null when none can be made. Defined by the
  // platform forms (src/win/window_factory.cc).
  static Window* Create(const LmRect& bounds, WindowController* controller,
                        std::shared_ptr<Screen> screen, int placement_mode, HWND host);

  // Virtual operations, in slot order.
  void preferenceChanged(const std::u16string& key) override;
  ~Window() override;
  virtual void Close() = 0;
  virtual void* GetNativeHandle() = 0;
  // True hides the pointer while it is over the window.
  virtual void ShowCursor(bool hidden) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void ToggleFullScreen() = 0;
  virtual bool MoveBy(int dx, int dy) = 0;
  virtual void SetBounds(const LmRect& rect) = 0;
  virtual bool IsShown() = 0;
  virtual bool IsVisible() = 0;
  virtual void SetBlendMode(BlendMode mode) = 0;
  // Current colour := premultiplied white at alpha times the tree opacity.
  virtual void SetAlpha(float alpha) = 0;
  // Current colour := (r, g, b) premultiplied by alpha times the tree opacity.
  virtual void SetColor(float red, float green, float blue, float alpha) = 0;
  virtual void SetColor(const Color& color);
  virtual void Clear(float red, float green, float blue, float alpha) = 0;
  virtual void DrawMesh(VertexBufferInstance* instance, Bitmap* image) = 0;
  // Only the OpenGL back end draws render buffers, makes GPU programs and
  // render buffers and draws texture rectangles; the others do nothing.
  // The render buffer's colour texture over the four points, texture
  // corners (0, 1), (1, 1), (1, 0), (0, 0) in point order: the first point
  // shows the buffer's top-left. The wall passes (-1, 1), (1, 1), (1, -1),
  // (-1, -1) in clip coordinates, drawn through its effect's programs.
  virtual void DrawTexturedArray(const Quad& /*points*/, RenderBuffer* /*buffer*/) {}
  virtual void DrawImageQuadColored(const Quad& quad, Bitmap* image, const TextureQuad& tex,
                                    const Color (&colors)[4]) = 0;
  virtual void DrawImageQuad(const Quad& quad, Bitmap* image, const TextureQuad& tex) = 0;
  virtual void DrawImage(const Quad& quad, Bitmap* bitmap) = 0;
  virtual void DrawGradientQuad(const Quad& quad, const Color (&colors)[4]) = 0;
  virtual void DrawSolidQuad(const Quad& quad) = 0;
  // A program of the description's profile, or null when the window's
  // renderer has no such profile.
  virtual std::unique_ptr<GpuProgram> CreateGpuProgram(const GpuProgramDescription& /*description*/) {
    return nullptr;
  }
  // An off-screen target of |width| x |height| pixels, multisampled when
  // asked and the device can; null when the device has none.
  virtual std::unique_ptr<RenderBuffer> CreateRenderBuffer(int /*width*/, int /*height*/,
                                                           bool /*multisample*/) {
    return nullptr;
  }
  // The currently bound texture over the 2-D corners (x0, y0) and (x1, y1),
  // texture corners (0, 0) at (x0, y0) to (1, 1) at (x1, y1).
  virtual void DrawTextureRect(float /*x0*/, float /*y0*/, float /*x1*/, float /*y1*/) {}
  virtual void SetCursor(CursorKind kind) = 0;
  virtual RendererKind GetRendererKind() = 0;
  virtual bool IsStereoActive() { return false; }
  virtual void MakeFocusInEvent(NativeEvent* out);
  virtual void MakeFocusOutEvent(NativeEvent* out);
  virtual void MakeMouseLeaveEvent(NativeEvent* out);
  virtual bool BeginFrame() = 0;
  // Ends the frame and shows it: S_OK, or the back end's failure code.
  virtual HRESULT Present() = 0;
  virtual void SetWorldMatrix() = 0;
  virtual BitmapTextureInstance* CreateTexture(uint32_t serial, Bitmap* bitmap, int index) = 0;
  virtual VertexBufferInstance* CreateVertexBuffer(const VertexBuffer& data,
                                                   uint32_t resource_id) = 0;
  virtual void SetScissorRect(const LmRect& rect) = 0;
  virtual void DisableScissor() = 0;
  virtual void ShowOutOfMemory(bool silent) = 0;

  // Tree.
  void SetRootLayer(Layer* layer);
  void SetFocusedLayer(Layer* layer);
  void AddEventListener(WindowEventListener* listener, Layer* layer);
  void RemoveEventListener(WindowEventListener* listener);

  // Transform and clip. The caller pushes the full product; the stack does
  // not multiply.
  void PushMatrix(const Matrix4& m);
  void PopMatrix();
  const Matrix4& TopMatrix() const { return matrix_stack.back(); }
  void ApplyTransform();
  // Window pixels, y downward; each push is cut to the current clip.
  void PushClipRect(const LmRect& rect);
  void PopClipRect();

  // Composites over the back end's primitives, in the layer's coordinates.
  void DrawThreePartImage(const ThreePartImage& image, float x, float y, float w, float h);
  void DrawNinePartImage(const NinePartImage& image, float x, float y, float w, float h);
  void DrawFrameRect(float x, float y, float w, float h);
  void DrawVerticalGradient(const LmRect& rect, const Color& bottom, const Color& top);
  // Draws this window's instance of |buffer| textured with |image|, making
  // the instance on the buffer's first draw here.
  void DrawVertexBuffer(VertexBuffer& buffer, Bitmap* image);
  // Makes sure this window has a texture of |bitmap|'s level |index| and
  // uploads its pending changes; false when the bitmap cannot be drawn or the
  // back end made no texture (the caller skips it this frame). The texture
  // itself comes from the bitmap's set for this window (MipTextures).
  bool PrepareBitmapTexture(Bitmap* bitmap, int index);
  // On-screen width and height in pixels of a rectangle's quad under the
  // current world matrix.
  void ProjectedQuadSize(const Quad& quad, float* width, float* height) const;

  void Resize(float width, float height);

  // Frame loop and input, called by the native window.
  void Tick();
  void Paint();
  void HandleMouseButton(const NativeEvent& native, bool pressed, int button, int click_count,
                         int modifiers, float x, float y);
  void HandleMouseMove(const NativeEvent& native, int modifiers, float x, float y);
  // The pointer left the window: nothing under its last place is hovered
  // until it moves in again.
  void HandleMouseLeave();
  void HandleScrollWheel(const NativeEvent& native, int modifiers, float dx, float dy);
  void HandleKey(const NativeEvent& native, uint16_t key, bool down, int modifiers);
  void HandleChar(const NativeEvent& native, char16_t character);
  void ResetInputState();

  void UpdateLayer(Layer* layer);
  void DrawLayer(Layer* layer);
  void SetHoveredLayer(Layer* layer);
  void NotifyEventListeners(Layer* target, const InputEvent& event);
  // Clears the hovered, captured and focused pointers that refer to a layer
  // leaving the window.
  void ForgetInputTarget(Layer* layer);

  // Fields, in the order the renderer and the layers know them.
  WindowController* controller;
  int32_t frame_number = 0;
  int32_t textures_created_this_tick = 0;
  int32_t texture_uploads_this_tick = 0;
  int32_t bytes_uploaded_this_tick = 0;
  std::vector<LmRect> clip_stack;
  LmRect bounds;
  bool dithered_gradients = false;
  bool performance_overlay = false;
  Layer* root_layer = nullptr;
  Layer* key_layer = nullptr;
  int32_t placement_mode = 0;
  // 16-byte-aligned storage (aligned new of Matrix4); the identity stays at
  // the bottom.
  std::vector<Matrix4> matrix_stack;
  Matrix4 projection;
  Matrix4 pointer_projection;
  Matrix4 world_matrix;
  LmRect view_rect;
  float aspect = 0;
  float pixels_per_unit = 0;
  double last_tick_time = 0;
  float frame_delta = 0;
  Layer* hovered_layer = nullptr;
  Layer* captured_layer = nullptr;
  Layer* focused_layer = nullptr;
  bool buttons_down[3] = {};
  bool buttons_down_at_last_tick[3] = {};
  float pointer_x = 0, pointer_y = 0;
  bool pointer_outside = false;
  float press_x = 0, press_y = 0;
  float pointer_motion_x = 0, pointer_motion_y = 0;
  float wheel_motion_x = 0, wheel_motion_y = 0;
  int32_t captured_button = 0;
  InputEvent last_event;
  float opacity = 1;
  bool world_matrix_current = false;
  bool redraw_needed = false;
  bool invert_scroll = false;
  bool item_is_flash = false;
  int32_t effects_level = 1;
  std::vector<ListenerEntry> event_listeners;
  int64_t last_tick_duration = 0;
  FrameTimeStats frame_stats;
  FrameTimeStats flash_frame_stats;

 private:
  void PublishThumbnailSize();
  void MovePointer(float x, float y);
  void CompactListeners();

  // Listener dispatch may nest; entries removed meanwhile are blanked and
  // dropped once the outermost dispatch ends.
  int listener_dispatch_depth_ = 0;
  bool listeners_blanked_ = false;
};

// The text of "com.orvella.gfx.effects"; empty without a preference group.
std::u16string GetEffectsPreference();

}  // namespace lumetra
