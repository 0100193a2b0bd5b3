#pragma once

// Public suffixes: the names under which unrelated parties register their
// own domains ("com", "co.uk", "github.io"). Nothing may be filed under one
// on behalf of a page, or every site below it would share it. The answer
// comes from the Public Suffix List as libpsl keeps it (the newest of its
// built-in list and the system's copy).
//
// Threading: any thread.

#include <string_view>

namespace lumetra {

// True for a listed suffix, compared without ASCII case; one trailing "."
// is ignored. Names the list does not know are not suffixes, so a single
// label of our own ("shared", "localhost") is not one. An empty name is.
bool IsPublicSuffix(std::u16string_view domain);

}  // namespace lumetra
