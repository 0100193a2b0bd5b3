#pragma once

// Drag and drop inside the wall window. A starter builds a DragInfo and a
// DragImageLayer, makes the pane the window's captured layer and calls
// BeginDrag; the pane then carries the picture with the pointer until the
// button is released, announcing the start and the end on |dragEvent|. The
// pane takes no hits itself, so the hovered layer under it is computed as
// usual: the drop target is the nearest DragDestination from the hovered
// layer up through its parents. The main layer holds the pane as its
// topmost child, hidden while no drag runs.
//
// Threading: the application thread only.

#include <map>
#include <memory>
#include <string>

#include "src/core/app/signals.h"
#include "src/core/render/bitmap.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/layer_2d.h"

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

// A drop target: a layer that also derives from this. The pane tells it
// when a drag comes over it, moves over it (every frame), leaves it and is
// released over it. The answers of the first two (3 accepts, 0 refuses)
// are the target's own business; the pane does not read them.
class DragDestination {
 public:
  enum Operation : int32_t { kDragRefused = 0, kDragAccepted = 3 };

  virtual ~DragDestination() = default;
  virtual int32_t draggingEntered(DragInfo& info) { return draggingUpdated(info); }
  virtual int32_t draggingUpdated(DragInfo& /*info*/) { return kDragRefused; }
  virtual void draggingExited(DragInfo& /*info*/) {}
  // Called by nothing; kept so targets may implement it.
  virtual void draggingConcluded(DragInfo& /*info*/) {}
  // True when the target took the drop.
  virtual bool performDrop(DragInfo& /*info*/) { return false; }
};

// The picture under the pointer: the bitmap fitted into the layer's bounds
// on the cell shadow. It never takes a hit, so the target under it is found.
class DragImageLayer : public Layer2D {
 public:
  explicit DragImageLayer(BitmapPtr image) : bitmap(std::move(image)) {}
  Layer* hitTest(float /*x*/, float /*y*/, const Matrix4& /*parent*/) override { return nullptr; }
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
  // The target under the pointer, and the layer that is it (not owned).
  DragDestination* destination = nullptr;
  Layer* destinationLayer = nullptr;

 private:
  void TrackDestination(Window* window);
};

// Window pixels from the top-left corner, one unit in front of the eye: the
// transform of the flat overlays.
void ApplyWindowPixelTransform(Window* window, Matrix4& m);

}  // namespace lumetra
