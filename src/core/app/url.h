#pragma once

// A URL split into its five parts (RFC 3986 appendix B) and put back
// together, and the resolution of the links that pages, feeds and layouts
// hold. A value type; the functions here may be called from any thread.

#include <cstdint>
#include <map>
#include <string>

namespace lumetra {

class Url {
 public:
  enum Presence : uint32_t {
    kHasScheme = 0x01,
    kHasAuthority = 0x02,
    kHasPath = 0x04,
    kHasQuery = 0x08,
    kHasFragment = 0x10,
  };
  // Scheme kinds of IsSchemeKind.
  enum SchemeKind { kHttp = 0, kFtp = 1, kJavascript = 2, kAbout = 3 };

  Url() = default;
  // Text that is not well-formed UTF-16 is parsed as the empty text.
  explicit Url(const std::u16string& text);

  std::u16string ToString() const;
  // The label before the public suffix: "site" of w.site.co.uk; may be empty.
  std::u16string GetSecondLevelDomain() const;
  // scheme "://" authority; less when parts are absent.
  std::u16string GetSchemeAndAuthority() const;
  // GetSchemeAndAuthority plus the path.
  std::u16string GetBase() const;
  // GetBase plus "?" and the query.
  std::u16string GetWithoutFragment() const;
  // Keys lower-cased (ASCII), values as written (not percent-decoded); a
  // later key replaces an earlier one. False on an item without "=" (items
  // before it stay in the map).
  bool GetQueryParameters(std::map<std::u16string, std::u16string>& out) const;
  // GetQueryParameters, then true when every name of the null-terminated
  // list (lower case) has an entry.
  bool HasQueryParameters(std::map<std::u16string, std::u16string>& out,
                          const char16_t* const* names) const;
  // Appends the percent-encoded entries in key order ("&" between them, and
  // before them when a query is already there); an empty map removes the
  // query.
  void SetQueryParameters(const std::map<std::u16string, std::u16string>& parameters);
  // False when there is no authority or it is not user@host:digits shaped.
  bool SplitAuthority(std::u16string* host) const;
  // Only "http" is kind kHttp; "https" belongs to no kind.
  static bool IsSchemeKind(const std::u16string& text, int kind);

  uint32_t presence() const { return presence_; }
  bool has_scheme() const { return presence_ & kHasScheme; }
  bool has_authority() const { return presence_ & kHasAuthority; }
  bool has_path() const { return presence_ & kHasPath; }
  bool has_query() const { return presence_ & kHasQuery; }
  bool has_fragment() const { return presence_ & kHasFragment; }
  const std::u16string& scheme() const { return scheme_; }
  const std::u16string& authority() const { return authority_; }
  const std::u16string& path() const { return path_; }
  const std::u16string& query() const { return query_; }
  const std::u16string& fragment() const { return fragment_; }
  // Setting a part makes it present.
  void set_scheme(const std::u16string& v) { Set(kHasScheme, scheme_, v); }
  void set_authority(const std::u16string& v) { Set(kHasAuthority, authority_, v); }
  void set_path(const std::u16string& v) { Set(kHasPath, path_, v); }
  void set_query(const std::u16string& v) { Set(kHasQuery, query_, v); }
  void set_fragment(const std::u16string& v) { Set(kHasFragment, fragment_, v); }
  void clear_query() { Clear(kHasQuery, query_); }
  void clear_fragment() { Clear(kHasFragment, fragment_); }

  bool operator==(const Url&) const = default;

 private:
  void Set(uint32_t bit, std::u16string& part, const std::u16string& v) {
    presence_ |= bit;
    part = v;
  }
  void Clear(uint32_t bit, std::u16string& part) {
    presence_ &= ~bit;
    part.clear();
  }

  uint32_t presence_ = 0;
  std::u16string scheme_;
  std::u16string authority_;
  std::u16string path_;
  std::u16string query_;
  std::u16string fragment_;
};

// Url(text).has_scheme(), without splitting the rest.
bool HasUrlScheme(const std::u16string& text);

// The host of |url| (no user, no port); empty without an authority.
std::u16string GetUrlHost(const Url& url);

// The absolute form of `reference` against `base`. The program's prefixes
// "layout:", "feed:" and "jsfeed:" are kept in front of the resolved rest;
// "orvella:", "thumbnail:" and "urn:" references come back unchanged;
// "resource:/name" names a file of the installation (see below). ".." never
// climbs above the host.
std::u16string ResolveUrl(const std::u16string& base,
                          const std::u16string& reference);

// Gives the full path of an installation resource ("uiparts.tpb",
// "images/x.png"), or empty. The plug-in object installs one when it starts;
// until then "resource:" references resolve as relative ones. A name with a
// ".." component is refused before it is asked, so a reference cannot reach
// outside the resource folder.
using ResourcePathResolver = std::u16string (*)(const std::u16string& name);
void SetResourcePathResolver(ResourcePathResolver resolver);
// The installation's resource folder (the resolver's path for the empty
// name); empty while no resolver is installed.
std::u16string GetResourceFolder();
// The full path of the installation resource |name| ("openHand.cur");
// empty while no resolver is installed or when |name| has a ".." part.
std::u16string GetResourcePath(const std::u16string& name);

// For each entry in key order: the key is a pattern (for example
// "\\{searchTerms\\}"), every match is replaced by the percent-encoded
// value. A key that is not a valid pattern replaces nothing.
std::u16string ExpandUrlTemplate(
    const std::map<std::u16string, std::u16string>& values,
    const std::u16string& url_template);

// `text` when it begins with `prefix` ignoring ASCII case, else prefix + text.
std::u16string EnsurePrefix(const std::u16string& text,
                            const std::u16string& prefix);
// The text after the first ":", or the whole name.
std::u16string StripNamespacePrefix(const std::u16string& name);

}  // namespace lumetra
