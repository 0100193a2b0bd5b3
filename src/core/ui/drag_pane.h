#pragma once

// Drag and drop inside the wall window. A starter builds a DragInfo and a
// DragImageLayer, makes the pane the window's captured layer and calls
// BeginDrag; the pane then carries the picture with the pointer until the
// button is released, announcing the start and the end on |dragEvent|. The
// main layer holds it as its topmost child, hidden while no drag runs.
//
// A first form: finding the drop destination under the pointer comes with
// the side menu's drop targets; a release ends the drag over nothing.
//
// Threading: the application thread only.

#include <map>
#include <memory>
#include <string>

#include "src/core/app/signals.h"
#include "src/core/render/bitmap.h"
#include "src/core/ui/animated_float.h"
#include "src/core/ui/layer_2d.h"

namespace lumetra {

// The payload of one drag type.
class DragAttachment {
 public:
  virtual ~DragAttachment() = default;
};

template <typename T>
class DragAttachmentT : public DragAttachment {
 public:
  explicit DragAttachmentT(T held) : value(std::move(held)) {}
  T value;
};

inline constexpr char kDragTypeContentItem[] = "com.lumetra.contentitem";
inline constexpr char kDragTypeImage[] = "com.lumetra.image";

// What a drag carries: attachments by type name.
struct DragInfo {
  std::map<std::string, std::shared_ptr<DragAttachment>> attachments;
};

// The picture under the pointer: the bitmap fitted into the layer's bounds.
class DragImageLayer : public Layer2D {
 public:
  explicit DragImageLayer(BitmapPtr image) : bitmap(std::move(image)) {}
  void draw(Window* window) override;

  BitmapPtr bitmap;
};

class DragPane : public Layer {
 public:
  enum Event : int32_t { kDragBegan = 0, kDragEnded = 1 };

  static constexpr float kFadeSeconds = 0.5f;
  static constexpr float kImageOpacity = 0.75f;

  DragPane();
  ~DragPane() override;

  void applyTransform(Matrix4& m) override;
  void update(Window* window) override;
  void mouseUp(const InputEvent& event) override;

  // A running drag ends silently first.
  void BeginDrag(std::unique_ptr<DragImageLayer> image, std::unique_ptr<DragInfo> info);
  // Drops the running drag without kDragEnded.
  void CancelDrag();
  bool IsDragging() const { return dragInfo != nullptr; }

  signal2<DragInfo&, Event> dragEvent;
  std::unique_ptr<DragImageLayer> imageLayer;
  std::unique_ptr<DragInfo> dragInfo;
  AnimatedFloat fade;
};

// Window pixels from the top-left corner, one unit in front of the eye: the
// transform of the flat overlays.
void ApplyWindowPixelTransform(Window* window, Matrix4& m);

}  // namespace lumetra
