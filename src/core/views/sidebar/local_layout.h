#pragma once

// The Local category's layouts, built in memory from the file system by a
// fixed list of layout generators: the listing of a "local:" address, and
// the content feed of a folder. Listing folders can take long, so each
// request runs on a thread of its own; results come back to the listener
// on the application thread. The platform form (LocalLayoutWin) decides
// which generators exist.
//
// Threading: made, given requests and listened to on the application
// thread. Worker threads take turns under |mutex| for the whole of a build,
// read the generators only, and hand everything they make over by value
// through the application queue. Feeds themselves are made on the
// application thread (their items and property groups belong to it): the
// feed thread only finds the generator that serves the path. Each posted
// task holds the LocalLayout alive; one that runs after the owner cleared
// the listener does nothing.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "src/core/feeds/content_feed.h"
#include "src/core/views/sidebar/layout.h"
#include "src/core/views/sidebar/layout_generator.h"

namespace lumetra {

inline constexpr char16_t kLastLocalLayoutKey[] = u"LastLocalLayoutURI";

class LocalLayout : public std::enable_shared_from_this<LocalLayout> {
 public:
  using Params = LayoutBase::Params;

  class Listener {
   public:
    virtual void layoutReady(LocalLayout* source, const Layout& layout) = 0;
    virtual void willLoadFeed(LocalLayout* source, const Params& key) = 0;
    virtual void feedReady(LocalLayout* source, const ContentFeedPtr& feed, const Params& key) = 0;

   protected:
    virtual ~Listener() = default;
  };

  // The platform's local layout with its generators built. Defined by the
  // platform layer (src/win).
  static std::shared_ptr<LocalLayout> Create();

  virtual ~LocalLayout();
  LocalLayout(const LocalLayout&) = delete;
  LocalLayout& operator=(const LocalLayout&) = delete;

  void Rebuild();
  void AddGenerator(std::unique_ptr<LayoutGenerator> generator);
  // "LastLocalLayoutURI" when set, else the first generator's address.
  std::u16string GetDefaultAddress();
  // Builds the layout of |key| on a new thread; layoutReady gets it.
  void RequestLayout(const Params& key);
  // Makes the feed of |path| (an item's feed address without "local:") on
  // a new thread; willLoadFeed gets the feed's key at once, feedReady the
  // feed.
  void OpenFeed(const Params& current, const std::u16string& path);

  void set_listener(Listener* l) { listener = l; }
  Listener* get_listener() const { return listener; }
  size_t generator_count() const { return generators.size(); }
  LayoutGenerator* generator(size_t index) const { return generators[index].get(); }

  // The listing of |key| as the layout thread builds it, on the calling
  // thread; under |mutex|.
  Layout BuildLayout(const Params& key);
  // The generator that serves a feed path and the path it is given: the
  // first whose id begins |path| (the feed thread's search; under |mutex|).
  struct FeedSource {
    LayoutGenerator* generator = nullptr;
    std::u16string path;
  };
  FeedSource FindFeedSource(const std::u16string& path);
  // The feed of |path|: the first generator whose id begins it and that
  // makes one. Application thread, where feeds are made.
  ContentFeedPtr BuildFeed(const std::u16string& path);

 protected:
  LocalLayout() = default;
  virtual void BuildGenerators() = 0;

 private:
  struct Job;
  static void LayoutThreadMain(void* argument);
  static void FeedThreadMain(void* argument);
  void DeliverLayout(const Layout& layout);
  void DeliverFeed(const ContentFeedPtr& feed, const Params& key);

  std::vector<std::unique_ptr<LayoutGenerator>> generators;
  Listener* listener = nullptr;
  std::recursive_mutex mutex;
};

}  // namespace lumetra
