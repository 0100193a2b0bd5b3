/*
 * Gathers an element's name, source and surrounding link once, in the constructor, so later
 * readers need not walk the document again.
 */
#include "src/core/app/page_element_info.h"

#include "src/core/app/string_utils.h"

namespace lumetra {

PageElementInfo::PageElementInfo(const DomNodePtr& element, const std::u16string& page_url)
    : node(element), page_url(page_url) {
  // With a null element only page_url is set.
  if (!node) return;
  tag_name = node->GetNodeName();
  // The element counts itself: an "a" is its own anchor.
  anchor = node;
  // Ends with a null anchor once the ancestors run out.
  while (anchor && CompareNoCase(u"a", anchor->GetNodeName().c_str()) != 0) {
    anchor = anchor->GetParentNode();
  }
  if (anchor && anchor->HasAttribute(u"href")) {
    link = UrlDecode(ResolveUrl(page_url, anchor->GetAttribute(u"href")));
  }
  if (node->HasAttribute(u"src")) {
    source = UrlDecode(ResolveUrl(page_url, node->GetAttribute(u"src")));
  }
}

}  // namespace lumetra
