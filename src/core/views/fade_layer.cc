/*
 * Ramps a layer's opacity up and down as interactive mode changes. interactiveModeChanged only
 * sets up the fade, update turns it into opacity and the hidden state, and draw fills the bounds
 * in one colour. A press travels the other way and switches the mode off at the manager.
 */
#include "src/core/views/fade_layer.h"

#include "src/core/app/application_thread.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/interactive_mode_mgr.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

}  // namespace

FadeLayer::FadeLayer(UIController* owner) : controller(owner) {
  if (InteractiveModeMgr* mode = controller ? controller->GetInteractiveModeMgr() : nullptr)
    mode->connect(this, &FadeLayer::interactiveModeChanged);
  hidden = true;
}

FadeLayer::~FadeLayer() = default;

void FadeLayer::applyTransform(Matrix4& m) {
  if (!fixedTransform.IsIdentity())
    m = fixedTransform;
}

void FadeLayer::update(Window* window) {
  // A stopped fade that ends at zero hides the layer and asks for no redraw; a tiny end value
  // counts as zero.
  if (!fade.IsRunning() && fade.to < kEpsilon) {
    hidden = true;
    return;
  }
  if (!fade.IsRunning() && !refresh)
    return;
  opacity = fade.Value();
  if (!fade.IsRunning()) {
    InteractiveModeMgr* mode = controller ? controller->GetInteractiveModeMgr() : nullptr;
    hidden = !(mode && mode->active);
  }
  refresh = false;
  window->redraw_needed = true;
}

void FadeLayer::draw(Window* window) {
  window->SetColor(color);
  window->DrawSolidQuad(Quad::FromRect(bounds));
}

bool FadeLayer::mouseDown(const InputEvent& /*event*/) {
  InteractiveModeMgr* mode = controller ? controller->GetInteractiveModeMgr() : nullptr;
  if (!mode || !mode->active)
    return false;
  mode->SetInteractive(false);
  return true;
}

void FadeLayer::interactiveModeChanged(bool on) {
  DCHECK_ON_APPLICATION_THREAD();
  if (on) {
    hidden = false;
    opacity = 0;
    fade.from = 0;
    fade.to = kShownOpacity;
    fade.startTime = GetFrameClock();
    fade.duration = kFadeInSeconds;
    return;
  }
  // A fade already heading for zero is left to finish, since starting again would give it a fresh
  // 0.3 s.
  if (fade.to == 0)
    return;
  fade.from = fade.Value();
  fade.to = 0;
  fade.startTime = GetFrameClock();
  fade.duration = kFadeOutSeconds;
}

}  // namespace lumetra
