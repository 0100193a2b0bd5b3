/*
 * Joins a page's script object to the feed interface by keeping three ranges: what is loaded, what
 * was last asked for, and the bounds that requests are cut to. The search for the object ends in
 * AttachScriptObject or GiveUp. After that RequestRange notes a range, LoadRange starts the
 * deadline and calls the script, and the answer comes through OnRangeLoaded to ApplyRange, which
 * extends the loaded range. Requests made before the object is there wait in the pending range
 * until AttachScriptObject sends them.
 */
#include "src/core/feeds/java_script_content_feed.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/win32/sync.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/async_timer.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/worker_pool.h"
#include "src/core/app/xml_document.h"
#include "src/core/feeds/java_script_page_handler.h"
#include "src/core/feeds/java_script_property_group.h"
#include "src/core/feeds/rss_content_feed.h"
#include "src/core/feeds/web_page.h"

namespace lumetra {

namespace {

// One range of an answer: "begin" and "end", each 0 when missing or no number.
IndexRange ReadScriptRange(const VariantPtr& object) {
  auto read = [&object](const char16_t* name) {
    VariantPtr value = object->GetProperty(name);
    return Variant::IsNumber(value) ? value->ToInt32() : 0;
  };
  return IndexRange{read(u"begin"), read(u"end")};
}

// An optional "-" and decimal digits that fit in 32 bits; an empty text is 0.
bool ParseRangeNumber(const std::u16string& text, int32_t& out) {
  std::u16string trimmed = Trim(text);
  if (trimmed.empty()) {
    out = 0;
    return true;
  }
  // With at most ten digits the sum stays far below the 64-bit limit, so the 32-bit check can wait
  // until the sign is applied: "-2147483648" passes and "2147483648" does not. A lone "-" fails,
  // and so do eleven digits, even when the first ones are zeros.
  const size_t first = trimmed[0] == u'-' ? 1 : 0;
  if (trimmed.size() == first || trimmed.size() - first > 10)
    return false;
  int64_t value = 0;
  for (size_t i = first; i < trimmed.size(); ++i) {
    if (trimmed[i] < u'0' || trimmed[i] > u'9')
      return false;
    value = value * 10 + (trimmed[i] - u'0');
  }
  if (first)
    value = -value;
  if (value < INT32_MIN || value > INT32_MAX)
    return false;
  out = static_cast<int32_t>(value);
  return true;
}

// The "begin" and "end" children of a "range" or "rangeBounds" element; a
// read that fails keeps what was read before it.
bool ReadXmlRange(const DomNodePtr& element, IndexRange& range) {
  DomNodeList children;
  element->GetChildNodes(children);
  for (const DomNodePtr& child : children) {
    const std::u16string name = child->GetNodeName();
    int32_t* target = name == u"begin" ? &range.begin : name == u"end" ? &range.end : nullptr;
    if (target && !ParseRangeNumber(child->GetText(), *target))
      return false;
  }
  return true;
}

// What the parse of an XML answer hands back to the application thread.
struct XmlAnswer {
  IndexRange range;
  IndexRange bounds;
  bool boundsGiven = false;
  ContentItemList items;
  std::string problem;
};

XmlAnswer ParseXmlAnswer(const std::u16string& feed_url, const std::u16string& text) {
  XmlAnswer answer;
  DomDocumentPtr document = LoadXmlDocumentFromBytes(WideToUtf8String(text));
  DomNodePtr root = document ? document->GetDocumentElement() : nullptr;
  if (!root) {
    // Counts as "<root />": no items, an empty range.
    answer.problem = "its range answer is no XML document";
    return answer;
  }
  DomNodeList children;
  root->GetChildNodes(children);
  for (const DomNodePtr& child : children) {
    const std::u16string name = child->GetLocalName();
    if (name == u"item") {
      std::u16string markup = child->GetXmlOfDeepCopy();
      if (ContentItemPtr item = RssContentFeed::ParseItem(child, document, feed_url)) {
        item->mediaRss = std::move(markup);
        answer.items.push_back(item);
      }
    } else if (name == u"range") {
      // A range that fails part-way keeps what was read: begin 5 and then an unreadable end give
      // {5, 0}, which ApplyRange takes as empty. Bounds that fail count as not given.
      ReadXmlRange(child, answer.range);
    } else if (name == u"rangeBounds") {
      answer.boundsGiven = ReadXmlRange(child, answer.bounds);
    }
  }
  return answer;
}

void LogGiveUp(const std::u16string& url, const std::string& why) {
  std::fprintf(stderr, "orvella: the script feed %s stops loading: %s\n",
               WideToUtf8String(url).c_str(), why.c_str());
}

void LogDroppedAnswer(const std::u16string& url, const std::string& why) {
  std::fprintf(stderr, "orvella: the script feed %s drops an answer: %s\n",
               WideToUtf8String(url).c_str(), why.c_str());
}

}  // namespace

std::shared_ptr<ContentFeed> JavaScriptContentFeed::Create(const std::u16string& url) {
  auto feed = std::make_shared<JavaScriptContentFeed>();
  feed->Initialize();
  feed->SetUrl(url);
  // Page script is reached from the application thread only. Without one
  // (no host runs yet) nothing could serve the feed now; its first range
  // request looks.
  const DWORD app_thread = ApplicationThreadId();
  if (app_thread != 0 && app_thread == GetCurrentThreadId()) {
    feed->FindScriptObject();
  } else if (app_thread != 0) {
    // The task holds a weak reference, so a feed dropped before it runs is not kept alive and no
    // search takes place.
    std::weak_ptr<JavaScriptContentFeed> weak = feed;
    ApplicationQueue()->Post([weak] {
      if (auto waiting = weak.lock())
        waiting->FindScriptObject();
    });
  }
  return feed;
}

void JavaScriptContentFeed::FindScriptObject() {
  DCHECK_ON_APPLICATION_THREAD();
  if (lookedUp)
    return;
  // Raised before the search, so a feed searches once however often RequestRange comes by. A live
  // page is tried first; the off-screen load reports to OnPageHandlerReady, or to nobody when the
  // feed has gone by then.
  lookedUp = true;
  std::shared_ptr<JavaScriptPageHandler> handler;
  VariantPtr object;
  if (JavaScriptPageHandler::FindHandlerForFeedUrl(GetUrl(), handler, object)) {
    pageHandler = handler;
    scriptFeedObject = object;
    AttachScriptObject();
    return;
  }
  std::weak_ptr<JavaScriptContentFeed> weak =
      std::static_pointer_cast<JavaScriptContentFeed>(shared_from_this());
  JavaScriptPageHandler::LoadInBackground(
      GetUrl(), [weak](const std::shared_ptr<JavaScriptPageHandler>& ready) {
        if (auto waiting = weak.lock())
          waiting->OnPageHandlerReady(ready);
      });
}

std::shared_ptr<ContentFeed> JavaScriptContentFeed::CreateFromScriptObject(
    const std::shared_ptr<JavaScriptPageHandler>& handler, const VariantPtr& object) {
  DCHECK_ON_APPLICATION_THREAD();
  auto feed = std::make_shared<JavaScriptContentFeed>();
  feed->Initialize();
  if (handler)
    feed->SetUrl(handler->url);
  // Keeps the first range request from searching for an object the feed already has.
  feed->lookedUp = true;
  feed->pageHandler = handler;
  feed->scriptFeedObject = object;
  feed->AttachScriptObject();
  return feed;
}

JavaScriptContentFeed::~JavaScriptContentFeed() {
  if (answerDeadline)
    answerDeadline->Stop();
  if (!scriptFeedObject && !pageHandler)
    return;
  // The script is told after the feed is gone, never from inside whatever
  // let go of it.
  VariantPtr object = std::move(scriptFeedObject);
  std::shared_ptr<JavaScriptPageHandler> handler = std::move(pageHandler);
  ApplicationQueue()->Post([object, handler]() mutable {
    if (object) {
      if (VariantPtr dispose = object->GetProperty(u"dispose"))
        dispose->Call(object, {});
    }
    object.reset();
    handler.reset();  // the last holder of an off-screen page's handler closes it
  });
}

void JavaScriptContentFeed::OnPageHandlerReady(
    const std::shared_ptr<JavaScriptPageHandler>& handler) {
  DCHECK_ON_APPLICATION_THREAD();
  VariantPtr object;
  if (!handler) {
    GiveUp("no open page serves it and none could be loaded for it", LoadFailure::kNotLoaded);
    return;
  }
  if (!handler->FeedForUrl(GetUrl(), object)) {
    GiveUp("its page's script gives no feed object for it", LoadFailure::kUnreadable);
    return;
  }
  // Holding the handler keeps an off-screen page open, since the handler's destructor closes it.
  pageHandler = handler;
  scriptFeedObject = object;
  AttachScriptObject();
}

void JavaScriptContentFeed::GiveUp(const std::string& why, LoadFailure kind) {
  DCHECK_ON_APPLICATION_THREAD();
  if (answerDeadline)
    answerDeadline->Stop();
  // Only the first reason is kept and logged; a later call still closes the bounds and announces
  // the change.
  if (failure.empty()) {
    failure = why;
    givenUp = kind;
    LogGiveUp(GetUrl(), why);
  }
  // RequestRange cuts requests to the bounds: with {0, 5} loaded, a request for {0, 20} becomes
  // {0, 5}, lies inside the loaded range and reaches no script.
  bounds = loadedRange;
  feedChanged(shared_from_this());
}

void JavaScriptContentFeed::AnswerTimedOut() {
  DCHECK_ON_APPLICATION_THREAD();
  LogDroppedAnswer(GetUrl(), "its script did not answer a range request in time");
  // An empty answer; the request is forgotten, so the next one for the same
  // range asks the script again instead of waiting for ever.
  pendingRange = IndexRange{0, 0};
  ApplyRange(IndexRange{0, 0}, {}, false, IndexRange{});
}

void JavaScriptContentFeed::AttachScriptObject() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!scriptFeedObject || scriptFeedObject->GetType() != Variant::kObject) {
    GiveUp("its script feed is no object", LoadFailure::kUnreadable);
    return;
  }
  SetPropertyGroup(
      std::make_unique<JavaScriptPropertyGroup>(scriptFeedObject, pageHandler, nullptr));
  // The script's own "uri" is taken over before the web link and the first items are read, because
  // both fall back on GetUrl.
  std::u16string text;
  if (GetVariantString(scriptFeedObject->GetProperty(u"uri"), text))
    SetUrl(text);
  webLink = GetUrl();
  GetVariantString(scriptFeedObject->GetProperty(u"weblink"), webLink);
  std::u16string logo;
  GetVariantString(scriptFeedObject->GetProperty(u"logo"), logo);
  SetNavBarIcon(logo);
  std::u16string data;
  if (GetVariantString(scriptFeedObject->GetProperty(u"feedData"), data)) {
    DomDocumentPtr document = LoadXmlDocumentFromBytes(WideToUtf8String(data));
    if (DomNodePtr element = document ? document->GetDocumentElement() : nullptr)
      SetFeedData(element->CloneNode(true));
  }
  VariantPtr first = scriptFeedObject->GetProperty(u"contentItems");
  if (Variant::IsArray(first)) {
    // A script object may claim any "length": no more is read than fits.
    const int32_t count = std::min(first->GetLength(), maxItems);
    for (int32_t i = 0; i < count; ++i) {
      // The range grows only when the list did: of three entries with two added, the end moves by
      // 2.
      const size_t before = items.size();
      AddItem(GetUrl(), ItemFromVariant(first->GetElement(i)), true);
      if (items.size() > before)
        ++loadedRange.end;
    }
  }
  WebPage* page = pageHandler ? pageHandler->GetWebPage() : nullptr;
  // Both event names lead to the wrapper's one "rangeLoaded" method. The subscriptions come before
  // the pending request below, so that its answer is heard.
  SubscribeToScriptEvent(u"rangeLoaded2", u"rangeLoaded", page, scriptFeedObject,
                         GetCallbackWrapper());
  SubscribeToScriptEvent(u"rangeLoaded", u"rangeLoaded", page, scriptFeedObject,
                         GetCallbackWrapper());
  if (loadedRange.end > 0)
    feedChanged(shared_from_this());
  // A request made while the object was still being looked for left its range here.
  if (pendingRange.begin < pendingRange.end)
    LoadRange();
}

void JavaScriptContentFeed::RequestRange(IndexRange requested) {
  DCHECK_ON_APPLICATION_THREAD();
  FindScriptObject();
  // A request beyond the bounds turns end before begin and becomes {0, 0}. With bounds {0, 30} and
  // {0, 10} loaded, {10, 50} becomes {10, 30} and is still to be loaded; {40, 50} becomes {40,
  // 30}, then {0, 0}, which counts as loaded.
  IndexRange r{std::max(bounds.begin, requested.begin), std::min(bounds.end, requested.end)};
  if (r.end < r.begin)
    r = IndexRange{0, 0};
  auto inside = [&r](const IndexRange& range) {
    return r.begin >= range.begin && range.end >= r.end;
  };
  if (inside(loadedRange) || inside(pendingRange))
    return;
  // There is one pending range: a new request replaces it, while a request that lies inside it is
  // not sent again.
  pendingRange = r;
  if (scriptFeedObject)
    LoadRange();
}

void JavaScriptContentFeed::LoadRange() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!scriptFeedObject)
    return;
  VariantPtr load = scriptFeedObject->GetProperty(u"loadRange");
  if (!load)
    return;
  // A script that throws, runs out of time or forgets to answer looks the
  // same from here as one that is still at work: the deadline tells them
  // apart.
  if (!answerDeadline) {
    // The timer is made once and started for each request; its weak reference keeps it from
    // holding the feed that owns it.
    std::weak_ptr<ContentFeed> weak = shared_from_this();
    answerDeadline.reset(AsyncTimer::Create(
        [weak] {
          if (auto feed = std::static_pointer_cast<JavaScriptContentFeed>(weak.lock()))
            feed->AnswerTimedOut();
        },
        kRangeAnswerSeconds, false));
  }
  // Started before the call, so time spent inside the script counts towards the deadline. The
  // script gets one argument, an array: pending {20, 40} calls loadRange([20, 40]).
  answerDeadline->Start();
  load->Call(scriptFeedObject,
             {Variant::FromArray({Variant::FromInt(pendingRange.begin),
                                  Variant::FromInt(pendingRange.end)})});
}

ObjectWrapperPtr JavaScriptContentFeed::GetCallbackWrapper() {
  if (!callbackWrapper) {
    callbackWrapper = ObjectWrapper::Create();
    // Bound by plain pointer: the wrapper lives no longer than the feed.
    callbackWrapper->AddAsyncMethod(u"rangeLoaded",
                                    [this](const VariantPtr& arguments) { OnRangeLoaded(arguments); });
  }
  return callbackWrapper;
}

void JavaScriptContentFeed::OnRangeLoaded(const VariantPtr& arguments) {
  DCHECK_ON_APPLICATION_THREAD();
  // Arguments that carry no answer leave the deadline running; whatever passes this check stops
  // it.
  if (!Variant::IsArray(arguments) || arguments->GetLength() < 1)
    return;
  if (answerDeadline)
    answerDeadline->Stop();
  VariantPtr answer = arguments->GetElement(0);
  std::u16string text;
  if (GetVariantString(answer, text)) {
    std::weak_ptr<JavaScriptContentFeed> weak =
        std::static_pointer_cast<JavaScriptContentFeed>(shared_from_this());
    // The worker gets copies of the address and the text and does not touch the feed. The result
    // is posted back because ApplyRange belongs to the application thread. The feed may be gone by
    // then; if it lives, the items are tied to it there, as the parse had no feed to give them.
    const std::u16string feed_url = GetUrl();
    GetFeedWorkerPool()->Post([weak, feed_url, text] {
      auto parsed = std::make_shared<XmlAnswer>(ParseXmlAnswer(feed_url, text));
      ApplicationQueue()->Post([weak, parsed] {
        auto feed = weak.lock();
        if (!feed)
          return;
        if (!parsed->problem.empty())
          LogDroppedAnswer(feed->GetUrl(), parsed->problem);
        for (const ContentItemPtr& item : parsed->items)
          item->feed = feed;
        feed->ApplyRange(parsed->range, parsed->items, parsed->boundsGiven, parsed->bounds);
      });
    });
    return;
  }
  // An object answer needs an object as "range". "bounds" and "items" may be missing: the bounds
  // then stay as they were, and no item is added.
  VariantPtr range = answer ? answer->GetProperty(u"range") : nullptr;
  if (!answer || answer->GetType() != Variant::kObject || !range ||
      range->GetType() != Variant::kObject) {
    LogDroppedAnswer(GetUrl(), "its range answer has no range");
    return;
  }
  VariantPtr bounds_value = answer->GetProperty(u"bounds");
  const bool bounds_given = bounds_value && bounds_value->GetType() == Variant::kObject;
  ContentItemList made;
  VariantPtr list = answer->GetProperty(u"items");
  if (Variant::IsArray(list)) {
    const int32_t count = std::min(list->GetLength(), maxItems);
    for (int32_t i = 0; i < count; ++i) {
      if (ContentItemPtr item = ItemFromVariant(list->GetElement(i)))
        made.push_back(item);
    }
  }
  ApplyRange(ReadScriptRange(range), made, bounds_given,
             bounds_given ? ReadScriptRange(bounds_value) : IndexRange{});
}

void JavaScriptContentFeed::ApplyRange(IndexRange range,
                                       const ContentItemList& new_items,
                                       bool bounds_given,
                                       IndexRange new_bounds) {
  DCHECK_ON_APPLICATION_THREAD();
  // Taken over first, so new bounds hold and are announced even when the range brings nothing new.
  if (bounds_given)
    bounds = new_bounds;
  if (range.begin >= range.end ||
      (range.begin >= loadedRange.begin && loadedRange.end >= range.end)) {
    if (bounds_given)
      feedChanged(shared_from_this());
    return;
  }
  // An answer may repeat indexes already loaded (a script answering the
  // whole range asked for): those items are dropped, not added twice.
  const int64_t count = static_cast<int64_t>(new_items.size());
  const size_t before = items.size();
  if (range.begin < loadedRange.begin) {
    // Only items before the loaded range are wanted: with {0, 10} loaded, ten items for {-5, 5}
    // give kept = 5. They are added from index 4 down to 0, each going to the front, and the begin
    // moves to -5. The subtraction needs 64 bits because the script chooses the begin: 0 minus
    // -2147483648 does not fit in 32.
    const int64_t kept =
        std::min<int64_t>(count, static_cast<int64_t>(loadedRange.begin) - range.begin);
    for (int64_t i = kept - 1; i >= 0; --i)
      AddItem(GetUrl(), new_items[static_cast<size_t>(i)], false);
    loadedRange.begin -= static_cast<int32_t>(items.size() - before);
  } else {
    // The overlap is passed over: with {0, 10} loaded, ten items for {5, 15} give skipped = 5, so
    // items 5 to 9 are added and the end moves to 15. The clamp keeps the start within the list
    // when it holds fewer items than the overlap.
    const int64_t skipped = std::clamp<int64_t>(
        static_cast<int64_t>(loadedRange.end) - range.begin, 0, count);
    for (int64_t i = skipped; i < count; ++i)
      AddItem(GetUrl(), new_items[static_cast<size_t>(i)], true);
    // Moved by what the list gained, not by what the range claimed, so an item that was not added
    // does not count as loaded.
    loadedRange.end += static_cast<int32_t>(items.size() - before);
  }
  feedChanged(shared_from_this());
}

ContentItemPtr JavaScriptContentFeed::ItemFromVariant(const VariantPtr& description) {
  if (!description || description->GetType() != Variant::kObject)
    return nullptr;
  std::u16string xml;
  GetVariantString(description->GetProperty(u"xml"), xml);
  std::u16string source = GetUrl();
  GetVariantString(description->GetProperty(u"feedUrl"), source);
  DomDocumentPtr document = LoadXmlDocumentFromBytes(WideToUtf8String(xml));
  // A description whose XML is missing or does not parse is read as an empty item element instead
  // of being refused; mediaRss then holds that replacement text.
  if (!document || !document->GetDocumentElement()) {
    xml = u"<item />";
    document = LoadXmlDocumentFromBytes(WideToUtf8String(xml));
  }
  DomNodePtr element = document ? document->GetDocumentElement() : nullptr;
  if (!element)
    return nullptr;
  ContentItemPtr item = RssContentFeed::ParseItem(element, document, source);
  if (!item)
    return nullptr;
  item->mediaRss = xml;
  item->sourceUrl = source;
  item->feed = std::static_pointer_cast<ContentFeed>(shared_from_this());
  return item;
}

}  // namespace lumetra
