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
  // it answers QueryInterface for the container through QueryEventContainer
  // (or its own code). It is not asked anything here, so an object may make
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

// For the QueryInterface of objects that do not hold their EventSource:
// answers IConnectionPointContainer for |identity| when an EventSource was
// made for it, E_NOINTERFACE otherwise.
HRESULT QueryEventContainer(IUnknown* identity, void** out);

}  // namespace ovp
