/*
 * Builds one small tree of text, bold, paragraph, break, link and embedded nodes and checks what
 * BuildTextRuns makes of it. The characters are joined into one string on the root, runs mark
 * ranges of that string by start and end, and segments mark the words and spaces inside the runs.
 * TextFlowState then walks runs and segments in order, with segments handed back to it read first.
 * BuildTextRuns comes after the children are in place, and its runs point at the root's string and
 * at the nodes, so the root must outlive them.
 */
#include "src/core/render/text_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/core/layout/text_container_node.h"

namespace orvella_layout {
namespace {

std::string Piece(const BreakSegment& s) { return s.text->substr(s.start, s.end - s.start); }

// "w:" for a word, "s:" for white space, "+" after a glued piece.
std::string Describe(const std::vector<BreakSegment>& segments) {
  std::string out;
  for (const BreakSegment& s : segments) {
    // A white-space piece prints its own space after "s:", so "Hello " gives "w:Hello s: ", and
    // two spaces show where another piece follows.
    if (!out.empty())
      out += " ";
    out += (s.whitespace ? "s:" : "w:") + Piece(s) + (s.glued ? "+" : "");
  }
  return out;
}

// "Hello " <b>"wo"</b> "rld now" <p>"P"</p> <br/> <a>" go"</a> [button]
class TextRunsTest : public ::testing::Test {
 protected:
  class Box : public Node {
   public:
    void Measure(LayoutContext&, const LayoutConstraints&, MeasureResult&) const override {}
  };

  void SetUp() override {
    root.AddChild(std::make_unique<Text>("Hello "));
    bold = root.AddChild(std::make_unique<Span>());
    bold->SetProperty("font-weight", "bold");
    bold->AddChild(std::make_unique<Text>("wo"));
    root.AddChild(std::make_unique<Text>("rld now"));
    paragraph = root.AddChild(std::make_unique<Paragraph>());
    paragraph->AddChild(std::make_unique<Text>("P"));
    line_break = root.AddChild(std::make_unique<LineBreak>());
    link = root.AddChild(std::make_unique<Link>());
    link->mutable_actions().push_back(LayoutAction{kGotoUrl, kScopeItem, u"", u"http://x/", u"", {}});
    link->AddChild(std::make_unique<Text>(" go"));
    // The embedded box takes one character of the text, the "Z" at 19 to 20, and is cut into
    // segments like a one-letter word.
    embedded = root.AddChild(std::make_unique<EmbeddedNode>(std::make_unique<Box>()));
    root.BuildTextRuns();
  }

  Span root;
  Span* bold = nullptr;
  Paragraph* paragraph = nullptr;
  LineBreak* line_break = nullptr;
  Link* link = nullptr;
  EmbeddedNode* embedded = nullptr;
};

TEST_F(TextRunsTest, FlattensTheTreeIntoRunsOverOneText) {
  EXPECT_EQ(root.text(), "Hello world nowP goZ");
  struct Want {
    const char* kind;  // text, para, br
    size_t start, end;
    const TextContainerNode* node;
    bool link;
  };
  const Want want[] = {
      {"text", 0, 6, static_cast<const TextContainerNode*>(root.children()[0].get()), false},
      {"text", 6, 8, static_cast<const TextContainerNode*>(bold->children()[0].get()), false},
      {"text", 8, 15, static_cast<const TextContainerNode*>(root.children()[2].get()), false},
      {"para", 0, 0, paragraph, false},
      {"text", 15, 16, static_cast<const TextContainerNode*>(paragraph->children()[0].get()), false},
      {"br", 0, 0, paragraph, false},  // a paragraph ends its last line
      {"br", 0, 0, line_break, false},
      {"text", 16, 19, static_cast<const TextContainerNode*>(link->children()[0].get()), true},
      {"text", 19, 20, embedded, false},  // the placeholder carries no link
  };
  ASSERT_EQ(root.runs().size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const TextRun& run = *root.runs()[i];
    // Paragraph starts and breaks own no text: their start and end stay 0 rather than giving their
    // place in the string.
    const std::string kind = run.paragraph_start ? "para" : run.line_break ? "br" : "text";
    EXPECT_EQ(kind, want[i].kind);
    EXPECT_EQ(run.start, want[i].start);
    EXPECT_EQ(run.end, want[i].end);
    EXPECT_EQ(run.node, want[i].node);
    // Compares addresses: the runs share the root's string and hold no copies of it.
    EXPECT_EQ(run.text, &root.text());
    EXPECT_EQ(run.link, want[i].link ? &link->actions() : nullptr);
  }
  // Each run's style is its own node's text properties, read with
  // inheritance up to the text root.
  EXPECT_TRUE(root.runs()[1]->style.bold_set);
  EXPECT_TRUE(root.runs()[1]->style.bold);
  EXPECT_FALSE(root.runs()[0]->style.bold_set);
  EXPECT_FALSE(root.runs()[2]->style.bold_set);
}

// "world" covers 6 to 11 and the bold run ends at 8, so it is cut into "wo" and "rld", and glued
// marks the front piece as going on in a later run. "now" is glued to "P" in the same way, across
// the paragraph's empty run.
TEST_F(TextRunsTest, CutsSegmentsAtRunBoundariesAndGluesTheFrontPieces) {
  const char* want[] = {
      "w:Hello s: ", "w:wo+", "w:rld s:  w:now+", "", "w:P", "", "", "s:  w:go+", "w:Z",
  };
  ASSERT_EQ(root.runs().size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const TextRun& run = *root.runs()[i];
    EXPECT_EQ(Describe(run.segments), want[i]);
    for (const BreakSegment& s : run.segments) {
      EXPECT_EQ(s.run, &run);
      EXPECT_GE(s.start, run.start);
      EXPECT_LE(s.end, run.end);
    }
  }
  // The root keeps the shaper's segments whole.
  EXPECT_EQ(Describe(root.segments()), "w:Hello s:  w:world s:  w:nowP s:  w:goZ");
}

TEST_F(TextRunsTest, BuildingAgainReplacesTheRuns) {
  const size_t runs = root.runs().size();
  root.BuildTextRuns();
  EXPECT_EQ(root.runs().size(), runs);
  EXPECT_EQ(root.text(), "Hello world nowP goZ");
}

TEST(TextRuns, EmptyRootHasNoRuns) {
  Span root;
  root.AddChild(std::make_unique<Text>(""));
  root.BuildTextRuns();
  EXPECT_TRUE(root.runs().empty());
  EXPECT_TRUE(TextFlowState(root.runs()).AtEnd());
}

// A read without a segment marks the end of its run, and a read without a run marks the end of the
// text. Runs with no segments still give their one end, so the paragraph start and the breaks show
// as a lone "|": 10 segments and 9 runs make 19 reads.
TEST_F(TextRunsTest, CursorReadsSegmentsAndOneEndPerRun) {
  TextFlowState cursor(root.runs());
  std::vector<std::string> reads;
  for (;;) {
    const TextFlowState::Read read = cursor.NextSegment();
    if (!read.run)
      break;
    reads.push_back(read.segment ? Piece(*read.segment) : "|");
  }
  const std::vector<std::string> want = {"Hello", " ", "|", "wo", "|", "rld", " ", "now", "|", "|",
                                         "P",     "|", "|", "|",  " ", "go", "|", "Z",   "|"};
  EXPECT_EQ(reads, want);
  EXPECT_TRUE(cursor.AtEnd());
  EXPECT_EQ(cursor.NextSegment().run, nullptr);
}

// Three sources are read in turn: the pending segment, the pushed-back ones as a stack, then the
// runs. "Hello" pending at 3 comes first, then the space, then "Hello" at 2, and last the end of
// run 0, since both its segments were read before.
TEST_F(TextRunsTest, PendingAndPushedBackSegmentsComeFirstWithTheirOffsets) {
  TextFlowState cursor(root.runs());
  const TextFlowState::Read hello = cursor.NextSegment();
  const TextFlowState::Read space = cursor.NextSegment();
  cursor.PushBack(*hello.segment, 2);
  cursor.PushBack(*space.segment, space.start);
  cursor.SetPending(*hello.segment, 3);
  EXPECT_FALSE(cursor.AtEnd());

  TextFlowState::Read r = cursor.NextSegment();
  EXPECT_EQ(r.segment, hello.segment);
  EXPECT_EQ(r.start, 3u);
  EXPECT_EQ(r.run, root.runs()[0].get());
  r = cursor.NextSegment();  // last pushed, first read
  EXPECT_EQ(r.segment, space.segment);
  r = cursor.NextSegment();
  EXPECT_EQ(r.segment, hello.segment);
  EXPECT_EQ(r.start, 2u);
  r = cursor.NextSegment();  // then on where the runs were left
  EXPECT_EQ(r.segment, nullptr);
  EXPECT_EQ(r.run, root.runs()[0].get());

  // Copies read on their own.
  TextFlowState copy = cursor;
  copy.NextSegment();
  EXPECT_FALSE(copy == cursor);
  EXPECT_EQ(Piece(*cursor.NextSegment().segment), "wo");
}

}  // namespace
}  // namespace orvella_layout
