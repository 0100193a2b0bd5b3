#pragma once

// The process locale: a language, optionally a hyphen and the upper-case
// country ("en-US", "de", "pt-BR"), worked out once from the user-interface
// locale.
//
// Threading: start-up computes it on the application thread before anything
// else reads it; later callers on any thread only read the kept value.

#include <string>

namespace lumetra {

std::u16string GetLocale();
// The locale for a user-interface locale text such as "en_us"; "en-US" when
// the text is empty, "C" or not of the form language[_-country].
std::u16string DetectLocale(const std::u16string& uiLocale);

}  // namespace lumetra
