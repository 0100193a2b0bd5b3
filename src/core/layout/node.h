#pragma once

// The parsed form of a layout document: a tree of nodes with UTF-8 style
// property maps. The reader builds the tree once; from then on nothing
// changes it, so one tree can be measured on a layout worker while an
// earlier layout of it is drawn on the application thread. Measuring state
// lives in the LayoutContext, never in a node, and every operation on a
// built tree is const.
//
// Operations walk the tree recursively (inheritance climbs the parents), so
// the reader bounds how deep a document may nest.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "src/core/layout/layout_action.h"
#include "src/core/layout/layout_geometry.h"

namespace orvella_layout {

class LayoutContext;
class TextContainerNode;
struct LayoutConstraints;
struct MeasureResult;

enum MediaKind : int32_t {
  kMediaImage = 1,
  kMediaVideo = 2,
  kMediaFlash = 3,
  kMediaHtml = 4,
};

// One displayable source of a Content node (or one state image of a Button).
struct MediaSource {
  MediaKind kind = kMediaImage;
  std::string url;      // resolved
  std::string referer;  // resolved; empty when absent
  int32_t width = -1;   // pixels; -1 when unknown
  int32_t height = -1;

  bool operator==(const MediaSource&) const = default;
};
using MediaSourceList = std::vector<MediaSource>;

struct PropertyNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
// Names and values compare exactly.
using PropertyMap = std::unordered_map<std::string, std::string, PropertyNameHash, std::equal_to<>>;

// What RegisterDeps collects: the objects (nodes, shared text roots) that
// tie the measurements of sibling subtrees together.
using DependencyKeys = std::set<const void*>;

class Node {
 public:
  Node();
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // The node's own value of |name|; otherwise, with |inherit|, the parent's
  // answer; otherwise |default_value|. Inheritance is the caller's choice
  // per name (layout_properties.h lists the names read with it).
  virtual std::string GetProperty(std::string_view name, bool inherit,
                                  std::string_view default_value) const;
  // Fills |list| with the node's media; false for nodes without media.
  virtual bool CollectMedia(MediaSourceList& list) const;
  // Sizes the node within |constraints| (its content box) into |result|,
  // which the caller zeroed; measuring state goes into |context|.
  virtual void Measure(LayoutContext& context, const LayoutConstraints& constraints,
                       MeasureResult& result) const = 0;
  // Draws the node's content in |rect| through the context's render
  // context. Nothing by default.
  virtual void Render(LayoutContext& context, const LmRect& rect) const;
  // Adds the truncation dependency, then asks every child.
  virtual void RegisterDeps(DependencyKeys& keys) const;
  virtual bool IsTextContainer() const;

  // Building; the reader's.
  void SetProperty(std::string name, std::string value);
  // Appends |child|, owned by this node from then on, and answers it.
  template <typename T>
  T* AddChild(std::unique_ptr<T> child) {
    T* raw = child.get();
    AdoptChild(std::unique_ptr<Node>(std::move(child)));
    return raw;
  }

  const std::string& id() const { return id_; }
  void set_id(std::string id) { id_ = std::move(id); }
  const PropertyMap& properties() const { return properties_; }
  // Shares of free space along a box's main axis.
  int32_t flex() const { return flex_; }
  void set_flex(int32_t flex) { flex_ = flex; }
  // Null for the root and for text roots.
  const Node* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  // The node whose measurement decides whether this one shows
  // ("-ov-show-if-description-truncated-idref"); the packer keeps the two in
  // one measuring group.
  const Node* truncation_dependency() const { return truncation_dependency_; }
  void set_truncation_dependency(const Node* node) { truncation_dependency_ = node; }

 private:
  void AdoptChild(std::unique_ptr<Node> child);

  std::string id_;
  PropertyMap properties_;
  int32_t flex_ = 0;
  Node* parent_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  const Node* truncation_dependency_ = nullptr;
};

// The node's own value of |name| (no inheritance), with the not-given
// marker read as absent: what keyword properties are compared against.
std::string OwnKeyword(const Node& node, std::string_view name);

// Children laid over each other (XUL stack), all at the stack's position.
// With "-ov-auto-size" naming a child, the stack takes that child's size as
// its own limit.
class Stack : public Node {
 public:
  void Measure(LayoutContext& context, const LayoutConstraints& constraints,
               MeasureResult& result) const override;
};

// A box whose children run along one axis. The packing is written once
// against the orientation operations below; HBox and VBox supply them.
class LinearLayout : public Node {
 public:
  // With children, packs them (box_packer.h); without, takes the offered
  // size, or the minimum along an auto-sized axis.
  void Measure(LayoutContext& context, const LayoutConstraints& constraints,
               MeasureResult& result) const override;

  virtual bool IsHorizontal() const = 0;
  virtual LayoutSize ComposeSize(float main, float cross) const = 0;
  virtual float MainOfSize(const LayoutSize& size) const = 0;
  virtual float CrossOfSize(const LayoutSize& size) const = 0;
  virtual LayoutPoint ComposePoint(float main, float cross) const = 0;
  virtual float MainOfPoint(const LayoutPoint& point) const = 0;
  virtual float CrossOfPoint(const LayoutPoint& point) const = 0;
};

// Main axis x, cross axis y.
class HBox : public LinearLayout {
 public:
  bool IsHorizontal() const override { return true; }
  LayoutSize ComposeSize(float main, float cross) const override { return {main, cross}; }
  float MainOfSize(const LayoutSize& size) const override { return size.width; }
  float CrossOfSize(const LayoutSize& size) const override { return size.height; }
  LayoutPoint ComposePoint(float main, float cross) const override { return {main, cross}; }
  float MainOfPoint(const LayoutPoint& point) const override { return point.x; }
  float CrossOfPoint(const LayoutPoint& point) const override { return point.y; }
};

// Main axis y, cross axis x.
class VBox : public LinearLayout {
 public:
  bool IsHorizontal() const override { return false; }
  LayoutSize ComposeSize(float main, float cross) const override { return {cross, main}; }
  float MainOfSize(const LayoutSize& size) const override { return size.height; }
  float CrossOfSize(const LayoutSize& size) const override { return size.width; }
  LayoutPoint ComposePoint(float main, float cross) const override { return {cross, main}; }
  float MainOfPoint(const LayoutPoint& point) const override { return point.y; }
  float CrossOfPoint(const LayoutPoint& point) const override { return point.x; }
};

// An image or embedded medium; an embed group holds several alternative
// sources.
class Content : public Node {
 public:
  // Replaces |list|'s content with the node's sources.
  bool CollectMedia(MediaSourceList& list) const override;
  // The declared or natural media size scaled by "-ov-image-resize".
  void Measure(LayoutContext& context, const LayoutConstraints& constraints,
               MeasureResult& result) const override;
  void Render(LayoutContext& context, const LmRect& rect) const override;

  const MediaSourceList& media_sources() const { return media_sources_; }
  void AddMediaSource(MediaSource source) { media_sources_.push_back(std::move(source)); }

 private:
  MediaSourceList media_sources_;
};

// A text box. Its text is a tree of text containers under a root owned by
// the document (OvLayout::text_flows); descriptions of one text flow share
// the root and continue each other in document order.
class Description : public Node {
 public:
  // Lays the text out in the offered box (going on where the description
  // before it in its flow stopped), marks it truncated and ends it with an
  // ellipsis where asked, and keeps the text box in the context.
  void Measure(LayoutContext& context, const LayoutConstraints& constraints,
               MeasureResult& result) const override;
  // The text box's runs, embedded nodes left to their own entries.
  void Render(LayoutContext& context, const LmRect& rect) const override;
  // With the node itself, the shared text root when the description is part
  // of a text flow.
  void RegisterDeps(DependencyKeys& keys) const override;

  // Null when the element has no text content.
  const TextContainerNode* text() const { return text_; }
  void set_text(const TextContainerNode* root) { text_ = root; }
  const Description* previous_in_flow() const { return previous_in_flow_; }
  void set_previous_in_flow(const Description* d) { previous_in_flow_ = d; }
  const Description* next_in_flow() const { return next_in_flow_; }
  void set_next_in_flow(const Description* d) { next_in_flow_ = d; }
  bool InTextFlow() const { return previous_in_flow_ || next_in_flow_; }
  // Shown after truncated text; it is also one of the children.
  const Node* continuation_control() const { return continuation_control_; }
  void set_continuation_control(const Node* node) { continuation_control_ = node; }

 private:
  const TextContainerNode* text_ = nullptr;
  const Description* previous_in_flow_ = nullptr;
  const Description* next_in_flow_ = nullptr;
  const Node* continuation_control_ = nullptr;
};

// An image button with four state images and an action list.
class Button : public Node {
 public:
  // Appends one image source per state image (normal, hover, pressed,
  // clicked), empty addresses included.
  bool CollectMedia(MediaSourceList& list) const override;
  // The image's natural size, scaled to fit by default.
  void Measure(LayoutContext& context, const LayoutConstraints& constraints,
               MeasureResult& result) const override;
  void Render(LayoutContext& context, const LmRect& rect) const override;

  const std::string& src() const { return src_; }
  const std::string& hover_src() const { return hover_src_; }
  const std::string& pressed_src() const { return pressed_src_; }
  const std::string& clicked_src() const { return clicked_src_; }
  void set_images(std::string src, std::string hover, std::string pressed, std::string clicked);
  bool animate_mouse_out() const { return animate_mouse_out_; }
  void set_animate_mouse_out(bool animate) { animate_mouse_out_ = animate; }
  const LayoutActionList& actions() const { return actions_; }
  LayoutActionList& mutable_actions() { return actions_; }

 private:
  std::string src_;
  std::string hover_src_;
  std::string pressed_src_;
  std::string clicked_src_;
  bool animate_mouse_out_ = false;
  LayoutActionList actions_;
};

// An editable one-line text with an action list, run on Enter when asked.
class TextField : public Node {
 public:
  // Fills the space it is offered.
  void Measure(LayoutContext& context, const LayoutConstraints& constraints,
               MeasureResult& result) const override;
  void Render(LayoutContext& context, const LmRect& rect) const override;

  const std::string& text() const { return text_; }
  void set_text(std::string text) { text_ = std::move(text); }
  bool action_on_enter() const { return action_on_enter_; }
  void set_action_on_enter(bool on_enter) { action_on_enter_ = on_enter; }
  const LayoutActionList& actions() const { return actions_; }
  LayoutActionList& mutable_actions() { return actions_; }

 private:
  std::string text_;
  bool action_on_enter_ = false;
  LayoutActionList actions_;
};

}  // namespace orvella_layout
