#pragma once

// A live page's document: the node tree gumbo parses from the page's markup,
// its address, and a hook that hears of every element the page inserts
// later (so that scripts added by script get loaded). Used only on the page's
// own thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/browser/html_node.h"

namespace ovp {

class HtmlDocument : public std::enable_shared_from_this<HtmlDocument> {
 public:
  using InsertionObserver = std::function<void(const std::shared_ptr<HtmlNode>& element)>;

  // Parses |markup| (UTF-8) the way a browser does: any input gives a tree
  // with html, head and body.
  static std::shared_ptr<HtmlDocument> Parse(std::string_view markup, std::string url);
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;

  const std::string& url() const { return url_; }
  const std::shared_ptr<HtmlNode>& root() const { return root_; }
  std::shared_ptr<HtmlNode> DocumentElement() const;
  std::shared_ptr<HtmlNode> Head() const;
  std::shared_ptr<HtmlNode> Body() const;
  std::string Title() const;

  std::shared_ptr<HtmlNode> GetElementById(const std::string& id) const;
  HtmlNode::NodeList GetElementsByTagName(const std::string& tag) const;
  std::shared_ptr<HtmlNode> CreateElement(const std::string& tag);
  std::shared_ptr<HtmlNode> CreateText(std::string text);
  // The nodes gumbo makes of |markup| as the content of a body element.
  HtmlNode::NodeList ParseFragment(std::string_view markup);

  // Called for each element (in document order) of a subtree that a tree
  // change connects to this document.
  void SetInsertionObserver(InsertionObserver observer) { observer_ = std::move(observer); }
  void NotifyInserted(const std::shared_ptr<HtmlNode>& subtree);

 private:
  explicit HtmlDocument(std::string url);

  std::string url_;
  std::shared_ptr<HtmlNode> root_;
  InsertionObserver observer_;
};

}  // namespace ovp
