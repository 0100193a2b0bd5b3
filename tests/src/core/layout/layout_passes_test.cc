/*
 * Runs the measure and render passes on small documents and checks sizes, drawing calls and what
 * the context keeps between the two. Read turns XML into a layout, MeasureIn measures its root
 * into a LayoutContext, and Render then draws what measuring collected there, so measuring has to
 * come first. In most tests a RecordingRenderContext serves both passes and logs the calls. The
 * expected text sizes rest on 5 units a character and 12 a line.
 */
#include "src/core/layout/layout_context.h"

#include <gtest/gtest.h>

#include <string>

#include "src/core/app/xml_document.h"
#include "src/core/layout/empty_layout_document.h"
#include "src/core/layout/image_size.h"
#include "src/core/layout/layout_reader.h"
#include "src/core/layout/node.h"
#include "src/core/layout/text_layout.h"
#include "tests/src/core/layout/layout_dump.h"
#include "tests/support/recording_render_context.h"
#include "tests/support/test_data.h"

namespace orvella_layout {
namespace {

using ovtest::RecordingRenderContext;

OvLayoutPtr Read(const std::string& xml) {
  const lumetra::DomDocumentPtr doc = lumetra::LoadXmlDocumentFromBytes(0, xml);
  EXPECT_TRUE(doc) << "not well-formed:\n" << xml;
  if (!doc)
    return nullptr;
  const LayoutReadResult read = ReadLayout(doc->GetDocumentElement(), u"http://feeds.example/",
                                           u"http://cdn.example/item.xsl");
  EXPECT_TRUE(read.layout) << read.error;
  return read.layout;
}

// "w x h" with the shortest form of each float.
std::string SizeText(const LayoutSize& s) {
  // With x and y both 0, the five characters cut from the front are a bracket and two zeros with
  // their spaces, and the one cut at the end is the closing bracket: (0 0 80 40) becomes 80 x 40.
  const std::string rect = ovtest::FormatRect(LmRect{0, 0, s.width, s.height});
  const std::string sizes = rect.substr(5, rect.size() - 6);
  return sizes.substr(0, sizes.find(' ')) + " x " + sizes.substr(sizes.find(' ') + 1);
}

// Measures |node| into |context| as a root: offered (0, 0, width, height).
MeasureResult MeasureIn(LayoutContext& context, const Node& node, float width, float height) {
  LayoutConstraints constraints;
  constraints.max_rect = LmRect{0, 0, width, height};
  // Starts out with zero sizes, which remain when a node has no room for its content.
  MeasureResult result;
  context.Measure(node, constraints, result);
  return result;
}

// Measures the document's root in (0, 0, width, height) and renders it: the
// root's result, then every drawing call.
std::string LayOut(const OvLayout& layout, float width, float height,
                   RecordingRenderContext& recorder, MeasureResult* measured = nullptr) {
  LayoutContext context(&recorder);
  const MeasureResult result = MeasureIn(context, *layout.root, width, height);
  context.Render(LmRect{0, 0, width, height});
  EXPECT_FALSE(context.budget_exhausted());
  if (measured)
    *measured = result;
  return "measured min " + SizeText(result.min_size) + " preferred " +
         SizeText(result.preferred_size) + " size " + SizeText(result.size) + "\n" +
         recorder.Log();
}

// Gives the zero result when the document cannot be read; Read has already recorded why.
MeasureResult MeasureRoot(const std::string& body, float width, float height) {
  const OvLayoutPtr layout = Read(LayoutXml("", body));
  MeasureResult result;
  if (!layout)
    return result;
  RecordingRenderContext recorder;
  LayOut(*layout, width, height, recorder, &result);
  return result;
}

TEST(LayoutPasses, FixtureDocumentsRenderTheirGoldenLogs) {
  struct Golden {
    const char* name;
    float width, height;
  };
  // The numbers are the offered width and height. Each .log file holds for its own pair only, so
  // changing one needs a new log.
  const Golden kGoldens[] = {
      {"box_model", 300, 200},       {"z_order", 200, 50},
      {"gradients", 100, 100},       {"show_if_truncated", 100, 100},
      {"image_scaling", 400, 400},   {"stacks", 300, 300},
      {"ellipsis", 300, 100},        {"nowrap", 300, 100},
      {"flex_sharing", 300, 100},    {"priority_trimming", 200, 100},
      {"packing_alignment", 300, 300},
  };
  for (const Golden& g : kGoldens) {
    SCOPED_TRACE(g.name);
    const std::string base = std::string("layout/render/") + g.name;
    const OvLayoutPtr layout = Read(ovtest::ReadTestData(base + ".xml"));
    ASSERT_TRUE(layout);
    RecordingRenderContext recorder;
    recorder.media_sizes["natural"] = LayoutSize{80, 40};
    recorder.media_sizes["button"] = LayoutSize{32, 16};
    EXPECT_EQ(LayOut(*layout, g.width, g.height, recorder), ovtest::ReadTestData(base + ".log"));
  }
}

TEST(LayoutPasses, BoxModelWrapsTheContentMeasurement) {
  struct Case {
    const char* name;
    const char* body;
    LayoutSize size;
  };
  // Each body is offered 200 by 100. In the last case the padding takes 120 each way, which leaves
  // 80 across but nothing down, so the size stays 0 by 0.
  const Case kCases[] = {
      // Margin 2, padding 3 and border 1 add 12 each way.
      {"insets", "<xul:hbox style='margin: 2px; padding: 3px; border: 1px solid #000'>"
                 "<xul:hbox width='30' height='10'/></xul:hbox>",
       {42, 22}},
      // "width" caps the offered 200 and raises the minimum to itself.
      {"width", "<xul:vbox><xul:hbox width='50' height='10'/></xul:vbox>", {50, 10}},
      // A failed border shorthand counts for nothing.
      {"bad border", "<xul:hbox style='border: 4px dotted #000' width='30' height='10'/>",
       {30, 10}},
      // A node whose content has no room keeps the result it was given.
      {"no room", "<xul:hbox style='padding: 60px'><xul:hbox width='30'/></xul:hbox>", {0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const MeasureResult r = MeasureRoot(c.body, 200, 100);
    EXPECT_EQ(r.size, c.size);
  }
}

// The text takes 20 of the description's 100 units, so it is not truncated, and the box that
// depends on truncation stays hidden.
TEST(LayoutPasses, HiddenDependentGetsNoEntryAndNoSize) {
  const OvLayoutPtr layout = Read(LayoutXml(
      "", "<xul:vbox style='-ov-text-truncate-mode: ellipsis'>"
          "<xul:description id='d' width='100'>fits</xul:description>"
          "<xul:hbox id='more' height='10' style='-ov-show-if-description-truncated-idref: d; "
          "-ov-occlusion-group-id: g'/></xul:vbox>"));
  ASSERT_TRUE(layout);
  RecordingRenderContext recorder;
  LayoutContext context(&recorder);
  const MeasureResult result = MeasureIn(context, *layout->root, 200, 100);
  for (const auto& layer : context.render_list()) {
    for (const auto& entry : layer.entries)
      EXPECT_NE(entry->node->id(), "more");
  }
  // A hidden node also stays out of its occlusion group, and as this one was the only member, the
  // group does not exist.
  EXPECT_EQ(context.FindOcclusionGroup("g"), nullptr);
  // One text line is 12 high; the hidden box would have added its 10.
  EXPECT_EQ(result.size.height, 12);
}

TEST(LayoutPasses, MergingMovesRectanglesButNotTextBoxes) {
  const OvLayoutPtr layout =
      Read(LayoutXml("", "<xul:hbox id='h' style='-ov-occlusion-group-id: g'>"
                         "<xul:description id='d'>word</xul:description></xul:hbox>"));
  ASSERT_TRUE(layout);
  RecordingRenderContext recorder;
  LayoutContext parent(&recorder);
  // The child is built on the parent but measured into on its own, so the parent's list fills only
  // through MergeChild.
  LayoutContext child(parent);
  MeasureIn(child, *layout->root, 100, 50);
  const TextBoxRendering* box = child.FindTextBoxById("d");
  ASSERT_TRUE(box);
  ASSERT_FALSE(box->lines.empty());
  const float line_x = box->lines[0].items.at(0).x;

  // Shifts what the child collected by (10, 5) and empties its list: the word's rectangle (0, 0,
  // 20, 12) becomes (10, 5, 20, 12).
  parent.MergeChild(child, LayoutPoint{10, 5});
  EXPECT_TRUE(child.render_list().empty());
  ASSERT_EQ(parent.render_list().size(), 1u);
  const auto& entries = parent.render_list()[0].entries;
  ASSERT_EQ(entries.size(), 2u);
  // The box is as wide as its text, "word", and one line high.
  EXPECT_EQ(entries[0]->rect, (LmRect{10, 5, 20, 12}));
  EXPECT_EQ(entries[1]->rect.x, 10);
  const std::vector<LmRect>* group = parent.FindOcclusionGroup("g");
  ASSERT_TRUE(group);
  EXPECT_EQ(group->at(0), (LmRect{10, 5, 20, 12}));
  const TextBoxRendering* moved = parent.FindTextBoxById("d");
  // The address is the same as before, so the text box changes hands without being copied and
  // pointers to it survive a merge.
  ASSERT_EQ(moved, box);
  EXPECT_EQ(moved->lines[0].items.at(0).x, line_x);
  EXPECT_EQ(child.FindTextBoxById("d"), box) << "found through the parent";
}

TEST(ImageSize, ScaleModesBetweenMinimumAndMaximum) {
  struct Case {
    const char* name;
    ScaleMode mode;
    LayoutSize maximum;
    LayoutSize natural;
    AutoSizeMode auto_size;
    LayoutSize min, preferred, size;
  };
  const LayoutSize k200x100{200, 100};
  // Scaling keeps the proportions and takes the smaller factor: 200 by 100 in 100 by 100 gives 0.5
  // across and 1 down, so 100 by 50; in 400 by 400 it gives 2 and 4, so 400 by 200. Stretching
  // treats each axis alone: kStretchX takes the width to 400 and leaves the height at 100.
  const Case kCases[] = {
      {"shrinks to fit", kScaleBoth, {100, 100}, k200x100, kAutoSizeNone, {0, 0}, {100, 50},
       {100, 50}},
      {"fills, prefers natural", kScaleBoth, {400, 400}, k200x100, kAutoSizeNone, {0, 0},
       {200, 100}, {400, 200}},
      {"never enlarges", kScaleDown, {400, 400}, k200x100, kAutoSizeNone, {0, 0}, {200, 100},
       {200, 100}},
      {"never shrinks", kScaleUp, {400, 400}, k200x100, kAutoSizeNone, {200, 100}, {200, 100},
       {400, 200}},
      {"natural", kScaleNone, {50, 50}, k200x100, kAutoSizeNone, k200x100, k200x100, k200x100},
      {"stretches", kStretchBoth, {400, 300}, k200x100, kAutoSizeNone, {0, 0}, {200, 100},
       {400, 300}},
      {"stretches across", kStretchX, {400, 300}, k200x100, kAutoSizeNone, {0, 100}, {200, 100},
       {400, 100}},
      {"stretches down", kStretchY, {400, 300}, k200x100, kAutoSizeNone, {200, 0}, {200, 100},
       {200, 300}},
      // Auto-sized across, the width only fills as far as the natural size.
      {"auto width", kStretchBoth, {400, 300}, k200x100, kAutoSizeWidth, {0, 0}, {200, 100},
       {200, 300}},
      {"one unit wide", kScaleBoth, {400, 400}, {1, 50}, kAutoSizeNone, {0, 0}, {0, 0}, {0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MeasureResult r;
    ComputeImageSize(LayoutSize{}, c.maximum, c.natural, c.mode, c.auto_size, r);
    // An axis that the mode will not shrink has the natural size as its minimum: kStretchX gives 0
    // by 100, kScaleUp 200 by 100.
    EXPECT_EQ(r.min_size, c.min);
    EXPECT_EQ(r.preferred_size, c.preferred);
    EXPECT_EQ(r.size, c.size);
  }
}

// Each box is 60 wide and one line high. At 5 units a character, "one two" takes 35 and "one two
// three" would take 65, so the first box stops after "two" and the second starts with "three". The
// rest does not fit there either, and as no box follows to take it, that one counts as truncated.
TEST(NodeMeasure, DescriptionsOfAFlowSqueezeAndOnlyTheLastIsCut) {
  const OvLayoutPtr layout = Read(LayoutXml(
      "", "<xul:vbox style='-ov-text-truncate-mode: ellipsis'>"
          "<xul:description id='first' width='60' height='12'/>"
          "<xul:description id='last' width='60' height='12'/></xul:vbox>"
          "<ov:textFlow><xul:description idref='first'/><xul:description idref='last'/>"
          "one two three four five six seven</ov:textFlow>"));
  ASSERT_TRUE(layout);
  RecordingRenderContext recorder;
  LayoutContext context(&recorder);
  MeasureIn(context, *layout->root, 200, 100);
  context.Render(LmRect{0, 0, 200, 100});
  const TextBoxRendering* first = context.FindTextBoxById("first");
  const TextBoxRendering* last = context.FindTextBoxById("last");
  ASSERT_TRUE(first && last);
  EXPECT_FALSE(first->truncated);
  EXPECT_TRUE(last->truncated);
  // The last one goes on where the first stopped and ends in "…".
  const std::string log = recorder.Log();
  const size_t last_box = log.find("BeginTextBox last");
  ASSERT_NE(last_box, std::string::npos) << log;
  // When the word is missing, find returns npos, the largest value, so this fails for an absent
  // word as well as for a misplaced one.
  EXPECT_LT(log.find("\"one\""), last_box) << log;
  EXPECT_EQ(log.find("\"one\"", last_box), std::string::npos) << log;
  EXPECT_NE(log.find("\"three\"", last_box), std::string::npos) << log;
  EXPECT_NE(log.find("\"\xE2\x80\xA6\"", last_box), std::string::npos) << log;
  // The first and last match agree, so there is exactly one ellipsis, and the check above puts it
  // in the last box.
  EXPECT_EQ(log.find("\"\xE2\x80\xA6\""), log.rfind("\"\xE2\x80\xA6\"")) << log;
}

TEST(NodeMeasure, SizesReportedByKind) {
  struct Case {
    const char* name;
    const char* body;
    LayoutSize min, preferred, size;
  };
  // The text "four five" has 9 characters, so it prefers 45, and its words have 4, so it needs at
  // least 20. The offer is 120 by 80, which the text field and the empty box take whole.
  const Case kCases[] = {
      {"text field fills", "<ov:textField>abc</ov:textField>", {120, 80}, {120, 80}, {120, 80}},
      // A description may narrow to its widest word; flex lowers its
      // minimum height to 1 and widens it to the offered width.
      {"flexible description",
       "<xul:hbox><xul:description flex='1'>four five</xul:description></xul:hbox>",
       {20, 1}, {45, 12}, {120, 12}},
      {"description", "<xul:hbox><xul:description>four five</xul:description></xul:hbox>",
       {20, 12}, {45, 12}, {45, 12}},
      // Without children a box takes what it is offered.
      {"empty box", "<xul:vbox/>", {1, 1}, {1, 1}, {120, 80}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const MeasureResult r = MeasureRoot(c.body, 120, 80);
    EXPECT_EQ(r.min_size, c.min);
    EXPECT_EQ(r.preferred_size, c.preferred);
    EXPECT_EQ(r.size, c.size);
  }
}

TEST(LayoutPasses, RunawayDocumentsStopAtTheWorkBudget) {
  // Every box re-measures its flexible children as shares change and again
  // at placement; nested deep enough, that alone would run for ages.
  std::string body;
  // Each level nests two boxes, so 45 make 90. That stays below the reader's limit of 100 levels,
  // past which reading would fail before measuring began.
  constexpr int kLevels = 45;
  for (int i = 0; i < kLevels; ++i)
    body += "<xul:hbox style='background-color: #fff'><xul:description flex='1'>a b"
            "</xul:description><xul:vbox flex='2'>";
  for (int i = 0; i < kLevels; ++i)
    body += "</xul:vbox></xul:hbox>";
  const OvLayoutPtr layout = Read(LayoutXml("", body));
  ASSERT_TRUE(layout);
  DefaultMeasurementRenderContext measuring;
  LayoutContext context(&measuring);
  MeasureIn(context, *layout->root, 1000, 800);
  EXPECT_TRUE(context.budget_exhausted());
  // What was measured before the budget ran out still draws.
  RecordingRenderContext drawing;
  // Render draws through the context set at that time, so the new recorder holds drawing calls
  // only and none from measuring.
  context.set_render_context(&drawing);
  context.Render(LmRect{0, 0, 1000, 800});
  // Although 45 boxes have a background, three calls are made in all, and the middle one is a
  // fill. Calling rfind with position 0 tests for a prefix.
  ASSERT_EQ(drawing.calls.size(), 3u);
  EXPECT_EQ(drawing.calls[1].rfind("FillRect ", 0), 0u) << drawing.calls[1];
}

// The document has no content to give it a size, so 64 by 48 comes from the offer.
TEST(EmptyLayoutDocument, MeasuresToTheOfferedSize) {
  const OvLayoutPtr empty = EmptyLayoutDocument();
  ASSERT_TRUE(empty);
  RecordingRenderContext recorder;
  MeasureResult result;
  LayOut(*empty, 64, 48, recorder, &result);
  EXPECT_EQ(result.size, (LayoutSize{64, 48}));
}

}  // namespace
}  // namespace orvella_layout
