#pragma once

// The hover launch button as the plug-in object sees it: a small picture
// shown over the page element under the pointer when the wall can be
// launched for it. One instance per process, made on first use and never
// destroyed.
//
// Threading: the application thread only.

#include <functional>
#include <memory>

namespace lumetra {

class BitmapBufferBase;

class LaunchButton {
 public:
  virtual ~LaunchButton() = default;

  static LaunchButton* Instance();

  // Screen coordinates.
  virtual void ShowAt(float x, float y, float width, float height) = 0;
  virtual void Hide() = 0;
  virtual bool IsMouseOver() = 0;
  // The picture's size; (0, 0) without one.
  virtual void GetSize(float* width, float* height) = 0;
  // The screen's pixels the button covered when it was last shown (opaque);
  // empty before the first show.
  virtual std::shared_ptr<const BitmapBufferBase> GetBackgroundImage() = 0;
  virtual void SetClickHandler(std::function<void()> handler) = 0;
};

}  // namespace lumetra
