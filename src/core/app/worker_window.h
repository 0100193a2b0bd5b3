#pragma once

// A hidden window of class "Orvella Worker Window" that turns the messages it
// receives into calls on a listener. The window belongs to the thread that
// created it, so other threads reach that thread by posting or sending to it.

#include "platform/win32/win_types.h"

namespace lumetra {

struct WorkerWindow {
  class Listener {
   public:
    virtual ~Listener() = default;
    // True when the listener handled |message| and wrote the window
    // procedure's |result|.
    virtual bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
  };

  // True when the class exists or was registered.
  static bool RegisterWindowClass();
  // Creates a hidden window bound to |listener|: a child of |parent| when one
  // is given, else a popup. The calling thread owns it.
  static bool Create(Listener* listener, HWND parent, WorkerWindow* binding);

  Listener* listener = nullptr;
  HWND hwnd = nullptr;
};

}  // namespace lumetra
