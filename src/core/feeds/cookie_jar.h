#pragma once

// The plug-in's own small cookie store for page script ("cookieJar"): string
// values filed under a domain and a name, with an expiry in milliseconds
// since 1970 (-1 never, 0 until the process ends, any other value the moment
// it expires). A page may use only the domains its host domain-matches, the
// domain "shared", or any domain when it is on a trusted host; never a public
// suffix ("com", "co.uk"), which would reach every site below it. Each domain
// holds a bounded number and size of cookies. Cookies with an expiry live in
// the settings store's "Cookies" table (group: the domain; keys: name +
// "_value" and name + "_expiretime") and survive the process; they are read
// from there on every lookup. Memory cookies (expiry 0) end with the process.
//
// Threading: the application thread only.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "src/core/app/object_wrapper.h"

namespace lumetra {

class CookieJar {
 public:
  static constexpr size_t kMaxDomainLength = 4096;
  static constexpr size_t kMaxNameLength = 128;
  static constexpr size_t kMaxValueLength = 16384;
  // Per domain: a new cookie past either is refused (one being replaced
  // only needs its new size to fit). Sizes count names and values in UTF-16
  // code units.
  static constexpr size_t kMaxCookiesPerDomain = 50;
  static constexpr size_t kMaxDomainTextLength = 128 * 1024;

  static CookieJar& Instance();

  // A new wrapper with "getCookie" and "setCookie" bound to this jar and to
  // |page_url|.
  void MakeScriptFunctions(const std::u16string& page_url, ObjectWrapperPtr& out);
  // Script methods: [domain, name] and [domain, name, expiry, value].
  VariantPtr getCookie(const std::u16string& page_url, const VariantPtr& arguments);
  VariantPtr setCookie(const std::u16string& page_url, const VariantPtr& arguments);

  static bool MayUseDomain(const std::u16string& page_url, const std::u16string& domain);
  // The domain, then each parent that still has a "." and is no public
  // suffix; false when absent or expired.
  bool GetCookie(const std::u16string& name, const std::u16string& domain, std::u16string& value);
  // False when refused (a public suffix, or no room left in the domain) or
  // when the store could not take it; a failed write leaves no half cookie.
  bool SetCookie(const std::u16string& value,
                 const std::u16string& domain,
                 const std::u16string& name,
                 int64_t expiry);
  // The memory entry, or both stored rows, of (|domain|, |name|).
  bool RemoveCookie(const std::u16string& name, const std::u16string& domain, bool in_memory);
  // Adds one to the decimal number kept in the cookie |name| of |host| (an
  // absent cookie counts as 0) and stores it without expiry; a value that is
  // not a decimal integer is left as it is and the answer is false.
  bool IncrementCounter(const std::u16string& host, const std::u16string& name);
  // Forgets the memory cookies (the stored ones stay in the store).
  void Clear() { memoryCookies.clear(); }

 private:
  CookieJar() = default;
  // A stored cookie of exactly this domain: both rows there, a value that
  // is not empty.
  struct StoredCookie {
    std::u16string value;
    int64_t expiry = 0;
  };
  static bool FindStored(const std::u16string& domain,
                         const std::u16string& name,
                         StoredCookie& out);
  // Every (name, value) filed under |domain|, memory and stored.
  std::vector<std::pair<std::u16string, std::u16string>> CookiesOf(const std::u16string& domain);
  bool HasRoomFor(const std::u16string& domain, const std::u16string& name, size_t value_length);
  std::multimap<std::u16string, std::pair<std::u16string, std::u16string>>::iterator FindMemory(
      const std::u16string& domain, const std::u16string& name);

  // Domain (lower-cased) -> (name, value) of the cookies without expiry.
  std::multimap<std::u16string, std::pair<std::u16string, std::u16string>> memoryCookies;
};

}  // namespace lumetra
