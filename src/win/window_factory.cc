#include "src/win/window_factory.h"

#include <cstdio>
#include <map>
#include <utility>

#include "src/core/app/application_thread.h"
#include "src/core/app/screen.h"
#include "src/core/render/render_startup.h"
#include "src/core/render/render_types.h"
#include "src/win/direct3d_probe.h"
#include "src/win/opengl_test.h"
#include "src/win/pixomatic_library.h"
#include "src/win/renderer_choice.h"
#include "src/win/window_pixo.h"
#include "src/win/window_pixo_dx.h"
#include "src/win/window_win.h"
#include "src/win/window_win_d3d.h"
#include "src/win/window_win_gl.h"

namespace lumetra {
namespace {

std::map<int, BackEndMaker>& TestMakers() {
  static auto* makers = new std::map<int, BackEndMaker>();
  return *makers;
}

// An OpenGL window only where a context can be made: without one (no
// display, no GLX, no visual) the choice falls back to the next back end
// instead of opening a window that cannot draw.
WindowWin* MakeOpenGLWindow(WindowController* controller) {
  bool made_context = false;
  RunOpenGLTest(nullptr, &made_context);
  if (!made_context) {
    std::fprintf(stderr, "orvella: no OpenGL context can be made here; using another renderer\n");
    return nullptr;
  }
  return new WindowWinGL(controller);
}

// The back end of |kind|, or null while it has none: WindowWinGL for
// kRendererOpenGl, WindowWinD3D for kRendererDirect3d, WindowPixoDX for
// kRendererPixoDx and WindowPixo for the rest (the last two only where
// libpixomatic.so loads).
WindowWin* MakeBackEnd(int kind, WindowController* controller) {
  auto it = TestMakers().find(kind);
  if (it != TestMakers().end())
    return it->second(controller);
  if (kind == kRendererOpenGl)
    return MakeOpenGLWindow(controller);
  if (kind == kRendererDirect3d)
    return new WindowWinD3D(controller);
  // The software windows need their library; without it they could only
  // stay black.
  if (!LoadPixomatic())
    return nullptr;
  if (kind == kRendererPixoDx)
    return new WindowPixoDX(controller);
  return new WindowPixo(controller);
}

}  // namespace

void SetBackEndMakerForTesting(int kind, BackEndMaker maker) {
  if (maker)
    TestMakers()[kind] = std::move(maker);
  else
    TestMakers().erase(kind);
}

Window* Window::Create(const LmRect& bounds, WindowController* controller,
                       std::shared_ptr<Screen> screen, int placement_mode, HWND host) {
  DCHECK_ON_APPLICATION_THREAD();
  RendererSelection& selection = GetRendererSelection();
  const std::u16string preference = GetEffectsPreference();
  if (preference != selection.last_preference) {
    SelectRenderer();
    selection.last_preference = preference;
  }
  int kind = selection.current_kind;
  if (kind != kRendererOpenGl && kind != kRendererDirect3d && kind != kRendererPixoDx)
    kind = kRendererPixomatic;
  WindowWin* window = MakeBackEnd(kind, controller);
  for (int fallback : {kRendererDirect3d, kRendererOpenGl, kRendererPixoDx, kRendererPixomatic}) {
    if (window)
      break;
    // Direct3D stands in only where the automatic choice would take it.
    if (fallback == kRendererDirect3d && !GetDirect3DProbe().direct3d)
      continue;
    if (fallback != kind)
      window = MakeBackEnd(fallback, controller);
  }
  if (window)
    window->SetPlacement(std::move(screen), placement_mode, host, bounds);
  return window;
}

}  // namespace lumetra
