/*
 * Turns the effects preference into a renderer kind and stores it in the shared RendererSelection.
 * A text that names a back end settles the kind by itself; otherwise SelectRenderer tries the back
 * ends in turn. Kind, preference text and texture size mode are then written together, so they
 * describe the same choice when Window::Create reads them.
 */
#include "src/win/renderer_choice.h"

#include "src/core/app/application_thread.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/string_utils.h"
#include "src/core/render/render_startup.h"
#include "src/core/render/render_types.h"
#include "src/core/render/texture_limits.h"
#include "src/core/render/window.h"
#include "src/core/service/system_info.h"
#include "src/win/direct3d_probe.h"
#include "src/win/opengl_test.h"

namespace lumetra {
namespace {

// Direct3D presentation when the device can take it, else the blit.
int SoftwareChoice() {
  return TestSoftwarePresentation() ? kRendererPixoDx : kRendererPixomatic;
}

}  // namespace

int ParseRendererPreference() {
  const std::u16string text = GetEffectsPreference();
  if (EqualsNoCase(text, u"OpenGL") || EqualsNoCase(text, u"Basic") || EqualsNoCase(text, u"All")) {
    // The kind returned does not depend on this test. Where no context can be made, Window::Create
    // falls back to another back end.
    bool has_opengl_12 = false;
    RunOpenGLTest(&has_opengl_12);
    return kRendererOpenGl;
  }
  struct Name {
    const char16_t* text;
    int kind;
  };
  static constexpr Name kNames[] = {
      {u"Direct3D", kRendererDirect3d},
      {u"PixoDX", kRendererPixoDx},
      {u"Pixomatic", kRendererPixomatic},
      {u"Software", kRendererUnknownSwOnly},
  };
  for (const Name& name : kNames) {
    if (EqualsNoCase(text, name.text))
      return name.kind;
  }
  return kRendererUnknown;
}

void SelectRenderer() {
  DCHECK_ON_APPLICATION_THREAD();
  NoteStartupCall("SelectRenderer");
  RendererSelection& selection = GetRendererSelection();
  int kind = ParseRendererPreference();
  // Worked out before kind is resolved below, since afterwards a named and a found Direct3D look
  // the same. "Software" counts as autoselected too.
  selection.autoselected = kind != kRendererOpenGl && kind != kRendererDirect3d &&
                           kind != kRendererPixoDx && kind != kRendererPixomatic;
  if (kind == kRendererUnknownSwOnly) {
    kind = SoftwareChoice();
  } else if (kind == kRendererUnknown) {
    if (IsOsXpSp2OrLater())
      ProbeDirect3D();
    // Without a probe just above, the record is read as it stands.
    if (GetDirect3DProbe().direct3d)
      kind = kRendererDirect3d;
    else if (IsOpenGLAvailable())
      kind = kRendererOpenGl;
    else
      kind = SoftwareChoice();
  }
  selection.current_kind = kind;
  selection.last_preference = GetEffectsPreference();
  // The software back ends' textures are their buffers, power-of-two sized.
  SetPowerOfTwoTextures(kind == kRendererPixoDx || kind == kRendererPixomatic ? 1 : 0);
}

}  // namespace lumetra
