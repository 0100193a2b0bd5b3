#pragma once

// The controls a tab's page embeds with <object classid="clsid:...">: the
// class is made through the class registry (or the plug-in's class-object
// entry the browser was given), placed with a client site that offers the
// tab's browser and the page's document, checked for script safety, hooked
// to the page's script (its members and its events through the element) and,
// after the current message, activated in place in a child window of the
// tab's content window, whose size it then follows. An object that does
// not declare itself safe for script stays in the page unscripted.
//
// Threading: the tab's thread only. TearDown lets every object go: it waits
// (with a deadline) for each control to hand back the references its
// teardown keeps, so none outlives the tab's thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/page.h"
#include "platform/com/unknown.h"
#include "platform/win32/win_types.h"

struct IWebBrowser2;

namespace ovp {

class ObjectHost final : public ObjectEmbedder {
 public:
  using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
  // How long TearDown waits for one control to finish its teardown.
  static constexpr DWORD kTeardownWaitMs = 10'000;
  // Objects one page may embed; later <object> elements stay empty boxes.
  static constexpr size_t kMaxObjects = 64;
  // The place of an object whose element names no size.
  static constexpr int kDefaultWidth = 800;
  static constexpr int kDefaultHeight = 700;

  struct Hooks {
    IWebBrowser2* browser = nullptr;  // the tab's; outlives the host
    GetClassObjectFn get_class_object = nullptr;
    // The window the objects' windows are children of.
    std::function<HWND()> content_window;
    // Runs a task on the tab's thread after the current message.
    std::function<void(std::function<void()>)> post;
    // The page being loaded is the browser's location from now on: its
    // objects read their page's address from the browser.
    std::function<void(const std::string& url)> note_location;
  };

  explicit ObjectHost(Hooks hooks);
  ~ObjectHost() override;
  ObjectHost(const ObjectHost&) = delete;
  ObjectHost& operator=(const ObjectHost&) = delete;

  // ObjectEmbedder
  void EmbedObject(Page& page, const std::shared_ptr<HtmlNode>& element) override;
  // Lets every object go, the newest first.
  void TearDown();
  // The content window changed its size: each object's window takes its
  // share again (a size in per cent follows), and the control is activated
  // in place again with its new place, as the platform tells a control
  // that moves.
  void Refit();

  size_t object_count() const { return objects_.size(); }
  // The window the object of |element| was activated in, or null.
  HWND WindowOf(const std::shared_ptr<HtmlNode>& element) const;
  // The object embedded for |element| (not referenced), or null.
  IUnknown* ObjectOf(const std::shared_ptr<HtmlNode>& element) const;

  struct Embedded;

 private:
  void Activate(Embedded* object);
  // The object's place in the content window as it is now.
  RECT PlaceOf(const Embedded& object) const;

  Hooks hooks_;
  std::vector<std::unique_ptr<Embedded>> objects_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ovp
