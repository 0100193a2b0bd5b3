/*
 * Checks how text is measured for layout, through a context that finds a font by style and one
 * that is bound to a given font. Both take a byte range and answer with width, height, line height
 * and descent. Expected values are taken from the font or from a second measurement, so the tests
 * hold no glyph widths. Fonts are shared and counted: a Get is paired with a Release, and the
 * tests watch that count.
 */
#include "src/core/layout/render_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/core/layout/font_measurement_render_context.h"
#include "src/core/layout/node.h"
#include "src/core/render/atlas_font.h"
#include "src/core/render/text_style.h"
#include "tests/support/wait_deadline.h"

namespace orvella_layout {
namespace {

// Stands in where a Content is required but its measuring plays no part; the result is left
// untouched.
class TestContent : public Content {
 public:
  void Measure(LayoutContext&, const LayoutConstraints&, MeasureResult&) const override {}
};

// Marks size and weight as set even when bold is false, so the style names both outright and
// leaves neither to a default.
TextStyle Sized(float size, bool bold = false) {
  TextStyle style;
  style.size_set = true;
  style.size = size;
  style.bold_set = true;
  style.bold = bold;
  return style;
}

// With no picture size known the default context answers with a 4 to 3 shape; the context bound to
// one font answers with zero, as the last test shows.
TEST(DefaultMeasurementRenderContext, MediaOfUnknownSizeIsFourByThree) {
  DefaultMeasurementRenderContext context;
  TestContent content;
  EXPECT_EQ(context.GetMediaNaturalSize("img", content), (LayoutSize{4, 3}));
}

TEST(DefaultMeasurementRenderContext, MeasuresWithTheRegistrysFont) {
  DefaultMeasurementRenderContext context;
  auto width = [&](const std::string& text, const TextStyle& style) {
    return context.MeasureText(text, 0, text.size(), style).size.width;
  };
  // Line height and descent are copied out before the font is given back, so the cases below need
  // no hold on it.
  lumetra::AtlasFont* font = lumetra::AtlasFont::Get(Sized(10));
  ASSERT_NE(font, nullptr);
  const float line_height = font->line_height();
  const float descent = font->descent();
  lumetra::AtlasFont::Release(font);
  ASSERT_GT(line_height, 0);
  ASSERT_GT(descent, 0);

  // Start and end are byte offsets with the end left out: 2 to 4 of "abcdef" is "cd", and "a", a
  // no-break space and "b" make 4 bytes. Some literals are split because a following b or c is a
  // hex digit and would be read as part of the escape.
  struct Case {
    const char* name;
    std::string text;
    size_t start, end;
    TextStyle style;
    float width;
  } cases[] = {
      {"range", "abcdef", 2, 4, Sized(10), width("cd", Sized(10))},
      {"empty range", "abc", 1, 1, Sized(10), 0},
      // Control characters count as U+200B; U+00A0 is a space.
      {"control", "a\tb\n", 0, 4, Sized(10), width("a\xE2\x80\x8B" "b\xE2\x80\x8B", Sized(10))},
      {"no-break space", "a\xC2\xA0" "b", 0, 4, Sized(10), width("a b", Sized(10))},
      // Measuring stops at an ill-formed sequence.
      {"ill-formed", "ab\xFF" "cd", 0, 5, Sized(10), width("ab", Sized(10))},
      {"end past the text", "ab", 0, 99, Sized(10), width("ab", Sized(10))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextMeasurement m = context.MeasureText(c.text, c.start, c.end, c.style);
    EXPECT_FLOAT_EQ(m.size.width, c.width);
    // Height does not depend on the text: an empty range is still one line high, with a width of
    // 0.
    EXPECT_FLOAT_EQ(m.size.height, line_height);
    EXPECT_FLOAT_EQ(m.line_height, line_height);
    EXPECT_FLOAT_EQ(m.descent, descent);
  }
  // Bold is wider; twice the size is about twice as wide and high.
  EXPECT_GT(width("abc", Sized(10, true)), width("abc", Sized(10)));
  // The tolerance leaves room for glyph sizes that do not scale exactly.
  EXPECT_NEAR(width("abcdef", Sized(20)), 2 * width("abcdef", Sized(10)), 1.0f);
  EXPECT_NEAR(context.MeasureText("a", 0, 1, Sized(20)).line_height, 2 * line_height, 0.5f);
}

TEST(DefaultMeasurementRenderContext, WithoutAFontEverythingIsZero) {
  DefaultMeasurementRenderContext context;
  TextStyle unknown_family = Sized(10);
  unknown_family.family_set = true;
  unknown_family.family = "No Such Family";
  TextStyle known_family = unknown_family;
  known_family.family = "DejaVu Sans";
  // An unknown family, no size, a negative size and one too small to use all end without a font,
  // and the answer is zeros, not a substitute font. The known family afterwards shows that naming
  // a family is not itself the cause.
  for (const TextStyle& style : {unknown_family, Sized(0), Sized(-3), Sized(0.001f)}) {
    const TextMeasurement m = context.MeasureText("abc", 0, 3, style);
    EXPECT_EQ(m.size, (LayoutSize{0, 0}));
    EXPECT_EQ(m.descent, 0);
    EXPECT_EQ(m.line_height, 0);
  }
  EXPECT_GT(context.MeasureText("abc", 0, 3, known_family).size.width, 0);
}

TEST(AtlasFont, OneFontPerStyleWithAUseCount) {
  const TextStyle style = Sized(13);
  lumetra::AtlasFont* font = lumetra::AtlasFont::Get(style);
  ASSERT_NE(font, nullptr);
  // Includes the use taken just above. Other holders may exist, so the test compares with this
  // number and not with 1.
  const int uses = font->use_count();
  lumetra::AtlasFont::Release(font);
  EXPECT_EQ(font->use_count(), uses - 1);

  lumetra::AtlasFont* again = lumetra::AtlasFont::Get(style);
  // Asking again gives the same object and brings the count back to where it was.
  EXPECT_EQ(again, font);
  EXPECT_EQ(again->use_count(), uses);
  lumetra::AtlasFont::Release(again);

  // Colour and decorations do not name another font; bold does.
  TextStyle coloured = style;
  coloured.color_set = true;
  coloured.color = {1, 0, 0, 1};
  coloured.underline_set = coloured.underline = true;
  lumetra::AtlasFont* same = lumetra::AtlasFont::Get(coloured);
  EXPECT_EQ(same, font);
  lumetra::AtlasFont::Release(same);
  lumetra::AtlasFont* bold = lumetra::AtlasFont::Get(Sized(13, true));
  // Weight is part of what identifies a font, so the bold style needs its own object and its own
  // Release.
  EXPECT_NE(bold, font);
  lumetra::AtlasFont::Release(bold);
}

// Measuring threads share the registry under its reader-writer lock; a
// font made by one is found by the others.
TEST(DefaultMeasurementRenderContext, MeasuresFromSeveralThreadsAtOnce) {
  constexpr int kThreads = 4;
  // Owned jointly by the test and its threads. If the test gives up waiting, a thread left behind
  // can still use the mutex and counters after the test has returned.
  struct Shared {
    std::mutex mutex;
    std::condition_variable done_changed;
    int done = 0;
    std::atomic<int> wrong{0};
  };
  auto shared = std::make_shared<Shared>();
  // What each size measures on this thread first.
  std::vector<float> want(17);
  {
    DefaultMeasurementRenderContext context;
    for (int k = 0; k < 17; ++k)
      want[k] = context.MeasureText("abcd", 0, 4, Sized(5.0f + static_cast<float>(k))).size.width;
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Everything is captured by value, so a thread that outlives the test refers to none of its
    // locals.
    threads.emplace_back([t, shared, want] {
      DefaultMeasurementRenderContext context;
      for (int i = 0; i < 500; ++i) {
        // Shifts each thread by one size: at i = 0 the threads ask for 5, 6, 7 and 8. They use
        // different fonts at the same step and still go through all 17 sizes many times.
        const int k = (i + t) % 17;
        const TextMeasurement m =
            context.MeasureText("abcd", 0, 4, Sized(5.0f + static_cast<float>(k)));
        // Compared exactly, as the same size must give the same width on any thread. Mismatches
        // are counted here and asserted once by the test.
        if (m.size.width != want[k])
          shared->wrong.fetch_add(1);
      }
      std::lock_guard<std::mutex> lock(shared->mutex);
      ++shared->done;
      shared->done_changed.notify_all();
    });
  }
  bool finished = false;
  {
    std::unique_lock<std::mutex> lock(shared->mutex);
    // The predicate is tested before waiting, so threads that finish early are not missed, and
    // again after each wake-up. It runs under the lock that guards done.
    finished = shared->done_changed.wait_for(lock, ovtest::kWaitDeadline,
                                             [&] { return shared->done == kThreads; });
  }
  for (std::thread& thread : threads) {
    // A stuck thread only holds the shared state; leave it rather than hang.
    if (finished)
      thread.join();
    else
      thread.detach();
  }
  ASSERT_TRUE(finished) << "measuring threads did not finish: a lock is never given back";
  EXPECT_EQ(shared->wrong.load(), 0);
}

// The style passed in asks for size 10 bold, but the result must be that of the plain size 20 font
// given to the constructor.
TEST(FontMeasurementRenderContext, MeasuresInItsOwnFontWhateverTheStyle) {
  DefaultMeasurementRenderContext registry_context;
  const TextMeasurement want = registry_context.MeasureText("ab", 0, 2, Sized(20));

  // The text field holds its font while it measures.
  lumetra::AtlasFont* font = lumetra::AtlasFont::Get(Sized(20));
  ASSERT_NE(font, nullptr);
  const int uses = font->use_count();
  lumetra::FontMeasurementRenderContext context(font);
  const TextMeasurement m = context.MeasureText("ab", 0, 2, Sized(10, true));
  EXPECT_FLOAT_EQ(m.size.width, want.size.width);
  EXPECT_FLOAT_EQ(m.line_height, font->line_height());
  EXPECT_FLOAT_EQ(m.descent, font->descent());
  // Neither asks the registry for the font nor gives it back.
  EXPECT_EQ(font->use_count(), uses);
  TestContent content;
  EXPECT_EQ(context.GetMediaNaturalSize("x", content), (LayoutSize{0, 0}));
  // Gives back the test's own use, after the last call on the context that measures with this
  // font.
  lumetra::AtlasFont::Release(font);
}

}  // namespace
}  // namespace orvella_layout
