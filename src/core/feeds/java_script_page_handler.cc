#include "src/core/feeds/java_script_page_handler.h"

#include <cmath>

#include "src/core/app/application_thread.h"
#include "src/core/app/page_element_info.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/trust.h"
#include "src/core/app/url.h"
#include "src/core/feeds/web_page.h"
#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

namespace {

// The launch icon covers at most this share of the element's area.
constexpr float kMaxIconAreaShare = 0.25f;
// The video site draws its own controls in the lower left corner.
constexpr float kVideoSiteIconShift = 15.0f;

}  // namespace

std::shared_ptr<JavaScriptPageHandler> JavaScriptPageHandler::Create(const std::u16string& url) {
  return std::shared_ptr<JavaScriptPageHandler>(new JavaScriptPageHandler(url));
}

JavaScriptPageHandler::JavaScriptPageHandler(const std::u16string& url)
    : url(url), trustedPage(IsTrustedHost(url)) {}

void JavaScriptPageHandler::SetWebPage(int32_t id) {
  DCHECK_ON_APPLICATION_THREAD();
  pageId = id;
  WebPage* page = WebPage::FromId(id);
  if (!page)
    return;
  std::weak_ptr<JavaScriptPageHandler> self = weak_from_this();
  page->WaitForService(kPageHandlerService, [self](const VariantPtr& value) {
    if (auto handler = self.lock())
      handler->SetScriptObject(value);
  });
}

void JavaScriptPageHandler::PageLoaded(WebPage* page) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!scriptObject)
    builtInHandlersEnabled = true;
  if (builtInHandlersEnabled)
    NotifyPageLoaded(page);
}

void JavaScriptPageHandler::SetScriptObject(const VariantPtr& value) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!value || value->GetType() != Variant::kObject)
    return;
  scriptObject = value;
  builtInHandlersEnabled = false;
  WebPage* page = WebPage::FromId(pageId);
  if (page && !page->launchable && value->GetProperty(u"launchable")) {
    page->launchable = true;
    if (page->delegate)
      page->delegate->LaunchableChanged(page);
  }
  SubscribeToScriptEvent(u"launchableChanged", u"launchableChanged", page, scriptObject,
                         GetCallbackWrapper());
}

void JavaScriptPageHandler::OnLaunchableChanged(const VariantPtr& arguments) {
  DCHECK_ON_APPLICATION_THREAD();
  WebPage* page = WebPage::FromId(pageId);
  if (!page || !Variant::IsArray(arguments) || arguments->GetLength() < 1)
    return;
  VariantPtr first = arguments->GetElement(0);
  bool launchable = first && first->ToBool();
  if (launchable == page->launchable)
    return;
  page->launchable = launchable;
  if (page->delegate)
    page->delegate->LaunchableChanged(page);
}

ObjectWrapperPtr JavaScriptPageHandler::GetCallbackWrapper() {
  if (!callbackWrapper) {
    callbackWrapper = ObjectWrapper::Create();
    callbackWrapper->AddMethod(u"launchableChanged", [this](const VariantPtr& arguments) {
      OnLaunchableChanged(arguments);
      return VariantPtr();
    });
  }
  return callbackWrapper;
}

bool JavaScriptPageHandler::GetElementIconRect(WebPage* page,
                                               const DomNodePtr& element,
                                               float rect[4]) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!builtInHandlersEnabled || !page || !element)
    return false;
  PageElementInfo info(element, page->url);
  if (!FindHandlerForElement(page, info))
    return false;
  DomScreenRect box = element->GetScreenBounds();
  float width = rect[2];
  float height = rect[3];
  if (box.width != 0 && box.height != 0) {
    float share = (width * height) / (box.width * box.height);
    float scale = share <= kMaxIconAreaShare ? 1.0f : std::sqrt(kMaxIconAreaShare / share);
    width *= scale;
    height *= scale;
  }
  rect[0] = 0;
  rect[1] = box.height - height;
  rect[2] = width;
  rect[3] = height;
  if (EqualsNoCase(Url(page->url).GetSecondLevelDomain(), u"youtube"))
    rect[0] += kVideoSiteIconShift;
  return true;
}

bool JavaScriptPageHandler::GetFeedUrlForElement(WebPage* page,
                                                 const DomNodePtr& element,
                                                 std::u16string& feed_url,
                                                 uint32_t& content_source,
                                                 std::u16string& item_key) {
  DCHECK_ON_APPLICATION_THREAD();
  feed_url.clear();
  item_key.clear();
  content_source = 0;
  if (!builtInHandlersEnabled || !page || !element)
    return false;
  PageElementInfo info(element, page->url);
  ContentFeedPtr feed;
  ContentItemPtr item;
  if (!CreateFeedForElement(page, info, feed, item) || !feed)
    return false;
  if (item)
    item_key = item->guid;
  content_source = feed->type;
  feed_url = content_source == ContentSources::kOrvellaQuick ? page->url : feed->GetUrl();
  return !feed_url.empty() && !item_key.empty() && content_source != 0;
}

ContentFeedPtr JavaScriptPageHandler::GetFeedForPage(WebPage* page) {
  DCHECK_ON_APPLICATION_THREAD();
  ContentFeedPtr feed;
  if (builtInHandlersEnabled && page && lumetra::GetFeedForPage(page, feed))
    return feed;
  return nullptr;
}

bool JavaScriptPageHandler::GetFeedUrlForPage(WebPage* page,
                                              std::u16string& feed_url,
                                              uint32_t& content_source) {
  ContentFeedPtr feed = GetFeedForPage(page);
  if (!feed)
    return false;
  content_source = feed->type;
  if (content_source == ContentSources::kOrvellaQuick)
    feed_url = page->url;
  else if (content_source == ContentSources::kJavaScript)
    feed_url = EnsurePrefix(feed->GetUrl(), u"jsfeed:");
  else
    feed_url = feed->GetUrl();
  return true;
}

}  // namespace lumetra
