#pragma once

// How deep a page's markup nests, counted before it is parsed. The HTML
// engine's parse time grows with the square of the depth and each of its
// error records copies the open-element stack, so hostile nesting is refused
// instead of parsed.

#include <string_view>

namespace ovp {

// Deeper than any real page, yet far below the nesting that gets out of hand.
inline constexpr int kMaxMarkupNesting = 4096;

// An upper bound of how deep the elements of |text| nest: start tags minus
// end tags, counting only elements that need an end tag.
int MarkupNesting(std::string_view text);

}  // namespace ovp
