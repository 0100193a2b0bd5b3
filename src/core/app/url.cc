#include "src/core/app/url.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <string_view>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "src/core/app/file_utils.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"

namespace lumetra {

namespace {

const RegexPtr& AuthoritySplitter() {
  // Never destroyed: detached parse threads split URLs while the process
  // exits.
  static const RegexPtr* splitter =
      new RegexPtr(CompileRegex(u"^(?:(.*)@)?([^@:]*)(?::(\\d*))?"));
  return *splitter;
}

std::atomic<ResourcePathResolver> g_resource_resolver{nullptr};

// Where the scheme's ":" is: the first of ":/?#" when it is a ":" after at
// least one character; npos when there is no scheme.
size_t SchemeEnd(const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u':')
      return i > 0 ? i : std::u16string::npos;
    if (c == u'/' || c == u'?' || c == u'#')
      return std::u16string::npos;
  }
  return std::u16string::npos;
}

}  // namespace

// The split of RFC 3986 appendix B, ^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)
// (\?([^#]*))?(#(.*))?, written out: every text matches it, and the path is
// always there, if only empty.
Url::Url(const std::u16string& text) {
  presence_ = kHasPath;
  // Ill-formed text parses as the empty text.
  if (!ovp::IsWellFormedUtf16(text))
    return;
  const size_t size = text.size();
  size_t pos = 0;
  if (const size_t colon = SchemeEnd(text); colon != std::u16string::npos) {
    Set(kHasScheme, scheme_, text.substr(0, colon));
    pos = colon + 1;
  }
  if (text.compare(pos, 2, u"//") == 0) {
    size_t end = pos + 2;
    while (end < size && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
      ++end;
    Set(kHasAuthority, authority_, text.substr(pos + 2, end - pos - 2));
    pos = end;
  }
  size_t path_end = pos;
  while (path_end < size && text[path_end] != u'?' && text[path_end] != u'#')
    ++path_end;
  path_ = text.substr(pos, path_end - pos);
  pos = path_end;
  if (pos < size && text[pos] == u'?') {
    size_t end = pos + 1;
    while (end < size && text[end] != u'#')
      ++end;
    Set(kHasQuery, query_, text.substr(pos + 1, end - pos - 1));
    pos = end;
  }
  if (pos < size && text[pos] == u'#')
    Set(kHasFragment, fragment_, text.substr(pos + 1));
}

bool HasUrlScheme(const std::u16string& text) {
  return SchemeEnd(text) != std::u16string::npos && ovp::IsWellFormedUtf16(text);
}

std::u16string Url::ToString() const {
  std::u16string out;
  if (has_scheme())
    out += scheme_ + u":";
  if (has_authority())
    out += u"//" + authority_;
  out += path_;
  if (has_query())
    out += u"?" + query_;
  if (has_fragment())
    out += u"#" + fragment_;
  return out;
}

std::u16string Url::GetSecondLevelDomain() const {
  if (!has_authority())
    return {};
  std::vector<std::u16string> labels;
  if (SplitAtChar(authority_, u'.', labels) < 2)
    return {};
  labels.pop_back();
  static constexpr const char16_t* kGenericLabels[] = {u"co",  u"ac",  u"com",
                                                       u"net", u"org", u"edu"};
  for (const char16_t* generic : kGenericLabels) {
    if (labels.back() == generic) {
      labels.pop_back();
      break;
    }
  }
  return labels.empty() ? std::u16string() : labels.back();
}

std::u16string Url::GetSchemeAndAuthority() const {
  if (!has_scheme())
    return {};
  std::u16string out = scheme_;
  if (has_authority())
    out += u"://" + authority_;
  return out;
}

std::u16string Url::GetBase() const {
  std::u16string out = GetSchemeAndAuthority();
  if (has_scheme() && has_authority() && has_path())
    out += path_;
  return out;
}

std::u16string Url::GetWithoutFragment() const {
  std::u16string out = GetBase();
  if (has_scheme() && has_authority() && has_path() && has_query())
    out += u"?" + query_;
  return out;
}

bool Url::GetQueryParameters(
    std::map<std::u16string, std::u16string>& out) const {
  std::vector<std::u16string> items;
  SplitAtChar(query_, u'&', items);
  for (const std::u16string& item : items) {
    const size_t eq = item.find(u'=');
    if (eq == std::u16string::npos)
      return false;
    std::u16string key = item.substr(0, eq);
    ToLowerWide(key);
    out[key] = item.substr(eq + 1);
  }
  return true;
}

bool Url::HasQueryParameters(std::map<std::u16string, std::u16string>& out,
                             const char16_t* const* names) const {
  if (!GetQueryParameters(out))
    return false;
  for (; names && *names; ++names) {
    if (out.find(*names) == out.end())
      return false;
  }
  return true;
}

void Url::SetQueryParameters(
    const std::map<std::u16string, std::u16string>& parameters) {
  if (parameters.empty()) {
    clear_query();
    return;
  }
  presence_ |= kHasQuery;
  for (const auto& [key, value] : parameters) {
    if (!query_.empty())
      query_ += u"&";
    query_ += UrlEncode(key) + u"=" + UrlEncode(value);
  }
}

bool Url::SplitAuthority(std::u16string* host) const {
  if (!has_authority())
    return false;
  RegexMatchResult match;
  if (!RegexMatchWithGroups(AuthoritySplitter(), match, authority_))
    return false;
  if (host)
    match.GetGroup(2, *host);
  return true;
}

bool Url::IsSchemeKind(const std::u16string& text, int kind) {
  static constexpr struct {
    const char16_t* name;
    int kind;
  } kSchemes[] = {{u"http", kHttp},
                  {u"ftp", kFtp},
                  {u"javascript", kJavascript},
                  {u"about", kAbout}};
  const Url url(text);
  for (const auto& entry : kSchemes) {
    if (entry.kind == kind && EqualsNoCase(entry.name, url.scheme()))
      return true;
  }
  return false;
}

std::u16string GetUrlHost(const Url& url) {
  std::u16string host;
  if (!url.SplitAuthority(&host))
    return std::u16string();
  return host;
}

void SetResourcePathResolver(ResourcePathResolver resolver) {
  g_resource_resolver.store(resolver);
}

std::u16string GetResourceFolder() {
  const ResourcePathResolver resolver = g_resource_resolver.load();
  return resolver ? resolver(std::u16string()) : std::u16string();
}

namespace {

using namespace std::string_view_literals;

constexpr std::u16string_view kResource = u"resource:";

// The path of the resource `name`; empty when it has a ".." component.
std::u16string ResourcePath(ResourcePathResolver resolver,
                            const std::u16string& name) {
  std::vector<std::u16string> components;
  SplitPath(name, components);
  for (const std::u16string& component : components) {
    if (component == u"..")
      return {};
  }
  return resolver(name);
}

// "resource:/name": the file URL of the installation resource `name`.
std::u16string ResourceUrl(ResourcePathResolver resolver,
                           const std::u16string& name) {
  const std::u16string path = ResourcePath(resolver, name);
  return path.empty() ? std::u16string() : PathToFileUrl(path);
}

}  // namespace

std::u16string GetResourcePath(const std::u16string& name) {
  const ResourcePathResolver resolver = g_resource_resolver.load();
  return resolver ? ResourcePath(resolver, name) : std::u16string();
}

namespace {

// Path segments of the links resolved here; more than this many is rare
// enough to go to the heap.
constexpr size_t kInlineSegments = 16;
using SegmentViews = boost::container::small_vector<std::u16string_view, kInlineSegments>;

// The "/"-separated segments of |text| (none for the empty text) as views
// of it, or of |storage| when |text| is a "file:" address, whose
// backslashes count as slashes.
void SplitSegmentViews(std::u16string_view text, std::u16string& storage,
                       SegmentViews& out) {
  std::u16string_view view = text;
  if (StartsWith(text, u"file:"sv)) {
    storage = text;
    std::replace(storage.begin(), storage.end(), u'\\', u'/');
    view = storage;
  }
  out.clear();
  if (view.empty())
    return;
  for (size_t start = 0;;) {
    const size_t slash = view.find(u'/', start);
    if (slash == std::u16string_view::npos) {
      out.push_back(view.substr(start));
      return;
    }
    out.push_back(view.substr(start, slash - start));
    start = slash + 1;
  }
}

// The segments of |base| as SplitSegmentViews gives them. Feeds resolve
// every link and media URL of a page against the page's address, so the
// thread keeps the split of the last base it was asked for.
const SegmentViews& BaseSegments(const std::u16string& base) {
  struct Split {
    bool made = false;
    std::u16string base;
    std::u16string storage;
    SegmentViews segments;
  };
  thread_local Split last;
  const bool same = last.made && last.base.size() == base.size() &&
                    std::equal(base.begin(), base.end(), last.base.begin());
  if (!same) {
    last.base = base;
    SplitSegmentViews(last.base, last.storage, last.segments);
    last.made = true;
  }
  return last.segments;
}

bool IsAbsoluteReference(std::u16string_view r) {
  static constexpr std::u16string_view kAbsolutePrefixes[] = {
      u"http://", u"https://", u"file://", u"chrome://", u"javascript:",
      u"mailto:"};
  for (std::u16string_view prefix : kAbsolutePrefixes) {
    if (StartsWithNoCase(r, prefix))
      return true;
  }
  return false;
}

// The texts joined, in one allocation.
std::u16string Joined(std::initializer_list<std::u16string_view> parts) {
  size_t length = 0;
  for (std::u16string_view part : parts)
    length += part.size();
  std::u16string out;
  out.reserve(length);
  for (std::u16string_view part : parts)
    out += part;
  return out;
}

// Scheme, the empty segment of "//", and the host.
constexpr size_t kHostSegments = 3;

}  // namespace

// Feeds resolve every link and media URL they name, so the reference is
// read in place and the result is the one text made.
std::u16string ResolveUrl(const std::u16string& base,
                          const std::u16string& reference) {
  std::u16string_view r = reference;
  std::u16string_view p;
  bool prefixed = false;
  static constexpr std::u16string_view kKeptPrefixes[] = {u"layout:", u"feed:", u"jsfeed:"};
  for (std::u16string_view prefix : kKeptPrefixes) {
    if (StartsWith(r, prefix)) {
      p = r.substr(0, prefix.size());
      r.remove_prefix(p.size());
      prefixed = true;
      break;
    }
  }
  if (!prefixed) {
    if (StartsWith(r, u"orvella:"sv) || StartsWith(r, u"thumbnail:"sv))
      return std::u16string(r);
    if (StartsWith(r, kResource)) {
      const ResourcePathResolver resolver = g_resource_resolver.load();
      if (resolver && r.size() > kResource.size()) {
        if (r[kResource.size()] == u'/')
          return ResourceUrl(resolver, std::u16string(r.substr(kResource.size() + 1)));
        r.remove_prefix(kResource.size());
      }
    } else if (StartsWith(r, u"urn:"sv)) {
      return std::u16string(r);
    }
  }

  if (base.empty() || IsAbsoluteReference(r))
    return Joined({p, r});
  if (r.empty())
    return std::u16string(p);
  if (r[0] == u'#')
    return Joined({p, Url(base).GetWithoutFragment(), r});
  if (r[0] == u'?')
    return Joined({p, Url(base).GetBase(), r});

  SegmentViews segments = BaseSegments(base);
  if (segments.size() < kHostSegments + 1)
    return Joined({p, base, r[0] == u'/' ? u"" : u"/", r});

  std::u16string ref_storage;
  SegmentViews ref_segments;
  SplitSegmentViews(r, ref_storage, ref_segments);
  segments.pop_back();  // the document name, or the empty one after "/"
  auto ref = ref_segments.begin();
  if (ref != ref_segments.end() && ref->empty()) {
    segments.resize(kHostSegments);
    ++ref;
  }
  for (; ref != ref_segments.end(); ++ref) {
    if (*ref == u"..") {
      // Climbing stops at the host, as in RFC 3986's dot-segment removal.
      if (segments.size() > kHostSegments)
        segments.pop_back();
    } else if (*ref != u".") {
      segments.push_back(*ref);
    }
  }
  if (segments.empty())
    return {};
  size_t length = p.size() + segments.size();
  for (std::u16string_view segment : segments)
    length += segment.size();
  std::u16string out;
  out.reserve(length);  // one allocation for the joined text
  out += p;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0)
      out += u'/';
    out += segments[i];
  }
  return out;
}

std::u16string ExpandUrlTemplate(
    const std::map<std::u16string, std::u16string>& values,
    const std::u16string& url_template) {
  std::u16string out = url_template;
  for (const auto& [pattern, value] : values) {
    const RegexPtr regex = TryCompileRegex(pattern);
    if (regex)
      out = RegexReplace(regex, out, UrlEncode(value));
  }
  return out;
}

std::u16string EnsurePrefix(const std::u16string& text,
                            const std::u16string& prefix) {
  return StartsWithNoCase(text, prefix) ? text : prefix + text;
}

std::u16string StripNamespacePrefix(const std::u16string& name) {
  const size_t colon = name.find(u':');
  return colon == std::u16string::npos ? name : name.substr(colon + 1);
}

}  // namespace lumetra
