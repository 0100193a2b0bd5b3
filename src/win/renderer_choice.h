#pragma once

// Which back end draws the windows: the effects preference names one, or
// asks for an automatic choice, which probes Direct3D 9, then OpenGL, then
// picks a software presentation. Made at platform start and again by the
// window factory whenever the preference changed; windows made before keep
// their back end. The result is GetRendererSelection (render_startup.h).
//
// Threading: the application thread.

namespace lumetra {

// The preference as a renderer kind ("OpenGL", "Basic" and "All" run the
// OpenGL test first, as the driver wants to be asked before use); 0 for
// "Auto", "None" and anything unknown, 5 for "Software". Case is ignored.
int ParseRendererPreference();

// Makes the choice and records it, with the preference text it was made
// for and whether textures must be power-of-two sized.
void SelectRenderer();

}  // namespace lumetra
