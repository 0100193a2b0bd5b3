/*
 * Turns an OvLayout into indented text and builds the XML documents that tests feed to the reader.
 * Dumper first gives each text root a name, then Run writes the window line, the box tree and the
 * text roots, with DumpNode recursing through children. References between nodes are printed by
 * name and not followed, so links that point back or across do not make the dump loop.
 */
#include "tests/src/core/layout/layout_dump.h"

#include <algorithm>
#include <map>
#include <vector>

#include "src/core/app/utf.h"
#include "src/core/layout/node.h"
#include "src/core/layout/text_container_node.h"

namespace orvella_layout {

namespace {

// The first cast that succeeds names the node, and dynamic_cast also accepts derived classes, so a
// derived kind must be tested before its base.
const char* KindOf(const Node& node) {
  if (dynamic_cast<const Stack*>(&node))
    return "Stack";
  if (dynamic_cast<const HBox*>(&node))
    return "HBox";
  if (dynamic_cast<const VBox*>(&node))
    return "VBox";
  if (dynamic_cast<const Content*>(&node))
    return "Content";
  if (dynamic_cast<const Description*>(&node))
    return "Description";
  if (dynamic_cast<const Button*>(&node))
    return "Button";
  if (dynamic_cast<const TextField*>(&node))
    return "TextField";
  if (dynamic_cast<const Paragraph*>(&node))
    return "Paragraph";
  if (dynamic_cast<const LineBreak*>(&node))
    return "LineBreak";
  if (dynamic_cast<const Link*>(&node))
    return "Link";
  if (dynamic_cast<const Span*>(&node))
    return "Span";
  if (dynamic_cast<const Text*>(&node))
    return "Text";
  if (dynamic_cast<const EmbeddedNode*>(&node))
    return "EmbeddedNode";
  return "Node";
}

// There is no default case, so a compiler that checks enum switches can point out a kind added
// without a name. A value outside the enumeration gives a question mark.
const char* KindOf(MediaKind kind) {
  switch (kind) {
    case kMediaImage:
      return "image";
    case kMediaVideo:
      return "video";
    case kMediaFlash:
      return "flash";
    case kMediaHtml:
      return "html";
  }
  return "?";
}

const char* KindOf(ActionKind kind) {
  switch (kind) {
    case kSetProperty:
      return "set";
    case kRemoveProperty:
      return "remove";
    case kCallMethod:
      return "call";
    case kGotoUrl:
      return "goto";
  }
  return "?";
}

const char* ScopeOf(ActionScope scope) {
  switch (scope) {
    case kScopeItem:
      return "item";
    case kScopeFeed:
      return "feed";
    case kScopeUser:
      return "user";
  }
  return "?";
}

// Escapes newlines, quotes and backslashes so that a node stays on one line and the end of its
// text is clear. Other characters, tabs and UTF-8 bytes included, go through unchanged.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out + "\"";
}

std::string Quoted(const std::u16string& text) { return Quoted(lumetra::WideToUtf8String(text)); }

// Name and value are written even when empty, and a method call has its parentheses even without
// arguments, as in: set user "rating" "5", call item "refresh" "" ().
std::string Actions(const LayoutActionList& actions) {
  std::string out = "[";
  for (size_t i = 0; i < actions.size(); ++i) {
    const LayoutAction& a = actions[i];
    if (i)
      out += ", ";
    out += std::string(KindOf(a.kind)) + " " + ScopeOf(a.scope) + " " + Quoted(a.name) + " " +
           Quoted(a.value);
    if (!a.select_item.empty())
      out += " select=" + Quoted(a.select_item);
    if (a.kind == kCallMethod) {
      out += " (";
      for (size_t j = 0; j < a.arguments.size(); ++j)
        out += (j ? " " : "") + Quoted(a.arguments[j]);
      out += ")";
    }
  }
  return out + "]";
}

class Dumper {
 public:
  explicit Dumper(const OvLayout& layout) : layout_(layout) {
    // The names are needed before the tree is written, because a description prints the name of
    // its text root ahead of that root's own lines.
    for (size_t i = 0; i < layout.text_flows.size(); ++i)
      text_names_[layout.text_flows[i].get()] = "T" + std::to_string(i);
  }

  std::string Run() {
    // Indexed by frame_style, so the order must follow that enumeration and a new style needs an
    // entry here.
    static const char* const kFrames[] = {"none", "auto", "glow", "shadow"};
    out_ = std::string("window interactive=") + (layout_.interactive_mode ? "true" : "false") +
           " flash-links-in-new-tab=" + (layout_.open_flash_links_in_new_tab ? "true" : "false") +
           " frame=" + kFrames[layout_.frame_style] + "\n";
    if (layout_.root)
      DumpNode(*layout_.root, 0);
    for (const auto& root : layout_.text_flows) {
      out_ += "text " + text_names_[root.get()] + " " + Quoted(root->text()) + "\n";
      // Depth 1 puts the root two spaces in, under its heading line.
      DumpNode(*root, 1);
    }
    return out_;
  }

 private:
  // A text root's T name wins over its id, then comes the id, then the kind in angle brackets;
  // null gives a dash. Nodes of one kind without ids therefore print alike.
  std::string Name(const Node* node) {
    if (!node)
      return "-";
    if (const auto text = text_names_.find(node); text != text_names_.end())
      return text->second;
    if (!node->id().empty())
      return "#" + node->id();
    return std::string("<") + KindOf(*node) + ">";
  }

  void DumpNode(const Node& node, int depth) {
    std::string line(2 * depth, ' ');
    line += KindOf(node);
    if (!node.id().empty())
      line += " #" + node.id();
    // A flex of 0 is left out, so its absence in a dump means zero.
    if (node.flex())
      line += " flex=" + std::to_string(node.flex());
    if (node.truncation_dependency())
      line += " dep=" + Name(node.truncation_dependency());
    // Sorting a copy makes the line independent of the order in which the node's own container
    // yields its properties.
    std::vector<std::pair<std::string, std::string>> properties(node.properties().begin(),
                                                                node.properties().end());
    std::sort(properties.begin(), properties.end());
    if (!properties.empty()) {
      line += " {";
      for (size_t i = 0; i < properties.size(); ++i)
        line += (i ? "; " : "") + properties[i].first + ": " + Quoted(properties[i].second);
      line += "}";
    }
    if (const auto* content = dynamic_cast<const Content*>(&node)) {
      line += " sources=[";
      for (size_t i = 0; i < content->media_sources().size(); ++i) {
        const MediaSource& s = content->media_sources()[i];
        line += std::string(i ? ", " : "") + KindOf(s.kind) + " " + s.url;
        if (!s.referer.empty())
          line += " referer=" + s.referer;
        line += " " + std::to_string(s.width) + "x" + std::to_string(s.height);
      }
      line += "]";
    } else if (const auto* d = dynamic_cast<const Description*>(&node)) {
      line += " text=" + Name(d->text());
      if (d->previous_in_flow())
        line += " previous=" + Name(d->previous_in_flow());
      if (d->next_in_flow())
        line += " next=" + Name(d->next_in_flow());
      if (d->continuation_control())
        line += " control=" + Name(d->continuation_control());
    } else if (const auto* b = dynamic_cast<const Button*>(&node)) {
      line += " src=" + b->src() + " hover=" + b->hover_src() + " pressed=" + b->pressed_src() +
              " clicked=" + b->clicked_src();
      if (b->animate_mouse_out())
        line += " animate-mouse-out";
      line += " actions=" + Actions(b->actions());
    } else if (const auto* f = dynamic_cast<const TextField*>(&node)) {
      line += " text=" + Quoted(f->text());
      if (f->action_on_enter())
        line += " action-on-enter";
      line += " actions=" + Actions(f->actions());
    } else if (const auto* link = dynamic_cast<const Link*>(&node)) {
      line += " actions=" + Actions(link->actions());
    } else if (const auto* t = dynamic_cast<const Text*>(&node)) {
      line += " " + Quoted(*t->GetText());
    } else if (const auto* e = dynamic_cast<const EmbeddedNode*>(&node)) {
      line += " owner=" + Name(e->owner());
    }
    // Written before the loop, so a parent's line comes ahead of those of its children.
    out_ += line + "\n";
    for (const auto& child : node.children())
      DumpNode(*child, depth + 1);
  }

  const OvLayout& layout_;
  std::map<const Node*, std::string> text_names_;
  std::string out_;
};

}  // namespace

std::string DumpLayout(const OvLayout& layout) { return Dumper(layout).Run(); }

// Both parts are pasted in unescaped, so they must be XML already: attributes as name='value'
// pairs, or nothing, and a body that may use the xul, html and ov prefixes bound here.
std::string LayoutXml(const std::string& window_attributes, const std::string& body) {
  return "<?xml version='1.0'?>"
         "<xul:window xmlns:xul='http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul'"
         " xmlns:html='http://www.w3.org/1999/xhtml'"
         " xmlns:ov='http://schemas.orvella.net/layout/2008' " +
         window_attributes + ">" + body + "</xul:window>";
}

}  // namespace orvella_layout
