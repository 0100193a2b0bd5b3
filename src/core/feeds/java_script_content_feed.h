#pragma once

// A feed whose items come from a script object of a web page: the site
// script's "feedForUrl" hands out a feed object, whose description and first
// items are read at once; further index ranges are asked of its "loadRange"
// and arrive later with its "rangeLoaded" (or "rangeLoaded2") event, as item
// objects or as one XML text. A "jsfeed:" URL that no live page serves is
// loaded into an off-screen page whose site script may serve it.
//
// A feed that cannot get its script object stops asking: its bounds close
// on what it has loaded, and `failure` says why. An answer without a range
// is dropped; an XML answer that does not parse, and a request the script
// leaves unanswered past its time limit, count as empty answers (the
// request is then asked again when the range is wanted again).
//
// Threading: the application thread, but for the parse of an XML answer,
// which runs on the feed worker pool with copies and a weak reference and
// posts its result back.

#include <memory>
#include <string>
#include <vector>

#include "src/core/app/async_timer.h"
#include "src/core/app/object_wrapper.h"
#include "src/core/app/signals.h"
#include "src/core/app/variant.h"
#include "src/core/feeds/content_feed.h"

namespace lumetra {

class JavaScriptPageHandler;

class JavaScriptContentFeed : public ContentFeed, public has_slots {
 public:
  // A range request the script has not answered by then counts as answered
  // with nothing.
  static constexpr double kRangeAnswerSeconds = 20.0;

  JavaScriptContentFeed() : ContentFeed(ContentSources::kJavaScript, std::u16string()) {}
  // Hands the script object its "dispose" call later, on the application
  // thread.
  ~JavaScriptContentFeed() override;

  // The feed of |url| (the text after "jsfeed:"), initialised. The live
  // page handler that accepts it, else an off-screen page of it, is looked
  // for at once on the application thread; a feed made on another thread
  // has it looked for there by a posted task, and one made before any
  // application thread runs at its first range request.
  static std::shared_ptr<ContentFeed> Create(const std::u16string& url);
  // The feed of a script object at hand, with the handler's page URL.
  static std::shared_ptr<ContentFeed> CreateFromScriptObject(
      const std::shared_ptr<JavaScriptPageHandler>& handler, const VariantPtr& object);

  void RequestRange(IndexRange range) override;

  // Reads the script object's description and first items and listens to
  // its range events; asks for a range already pending.
  void AttachScriptObject();
  // Asks the script for the pending range.
  void LoadRange();
  // The "rangeLoaded" event: [answer].
  void OnRangeLoaded(const VariantPtr& arguments);
  void ApplyRange(IndexRange range, const ContentItemList& new_items, bool bounds_given,
                  IndexRange new_bounds);
  ContentItemPtr ItemFromVariant(const VariantPtr& description);
  // The serving handler's feed object, or an off-screen page's later; the
  // first call only looks.
  void FindScriptObject();
  void OnPageHandlerReady(const std::shared_ptr<JavaScriptPageHandler>& handler);
  ObjectWrapperPtr GetCallbackWrapper();

  LoadFailure GetLoadFailure() const override { return givenUp; }

  // Stops asking for more: the bounds close on the loaded range, the reason
  // is logged once, and the change is announced.
  void GiveUp(const std::string& why, LoadFailure kind);
  // The deadline of a range request passed: an empty answer.
  void AnswerTimedOut();

  VariantPtr scriptFeedObject;
  std::shared_ptr<JavaScriptPageHandler> pageHandler;
  ObjectWrapperPtr callbackWrapper;
  // Why the feed gave up; empty while it has not.
  std::string failure;

 private:
  bool lookedUp = false;
  LoadFailure givenUp = LoadFailure::kNone;
  std::unique_ptr<AsyncTimer> answerDeadline;
};

}  // namespace lumetra
