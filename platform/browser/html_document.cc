#include "platform/browser/html_document.h"

#include <gumbo.h>

#include "platform/browser/markup_nesting.h"

namespace ovp {

namespace {

// Gumbo nests as deep as the markup does; below the deepest level a tree
// may have, children are dropped.
constexpr int kMaxTreeDepth = HtmlNode::kMaxDepth - 2;

// Gumbo copies the stack of open elements into every parse error it keeps,
// which on a large page full of errors costs more than the parse itself;
// nothing reads them, so it keeps none.
constexpr int kParseErrorsKept = 0;

const GumboOptions& ParseOptions() {
  static const GumboOptions options = [] {
    GumboOptions made = kGumboDefaultOptions;
    made.max_errors = kParseErrorsKept;
    return made;
  }();
  return options;
}

std::string TagOf(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN)
    return gumbo_normalized_tagname(element.tag);
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  return std::string(piece.data, piece.length);
}

void Convert(const GumboNode& from, const std::shared_ptr<HtmlNode>& to,
             const std::shared_ptr<HtmlDocument>& owner, int depth) {
  const GumboVector& children = from.type == GUMBO_NODE_DOCUMENT
                                    ? from.v.document.children
                                    : from.v.element.children;
  if (depth > kMaxTreeDepth)
    return;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    std::shared_ptr<HtmlNode> node;
    switch (child->type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        node = HtmlNode::CreateElement(TagOf(child->v.element), owner);
        const GumboVector& attributes = child->v.element.attributes;
        for (unsigned a = 0; a < attributes.length; ++a) {
          const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[a]);
          if (!node->HasAttribute(attribute->name))
            node->SetAttribute(attribute->name, attribute->value);
        }
        Convert(*child, node, owner, depth + 1);
        break;
      }
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE:
        node = HtmlNode::CreateText(child->v.text.text, owner);
        break;
      case GUMBO_NODE_COMMENT:
        node = HtmlNode::CreateComment(child->v.text.text, owner);
        break;
      case GUMBO_NODE_DOCUMENT:
        break;
    }
    // Built before it is connected, so parsing tells the observer nothing.
    if (node)
      to->AppendChild(node);
  }
}

std::shared_ptr<HtmlNode> FirstChildTagged(const std::shared_ptr<HtmlNode>& node,
                                           const char* tag) {
  if (!node)
    return nullptr;
  for (const auto& child : node->child_nodes()) {
    if (child->IsElement() && child->tag() == tag)
      return child;
  }
  return nullptr;
}

}  // namespace

HtmlDocument::HtmlDocument(std::string url) : url_(std::move(url)) {}

HtmlDocument::~HtmlDocument() = default;

std::shared_ptr<HtmlDocument> HtmlDocument::Parse(std::string_view markup, std::string url) {
  std::shared_ptr<HtmlDocument> document(new HtmlDocument(std::move(url)));
  document->root_ = HtmlNode::CreateDocumentNode(document);
  // A hostile page nested past the limit becomes a blank page.
  if (MarkupNesting(markup) > kMaxMarkupNesting)
    markup = std::string_view();
  GumboOutput* output = gumbo_parse_with_options(&ParseOptions(), markup.data(),
                                                 markup.size());
  if (output) {
    Convert(*output->document, document->root_, document, 0);
    gumbo_destroy_output(&ParseOptions(), output);
  }
  if (!document->DocumentElement()) {
    // Gumbo always builds html/head/body; keep that promise if it failed.
    auto html = document->CreateElement("html");
    html->AppendChild(document->CreateElement("head"));
    html->AppendChild(document->CreateElement("body"));
    document->root_->AppendChild(html);
  }
  return document;
}

std::shared_ptr<HtmlNode> HtmlDocument::DocumentElement() const {
  return FirstChildTagged(root_, "html");
}

std::shared_ptr<HtmlNode> HtmlDocument::Head() const {
  return FirstChildTagged(DocumentElement(), "head");
}

std::shared_ptr<HtmlNode> HtmlDocument::Body() const {
  return FirstChildTagged(DocumentElement(), "body");
}

std::string HtmlDocument::Title() const {
  HtmlNode::NodeList titles;
  root_->CollectElementsByTag("title", &titles);
  return titles.empty() ? std::string() : titles.front()->TextContent();
}

std::shared_ptr<HtmlNode> HtmlDocument::GetElementById(const std::string& id) const {
  return root_->FindElementById(id);
}

HtmlNode::NodeList HtmlDocument::GetElementsByTagName(const std::string& tag) const {
  HtmlNode::NodeList list;
  root_->CollectElementsByTag(tag, &list);
  return list;
}

std::shared_ptr<HtmlNode> HtmlDocument::CreateElement(const std::string& tag) {
  return HtmlNode::CreateElement(tag, shared_from_this());
}

std::shared_ptr<HtmlNode> HtmlDocument::CreateText(std::string text) {
  return HtmlNode::CreateText(std::move(text), shared_from_this());
}

HtmlNode::NodeList HtmlDocument::ParseFragment(std::string_view markup) {
  // This gumbo has no fragment entry point: parse a page whose body holds
  // the markup and take the body's children, made for this document.
  if (MarkupNesting(markup) > kMaxMarkupNesting)
    return {};
  const std::string page = "<!DOCTYPE html><html><head></head><body>" + std::string(markup);
  auto holder = HtmlNode::CreateElement("body", shared_from_this());
  GumboOutput* output = gumbo_parse_with_options(&ParseOptions(), page.data(), page.size());
  if (output) {
    const GumboVector& parts = output->root->v.element.children;
    for (unsigned i = 0; i < parts.length; ++i) {
      const auto* part = static_cast<const GumboNode*>(parts.data[i]);
      if (part->type == GUMBO_NODE_ELEMENT && part->v.element.tag == GUMBO_TAG_BODY)
        Convert(*part, holder, shared_from_this(), 0);
    }
    gumbo_destroy_output(&ParseOptions(), output);
  }
  HtmlNode::NodeList nodes = holder->child_nodes();
  holder->RemoveAllChildren();
  return nodes;
}

void HtmlDocument::NotifyInserted(const std::shared_ptr<HtmlNode>& subtree) {
  if (!observer_ || !subtree->IsElement())
    return;
  HtmlNode::NodeList elements{subtree};
  subtree->CollectElementsByTag("*", &elements);
  // The observer may change the tree; it gets a snapshot.
  InsertionObserver observer = observer_;
  for (const auto& element : elements)
    observer(element);
}

}  // namespace ovp
