#pragma once

// Reads one layout document, already parsed into a DOM tree, into an
// OvLayout: the node tree under the window's first child that is not a text
// flow, the text of every description and text flow with its runs built,
// the text flows chained through their descriptions, the nodes shown only
// when a description is cut tied to it, and the window properties.
//
// Reading is strict and all-or-nothing: the first error of any kind ends it
// and no document results. Layout documents come from the maker's services
// and from feeds, so besides the document's own errors the reader refuses
// nesting deeper than kMaxLayoutNesting (every later pass recurses over the
// tree) and a description named twice by text flows (which would chain a
// flow into a cycle).
//
// Runs on a layout worker thread; it touches nothing shared but the font
// registry, through its own lock.

#include <memory>
#include <string>

#include "src/core/app/dom_node.h"
#include "src/core/layout/ov_layout.h"

namespace orvella_layout {

inline constexpr char16_t kXulNamespaceUri[] =
    u"http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul";
inline constexpr char16_t kXhtmlNamespaceUri[] = u"http://www.w3.org/1999/xhtml";

// Elements and text containers nested inside each other, the window's
// child counting as the first level.
inline constexpr int kMaxLayoutNesting = 100;

struct LayoutReadResult {
  OvLayoutPtr layout;  // empty when reading failed
  std::string error;   // the first error, for diagnostics; empty on success
};

// |window| is the document's xul:window element; |document_base| the
// address the content item came from, |resource_base| that of the layout
// style sheet (references beginning with "resource:" resolve against it).
LayoutReadResult ReadLayout(const lumetra::DomNodePtr& window,
                            const std::u16string& document_base,
                            const std::u16string& resource_base);

// ReadLayout without the error text.
OvLayoutPtr ParseLayout(const lumetra::DomNodePtr& window, const std::u16string& document_base,
                        const std::u16string& resource_base);

}  // namespace orvella_layout
