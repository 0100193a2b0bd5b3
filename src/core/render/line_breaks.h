#pragma once

// Line-break opportunities of layout text, found with ICU's line-break rules
// (dictionaries for Thai and the other scripts written without spaces,
// ideographs breaking between characters).
//
// Threading: any thread; each thread keeps its own break iterator.

#include <string>
#include <vector>

#include "src/core/render/text_run.h"

namespace lumetra {

// Appends the words and white-space pieces of UTF-8 |text|: each stretch
// between two break opportunities (and every white-space character) ends a
// piece, which gives a white-space segment for its leading white space, a
// word segment for its core and a white-space segment for its trailing white
// space; a white-space segment that would follow another one is not made, so
// a run of white space is one segment covering its first piece. Offsets are
// bytes of |text| (an ill-formed byte counts as one character); segments
// leave |glued| false and |run| empty. False, with nothing appended, for an
// empty text or when the break rules cannot be loaded.
bool FindLineBreaks(const std::string& text, std::vector<orvella_layout::BreakSegment>& segments);

}  // namespace lumetra
