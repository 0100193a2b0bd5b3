/*
 * Turns an item into a set of layouts, or measures one layout, off the application thread. A
 * layout request picks a style sheet address, waits for its loader, collects the parameter values
 * on the application thread, then transforms and reads the result on a worker. Finish, back on the
 * application thread, either starts the same round again with the next fallback sheet or reports
 * to the listener. The result is kept across rounds, so later sheets only add to it. Both kinds of
 * request end through PostFinish, even when the work was skipped, because a released request is
 * deleted only there.
 */
#include "src/core/layout/layout_request.h"

#include <algorithm>
#include <utility>

#include "src/core/app/application_thread.h"
#include "src/core/app/dom_node.h"
#include "src/core/app/property_group.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/in_memory_property_group.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/trust.h"
#include "src/core/app/utf.h"
#include "src/core/app/worker_pool.h"
#include "src/core/app/xml_document.h"
#include "src/core/app/xml_namespaces.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/content_item.h"
#include "src/core/layout/default_layout_sheet.h"
#include "src/core/layout/layout_reader.h"

namespace orvella_layout {

using lumetra::ContentFeed;
using lumetra::ContentItem;
using lumetra::DomNodePtr;

namespace {

// Allocated once and never destroyed, so no destructor runs for it at process exit.
CreateLayoutRequest::Source& InstalledSource() {
  static auto* source = new CreateLayoutRequest::Source();
  return *source;
}

// The value of the state attribute of the input, by display state.
const char16_t* StateName(int state) {
  // Indexed by the state: 1 gives "placeholder", while 2 and 5 both give "thumbnail". The bounds
  // test below must follow the length of this table; a state such as 7 or -1 gives the empty
  // string.
  static const char16_t* const kNames[] = {u"",         u"placeholder", u"thumbnail",  u"thumbnail-hover",
                                           u"selected", u"thumbnail",   u"full-screen"};
  return state >= 0 && state <= 6 ? kNames[state] : u"";
}

// An XML declaration and one empty "item": the input of the placeholder's
// second try.
constexpr char kEmptyItemXml[] = "<?xml version=\"1.0\"?><item/>";
// The declaration is 21 characters and the element 7; sizeof also counts the closing null, hence
// the minus one.
static_assert(sizeof(kEmptyItemXml) - 1 == 28);

constexpr int kPlaceholderState = 1;

// Null for a null group, for a group that is not a ContentItem and for an item without a feed, so
// callers test only the result.
std::shared_ptr<ContentFeed> FeedOf(const std::shared_ptr<lumetra::PropertyGroup>& group) {
  auto* item = dynamic_cast<ContentItem*>(group.get());
  return item ? item->GetFeed() : nullptr;
}

std::atomic<int>& LiveRequests() {
  static std::atomic<int> count{0};
  return count;
}

std::atomic<bool>& BuiltInWebStyleSheetInUse() {
  static std::atomic<bool> use{true};
  return use;
}

}  // namespace

void UseBuiltInWebStyleSheet(bool use) {
  BuiltInWebStyleSheetInUse() = use;
}

std::u16string DefaultWebStyleSheetUrl() {
  const std::u16string fallback = BuiltInWebStyleSheetInUse() ? kDefaultWebStyleSheet : u"";
  const std::u16string address =
      lumetra::GetSettingValue(kLayoutSettingsGroup, kDefaultStyleSheetKey, fallback);
  // An empty address is passed on unexpanded, because callers test for empty to leave out the web
  // sheet.
  return address.empty() ? address : lumetra::ExpandLayoutUrl(address);
}

std::u16string DefaultResourceStyleSheetUrl() {
  return lumetra::ExpandLayoutUrl(lumetra::kDefaultResourceStyleSheet);
}

LayoutRequest::LayoutRequest() {
  ++LiveRequests();
}

LayoutRequest::~LayoutRequest() {
  --LiveRequests();
}

int LayoutRequest::LiveCount() {
  return LiveRequests().load();
}

// When the owner still holds the request, |held| goes from true to false here and the later
// Release deletes it. When Release came first, even from inside requestFinished, the exchange
// yields false and the request is deleted here. A caller must therefore not touch the request
// after this returns.
void LayoutRequest::Finish() {
  DCHECK_ON_APPLICATION_THREAD();
  if (listener)
    listener->requestFinished(this);
  // The listener may have let go of the request while it was told.
  if (held.exchange(false)) {
    listener = nullptr;
    return;
  }
  delete this;
}

// The mirror of Finish: the first of the two to run clears |held|, the second finds it false and
// deletes. The listener is cleared first so that a Finish still to come reports to nobody.
void LayoutRequest::Release() {
  DCHECK_ON_APPLICATION_THREAD();
  listener = nullptr;
  if (held.exchange(false))
    return;
  delete this;
}

// The bare pointer stays valid in the queue because Release alone does not delete a request that
// has yet to finish. Finish is virtual, so a layout request gets its fallback step here too.
void LayoutRequest::PostFinish() {
  lumetra::ApplicationQueue()->Post([this] { Finish(); });
}

void CreateLayoutRequest::SetSourceForTesting(Source source) {
  InstalledSource() = std::move(source);
}

void CreateLayoutRequest::Start(std::shared_ptr<lumetra::PropertyGroup> item, int display_state,
                                bool want_full_set) {
  DCHECK_ON_APPLICATION_THREAD();
  item_ = std::move(item);
  displayState_ = display_state;
  wantFullSet_ = want_full_set;
  // With a source installed no loader is made, which also keeps Finish from trying fallback
  // sheets.
  if (const Source& source = InstalledSource()) {
    if (item_)
      result_ = source(item_, displayState_, wantFullSet_);
    PostFinish();
    return;
  }
  auto* content = dynamic_cast<ContentItem*>(item_.get());
  // The override value wins over the item's own XML. A failed lookup may not count as input, so
  // the text is cleared before the other sources are tried.
  if (item_ && !item_->Get(kXmlOverrideKey, inputXml_)) {
    inputXml_.clear();
    if (content) {
      content->CacheMediaRss();
      inputXml_ = content->mediaRss;
    } else {
      item_->Get(lumetra::kItemXmlKey, inputXml_);
    }
  }
  // The first address that is not empty is taken: the item's own, its feed's, the web default, the
  // installation's. An item without a feed has only its own, and a group that is not a ContentItem
  // gets none and so finishes with an empty set.
  std::u16string address = content ? content->stylesheetUrl : std::u16string();
  if (address.empty() && content) {
    if (std::shared_ptr<ContentFeed> feed = content->GetFeed()) {
      if (feed->feedItem)
        address = feed->feedItem->stylesheetUrl;
      if (address.empty())
        address = DefaultWebStyleSheetUrl();
      // Without a web default (a setting may leave it empty) the chain
      // starts at the installation's own.
      if (address.empty())
        address = DefaultResourceStyleSheetUrl();
    }
  }
  const bool accepted = !address.empty() &&
                        (lumetra::IsTrustedHost(address) || lumetra::StartsWith(address, u"file:") ||
                         lumetra::StartsWith(address, u"resource:"));
  if (!accepted) {
    // Reported later all the same, so that no owner hears of its request
    // inside its own Start.
    PostFinish();
    return;
  }
  loader_ = lumetra::XsltLoader::Create(address);
  loader_->AddListener(this);
}

// May be called on any thread, so the work is posted to the application thread, where the
// request's fields may be touched.
void CreateLayoutRequest::xsltLoaded(lumetra::XsltLoader* /*loader*/) {
  lumetra::ApplicationQueue()->Post([this] { OnStyleSheetReady(); });
}

// The first holder of the name wins, so an item's value hides one of the same name in its feed,
// the preferences or the system properties.
bool CreateLayoutRequest::LookupParameter(const std::u16string& name, std::u16string& value) {
  if (item_ && item_->Get(name, value))
    return true;
  if (std::shared_ptr<ContentFeed> feed = FeedOf(item_)) {
    if (lumetra::PropertyGroup* group = feed->GetPropertyGroup(); group && group->Get(name, value))
      return true;
  }
  lumetra::SharedServiceMgr& services = lumetra::SharedServiceMgr::Instance();
  if (services.localConfig && services.localConfig->Get(name, value))
    return true;
  return services.systemProperties && services.systemProperties->Get(name, value);
}

void CreateLayoutRequest::OnStyleSheetReady() {
  DCHECK_ON_APPLICATION_THREAD();
  transform_ = loader_->GetTransform();
  // A sheet that gave no transform still goes through Finish, which may move on to the next sheet.
  if (!transform_) {
    Finish();
    return;
  }
  // The values belong to one sheet and start afresh, while the names below gather over all sheets
  // tried, without repeats: sheets asking for "a", "b" and then "b", "c" leave "a", "b", "c". A
  // name without a value is listed too, but not passed to the transform.
  parameters_.clear();
  const std::vector<std::u16string> names = transform_->GetParameterNames();
  for (const std::u16string& name : names) {
    std::u16string value;
    if (LookupParameter(name, value))
      parameters_.emplace_back(name, std::move(value));
  }
  for (const std::u16string& name : names) {
    if (std::find(result_.parameter_names.begin(), result_.parameter_names.end(), name) ==
        result_.parameter_names.end())
      result_.parameter_names.push_back(name);
  }
  lumetra::GetLayoutWorkerPool()->Post([this] { RunTransform(); });
}

void CreateLayoutRequest::RunTransform() {
  if (held.load()) {
    BuildInputAndTransform(inputXml_);
    // A placeholder whose own input gave no layout with the empty id gets a second run over the
    // bare item. Layouts from the first run stay.
    if (displayState_ == kPlaceholderState && !result_.layouts.count(u""))
      BuildInputAndTransform(lumetra::Utf8ToWideString(kEmptyItemXml));
  }
  PostFinish();
}

void CreateLayoutRequest::BuildInputAndTransform(const std::u16string& xml) {
  DomNodePtr feedData;
  if (std::shared_ptr<ContentFeed> feed = FeedOf(item_))
    feedData = feed->CloneFeedData();
  lumetra::DomDocumentPtr input;
  if (!xml.empty()) {
    input = lumetra::LoadXmlDocumentFromBytes(lumetra::kXmlKeepWhiteSpace,
                                              lumetra::WideToUtf8String(xml));
    DomNodePtr root = input ? input->GetDocumentElement() : nullptr;
    if (!root)
      return;
    root->SetAttributeNS(lumetra::kLayoutNamespaceUri, u"ov:state", StateName(displayState_));
    if (feedData)
      root->AppendChild(feedData);
  } else {
    // Without item XML the feed data itself becomes the root, or an empty element when there is no
    // feed. No state attribute is set in this case.
    input = lumetra::CreateEmptyXmlDocument();
    if (!input)
      return;
    input->SetDocumentElement(feedData ? feedData
                                       : input->CreateElementNS(lumetra::kLayoutNamespaceUri,
                                                                u"ov:feedData"));
  }
  // A copy, so that the locale replaced for a "file:" sheet stays out of the stored parameters.
  // The value is replaced only when the sheet asked for "sys.locale" and a value was found.
  lumetra::XslTransform::Parameters parameters = parameters_;
  if (lumetra::StartsWith(loader_->address(), u"file:")) {
    for (auto& [name, value] : parameters) {
      if (name == u"sys.locale")
        value = u"default";
    }
  }
  lumetra::DomDocumentPtr result = transform_->Transform(input, parameters);
  if (DomNodePtr root = result ? result->GetDocumentElement() : nullptr)
    ReadLayoutSet(root);
}

void CreateLayoutRequest::ReadLayoutSet(const DomNodePtr& node) {
  const std::u16string ns = node->GetNamespaceURI();
  const std::u16string name = node->GetLocalName();
  if (ns == kXulNamespaceUri && name == u"window") {
    auto* content = dynamic_cast<ContentItem*>(item_.get());
    OvLayoutPtr layout =
        ParseLayout(node, content ? content->sourceUrl : std::u16string(), loader_->address());
    // emplace keeps an existing entry, so the first layout read for an id wins, within one result
    // and across sheets: a fallback sheet fills the gaps but never replaces a "background" already
    // found. A window that fails to parse leaves its id open for a later one.
    if (layout)
      result_.layouts.emplace(node->GetAttribute(u"id"), std::move(layout));
  } else if (ns == lumetra::kLayoutNamespaceUri && name == u"layoutSet") {
    for (DomNodePtr child = node->GetFirstChildElement(); child;
         child = child->GetNextSiblingElement())
      ReadLayoutSet(child);
  }
}

void CreateLayoutRequest::Finish() {
  DCHECK_ON_APPLICATION_THREAD();
  const LayoutSet& set = result_.layouts;
  // Another sheet is tried only while the owner waits and something is lacking: the layout with
  // the empty id when there was input XML, or one of the three named layouts when the full set was
  // asked for.
  const bool needsFallback =
      loader_ && held.load() &&
      ((!inputXml_.empty() && !set.count(u"")) ||
       (wantFullSet_ && (!set.count(u"background") || !set.count(u"foreground") ||
                         !set.count(u"nav-bar"))));
  if (needsFallback) {
    const std::u16string web = DefaultWebStyleSheetUrl();
    const std::u16string resource = DefaultResourceStyleSheetUrl();
    std::u16string next;
    // The chain ends because each step moves forward: an item's own sheet leads to the web
    // default, that to the installation's, and after that |next| stays empty. With no web default
    // the first step goes straight to the installation's.
    if (!web.empty() && loader_->address() != web && loader_->address() != resource)
      next = web;
    else if (loader_->address() != resource)
      next = resource;
    if (!next.empty()) {
      loader_ = lumetra::XsltLoader::Create(next);
      loader_->AddListener(this);
      // Returning without the base Finish keeps the listener from hearing of an unfinished round;
      // it is told once, at the end of the chain.
      return;
    }
  }
  LayoutRequest::Finish();
}

RenderLayoutRequest::~RenderLayoutRequest() = default;

void RenderLayoutRequest::Start() {
  DCHECK_ON_APPLICATION_THREAD();
  lumetra::GetLayoutWorkerPool()->Post([this] { Run(); });
}

LayoutSize RenderLayoutRequest::GetMediaNaturalSize(const std::string& /*node_id*/,
                                                    const Node& node) {
  // Sizes are looked up by node address, so the map must be filled with nodes of the very document
  // being measured.
  auto found = media_sizes.find(&node);
  return found != media_sizes.end() ? found->second : LayoutSize{4, 3};
}

void RenderLayoutRequest::Run() {
  if (held.load() && document) {
    auto context = std::make_unique<LayoutContext>(this);
    LayoutConstraints constraints;
    constraints.min_rect = LmRect{0, 0, 0, 0};
    constraints.max_rect = LmRect{0, 0, width, height};
    MeasureResult measured;
    // A document without a root is an empty layout of no size.
    if (document->root)
      context->Measure(*document->root, constraints, measured);
    // The context was given this request as its render context and may outlive it once the owner
    // takes it, so the pointer is cleared before the context is handed over.
    context->set_render_context(nullptr);
    result_context = std::move(context);
    result_size = measured.size;
  }
  PostFinish();
}

}  // namespace orvella_layout
