/*
 * Checks a back and forward list of feeds in which one cursor marks the current entry. Most tests
 * build a list, move or change it, then compare a one-line text of addresses and cursor with the
 * expected one. A successful move raises a navigating flag, and until EndNavigation lowers it,
 * pushes and updates leave the list alone, so the tests pair the two calls wherever later changes
 * must count. The remaining tests cover the mark that drops an entry at the next move, the layout
 * copy an entry keeps, and turning an entry back into a feed.
 */
#include "src/core/views/feed_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;

// Fills only the kind and address. Tests that expect an untouched entry to have no guid and an
// empty layout rely on the other fields keeping their defaults.
FeedHistoryEntry Entry(const std::u16string& address) {
  FeedHistoryEntry entry;
  entry.kind = ContentSources::kRss;
  entry.address = address;
  return entry;
}

// The addresses held, oldest first, with the one under the cursor in
// brackets.
std::u16string Listing(const FeedHistory& history) {
  std::u16string text;
  for (size_t i = 0; i < history.size(); ++i) {
    const std::u16string& address = history.at(i).address;
    // No separator is written, so one-letter addresses keep the text readable: A, B, C with the
    // cursor at index 1 gives "A[B]C". An empty history gives empty text.
    text += i == history.cursor_index() ? u"[" + address + u"]" : address;
  }
  return text;
}

// Pushes in the order given with no navigation under way, so the cursor ends on the last address.
FeedHistory Holding(std::initializer_list<const char16_t*> addresses) {
  FeedHistory history;
  for (const char16_t* address : addresses)
    history.Push(Entry(address));
  return history;
}

// Pushing and moving.

TEST(FeedHistory, BackThenPushDropsTheForwardEntries) {
  RunOnAppThread([] {
    FeedHistory history = Holding({u"A", u"B", u"C"});
    EXPECT_EQ(Listing(history), u"AB[C]");
    FeedHistoryEntry entry;
    ASSERT_TRUE(history.Back(entry));
    EXPECT_EQ(entry.address, u"B");
    EXPECT_TRUE(history.is_navigating());
    // Back left the navigating flag up, so this push is dropped: neither the entries nor the
    // cursor change.
    history.Push(Entry(u"ignored"));
    EXPECT_EQ(Listing(history), u"A[B]C");
    history.EndNavigation();
    // With navigation ended the push counts. C, which lies after the cursor, is discarded and D
    // takes its place as the last entry, leaving Forward nowhere to go.
    history.Push(Entry(u"D"));
    EXPECT_EQ(Listing(history), u"AB[D]");
    EXPECT_FALSE(history.Forward(entry));
  });
}

TEST(FeedHistory, EmptyAddressesAndEndsChangeNothing) {
  RunOnAppThread([] {
    FeedHistory history;
    FeedHistoryEntry entry;
    EXPECT_FALSE(history.Back(entry));
    EXPECT_FALSE(history.Current(entry));
    // An entry with an empty address is never stored. The list stays empty, and an empty list
    // counts as being at both its first and its last entry.
    history.Push(Entry(u""));
    EXPECT_TRUE(history.IsEmpty());
    EXPECT_TRUE(history.IsAtFirst());
    EXPECT_TRUE(history.IsAtLast());

    history = Holding({u"A", u"B"});
    ASSERT_TRUE(history.Back(entry));
    // Lowers the flag raised by the successful Back; otherwise the check below could not tell
    // whether the refused move had raised it.
    history.EndNavigation();
    // On the first entry: no move, no flag.
    EXPECT_FALSE(history.Back(entry));
    EXPECT_FALSE(history.is_navigating());
    ASSERT_TRUE(history.Forward(entry));
    history.EndNavigation();
    EXPECT_FALSE(history.Forward(entry));
    EXPECT_FALSE(history.is_navigating());
    EXPECT_EQ(Listing(history), u"A[B]");
  });
}

TEST(FeedHistory, HoldsAtMostOneHundredEntries) {
  RunOnAppThread([] {
    FeedHistory history;
    // Pushes e0 to e100, one more than the list holds. The oldest, e0, falls off the front, so
    // index 0 is e1 and the cursor stays on the newest.
    for (int i = 0; i < 101; ++i)
      history.Push(Entry(u"e" + Utf8ToWideString(std::to_string(i))));
    EXPECT_EQ(history.size(), FeedHistory::kMaxEntries);
    EXPECT_EQ(history.at(0).address, u"e1");
    EXPECT_EQ(history.current().address, u"e100");
    EXPECT_TRUE(history.IsAtLast());
  });
}

// Entries of empty feeds.

TEST(FeedHistory, AMarkedEntryIsDroppedAtTheNextMove) {
  // Each row starts from AB[C], steps back, marks the entry under the cursor and makes one move.
  // In "forward from the middle" one step back reaches B, B is marked, and Forward lands on C
  // while B disappears, giving "A[C]".
  struct Case {
    const char* name;
    int back_first;  // moves back before marking
    enum { kBack, kForward, kPush } move;
    std::u16string landed;  // the entry given back (or pushed)
    std::u16string after;
  } cases[] = {
      {"back from the last", 0, Case::kBack, u"B", u"A[B]"},
      {"forward from the middle", 1, Case::kForward, u"C", u"A[C]"},
      {"back from the middle", 1, Case::kBack, u"A", u"[A]C"},
      {"push on the last", 0, Case::kPush, u"D", u"AB[D]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOnAppThread([&] {
      FeedHistory history = Holding({u"A", u"B", u"C"});
      FeedHistoryEntry entry;
      for (int i = 0; i < c.back_first; ++i) {
        ASSERT_TRUE(history.Back(entry));
        history.EndNavigation();
      }
      history.MarkCurrentForRemoval();
      if (c.move == Case::kBack) {
        ASSERT_TRUE(history.Back(entry));
        EXPECT_EQ(entry.address, c.landed);
      } else if (c.move == Case::kForward) {
        ASSERT_TRUE(history.Forward(entry));
        EXPECT_EQ(entry.address, c.landed);
      } else {
        history.Push(Entry(c.landed));
      }
      EXPECT_EQ(Listing(history), c.after);
      // The mark goes with the entry it was set on, so the entry landed on is not dropped by the
      // following move.
      EXPECT_FALSE(history.is_marked_for_removal());
    });
  }
}

// Reading the current entry is not a move: the marked entry is still returned, and both it and its
// mark stay.
TEST(FeedHistory, CurrentIgnoresTheMark) {
  RunOnAppThread([] {
    FeedHistory history = Holding({u"A", u"B"});
    history.MarkCurrentForRemoval();
    FeedHistoryEntry entry;
    ASSERT_TRUE(history.Current(entry));
    EXPECT_EQ(entry.address, u"B");
    EXPECT_EQ(Listing(history), u"A[B]");
    EXPECT_TRUE(history.is_marked_for_removal());
  });
}

// Keeping what was shown.

// A side-menu layout at |address| whose action and default item open feeds.
Layout MenuLayout(const std::u16string& category, const std::u16string& address) {
  Layout layout;
  layout.category = category;
  layout.address = address;
  layout.action.feed = u"http://127.0.0.1:9/opened.xml";
  layout.list.subheaders.resize(1);
  layout.list.currentSubheader = 0;
  layout.list.subheaders[0].items.resize(2);
  layout.list.subheaders[0].items[1].text.title = u"Second";
  layout.list.subheaders[0].items[1].action.feed = u"http://127.0.0.1:9/second.xml";
  layout.list.subheaders[0].defaultItem = 1;
  return layout;
}

TEST(FeedHistory, AnEntryKeepsACopyOfItsLayoutWithoutTheAction) {
  RunOnAppThread([] {
    FeedHistory history = Holding({u"A", u"B"});
    Layout shown = MenuLayout(u"Channels", u"https://discover.orvella.com/top");
    history.SetCurrentLayout(shown);
    const Layout& kept = history.current().layout;
    EXPECT_EQ(kept.key(), shown.key());
    EXPECT_TRUE(kept.action.IsEmpty()) << "showing it again runs nothing";
    EXPECT_FALSE(shown.action.IsEmpty()) << "the layout given is not touched";
    // The rest is copied whole: the list with its selection and its items'
    // actions.
    ASSERT_EQ(kept.list.subheaders.size(), 1u);
    EXPECT_EQ(kept.list.subheaders[0].defaultItem, 1);
    EXPECT_EQ(kept.list.subheaders[0].items[1].action.feed, u"http://127.0.0.1:9/second.xml");
    // Changes the source after it was stored. The history still reports 1, so the nested lists are
    // copied, not shared with the caller's layout.
    shown.list.subheaders[0].defaultItem = 0;
    EXPECT_EQ(history.current().layout.list.subheaders[0].defaultItem, 1);
    // A read copies it out with the entry.
    FeedHistoryEntry entry;
    ASSERT_TRUE(history.Current(entry));
    EXPECT_EQ(entry.layout.key(), kept.key());
    EXPECT_TRUE(entry.layout.action.IsEmpty());
  });
}

TEST(FeedHistory, UpdatesAreIgnoredWhileNavigating) {
  RunOnAppThread([] {
    FeedHistory history = Holding({u"A", u"B"});
    // No navigation is under way here, so the address, guid and layout of the last entry are all
    // replaced.
    history.UpdateCurrent(u"B2", u"g");
    history.SetCurrentLayout(MenuLayout(u"Channels", u"top"));
    EXPECT_EQ(history.current().address, u"B2");
    EXPECT_EQ(history.current().selected_guid, u"g");
    EXPECT_EQ(history.current().layout.key(), (LayoutBase::Params{u"Channels", u"top"}));

    FeedHistoryEntry entry;
    ASSERT_TRUE(history.Back(entry));
    // EndNavigation is deliberately not called after Back, so both updates are ignored and A keeps
    // its address, empty guid and empty layout.
    history.UpdateCurrent(u"A2", u"h");
    history.SetCurrentLayout(MenuLayout(u"Places", u"x"));
    EXPECT_EQ(history.current().address, u"A");
    EXPECT_TRUE(history.current().selected_guid.empty());
    EXPECT_TRUE(history.current().layout.IsEmpty());
  });
}

TEST(FeedHistory, AnEntryMakesTheSameFeedAgainWithinItsScope) {
  RunOnAppThread([] {
    ContentFeedPtr feed =
        ContentFeed::Create(u"http://127.0.0.1:9/a.xml", ContentSources::kRss);
    ASSERT_TRUE(feed);
    feed->searchQuery = u"cats";
    feed->searchProvider = u"Flickr";
    const FeedHistoryEntry entry = FeedHistoryEntry::FromFeed(*feed);
    EXPECT_EQ(entry.kind, static_cast<int32_t>(ContentSources::kRss));
    EXPECT_EQ(entry.search_query, u"cats");
    EXPECT_EQ(entry.search_provider, u"Flickr");
    ContentFeedPtr again = entry.CreateFeed();
    ASSERT_TRUE(again);
    // The pointers differ because CreateFeed builds a new feed; only the URL and type have to
    // match the old one.
    EXPECT_NE(again, feed);
    EXPECT_EQ(again->GetUrl(), feed->GetUrl());
    EXPECT_EQ(again->type, feed->type);

    // A local folder saved without a scope (as one named from outside would
    // be) is not opened again.
    FeedHistoryEntry folder;
    folder.kind = ContentSources::kLocalFile;
    folder.address = u"file:///tmp/";
    EXPECT_FALSE(folder.CreateFeed());
    // A default entry has no address to open, so the result is null.
    EXPECT_FALSE(FeedHistoryEntry().CreateFeed());
  });
}

}  // namespace
}  // namespace lumetra
