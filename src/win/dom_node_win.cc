/*
 * Answers DOM queries by locking the weak node reference for the length of each call, asking the
 * HTML node in UTF-8 and converting its reply to UTF-16. When the lock fails, or an element is
 * needed and the node is none, the result is null, false, an empty string or an untouched list, so
 * callers cannot tell a released tree from missing data.
 */
#include "src/win/dom_node_win.h"

#include "platform/browser/html_node.h"
#include "src/core/app/string_utils.h"

namespace lumetra {
namespace {

std::u16string Wide(const std::string& utf8) { return Utf8ToWideString(utf8); }

// Links are reported as written; a browser engine that resolved them against
// a document without an address would have put "about:blank" or "about:" in
// front, and readers rely on neither being there.
std::u16string WithoutAboutPrefix(std::u16string value) {
  // The longer prefix must be tested first: "about:blank#top" becomes "#top", while testing
  // "about:" first would leave "blank#top".
  if (StartsWith(value, u"about:blank")) return value.substr(11);
  if (StartsWith(value, u"about:")) return value.substr(6);
  return value;
}

}  // namespace

// Makes a new wrapper on each call, so two wrappers of one node are different pointers and
// comparing them does not show identity.
DomNodePtr DomNodeWin::Wrap(const std::shared_ptr<ovp::HtmlNode>& node) {
  if (!node) return nullptr;
  return std::make_shared<DomNodeWin>(node);
}

DomNodeWin::DomNodeWin(const std::shared_ptr<ovp::HtmlNode>& node) : node_(node) {}

DomNodeWin::~DomNodeWin() = default;

void DomNodeWin::GetChildNodes(DomNodeList& list) {
  auto node = node_.lock();
  if (!node) return;
  // Children are appended, text nodes included; what the list already holds stays.
  for (const auto& child : node->child_nodes()) list.push_back(Wrap(child));
}

DomNodePtr DomNodeWin::GetParentNode() {
  auto node = node_.lock();
  return node ? Wrap(node->Parent()) : nullptr;
}

std::u16string DomNodeWin::GetNodeName() {
  auto node = node_.lock();
  return node && node->IsElement() ? Wide(node->tag()) : std::u16string();
}

std::u16string DomNodeWin::GetText() {
  auto node = node_.lock();
  return node && node->IsElement() ? Wide(node->InnerText()) : std::u16string();
}

std::u16string DomNodeWin::GetAttribute(const std::u16string& name) {
  auto node = node_.lock();
  if (!node || !node->IsElement()) return {};
  std::string value;
  // A missing attribute reads the same as an empty one; HasAttribute tells them apart.
  if (!node->GetAttribute(WideToUtf8String(name), &value)) return {};
  std::u16string text = Wide(value);
  if (EqualsNoCase(name, u"href") || name == u"src") text = WithoutAboutPrefix(std::move(text));
  return text;
}

bool DomNodeWin::HasAttribute(const std::u16string& name) {
  auto node = node_.lock();
  return node && node->IsElement() && node->HasAttribute(WideToUtf8String(name));
}

void DomNodeWin::SetAttribute(const std::u16string& name, const std::u16string& value) {
  auto node = node_.lock();
  if (!node || !node->IsElement() || name.empty()) return;
  node->SetAttribute(WideToUtf8String(name), WideToUtf8String(value));
}

// Only the direct children, as the readers of these pages expect.
void DomNodeWin::GetElementsByTagName(const std::u16string& name, DomNodeList& list) {
  auto node = node_.lock();
  if (!node) return;
  const std::string wanted = WideToUtf8String(name);
  for (const auto& child : node->child_nodes()) {
    // The comparison is exact, so with lower-case tags "DIV" finds nothing.
    if (child->IsElement() && child->tag() == wanted) list.push_back(Wrap(child));
  }
}

}  // namespace lumetra
