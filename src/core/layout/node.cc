/*
 * Keeps the layout node tree: each node owns its children and points back to its parent, the path
 * by which inherited properties are found. Walks over the tree gather dependencies, and nodes with
 * media list their sources.
 */
#include "src/core/layout/node.h"

#include "src/core/layout/layout_properties.h"

namespace orvella_layout {

Node::Node() = default;

Node::~Node() = default;

// A node's own value wins, even an empty one. With |inherit| the search climbs to the root and the
// default is used only when no ancestor has the name; without it the parent is not asked.
std::string Node::GetProperty(std::string_view name, bool inherit,
                              std::string_view default_value) const {
  const auto own = properties_.find(name);
  if (own != properties_.end())
    return own->second;
  if (inherit && parent_)
    return parent_->GetProperty(name, true, default_value);
  return std::string(default_value);
}

bool Node::CollectMedia(MediaSourceList&) const { return false; }

void Node::Render(LayoutContext&, const LmRect&) const {}

void Node::RegisterDeps(DependencyKeys& keys) const {
  if (truncation_dependency_)
    keys.insert(truncation_dependency_);
  for (const auto& child : children_)
    child->RegisterDeps(keys);
}

bool Node::IsTextContainer() const { return false; }

std::string OwnKeyword(const Node& node, std::string_view name) {
  std::string value = node.GetProperty(name, false, "");
  // The default token counts as no value, so callers see an empty string in both cases.
  if (value == kDefaultValueToken)
    value.clear();
  return value;
}

void Node::SetProperty(std::string name, std::string value) {
  properties_.insert_or_assign(std::move(name), std::move(value));
}

void Node::AdoptChild(std::unique_ptr<Node> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
}

bool Content::CollectMedia(MediaSourceList& list) const {
  // Replaces what the list held, unlike Button, which appends.
  list = media_sources_;
  return true;
}

void Description::RegisterDeps(DependencyKeys& keys) const {
  Node::RegisterDeps(keys);
  if (text_ && InTextFlow())
    keys.insert(text_);
}

bool Button::CollectMedia(MediaSourceList& list) const {
  // Adds four entries in this fixed order, with an empty address for an image not set, so
  // positions keep their meaning.
  for (const std::string* url : {&src_, &hover_src_, &pressed_src_, &clicked_src_}) {
    MediaSource source;
    source.kind = kMediaImage;
    source.url = *url;
    list.push_back(std::move(source));
  }
  return true;
}

void Button::set_images(std::string src, std::string hover, std::string pressed,
                        std::string clicked) {
  src_ = std::move(src);
  hover_src_ = std::move(hover);
  pressed_src_ = std::move(pressed);
  clicked_src_ = std::move(clicked);
}

}  // namespace orvella_layout
