/*
 * Finds the scheme or host as a view into the caller's URL and copies it out only once the buffer
 * is known to be large enough. The scheme is checked first, whichever part is asked for.
 */
#include "platform/win32/url_parts.h"

#include <string_view>

namespace {

bool IsSchemeChar(char16_t c, bool first) {
  bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first)
    return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

HRESULT UrlGetPartW(LPCWSTR url, LPWSTR out, DWORD* size, DWORD part, DWORD) {
  if (!url || !out || !size || *size == 0)
    return E_INVALIDARG;
  std::u16string_view text(url);
  size_t colon = text.find(u':');
  if (colon == std::u16string_view::npos || colon == 0)
    return E_INVALIDARG;
  for (size_t i = 0; i < colon; ++i) {
    if (!IsSchemeChar(text[i], i == 0))
      return E_INVALIDARG;
  }
  std::u16string_view result;
  if (part == URL_PART_SCHEME) {
    result = text.substr(0, colon);
  } else if (part == URL_PART_HOSTNAME) {
    std::u16string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != u"//")
      return E_FAIL;
    rest.remove_prefix(2);
    // With no delimiter the search gives npos, and substr then takes the whole rest.
    std::u16string_view authority = rest.substr(0, rest.find_first_of(u"/?#\\"));
    // The last @ ends the user information, so an earlier one counts as part of it.
    size_t at = authority.rfind(u'@');
    if (at != std::u16string_view::npos)
      authority.remove_prefix(at + 1);
    // A bracketed host contains colons itself, so it is cut at the bracket: [::1]:80 gives [::1],
    // brackets kept.
    if (!authority.empty() && authority.front() == u'[') {
      size_t close = authority.find(u']');
      if (close == std::u16string_view::npos)
        return E_INVALIDARG;
      authority = authority.substr(0, close + 1);
    } else {
      authority = authority.substr(0, authority.find(u':'));
    }
    if (authority.empty())
      return E_FAIL;
    result = authority;
  } else {
    return E_INVALIDARG;
  }
  // An 11-character host needs room for 12; otherwise |out| stays untouched.
  if (result.size() + 1 > *size) {
    *size = static_cast<DWORD>(result.size() + 1);
    return E_POINTER;
  }
  std::copy(result.begin(), result.end(), out);
  out[result.size()] = 0;
  *size = static_cast<DWORD>(result.size());
  return S_OK;
}
