#pragma once

// Asynchronous layout work for a layout layer or the content area: a
// request runs off the application thread and reports back on it through
// its listener. Owner and request agree on who deletes it: whichever of the
// owner's Release and the request's Finish comes second.
//
// CreateLayoutRequest turns an item and a display state into a layout set
// by running the item's layout style sheet over an input document built
// from the item; when the sheet gives no usable set it falls back to the
// maker's default web style sheet, then to the installation's
// "resource:/default.xslt". RenderLayoutRequest measures one layout
// document at a size and hands back the measured LayoutContext.
//
// Threading: Start, Finish and Release on the application thread; the
// transform and the measuring on the layout worker pool, while the
// application thread leaves the request's fields alone; PostFinish on any
// thread. |held| is written on the application thread and read by the
// workers to skip work nobody waits for.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/core/app/dom_document.h"
#include "src/core/layout/layout_context.h"
#include "src/core/layout/ov_layout.h"
#include "src/core/layout/render_context.h"
#include "src/core/layout/xslt_loader.h"

namespace lumetra {
class PropertyGroup;
}  // namespace lumetra

namespace orvella_layout {

// Layout id ("", "background", "foreground", "nav-bar" ...) to document.
using LayoutSet = std::map<std::u16string, OvLayoutPtr>;

// Setting group and key of the maker's default web style sheet, and its
// address when none is set.
inline constexpr char16_t kLayoutSettingsGroup[] = u"Layout";
inline constexpr char16_t kDefaultStyleSheetKey[] = u"DefaultStyleSheet";
inline constexpr char16_t kDefaultWebStyleSheet[] = u"https://layout.orvella.com/layout/default.xslt";
// The item value whose text replaces the item's own XML as the input.
inline constexpr char16_t kXmlOverrideKey[] = u"com.orvella.xml-override";

// The expanded addresses of the two fallback style sheets. The web one is
// the setting when it is set, else kDefaultWebStyleSheet, or empty (no web
// fallback) after UseBuiltInWebStyleSheet(false) (default_layout_sheet.h).
std::u16string DefaultWebStyleSheetUrl();
std::u16string DefaultResourceStyleSheetUrl();

class LayoutRequest {
 public:
  class Listener {
   public:
    virtual void requestFinished(LayoutRequest* request) = 0;

   protected:
    virtual ~Listener() = default;
  };

  LayoutRequest();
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

  // Requests made and not yet deleted, in the whole process; any thread.
  static int LiveCount();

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

class CreateLayoutRequest : public LayoutRequest, public lumetra::XsltLoader::XsltListener {
 public:
  using Source = std::function<LayoutSetResult(
      const std::shared_ptr<lumetra::PropertyGroup>& item, int display_state, bool want_full_set)>;
  // Replaces the style-sheet run for tests of the owners (an empty one:
  // the style sheets run).
  static void SetSourceForTesting(Source source);

  CreateLayoutRequest() = default;

  // Starts the request for the item and the state. The owner sets the
  // listener first.
  void Start(std::shared_ptr<lumetra::PropertyGroup> item, int display_state, bool want_full_set);
  void Finish() override;

  // XsltLoader::XsltListener; any thread.
  void xsltLoaded(lumetra::XsltLoader* loader) override;

  const LayoutSet& layout_set() const { return result_.layouts; }
  const std::vector<std::u16string>& parameter_names() const { return result_.parameter_names; }
  int display_state() const { return displayState_; }
  // The style sheet in use; empty when none was accepted.
  const std::shared_ptr<lumetra::XsltLoader>& loader() const { return loader_; }
  const std::u16string& input_xml() const { return inputXml_; }

 private:
  void OnStyleSheetReady();
  void RunTransform();
  void BuildInputAndTransform(const std::u16string& xml);
  void ReadLayoutSet(const lumetra::DomNodePtr& node);
  // The first of the item, its feed, the preferences and the system
  // properties that has |name|.
  bool LookupParameter(const std::u16string& name, std::u16string& value);

  std::shared_ptr<lumetra::PropertyGroup> item_;
  std::u16string inputXml_;
  int displayState_ = 0;
  bool wantFullSet_ = false;
  LayoutSetResult result_;
  std::shared_ptr<lumetra::XsltLoader> loader_;
  lumetra::XslTransform* transform_ = nullptr;
  std::vector<std::pair<std::u16string, std::u16string>> parameters_;
};

class RenderLayoutRequest : public LayoutRequest, public DefaultMeasurementRenderContext {
 public:
  RenderLayoutRequest() = default;
  ~RenderLayoutRequest() override;

  // Posts the measuring to the layout workers. The owner fills the fields
  // and sets the listener first.
  void Start();

  // The stored natural size of the node's media, or 4 by 3.
  LayoutSize GetMediaNaturalSize(const std::string& node_id, const Node& node) override;

  // The measured context; the caller owns it from then on.
  std::unique_ptr<LayoutContext> TakeResult() { return std::move(result_context); }

  OvLayoutPtr document;
  float width = 0;
  float height = 0;
  std::map<const Node*, LayoutSize> media_sizes;
  std::unique_ptr<LayoutContext> result_context;
  LayoutSize result_size;

 private:
  void Run();
};

}  // namespace orvella_layout
