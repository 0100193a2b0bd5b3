#pragma once

// The user's interface locale, read from the environment. Any thread.
// Defined by the platform layer (src/win/ui_locale.cc).

#include <string>

namespace lumetra {

// The user's interface locale as 'en_US'; empty when unavailable.
std::u16string GetUserUiLocale();
// The locale form of an RFC 1766 name: 'de-de' gives 'de_DE', 'sr-latn-cs'
// gives 'sr_LATN-cs', a single part stays as it is.
std::u16string UiLocaleFromRfc1766(const std::u16string& name);

}  // namespace lumetra
