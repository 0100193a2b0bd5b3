/*
 * Stands between a web page and whatever serves its feeds: the object its site script offers, or
 * the built-in handlers. PageLoaded adds a configured site script, or turns the built-in handlers
 * on when there is neither a script nor an object; SetScriptObject turns them off again. The
 * questions about icons, elements and page feeds branch on that flag. Handlers are also listed, so
 * that a feed URL can be matched to an open page, and LoadInBackground opens an off-screen page
 * for a URL. Callers that had to wait are run from PageLoaded or SetScriptObject.
 */
#include "src/core/feeds/java_script_page_handler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "src/core/app/application_thread.h"
#include "src/core/app/page_element_info.h"
#include "src/core/app/regex.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/trust.h"
#include "src/core/app/url.h"
#include "src/core/feeds/java_script_content_feed.h"
#include "src/core/feeds/web_page.h"
#include "src/core/feeds/web_page_handler.h"
#include "src/core/service/pyrrax_config.h"

namespace lumetra {

namespace {

// The launch icon covers at most this share of the element's area.
constexpr float kMaxIconAreaShare = 0.25f;
// The video site draws its own controls in the lower left corner.
constexpr float kVideoSiteIconShift = 15.0f;
// Entries of a script's "elements" looked at, at most.
constexpr int32_t kMaxElementEntries = 10000;

constexpr char16_t kScriptFeedPrefix[] = u"jsfeed:";

// Every handler made so far, in the order of creation.
std::vector<std::weak_ptr<JavaScriptPageHandler>>& LiveHandlers() {
  // The entries are weak, so the list keeps no handler alive; Create clears out the expired ones.
  static auto* handlers = new std::vector<std::weak_ptr<JavaScriptPageHandler>>;
  return *handlers;
}

// Fits a |width| by |height| icon into a |box_width| by |box_height| box,
// keeping its aspect ratio and centring it; it may grow as well as shrink.
void FitIconInto(float rect[4], double box_width, double box_height) {
  const double width = rect[2];
  const double height = rect[3];
  if (box_width == 0 || box_height == 0 || width == 0 || height == 0)
    return;
  const double aspect = width / height;
  // The relatively wider icon fills the box's width, any other its height, and the spare room is
  // halved: a 40 by 20 icon in a 100 by 100 box becomes 100 by 50 and moves down by 25.
  if (aspect > box_width / box_height) {
    rect[2] = static_cast<float>(box_width);
    rect[3] = static_cast<float>(box_width / aspect);
    rect[1] += static_cast<float>((box_height - box_width / aspect) * 0.5);
  } else {
    rect[2] = static_cast<float>(box_height * aspect);
    rect[3] = static_cast<float>(box_height);
    rect[0] += static_cast<float>((box_width - box_height * aspect) * 0.5);
  }
}

// The icon over at most a quarter of the element, in its lower left corner.
void PlaceIconByDefault(const DomNodePtr& element, float rect[4]) {
  DomScreenRect box = element->GetScreenBounds();
  float width = rect[2];
  float height = rect[3];
  if (box.width != 0 && box.height != 0) {
    // The square root spreads an area factor over both sides: a 100 by 100 icon on a 200 by 100
    // element has share 0.5, so each side is scaled by about 0.707 and the area becomes 5000, a
    // quarter of 20000. An icon within the limit keeps its size.
    float share = (width * height) / (box.width * box.height);
    float scale = share <= kMaxIconAreaShare ? 1.0f : std::sqrt(kMaxIconAreaShare / share);
    width *= scale;
    height *= scale;
  }
  rect[0] = 0;
  rect[1] = box.height - height;
  rect[2] = width;
  rect[3] = height;
}

}  // namespace

// The handler needs a shared owner from the start, because SetWebPage and GetFeedForPage take
// references to the handler itself. FindLiveHandler sees only what is listed here. Removing
// expired entries at each creation keeps the list from growing with every closed page.
std::shared_ptr<JavaScriptPageHandler> JavaScriptPageHandler::Create(const std::u16string& url) {
  DCHECK_ON_APPLICATION_THREAD();
  std::shared_ptr<JavaScriptPageHandler> handler(new JavaScriptPageHandler(url));
  auto& live = LiveHandlers();
  std::erase_if(live, [](const std::weak_ptr<JavaScriptPageHandler>& h) { return h.expired(); });
  live.push_back(handler);
  return handler;
}

JavaScriptPageHandler::JavaScriptPageHandler(const std::u16string& url)
    : url(url), trustedPage(IsTrustedHost(url)) {}

JavaScriptPageHandler::~JavaScriptPageHandler() {
  // The off-screen page this handler was taken from, if any, goes with it.
  if (pageId != 0)
    CloseBackgroundPage(pageId);
}

WebPage* JavaScriptPageHandler::GetWebPage() const {
  // The page is kept by number and looked up at each use, so callers have to be ready for null
  // when it has gone.
  return WebPage::FromId(pageId);
}

void JavaScriptPageHandler::SetWebPage(int32_t id) {
  DCHECK_ON_APPLICATION_THREAD();
  pageId = id;
  WebPage* page = WebPage::FromId(id);
  if (!page)
    return;
  // The service may arrive long after this call, so the callback holds the handler weakly and does
  // nothing once it is gone.
  std::weak_ptr<JavaScriptPageHandler> self = weak_from_this();
  page->WaitForService(kPageHandlerService, [self](const VariantPtr& value) {
    if (auto handler = self.lock())
      handler->SetScriptObject(value);
  });
}

void JavaScriptPageHandler::PageLoaded(WebPage* page) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!siteScriptInjected && page) {
    std::string pattern;
    std::u16string script_url;
    // Without a configured script, and with no object offered by the page itself, the built-in
    // handlers take over. A script that exists but could not be added does not turn them on.
    if (PyrraxConfig::Instance().FindScraperScript(url, pattern, script_url)) {
      siteUrlPattern = pattern;
      // A document that cannot take the script is asked again next load.
      siteScriptInjected = page->document && page->document->AddScript(script_url) != nullptr;
      if (!siteScriptInjected)
        std::fprintf(stderr, "orvella: the site script %s could not be added to %s\n",
                     WideToUtf8String(script_url).c_str(), WideToUtf8String(url).c_str());
    } else if (!scriptObject) {
      builtInHandlersEnabled = true;
    }
  }
  if (builtInHandlersEnabled)
    NotifyPageLoaded(page);
  if (HandlingKnown()) {
    // Swapped out first, so each waiter runs once and may add new ones without disturbing the
    // loop.
    std::vector<std::function<void()>> ready;
    ready.swap(loadWaiters);
    for (const auto& waiter : ready)
      waiter();
  }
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
  // The object, the flag and the subscription are in place before the waiters run, since a waiting
  // feed asks FeedForUrl at once. A waiter may hold this handler; emptying the member and then
  // dropping the local list ends that cycle.
  std::vector<std::function<void()>> ready;
  ready.swap(waiters);
  for (const auto& waiter : ready)
    waiter();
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
    // Asynchronous: the page's script tells and goes on; it never waits
    // for the application thread.
    callbackWrapper->AddAsyncMethod(u"launchableChanged", [this](const VariantPtr& arguments) {
      OnLaunchableChanged(arguments);
    });
  }
  return callbackWrapper;
}

// |rect| comes in with the icon's size in its last two places and leaves with the icon's position
// and size. A false return leaves it unchanged.
bool JavaScriptPageHandler::GetElementIconRect(WebPage* page,
                                               const DomNodePtr& element,
                                               float rect[4]) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!page || !element)
    return false;
  if (builtInHandlersEnabled) {
    PageElementInfo info(element, page->url);
    if (!FindHandlerForElement(page, info))
      return false;
    PlaceIconByDefault(element, rect);
    if (EqualsNoCase(Url(page->url).GetSecondLevelDomain(), u"youtube"))
      rect[0] += kVideoSiteIconShift;
    return true;
  }
  VariantPtr entry = FindElementEntry(element->GetScriptObject());
  if (!entry)
    return false;
  VariantPtr box = entry->GetProperty(u"iconRect");
  if (!Variant::IsArray(box) || box->GetLength() != 4) {
    PlaceIconByDefault(element, rect);
    return true;
  }
  auto number = [&box](int32_t index) {
    VariantPtr value = box->GetElement(index);
    return value ? value->ToInt32() : 0;
  };
  // The entry's box is [x, y, width, height]. Its corner has to be set first because FitIconInto
  // adds the centring offset to it: [10, 20, 100, 100] with a 40 by 20 icon gives 10, 45, 100, 50.
  rect[0] = static_cast<float>(number(0));
  rect[1] = static_cast<float>(number(1));
  FitIconInto(rect, number(2), number(3));
  return true;
}

bool JavaScriptPageHandler::GetFeedUrlForElement(WebPage* page,
                                                 const DomNodePtr& element,
                                                 std::u16string& feed_url,
                                                 uint32_t& content_source,
                                                 std::u16string& item_key) {
  DCHECK_ON_APPLICATION_THREAD();
  // Cleared up front so that nothing from an earlier call shows through. A false return can still
  // leave some of them filled, for example the source when a script entry has no feed address.
  feed_url.clear();
  item_key.clear();
  content_source = 0;
  if (!page || !element)
    return false;
  if (!builtInHandlersEnabled) {
    VariantPtr entry = FindElementEntry(element->GetScriptObject());
    if (!entry)
      return false;
    GetVariantString(entry->GetProperty(u"id"), item_key);
    if (GetVariantString(entry->GetProperty(u"feedUri"), feed_url))
      feed_url = EnsurePrefix(feed_url, kScriptFeedPrefix);
    content_source = ContentSources::kJavaScript;
    return !feed_url.empty() && !item_key.empty();
  }
  PageElementInfo info(element, page->url);
  ContentFeedPtr feed;
  ContentItemPtr item;
  if (!CreateFeedForElement(page, info, feed, item) || !feed)
    return false;
  if (item)
    item_key = item->guid;
  content_source = feed->type;
  // For this one source the page's own address stands for the feed.
  feed_url = content_source == ContentSources::kOrvellaQuick ? page->url : feed->GetUrl();
  return !feed_url.empty() && !item_key.empty() && content_source != 0;
}

ContentFeedPtr JavaScriptPageHandler::GetFeedForPage(WebPage* page) {
  DCHECK_ON_APPLICATION_THREAD();
  ContentFeedPtr feed;
  // The qualified name reaches the namespace's function, which this member of the same name hides.
  if (builtInHandlersEnabled)
    return page && lumetra::GetFeedForPage(page, feed) ? feed : nullptr;
  VariantPtr object;
  if (!scriptObject)
    return nullptr;
  if (FeedForUrl(u"", object))
    return JavaScriptContentFeed::CreateFromScriptObject(shared_from_this(), object);
  // It threw, ran out of time or answered with something else.
  std::fprintf(stderr, "orvella: the site script of %s gives no feed for the page\n",
               WideToUtf8String(url).c_str());
  return nullptr;
}

bool JavaScriptPageHandler::GetFeedUrlForPage(WebPage* page,
                                              std::u16string& feed_url,
                                              uint32_t& content_source) {
  ContentFeedPtr feed = GetFeedForPage(page);
  if (!feed)
    return false;
  content_source = feed->type;
  // The page is not null here: feeds made from a script object have the kJavaScript type, and the
  // built-in branch gives no feed without a page.
  if (content_source == ContentSources::kOrvellaQuick)
    feed_url = page->url;
  else if (content_source == ContentSources::kJavaScript)
    feed_url = EnsurePrefix(feed->GetUrl(), kScriptFeedPrefix);
  else
    feed_url = feed->GetUrl();
  return true;
}

VariantPtr JavaScriptPageHandler::FindElementEntry(const VariantPtr& element) {
  if (!scriptObject || !element)
    return nullptr;
  VariantPtr list = scriptObject->GetProperty(u"elements");
  if (!Variant::IsArray(list))
    return nullptr;
  // A script object may claim any "length".
  const int32_t count = std::min(list->GetLength(), kMaxElementEntries);
  // Entries are matched by object identity and the first match wins; one past the limit is not
  // found.
  for (int32_t i = 0; i < count; ++i) {
    VariantPtr entry = list->GetElement(i);
    if (entry && entry->GetType() == Variant::kObject &&
        Variant::IsSameObject(entry->GetProperty(u"element"), element))
      return entry;
  }
  return nullptr;
}

bool JavaScriptPageHandler::CallScriptForUrl(const char16_t* function,
                                             const std::u16string& for_url,
                                             VariantPtr& out) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!scriptObject)
    return false;
  VariantPtr f = scriptObject->GetProperty(function);
  if (!f)
    return false;
  // A missing function, a script that fails and an answer that is no object all give false, and
  // |out| is written on success only.
  VariantPtr result = f->Call(scriptObject, {Variant::FromString(for_url)});
  if (!result || result->GetType() != Variant::kObject)
    return false;
  out = result;
  return true;
}

bool JavaScriptPageHandler::FeedForUrl(const std::u16string& for_url, VariantPtr& out) {
  return CallScriptForUrl(u"feedForUrl", for_url, out);
}

bool JavaScriptPageHandler::PropertyGroupHandlerForUrl(const std::u16string& for_url,
                                                       VariantPtr& out) {
  return CallScriptForUrl(u"propertyGroupHandlerForUrl", for_url, out);
}

bool JavaScriptPageHandler::AcceptsUrl(const std::string& utf8_url) const {
  // With this flag the handler may be asked about every URL. Without it the URL has to match the
  // pattern that PageLoaded took from the configuration, so until then, or with no site script, it
  // is asked about none.
  if (trustedPage)
    return true;
  if (siteUrlPattern.empty())
    return false;
  return RegexMatches(TryCompileRegex(Utf8ToWideString(siteUrlPattern)),
                      Utf8ToWideString(utf8_url));
}

bool JavaScriptPageHandler::FindLiveHandler(
    const std::u16string& for_url,
    bool (JavaScriptPageHandler::*ask)(const std::u16string&, VariantPtr&),
    std::shared_ptr<JavaScriptPageHandler>& handler,
    VariantPtr& object) {
  DCHECK_ON_APPLICATION_THREAD();
  const std::string utf8 = WideToUtf8String(for_url);
  // A copy: asking script may make or drop handlers.
  const auto live = LiveHandlers();
  for (const auto& weak : live) {
    // The strong reference holds the handler while its script runs. AcceptsUrl comes first, so a
    // script is not asked about URLs its handler does not cover, and the oldest handler that gives
    // an object wins.
    std::shared_ptr<JavaScriptPageHandler> candidate = weak.lock();
    if (candidate && candidate->AcceptsUrl(utf8) && ((*candidate).*ask)(for_url, object)) {
      handler = candidate;
      return true;
    }
  }
  return false;
}

bool JavaScriptPageHandler::FindHandlerForFeedUrl(const std::u16string& for_url,
                                                  std::shared_ptr<JavaScriptPageHandler>& handler,
                                                  VariantPtr& object) {
  return FindLiveHandler(for_url, &JavaScriptPageHandler::FeedForUrl, handler, object);
}

bool JavaScriptPageHandler::FindHandlerForPropertyGroupUrl(
    const std::u16string& for_url,
    std::shared_ptr<JavaScriptPageHandler>& handler,
    VariantPtr& object) {
  return FindLiveHandler(for_url, &JavaScriptPageHandler::PropertyGroupHandlerForUrl, handler,
                         object);
}

void JavaScriptPageHandler::LoadInBackground(const std::u16string& for_url,
                                             HandlerCallback callback) {
  DCHECK_ON_APPLICATION_THREAD();
  // The address comes from feeds and pages: only a web page is loaded.
  const std::u16string scheme = Url(for_url).scheme();
  if (!EqualsNoCase(scheme, u"http") && !EqualsNoCase(scheme, u"https")) {
    // Posted rather than called, so the caller has returned before its callback runs.
    ApplicationQueue()->Post([callback] { callback(nullptr); });
    return;
  }
  CreateBackgroundPage(for_url, [callback](WebPage* page) {
    if (!page) {
      callback(nullptr);
      return;
    }
    // Whoever keeps the handler keeps the page: once the last holder lets go, the destructor
    // closes it.
    std::shared_ptr<JavaScriptPageHandler> handler = page->TakePageHandler();
    if (!handler) {
      callback(nullptr);
      return;
    }
    // An object already there is answered at once. Otherwise the entry in the handler's own list
    // keeps the handler alive until SetScriptObject runs it.
    if (handler->scriptObject) {
      callback(handler);
      return;
    }
    // The handler waits for its own script object; the callback keeps it.
    handler->waiters.push_back([handler, callback] { callback(handler); });
  });
}

}  // namespace lumetra
