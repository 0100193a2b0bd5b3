#pragma once

// The outgoing events of one object of the page engine (the browser, a
// document, a window): a connection point per event interface, offered
// through the object's IConnectionPointContainer, and Fire, which calls
// Invoke on every advised sink in the order they were advised.
//
// Threading: the object's own thread only (the tab's), like the object.

#include <memory>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"

namespace ovp {

class EventSource {
 public:
  // |outer| is the identity (IUnknown) of the object whose events these are;
  // it answers QueryInterface for the container through QueryHostFace (or its
  // own code). The container is a face of |outer| valid while this source
  // lives: callers use it within their call and keep the points instead. It is not asked anything here, so an object may make
  // its source while it is being constructed.
  EventSource(IUnknown* outer, std::vector<IID> interfaces);
  ~EventSource();
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;

  // The container face of |outer|, with one reference.
  HRESULT QueryContainer(void** out);
  // Calls every sink of |iid| with |args| (first argument first); a sink
  // that fails does not stop the rest. Sinks may unadvise meanwhile.
  void Fire(REFIID iid, DISPID id, std::vector<VARIANT> args = {});
  // Unadvises every sink (the object is going away).
  void DisconnectAll();
  size_t SinkCount(REFIID iid) const;

 private:
  class Container;
  class Point;
  std::unique_ptr<Container> container_;
  std::vector<ComPtr<Point>> points_;
};

// For the QueryInterface of page objects that the browser gives more faces
// than they have themselves (their connection points, the document's display
// services): |face| answers |iid| for |identity| until it is revoked. The
// face is a tear-off whose IUnknown is the object's.
void RegisterHostFace(IUnknown* identity, REFIID iid, IUnknown* face);
void RevokeHostFace(IUnknown* identity, REFIID iid, IUnknown* face);
// |iid| of |identity| from its registered face; E_NOINTERFACE without one.
HRESULT QueryHostFace(IUnknown* identity, REFIID iid, void** out);

}  // namespace ovp
