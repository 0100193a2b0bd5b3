/*
 * Keeps a page's tree of element, text, comment and document nodes, edits it, searches it and
 * writes it out as text or HTML. A parent owns its children through shared pointers while a child
 * points back with a raw pointer, so code that drops a child also clears that pointer. Insertions
 * go through InsertBefore, which checks the move, detaches the node, links it and last tells the
 * document if the node is now connected. Tag and attribute names are kept in lower case and
 * lookups lower their argument to match. The recursive walks rely on the depth limit in
 * CanTakeChild.
 */
#include "platform/browser/html_node.h"

#include <algorithm>
#include <cstdio>

#include "platform/browser/html_document.h"
#include "platform/win32/text.h"

namespace ovp {

namespace {

// Elements that WriteHtml ends after the start tag. The comparison is exact, which works because
// CreateElement has lowered the tag.
bool IsVoidElement(const std::string& tag) {
  static const char* const kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img",
                                      "input", "link", "meta", "param", "source", "track", "wbr"};
  return std::any_of(std::begin(kVoid), std::end(kVoid),
                     [&](const char* name) { return tag == name; });
}

// HTML parsers do not decode entities inside these, so WriteHtml must leave their text unescaped.
bool IsRawTextElement(const std::string& tag) {
  return tag == "script" || tag == "style";
}

// Elements whose start and end each ask AppendText for a line break.
bool IsBlockElement(const std::string& tag) {
  static const char* const kBlock[] = {
      "address", "article", "aside", "blockquote", "body", "dd", "div", "dl", "dt",
      "fieldset", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header",
      "hr", "html", "li", "main", "nav", "ol", "p", "pre", "section", "table", "tr", "ul"};
  return std::any_of(std::begin(kBlock), std::end(kBlock),
                     [&](const char* name) { return tag == name; });
}

// Subtrees that AppendText skips whole; with head goes the page title.
bool IsHiddenForText(const std::string& tag) {
  return tag == "script" || tag == "style" || tag == "head" || tag == "noscript" ||
         tag == "template";
}

// Text a<"b" becomes a&lt;"b" as content and a<&quot;b&quot; as an attribute value. The ampersand
// is escaped in both, or text that already reads &lt; would come back as a bare sign.
void Escape(const std::string& text, bool in_attribute, std::string* out) {
  for (char c : text) {
    switch (c) {
      case '&': *out += "&amp;"; break;
      case '<': *out += in_attribute ? "<" : "&lt;"; break;
      case '>': *out += in_attribute ? ">" : "&gt;"; break;
      case '"': *out += in_attribute ? "&quot;" : "\""; break;
      default: *out += c;
    }
  }
}

}  // namespace

HtmlNode::HtmlNode(Kind kind, std::string tag, const std::shared_ptr<HtmlDocument>& owner)
    : kind_(kind), tag_(std::move(tag)), owner_(owner) {}

// A child may outlive its parent when someone else holds it; clearing its raw back pointer keeps
// it from reaching freed memory.
HtmlNode::~HtmlNode() {
  for (auto& child : children_)
    child->parent_ = nullptr;
}

// Lowers the tag once here so that later comparisons can be exact.
std::shared_ptr<HtmlNode> HtmlNode::CreateElement(const std::string& tag,
                                                  const std::shared_ptr<HtmlDocument>& owner) {
  return std::shared_ptr<HtmlNode>(new HtmlNode(Kind::kElement, LowerAscii(tag), owner));
}

std::shared_ptr<HtmlNode> HtmlNode::CreateText(std::string text,
                                               const std::shared_ptr<HtmlDocument>& owner) {
  std::shared_ptr<HtmlNode> node(new HtmlNode(Kind::kText, "", owner));
  node->data_ = std::move(text);
  return node;
}

std::shared_ptr<HtmlNode> HtmlNode::CreateComment(std::string text,
                                                  const std::shared_ptr<HtmlDocument>& owner) {
  std::shared_ptr<HtmlNode> node(new HtmlNode(Kind::kComment, "", owner));
  node->data_ = std::move(text);
  return node;
}

std::shared_ptr<HtmlNode> HtmlNode::CreateDocumentNode(const std::shared_ptr<HtmlDocument>& owner) {
  return std::shared_ptr<HtmlNode>(new HtmlNode(Kind::kDocument, "", owner));
}

std::string HtmlNode::TagName() const {
  std::string name = tag_;
  // The cast to unsigned char matters: toupper on a negative char is undefined.
  for (char& c : name)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// The numbers are the DOM's nodeType values.
int HtmlNode::NodeType() const {
  switch (kind_) {
    case Kind::kElement: return 1;
    case Kind::kText: return 3;
    case Kind::kComment: return 8;
    case Kind::kDocument: return 9;
  }
  return 0;
}

// |value| may be null for a mere test, as HasAttribute does; on a miss it is left untouched.
bool HtmlNode::GetAttribute(const std::string& name, std::string* value) const {
  const std::string key = LowerAscii(name);
  for (const auto& [n, v] : attributes_) {
    if (n == key) {
      if (value)
        *value = v;
      return true;
    }
  }
  return false;
}

std::string HtmlNode::AttributeOr(const std::string& name, const std::string& fallback) const {
  std::string value;
  return GetAttribute(name, &value) ? value : fallback;
}

bool HtmlNode::HasAttribute(const std::string& name) const {
  return GetAttribute(name, nullptr);
}

// An existing attribute keeps its place and takes the new value, so WriteHtml lists attributes in
// the order they were first set. Nodes other than elements ignore the call.
void HtmlNode::SetAttribute(const std::string& name, std::string value) {
  if (kind_ != Kind::kElement || name.empty())
    return;
  const std::string key = LowerAscii(name);
  for (auto& [n, v] : attributes_) {
    if (n == key) {
      v = std::move(value);
      return;
    }
  }
  attributes_.emplace_back(key, std::move(value));
}

void HtmlNode::RemoveAttribute(const std::string& name) {
  const std::string key = LowerAscii(name);
  std::erase_if(attributes_, [&](const auto& attribute) { return attribute.first == key; });
}

// Returns an owning pointer made from the raw one, so the parent stays alive while the caller uses
// it.
std::shared_ptr<HtmlNode> HtmlNode::Parent() const {
  return parent_ ? parent_->shared_from_this() : nullptr;
}

std::shared_ptr<HtmlNode> HtmlNode::ParentElement() const {
  return parent_ && parent_->IsElement() ? parent_->shared_from_this() : nullptr;
}

HtmlNode::NodeList HtmlNode::ChildElements() const {
  NodeList elements;
  for (const auto& child : children_) {
    if (child->IsElement())
      elements.push_back(child);
  }
  return elements;
}

// The walk up from this node does two jobs: meeting |child| on the way means the move would make a
// cycle, and the steps give the depth. Under an element directly below the document the depth is
// 2, so a child of Height 3 needs 5 levels, which must not exceed kMaxDepth.
bool HtmlNode::CanTakeChild(const HtmlNode& child) const {
  if (kind_ != Kind::kElement && kind_ != Kind::kDocument)
    return false;
  if (child.kind_ == Kind::kDocument)
    return false;
  int depth = 0;
  for (const HtmlNode* at = this; at; at = at->parent_) {
    if (at == &child)
      return false;
    ++depth;
  }
  return depth + child.Height() <= kMaxDepth;
}

// Counts levels including this node, so a leaf is 1. It visits the whole subtree, which makes
// inserting a large one cost accordingly.
int HtmlNode::Height() const {
  int height = 0;
  for (const auto& child : children_)
    height = std::max(height, child->Height());
  return height + 1;
}

void HtmlNode::Detach() {
  if (!parent_)
    return;
  auto& siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [&](const auto& sibling) { return sibling.get() == this; });
  // Keep this node alive across the erase: the parent's list may hold the
  // last reference.
  std::shared_ptr<HtmlNode> self = shared_from_this();
  if (it != siblings.end())
    siblings.erase(it);
  parent_ = nullptr;
}

bool HtmlNode::AppendChild(const std::shared_ptr<HtmlNode>& child) {
  return InsertBefore(child, nullptr);
}

// A null |ref| appends. False means nothing was changed, since the checks all come before the
// first edit.
bool HtmlNode::InsertBefore(const std::shared_ptr<HtmlNode>& child,
                            const std::shared_ptr<HtmlNode>& ref) {
  if (!child || !CanTakeChild(*child) || child == ref)
    return false;
  if (ref && ref->parent_ != this)
    return false;
  // |child| may refer to the very entry in the old parent's list that Detach erases, so only this
  // copy is used from here on.
  std::shared_ptr<HtmlNode> keep = child;
  keep->Detach();
  // Looked up after Detach, because removing a sibling from this same list would invalidate an
  // earlier iterator.
  auto at = ref ? std::find(children_.begin(), children_.end(), ref) : children_.end();
  children_.insert(at, keep);
  keep->parent_ = this;
  // Comes last, when the tree is whole again, because the observer may change it. Building a
  // detached subtree reports nothing until its top is connected.
  if (keep->IsConnected()) {
    if (auto document = keep->OwnerDocument())
      document->NotifyInserted(keep);
  }
  return true;
}

bool HtmlNode::RemoveChild(const std::shared_ptr<HtmlNode>& child) {
  if (!child || child->parent_ != this)
    return false;
  child->Detach();
  return true;
}

// Back pointers are cleared first, for children that are still held elsewhere after the list lets
// go.
void HtmlNode::RemoveAllChildren() {
  for (auto& child : children_)
    child->parent_ = nullptr;
  children_.clear();
}

// Reaching a document node is not enough: it must also be the root of a document that still
// exists.
bool HtmlNode::IsConnected() const {
  const HtmlNode* top = this;
  while (top->parent_)
    top = top->parent_;
  if (top->kind_ != Kind::kDocument)
    return false;
  auto document = top->OwnerDocument();
  return document && document->root().get() == top;
}

// Walks in document order, leaves this node itself out and adds to |out| without clearing it.
// NotifyInserted depends on both, having put the subtree's top in the list first.
void HtmlNode::CollectElementsByTag(const std::string& tag, NodeList* out) const {
  const std::string key = LowerAscii(tag);
  for (const auto& child : children_) {
    if (child->IsElement() && (key == "*" || child->tag_ == key))
      out->push_back(child);
    child->CollectElementsByTag(key, out);
  }
}

namespace {

// Runs of whitespace give no empty names: "  a  b " yields a and b.
std::vector<std::string> SplitClasses(const std::string& text) {
  std::vector<std::string> classes;
  std::string current;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      if (!current.empty())
        classes.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty())
    classes.push_back(std::move(current));
  return classes;
}

// An element matches when it has each wanted name, in whatever order: "a b" finds class="b c a".
// Names compare with case.
void CollectByClasses(const HtmlNode& node, const std::vector<std::string>& wanted,
                      HtmlNode::NodeList* out) {
  for (const auto& child : node.child_nodes()) {
    if (child->IsElement()) {
      const auto classes = SplitClasses(child->AttributeOr("class"));
      if (std::all_of(wanted.begin(), wanted.end(), [&](const std::string& name) {
            return std::find(classes.begin(), classes.end(), name) != classes.end();
          }))
        out->push_back(child);
    }
    CollectByClasses(*child, wanted, out);
  }
}

}  // namespace

void HtmlNode::CollectElementsByClassName(const std::string& names, NodeList* out) const {
  const auto wanted = SplitClasses(names);
  // Without this test an empty list would match every element, since all_of is true for no names.
  if (!wanted.empty())
    CollectByClasses(*this, wanted, out);
}

// Searches below this node depth first, so of duplicate ids the first in document order wins. The
// id compares with case.
std::shared_ptr<HtmlNode> HtmlNode::FindElementById(const std::string& id) const {
  if (id.empty())
    return nullptr;
  for (const auto& child : children_) {
    std::string value;
    if (child->IsElement() && child->GetAttribute("id", &value) && value == id)
      return child;
    if (auto found = child->FindElementById(id))
      return found;
  }
  return nullptr;
}

// |out| and |pending_break| are shared by the whole walk, so spaces and breaks collapse across
// node borders. A block only asks for a break; the next visible character writes it. For <p>a</p>
// <p>b</p> the space is dropped because a break is pending, and b then gives "a\r\nb".
void HtmlNode::AppendText(std::string* out, bool* pending_break) const {
  if (kind_ == Kind::kText) {
    for (char c : data_) {
      const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
      if (space) {
        // A run of whitespace becomes one space, and none at the start, after a line end or before
        // a pending break.
        if (!out->empty() && out->back() != ' ' && out->back() != '\n' && !*pending_break)
          *out += ' ';
        continue;
      }
      if (*pending_break) {
        while (!out->empty() && out->back() == ' ')
          out->pop_back();
        // Nothing has been written yet, so the first block does not begin the text with an empty
        // line.
        if (!out->empty())
          *out += "\r\n";
        *pending_break = false;
      }
      *out += c;
    }
    return;
  }
  if (kind_ == Kind::kComment || (kind_ == Kind::kElement && IsHiddenForText(tag_)))
    return;
  // Unlike a block, br writes its break at once, so a<br><br>b keeps its empty line. It also
  // absorbs a break still pending from a block.
  if (kind_ == Kind::kElement && tag_ == "br") {
    while (!out->empty() && out->back() == ' ')
      out->pop_back();
    *out += "\r\n";
    *pending_break = false;
    return;
  }
  const bool block = kind_ == Kind::kElement && IsBlockElement(tag_);
  // A flag and not a count, so nested blocks that open or close together still give a single
  // break.
  if (block)
    *pending_break = true;
  for (const auto& child : children_)
    child->AppendText(out, pending_break);
  if (block)
    *pending_break = true;
}

// Starts at the children, so the hidden-tag test does not apply to this node: a script element
// asked directly returns its own code.
std::string HtmlNode::InnerText() const {
  std::string text;
  bool pending_break = false;
  for (const auto& child : children_)
    child->AppendText(&text, &pending_break);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

void HtmlNode::SetInnerText(const std::string& text) {
  if (kind_ != Kind::kElement)
    return;
  // The old children go even when |text| is empty, which leaves the element without any.
  RemoveAllChildren();
  if (!text.empty())
    AppendChild(CreateText(text, owner_.lock()));
}

// The raw text with no collapsing, script and style included. A comment gives its data when asked
// directly but is left out of its parent's text.
std::string HtmlNode::TextContent() const {
  if (kind_ == Kind::kText || kind_ == Kind::kComment)
    return data_;
  std::string text;
  for (const auto& child : children_) {
    if (child->kind_ != Kind::kComment)
      text += child->TextContent();
  }
  return text;
}

void HtmlNode::WriteHtml(std::string* out) const {
  switch (kind_) {
    case Kind::kText:
      // Escaping here would change the code itself: a<b in a script would come back as a&lt;b.
      if (parent_ && parent_->IsElement() && IsRawTextElement(parent_->tag_))
        *out += data_;
      else
        Escape(data_, false, out);
      return;
    case Kind::kComment:
      *out += "<!--" + data_ + "-->";
      return;
    case Kind::kDocument:
      for (const auto& child : children_)
        child->WriteHtml(out);
      return;
    case Kind::kElement:
      break;
  }
  *out += '<' + tag_;
  for (const auto& [name, value] : attributes_) {
    *out += ' ' + name + "=\"";
    Escape(value, true, out);
    *out += '"';
  }
  *out += '>';
  // Returns before the children, so a void element has neither content nor end tag in the output.
  if (IsVoidElement(tag_))
    return;
  for (const auto& child : children_)
    child->WriteHtml(out);
  *out += "</" + tag_ + '>';
}

std::string HtmlNode::InnerHtml() const {
  std::string html;
  for (const auto& child : children_)
    child->WriteHtml(&html);
  return html;
}

std::string HtmlNode::OuterHtml() const {
  std::string html;
  WriteHtml(&html);
  return html;
}

// An override wins over the data-rect attribute, and text that does not parse leaves the default
// HtmlRect. Parsing goes into a separate value so that a half-read attribute has no effect.
HtmlRect HtmlNode::BoundingRect() const {
  if (rect_override_)
    return *rect_override_;
  std::string text;
  HtmlRect rect;
  if (GetAttribute("data-rect", &text)) {
    HtmlRect parsed;
    char tail = 0;
    // Exactly 4 conversions are wanted: "10, 20, 300, 150" gives 4, "10, 20, 300" gives 3, and
    // "10, 20, 300, 150px" gives 5 because |tail| catches the p. Trailing spaces are accepted.
    if (std::sscanf(text.c_str(), " %d , %d , %d , %d %c", &parsed.x, &parsed.y, &parsed.width,
                    &parsed.height, &tail) == 4 &&
        parsed.width >= 0 && parsed.height >= 0)
      rect = parsed;
  }
  return rect;
}

}  // namespace ovp
