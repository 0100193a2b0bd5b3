#pragma once

// The window factory's back ends (Window::Create is declared with Window):
// the window of each renderer kind. A kind whose back end does not exist
// yet falls back to the next one that does, in the automatic choice's
// order (Direct3D, OpenGL, the two software ones); with none the factory
// answers null.
//
// Threading: the application thread.

#include <functional>

namespace lumetra {

class WindowController;
class WindowWin;

using BackEndMaker = std::function<WindowWin*(WindowController* controller)>;

// Makes |maker| build the windows of |kind| (an empty one: the built-in
// back end again), for tests that stand a back end of their own in.
void SetBackEndMakerForTesting(int kind, BackEndMaker maker);

}  // namespace lumetra
