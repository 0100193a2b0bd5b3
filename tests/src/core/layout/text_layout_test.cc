#include "src/core/layout/text_layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "src/core/layout/layout_context.h"
#include "src/core/layout/node.h"
#include "src/core/layout/text_container_node.h"
#include "tests/support/recording_render_context.h"

namespace orvella_layout {
namespace {

// Fixed metrics of the recording context at the default size 10: every
// character 5 wide (6 bold), lines 12 high with the baseline 3 above their
// bottom.

class TestDescription : public Description {
 public:
  void Measure(LayoutContext&, const LayoutConstraints&, MeasureResult&) const override {}
};

class TestBox : public VBox {
 public:
  void Measure(LayoutContext&, const LayoutConstraints&, MeasureResult&) const override {}
};

// A layout node of a fixed preferred size, to stand in text. It counts its
// measurements; past a limit it reports a failure and turns into a node that
// fits anywhere but is taller than any box, which ends every layout, so a
// line breaker that loops fails here instead of hanging the test.
class FixedNode : public Node {
 public:
  FixedNode(float width, float height) : width_(width), height_(height) {}
  void Measure(LayoutContext&, const LayoutConstraints&, MeasureResult& result) const override {
    if (++measured_ > kLimit) {
      ADD_FAILURE() << "measured more than " << kLimit << " times: the line breaker loops";
      result.preferred_size = LayoutSize{0, 2 * kUnboundedSize};
      return;
    }
    result.preferred_size = LayoutSize{width_, height_};
    result.size = result.preferred_size;
  }
  int measured() const { return measured_; }

 private:
  static constexpr int kLimit = 1000;
  float width_;
  float height_;
  mutable int measured_ = 0;
};

std::string Num(float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
  return buffer;
}

std::string ItemText(const LineItem& item) {
  if (item.embedded)
    return "<E>";
  if (item.IsWhiteSpace())
    return "_";
  return item.text->substr(item.start, item.end - item.start);
}

// "x:piece ... | h=height".
std::string DumpLine(const LineRendering& line) {
  std::string out;
  for (const LineItem& item : line.items)
    out += Num(item.x) + ":" + ItemText(item) + " ";
  return out + "| h=" + Num(line.height) + "\n";
}

// One line of text per line.
std::string Dump(const TextBoxRendering& box) {
  std::string out;
  for (const LineRendering& line : box.lines)
    out += DumpLine(line);
  return out;
}

// Every word piece laid out, in order, joined.
std::string LaidOutWords(const TextBoxRendering& box) {
  std::string out;
  for (const LineRendering& line : box.lines) {
    for (const LineItem& item : line.items) {
      if (!item.IsWhiteSpace())
        out += ItemText(item);
    }
  }
  return out;
}

class TextLayoutTest : public ::testing::Test {
 protected:
  // Builds the runs of the text root and lays it out.
  LayoutSize Layout(float width, float height = 1000,
                    const std::vector<LmRect>* occluders = nullptr) {
    root->BuildTextRuns();
    cursor = TextFlowState(root->runs());
    box = TextBoxRendering{};
    return ComputeTextLayout(context, width, height, occluders, description, cursor, box);
  }
  template <typename T, typename... Args>
  T* Add(Node* parent, Args&&... args) {
    return parent->AddChild(std::make_unique<T>(std::forward<Args>(args)...));
  }
  Text* AddText(Node* parent, const char* text) { return Add<Text>(parent, text); }

  ovtest::RecordingRenderContext recording;
  LayoutContext context{&recording};
  TestDescription description;
  std::unique_ptr<Span> root = std::make_unique<Span>();
  TextFlowState cursor;
  TextBoxRendering box;
};

TEST_F(TextLayoutTest, BreaksAtWhiteSpaceAndDropsTheTrailingSpace) {
  AddText(root.get(), "Hello big world");
  const LayoutSize size = Layout(40);
  EXPECT_EQ(Dump(box),
            "0:Hello | h=12\n"
            "0:big | h=12\n"
            "0:world | h=12\n");
  EXPECT_EQ(size, (LayoutSize{25, 36}));
  EXPECT_TRUE(cursor.AtEnd());
  EXPECT_FLOAT_EQ(box.lines[0].width, 25);
  EXPECT_FLOAT_EQ(box.lines[0].slack, 15);
  EXPECT_FALSE(box.lines[0].last_of_paragraph);
  EXPECT_TRUE(box.lines[2].last_of_paragraph);
}

TEST_F(TextLayoutTest, WhiteSpaceAtTheStartStays) {
  AddText(root.get(), " ab  cd");
  Layout(20);
  EXPECT_EQ(Dump(box),
            "0:_ 5:ab | h=12\n"
            "0:cd | h=12\n");
  EXPECT_FLOAT_EQ(box.lines[0].width, 15);
}

TEST_F(TextLayoutTest, CutsAWordThatCannotFitOnALineOfItsOwn) {
  struct Case {
    const char* text;
    float width;
    const char* want;
  } cases[] = {
      {"abcdefghij", 22, "0:abcd | h=12\n0:efgh | h=12\n0:ij | h=12\n"},
      // The same word after another word moves whole to the next line first.
      {"ab abcdefghij", 22, "0:ab | h=12\n0:abcd | h=12\n0:efgh | h=12\n0:ij | h=12\n"},
      // A piece may stick out by 0.003 before it counts as overflowing.
      {"abcd", 20, "0:abcd | h=12\n"},
      {"abcd", 19.99f, "0:abc | h=12\n0:d | h=12\n"},
      // Whole UTF-8 characters only.
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 11, "0:\xC3\xA9\xC3\xA9 | h=12\n0:\xC3\xA9 | h=12\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    root = std::make_unique<Span>();
    AddText(root.get(), c.text);
    Layout(c.width);
    EXPECT_EQ(Dump(box), c.want);
    EXPECT_TRUE(cursor.AtEnd());
  }
}

// The mend: when a word whose style changes inside it must move to the next
// line, all of its pieces move, none is dropped.
TEST_F(TextLayoutTest, StyleChangeInsideAWordMovesTheWholeWord) {
  AddText(root.get(), "aaa bb");
  Span* bold = Add<Span>(root.get());
  bold->SetProperty("font-weight", "bold");
  AddText(bold, "cc");
  AddText(root.get(), " d");
  Layout(40);
  EXPECT_EQ(Dump(box),
            "0:aaa | h=12\n"
            "0:bb 10:cc 22:_ 27:d | h=12\n");
  EXPECT_EQ(LaidOutWords(box), "aaabbccd");
}

TEST_F(TextLayoutTest, WordOfThreeStylesMovesWhole) {
  AddText(root.get(), "aaa x");
  Span* bold = Add<Span>(root.get());
  bold->SetProperty("font-weight", "bold");
  AddText(bold, "y");
  AddText(root.get(), "zzz");
  Layout(40);
  EXPECT_EQ(Dump(box),
            "0:aaa | h=12\n"
            "0:x 5:y 11:zzz | h=12\n");
}

TEST_F(TextLayoutTest, StyledWordThatFitsStaysTogetherOnTheLine) {
  AddText(root.get(), "ab");
  Span* bold = Add<Span>(root.get());
  bold->SetProperty("font-weight", "bold");
  AddText(bold, "cd");
  Layout(100);
  EXPECT_EQ(Dump(box), "0:ab 10:cd | h=12\n");
  EXPECT_FLOAT_EQ(box.lines[0].width, 22);
}

// The mend: an embedded node wider than the box and without height never
// fits and adds no height; the layout must end anyway.
TEST_F(TextLayoutTest, OverWideZeroHeightEmbeddedNodeEndsTheLayout) {
  AddText(root.get(), "ab ");
  auto* embedded = Add<EmbeddedNode>(root.get(), std::make_unique<FixedNode>(100, 0));
  embedded->set_owner(&description);
  AddText(root.get(), " cd");
  const LayoutSize size = Layout(40, kUnboundedSize);
  EXPECT_EQ(Dump(box), "0:ab | h=12\n");
  EXPECT_EQ(size, (LayoutSize{10, 12}));
  // The text goes on: a next description of the flow, or truncation.
  EXPECT_FALSE(cursor.AtEnd());
}

TEST_F(TextLayoutTest, OverWideEmbeddedNodeAloneLaysOutNothing) {
  Add<EmbeddedNode>(root.get(), std::make_unique<FixedNode>(100, 0));
  const TextFlowState start(root->runs());
  Layout(40, kUnboundedSize);
  EXPECT_TRUE(box.lines.empty());
  EXPECT_FALSE(cursor.AtEnd());
}

// A width below one character: the cut as written places an empty piece and
// reads nothing; every further line would be the same.
TEST_F(TextLayoutTest, BoxNarrowerThanOneCharacterEndsTheLayout) {
  AddText(root.get(), "abc");
  Layout(3, kUnboundedSize);
  EXPECT_TRUE(box.lines.empty());
  EXPECT_FALSE(cursor.AtEnd());
  EXPECT_LT(recording.measure_calls, 20);
}

TEST_F(TextLayoutTest, EmbeddedNodeSitsOnTheBaseline) {
  AddText(root.get(), "ab");
  auto* node = new FixedNode(20, 30);
  node->SetProperty("-ov-baseline-height", "5");
  Add<EmbeddedNode>(root.get(), std::unique_ptr<Node>(node));
  Layout(100);
  ASSERT_EQ(box.lines.size(), 1u);
  const LineRendering& line = box.lines[0];
  ASSERT_EQ(line.items.size(), 2u);
  // Ascents: text 12 - 3 = 9, node 30 - 5 = 25.
  EXPECT_FLOAT_EQ(line.items[0].y, 16);
  EXPECT_FLOAT_EQ(line.items[1].y, 0);
  EXPECT_FLOAT_EQ(line.items[1].x, 10);
  EXPECT_EQ(line.items[1].embedded, root->children()[1]->children()[0].get());
  EXPECT_FLOAT_EQ(line.natural_height, 30);
  EXPECT_FLOAT_EQ(line.height, 30);
}

TEST_F(TextLayoutTest, ParagraphAtTheStartMakesNoEmptyLine) {
  description.SetProperty("-ov-paragraph-spacing", "6");
  auto* p = Add<Paragraph>(root.get());
  AddText(p, "one");
  AddText(root.get(), "two");
  Layout(100);
  EXPECT_EQ(Dump(box),
            "0:one | h=18\n"
            "0:two | h=12\n");
  EXPECT_TRUE(box.lines[0].last_of_paragraph);
}

TEST_F(TextLayoutTest, TextBeforeAParagraphEndsItsLineWithTheParagraphsSpacing) {
  AddText(root.get(), "pre");
  auto* p = Add<Paragraph>(root.get());
  p->SetProperty("-ov-paragraph-spacing", "6");
  AddText(p, "para");
  AddText(root.get(), "post");
  Layout(100);
  EXPECT_EQ(Dump(box),
            "0:pre | h=18\n"
            "0:para | h=18\n"
            "0:post | h=12\n");
}

TEST_F(TextLayoutTest, TwoLineBreaksGiveAnEmptyLineAsHighAsASpace) {
  AddText(root.get(), "a");
  Add<LineBreak>(root.get());
  Add<LineBreak>(root.get());
  AddText(root.get(), "b");
  Layout(100);
  EXPECT_EQ(Dump(box),
            "0:a | h=12\n"
            "| h=12\n"
            "0:b | h=12\n");
  EXPECT_FLOAT_EQ(box.lines[1].natural_height, 12);
}

TEST_F(TextLayoutTest, LineHeightAndSpacing) {
  description.SetProperty("line-height", "20");
  description.SetProperty("-ov-paragraph-spacing", "6");
  AddText(root.get(), "one two");
  Add<LineBreak>(root.get());
  auto* p = Add<Paragraph>(root.get());
  AddText(p, "three");
  Add<EmbeddedNode>(root.get(), std::make_unique<FixedNode>(10, 30));
  Layout(25);
  // Spacing only below a paragraph's end; a taller embedded node wins.
  EXPECT_EQ(Dump(box),
            "0:one | h=20\n"
            "0:two | h=20\n"
            "0:three | h=26\n"
            "0:<E> | h=30\n");
}

TEST_F(TextLayoutTest, PercentLineHeightFollowsTheRunsFontSize) {
  Span* big = Add<Span>(root.get());
  big->SetProperty("font-size", "20");
  big->SetProperty("line-height", "150%");
  AddText(big, "big");
  Layout(100);
  EXPECT_EQ(Dump(box), "0:big | h=30\n");
  EXPECT_FLOAT_EQ(box.lines[0].width, 30);
}

TEST_F(TextLayoutTest, DescriptionStyleIsTheBaseOfEveryRun) {
  TestDescription* inner = nullptr;
  TestBox outer_box;
  {
    auto d = std::make_unique<TestDescription>();
    inner = d.get();
    outer_box.AddChild(std::move(d));
  }
  outer_box.SetProperty("font-size", "20");
  AddText(root.get(), "ab");
  Span* small = Add<Span>(root.get());
  small->SetProperty("font-size", "10");
  AddText(small, "cd");
  root->BuildTextRuns();
  TextFlowState c(root->runs());
  TextBoxRendering b;
  ComputeTextLayout(context, 100, 100, nullptr, *inner, c, b);
  EXPECT_EQ(Dump(b), "0:ab 20:cd | h=24\n");
}

TEST_F(TextLayoutTest, TextOfOneLineFeedLaysOutNoItems) {
  AddText(root.get(), "\n");
  Layout(100);
  for (const LineRendering& line : box.lines)
    EXPECT_TRUE(line.items.empty());
  EXPECT_TRUE(cursor.AtEnd());
}

TEST_F(TextLayoutTest, BoxLowerThanTheFirstLineLaysOutNothing) {
  AddText(root.get(), "ab cd");
  const LayoutSize size = Layout(100, 11.99f);
  EXPECT_TRUE(box.lines.empty());
  EXPECT_EQ(size, (LayoutSize{0, 0}));
  EXPECT_TRUE(cursor == TextFlowState(root->runs()));  // the whole text goes on
  Layout(100, 12);
  EXPECT_EQ(box.lines.size(), 1u);
}

TEST_F(TextLayoutTest, FlowContinuesWhereTheLastBoxWasFull) {
  AddText(root.get(), "one two three");
  Layout(25, 24);
  EXPECT_EQ(Dump(box), "0:one | h=12\n0:two | h=12\n");
  ASSERT_FALSE(cursor.AtEnd());
  TextBoxRendering next;
  ComputeTextLayout(context, 100, 100, nullptr, description, cursor, next);
  EXPECT_EQ(Dump(next), "0:three | h=12\n");
  EXPECT_TRUE(cursor.AtEnd());
}

TEST_F(TextLayoutTest, WithoutAFontWidthsAndHeightsAreZeroButLineHeightApplies) {
  recording.has_font = false;
  AddText(root.get(), "one two");
  Layout(5);
  EXPECT_EQ(Dump(box), "0:one 0:_ 0:two | h=0\n");
  description.SetProperty("line-height", "20");
  Layout(5);
  EXPECT_EQ(Dump(box), "0:one 0:_ 0:two | h=20\n");
}

TEST_F(TextLayoutTest, TextAlignment) {
  struct Case {
    const char* align;
    const char* want;
  } cases[] = {
      {"left", "0:ab 10:_ 15:cd | h=12\n"},
      {"right", "30:ab 40:_ 45:cd | h=12\n"},
      {"center", "15:ab 25:_ 30:cd | h=12\n"},
      // The last line of a paragraph is not justified.
      {"justify", "0:ab 10:_ 15:cd | h=12\n"},
      {"bogus", "0:ab 10:_ 15:cd | h=12\n"},
  };
  AddText(root.get(), "ab cd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    description.SetProperty("text-align", c.align);
    Layout(55);
    EXPECT_EQ(Dump(box), c.want);
  }
  // Measuring for a width the box will take as its own does not align.
  description.SetProperty("text-align", "right");
  context.set_auto_size_mode(kAutoSizeWidth);
  Layout(55);
  EXPECT_EQ(Dump(box), "0:ab 10:_ 15:cd | h=12\n");
}

TEST_F(TextLayoutTest, JustifyWidensSpacesUpToTheLineHeight) {
  description.SetProperty("text-align", "justify");
  AddText(root.get(), "aa bb cc dd eeeeeeeeeeeeeeeeeeeeee");
  Layout(115);
  ASSERT_EQ(box.lines.size(), 2u);
  // Slack 60 over three spaces would be 20 each; the cap is the height 12, so
  // the words move by 0, 12, 24 and 36 and 24 of the slack stays unfilled.
  EXPECT_EQ(Dump(box),
            "0:aa 10:_ 27:bb 37:_ 54:cc 64:_ 81:dd | h=12\n"
            "0:eeeeeeeeeeeeeeeeeeeeee | h=12\n");
  for (int i : {1, 3, 5})
    EXPECT_FLOAT_EQ(box.lines[0].items[i].width, 17);
}

TEST_F(TextLayoutTest, JustifyFillsTheSlackWhenUnderTheCap) {
  description.SetProperty("text-align", "justify");
  AddText(root.get(), "aa bb cc eeeeeeeeeeeeeeeeeeeeee");
  Layout(58);
  ASSERT_FALSE(box.lines.empty());
  // Slack 58 - 40 = 18 over two spaces: 9 each.
  EXPECT_EQ(DumpLine(box.lines[0]), "0:aa 10:_ 24:bb 34:_ 48:cc | h=12\n");
}

TEST_F(TextLayoutTest, OccluderAcrossTheTopPushesTheTextBelowIt) {
  AddText(root.get(), "ab cd");
  const std::vector<LmRect> occluders = {LmRect{0, 0, 100, 10}};
  const LayoutSize size = Layout(100, 1000, &occluders);
  // One-unit steps; the row that only touches the box's bottom edge counts.
  float offset = 0;
  size_t first_text = 0;
  while (first_text < box.lines.size() && box.lines[first_text].items.empty())
    offset += box.lines[first_text++].height;
  EXPECT_EQ(first_text, 11u);
  EXPECT_FLOAT_EQ(offset, 11);
  ASSERT_LT(first_text, box.lines.size());
  EXPECT_EQ(ItemText(box.lines[first_text].items[0]), "ab");
  EXPECT_FLOAT_EQ(size.height, 23);
}

TEST_F(TextLayoutTest, WordsKeepClearOfAnOccludersBand) {
  AddText(root.get(), "aa bb cc");
  const std::vector<LmRect> occluders = {LmRect{20, 0, 10, 100}};
  Layout(60, 1000, &occluders);
  ASSERT_EQ(box.lines.size(), 1u);
  const LineRendering& line = box.lines[0];
  ASSERT_EQ(line.items.size(), 5u);
  EXPECT_NEAR(line.items[2].x, 30.002f, 1e-4);  // past the band, widened by 0.002
  EXPECT_NEAR(line.items[4].x, 45.002f, 1e-4);
}

// A piece left over from a cut that then has to step down past an occluder
// goes on from the cut, not from the start of its word.
TEST_F(TextLayoutTest, PieceGivenBackKeepsWhereItWasCut) {
  AddText(root.get(), "abcdefg");
  const std::vector<LmRect> occluders = {LmRect{0, 13, 10, 1}};
  Layout(22, 1000, &occluders);
  EXPECT_EQ(LaidOutWords(box), "abcdefg");
  ASSERT_GE(box.lines.size(), 2u);
  EXPECT_EQ(ItemText(box.lines.front().items[0]), "abcd");
  EXPECT_EQ(ItemText(box.lines.back().items[0]), "efg");
}

// Whatever the words, their styles and the width, every byte of every word is
// laid out exactly once and in order, and no word sticks out of the box.
TEST(TextLayoutInvariants, EveryWordByteOnceInOrderWithinTheWidth) {
  const char* const kCharacters[] = {"a", "b", "b", " ", "\xC3\xA9"};
  std::mt19937 random(20080815);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    ovtest::RecordingRenderContext recording;
    LayoutContext context(&recording);
    TestDescription description;
    Span root;
    std::string words;
    const int pieces = static_cast<int>(random() % 12) + 1;
    for (int i = 0; i < pieces; ++i) {
      std::string text;
      const int length = static_cast<int>(random() % 9);
      for (int c = 0; c < length; ++c) {
        const char* ch = kCharacters[random() % std::size(kCharacters)];
        text += ch;
        if (*ch != ' ')
          words += ch;
      }
      Node* parent = &root;
      if (random() % 2) {
        parent = root.AddChild(std::make_unique<Span>());
        parent->SetProperty("font-weight", "bold");
      }
      if (random() % 6 == 0)
        root.AddChild(std::make_unique<LineBreak>());
      parent->AddChild(std::make_unique<Text>(text));
    }
    root.BuildTextRuns();
    // At least one bold character wide, so every word can be placed.
    const float width = 6 + static_cast<float>(random() % 5400) / 100;
    TextFlowState cursor(root.runs());
    TextBoxRendering box;
    ComputeTextLayout(context, width, kUnboundedSize, nullptr, description, cursor, box);
    EXPECT_TRUE(cursor.AtEnd());
    EXPECT_EQ(LaidOutWords(box), words);
    for (const LineRendering& line : box.lines) {
      for (const LineItem& item : line.items) {
        if (!item.IsWhiteSpace()) {
          EXPECT_LE(item.x + item.width, width + 0.003f) << DumpLine(line);
        }
      }
    }
  }
}

TEST(ExclusionBands, FromOccludersMeetingTheRow) {
  const std::vector<LmRect> occluders = {
      {10, 0, 20, 5},   // overlaps
      {40, 10, 5, 5},   // touches the row's bottom edge
      {60, 11, 5, 5},   // below
      {-5, 2, 10, 1},   // sticks out on the left
  };
  const ExclusionBands bands = ComputeExclusionBands(occluders, LmRect{0, 0, 100, 10});
  EXPECT_EQ(bands, (ExclusionBands{{10, 30}, {40, 45}, {0, 5}}));
}

TEST(ExclusionBands, FindExclusionNeedsMoreThanTheTolerance) {
  const ExclusionBands bands = {{10, 20}, {30, 40}};
  EXPECT_FALSE(FindExclusion(bands, 0, 10.0005f));
  EXPECT_FALSE(FindExclusion(bands, 19.9995f, 29));
  const auto first = FindExclusion(bands, 5, 11);
  ASSERT_TRUE(first);
  EXPECT_FLOAT_EQ(first->start, 9.998f);
  EXPECT_FLOAT_EQ(first->end, 20.002f);
  const auto second = FindExclusion(bands, 25, 35);
  ASSERT_TRUE(second);
  EXPECT_FLOAT_EQ(second->start, 29.998f);
}

}  // namespace
}  // namespace orvella_layout
