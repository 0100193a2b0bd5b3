#pragma once

// The nodes of a description's text: paragraphs, line breaks, spans, links,
// plain text and layout nodes embedded in the text. They measure and draw
// nothing themselves; the owning description lays the text out from the
// runs that BuildTextRuns makes on the text root.

#include <memory>
#include <string>
#include <vector>

#include "src/core/layout/node.h"
#include "src/core/render/text_run.h"

namespace orvella_layout {

class TextContainerNode : public Node {
 public:
  TextContainerNode();
  ~TextContainerNode() override;

  // With |inherit| and an owner, the owner's answer replaces the default
  // first: a node embedded in a description's text inherits from its text
  // ancestors first and from the description and its ancestors last. Plain
  // text nodes have no owner, so their inheritance ends at the text root.
  std::string GetProperty(std::string_view name, bool inherit,
                          std::string_view default_value) const override;
  void Measure(LayoutContext& context, const LayoutConstraints& constraints,
               MeasureResult& result) const override;
  bool IsTextContainer() const override;

  // What run building asks of each node of the text.
  virtual const LayoutActionList* GetLinkActions() const;
  virtual bool StartsParagraph() const;
  virtual bool EndsLine() const;
  virtual bool IsParagraph() const;
  virtual const std::string* GetText() const;
  virtual const Node* GetEmbeddedNode() const;

  // On a text root: flattens the subtree into styled runs over one UTF-8
  // text and splits the text into break units. Replaces what an earlier
  // call built.
  void BuildTextRuns();

  // Written by BuildTextRuns, on a text root only.
  const std::string& text() const { return text_; }
  const std::vector<BreakSegment>& segments() const { return segments_; }
  const TextRunList& runs() const { return runs_; }

  // Set only on an embedded node: the description whose text holds it.
  const Node* owner() const { return owner_; }
  void set_owner(const Node* owner) { owner_ = owner; }

 private:
  std::vector<BreakSegment> segments_;
  std::string text_;
  TextRunList runs_;
  const Node* owner_ = nullptr;
};

// <p>: starts a paragraph and ends its last line.
class Paragraph : public TextContainerNode {
 public:
  bool StartsParagraph() const override { return true; }
  bool EndsLine() const override { return true; }
  bool IsParagraph() const override { return true; }
};

// <br>.
class LineBreak : public TextContainerNode {
 public:
  bool EndsLine() const override { return true; }
};

// <span>, <b>, <i>, <u>, every text root, and a description or text flow
// nested in text.
class Span : public TextContainerNode {};

class Text : public TextContainerNode {
 public:
  explicit Text(std::string text) : text_(std::move(text)) {}
  const std::string* GetText() const override { return &text_; }

 private:
  std::string text_;
};

// <a>: its actions reach every run inside it.
class Link : public Span {
 public:
  const LayoutActionList* GetLinkActions() const override { return &actions_; }
  const LayoutActionList& actions() const { return actions_; }
  LayoutActionList& mutable_actions() { return actions_; }

 private:
  LayoutActionList actions_;
};

// A layout node standing in the text, laid out as one placeholder character
// of its own measured size. The embedded node is its only child.
class EmbeddedNode : public TextContainerNode {
 public:
  explicit EmbeddedNode(std::unique_ptr<Node> embedded);
  const Node* GetEmbeddedNode() const override { return embedded_; }

 private:
  const Node* embedded_;
};

}  // namespace orvella_layout
