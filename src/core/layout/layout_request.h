#pragma once

// Asynchronous layout work for a layout layer or the content area: a
// request runs off the application thread and reports back on it through
// its listener. Owner and request agree on who deletes it: whichever of the
// owner's Release and the request's Finish comes second.
//
// CreateLayoutRequest turns an item and a display state into a layout set.
// A first form: the style-sheet run that makes the set comes with the XSLT
// layout loader; until then a request's set comes from the installed
// source (none: an empty set), still reported asynchronously.
//
// Threading: Start, Finish and Release on the application thread;
// PostFinish on any thread.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/core/layout/ov_layout.h"

namespace lumetra {
class PropertyGroup;
}  // namespace lumetra

namespace orvella_layout {

// Layout id ("", "background", "foreground", "nav-bar" ...) to document.
using LayoutSet = std::map<std::u16string, OvLayoutPtr>;

class LayoutRequest {
 public:
  class Listener {
   public:
    virtual void requestFinished(LayoutRequest* request) = 0;

   protected:
    virtual ~Listener() = default;
  };

  LayoutRequest() = default;
  LayoutRequest(const LayoutRequest&) = delete;
  LayoutRequest& operator=(const LayoutRequest&) = delete;

  virtual ~LayoutRequest();
  // Tells the listener, then either hands the request back to its owner or,
  // when the owner let go, deletes it.
  virtual void Finish();

  // The owner lets go: no more reports; the request is deleted now when it
  // has finished, else when it does.
  void Release();
  // Finish, on the application thread, from any thread.
  void PostFinish();

  Listener* listener = nullptr;
  // The owner still holds the request.
  std::atomic<bool> held{true};
};

// What a layout request found for an item: its layouts and the property
// names they were made from.
struct LayoutSetResult {
  LayoutSet layouts;
  std::vector<std::u16string> parameter_names;
};

class CreateLayoutRequest : public LayoutRequest {
 public:
  using Source = std::function<LayoutSetResult(
      const std::shared_ptr<lumetra::PropertyGroup>& item, int display_state, bool want_full_set)>;
  // Stands in for the style-sheet run (an empty one: none).
  static void SetSourceForTesting(Source source);

  CreateLayoutRequest() = default;

  // Keeps the item and the state and reports the set asynchronously. The
  // owner sets the listener first.
  void Start(std::shared_ptr<lumetra::PropertyGroup> item, int display_state, bool want_full_set);

  const LayoutSet& layout_set() const { return result_.layouts; }
  const std::vector<std::u16string>& parameter_names() const { return result_.parameter_names; }
  int display_state() const { return displayState_; }

 private:
  std::shared_ptr<lumetra::PropertyGroup> item_;
  int displayState_ = 0;
  bool wantFullSet_ = false;
  LayoutSetResult result_;
};

}  // namespace orvella_layout
