/*
 * Runs tables of input text and expected output through the URL code: splitting text into five
 * parts and joining them again, cutting out prefixes, hosts and query parameters, and resolving a
 * reference against a base. Each table loop names its row with SCOPED_TRACE, so a failure tells
 * which input broke. Two pieces of state outlive a single call: the split of the last base, which
 * ResolveUrl keeps, and the resource path resolver, which one test installs and takes out again at
 * its end.
 */
#include "src/core/app/url.h"

#include <iterator>

#include <gtest/gtest.h>

#include "src/core/app/string_utils.h"

namespace lumetra {
namespace {

// A gtest trace is printed as char text, so UTF-16 rows are converted for the failure message; no
// expectation goes through this.
std::string Narrow(const std::u16string& s) { return WideToUtf8String(s); }

TEST(Url, SplitsIntoFiveParts) {
  struct Case {
    std::u16string text;
    // One bit for each part found: 1 scheme, 2 authority, 4 path, 8 query, 16 fragment. "//h/p#"
    // gives 0x16 = 16 + 4 + 2, as its fragment is there though empty. The path bit is set in every
    // row, even for empty text.
    uint32_t presence;
    std::u16string scheme, authority, path, query, fragment;
  } cases[] = {
      {u"http://h:8080/p?q=1#f", 0x1F, u"http", u"h:8080", u"/p", u"q=1", u"f"},
      {u"x", 0x04, u"", u"", u"x", u"", u""},
      {u"", 0x04, u"", u"", u"", u"", u""},
      {u"x?", 0x0C, u"", u"", u"x", u"", u""},  // present and empty
      {u"mailto:a@b", 0x05, u"mailto", u"", u"a@b", u"", u""},
      {u"http://h", 0x07, u"http", u"h", u"", u"", u""},
      {u"//h/p#", 0x16, u"", u"h", u"/p", u"", u""},
      {u"file:///C:/d/a.jpg", 0x07, u"file", u"", u"/C:/d/a.jpg", u"", u""},
      {u"a:b:c?x#y#z", 0x1D, u"a", u"", u"b:c", u"x", u"y#z"},
      {u":x", 0x04, u"", u"", u":x", u"", u""},  // a scheme has a first letter
      {u"a/b:c", 0x04, u"", u"", u"a/b:c", u"", u""},
      {u"?q:x//y", 0x0C, u"", u"", u"", u"q:x//y", u""},
      {u"http:", 0x05, u"http", u"", u"", u"", u""},
      {u"//", 0x06, u"", u"", u"", u"", u""},
      {u"a\nb:/\u00E9\U0001F600?\n#\n", 0x1D, u"a\nb", u"", u"/\u00E9\U0001F600", u"\n", u"\n"},
  };
  // Delimiters count at their first use: "a:b:c?x#y#z" splits into scheme "a", path "b:c", query
  // "x" and fragment "y#z". A colon that comes after a slash or a question mark starts no scheme.
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    const Url url(c.text);
    // The accessors give "x" and "x?" the same five strings; the bits, 0x04 and 0x0C, are what
    // tells them apart.
    EXPECT_EQ(url.presence(), c.presence);
    EXPECT_EQ(url.scheme(), c.scheme);
    EXPECT_EQ(url.authority(), c.authority);
    EXPECT_EQ(url.path(), c.path);
    EXPECT_EQ(url.query(), c.query);
    EXPECT_EQ(url.fragment(), c.fragment);
    EXPECT_EQ(url.ToString(), c.text);  // puts the same text back together
    // The free function must agree with the full parse on every row, so callers may use either.
    EXPECT_EQ(HasUrlScheme(c.text), url.has_scheme());
  }
  // Ill-formed text parses as the empty text.
  const Url bad(std::u16string{u'h', char16_t(0xD800)});
  // A high surrogate with no low one after it spoils the whole text, not just its tail: the good
  // "h" is lost too.
  EXPECT_EQ(bad.presence(), Url::kHasPath);
  EXPECT_EQ(bad.ToString(), u"");
  // The colon would make "h" a scheme, but the lone low surrogate behind it makes the text
  // ill-formed, so the answer is false.
  EXPECT_FALSE(HasUrlScheme(std::u16string{u'h', u':', char16_t(0xDC00)}));
}

TEST(Url, PartsOfTheText) {
  const Url full(u"http://h/a/b.html?x=1#f");
  EXPECT_EQ(full.GetSchemeAndAuthority(), u"http://h");
  EXPECT_EQ(full.GetBase(), u"http://h/a/b.html");
  EXPECT_EQ(full.GetWithoutFragment(), u"http://h/a/b.html?x=1");
  // Without an authority all three getters stop after the scheme: path and query are left out, and
  // the colon goes too.
  const Url no_authority(u"mailto:a?x");
  EXPECT_EQ(no_authority.GetSchemeAndAuthority(), u"mailto");
  EXPECT_EQ(no_authority.GetBase(), u"mailto");
  EXPECT_EQ(no_authority.GetWithoutFragment(), u"mailto");
  // With neither scheme nor authority nothing is left, although a path and a query are present.
  EXPECT_EQ(Url(u"/p?q").GetWithoutFragment(), u"");

  // Filled beforehand, so a call that returned true without writing the host would fail the next
  // check.
  std::u16string host = u"stale";
  EXPECT_TRUE(Url(u"http://h:8080/p").SplitAuthority(&host));
  EXPECT_EQ(host, u"h");
  // User name and password before the "@" are dropped like the port, so just the host name comes
  // back.
  EXPECT_TRUE(Url(u"http://me:pw@h.example/").SplitAuthority(&host));
  EXPECT_EQ(host, u"h.example");
  // A null output is allowed, for callers who only ask whether the authority can be split.
  EXPECT_TRUE(Url(u"http://h/").SplitAuthority(nullptr));
  // A port with a letter in it fails the split, and so does a URL without an authority. What host
  // holds after a failure is not checked, so don't rely on it.
  EXPECT_FALSE(Url(u"http://h:80x/").SplitAuthority(&host));
  EXPECT_FALSE(Url(u"relative").SplitAuthority(&host));
}

TEST(Url, SecondLevelDomain) {
  struct Case {
    std::u16string url, label;
  } cases[] = {
      {u"http://w.site.co.uk/", u"site"}, {u"http://site.com.au/", u"site"},
      {u"http://w.site.com/", u"site"},   {u"http://co.uk/", u""},
      {u"http://localhost/", u""},        {u"relative/path", u""},
      {u"http://w.site.CO.uk/", u"CO"},  // the generic labels compare exactly
      {u"http://a.example.org:8080/", u"example"},  // port and all dropped
  };
  // The answer is the label left of the suffix. "co" counts as part of the suffix in
  // "w.site.co.uk", which leaves "site"; in "co.uk" nothing is left and the result is empty, as it
  // is for a single label such as "localhost".
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.url));
    EXPECT_EQ(Url(c.url).GetSecondLevelDomain(), c.label);
  }
}

TEST(Url, QueryParameters) {
  std::map<std::u16string, std::u16string> params;
  // Names are folded to lower case and a later value replaces an earlier one, so three items end
  // as two entries.
  EXPECT_TRUE(Url(u"http://h/?A=1&b=2&a=3").GetQueryParameters(params));
  EXPECT_EQ(params, (std::map<std::u16string, std::u16string>{{u"a", u"3"},
                                                              {u"b", u"2"}}));
  // Cleared between calls so that the next size check counts just the entries of its own call.
  params.clear();
  EXPECT_FALSE(Url(u"http://h/?a=1&b").GetQueryParameters(params));
  EXPECT_EQ(params.size(), 1u);  // what came before the bad item stays
  params.clear();
  // Having no query is a success that adds nothing, unlike an item without "=".
  EXPECT_TRUE(Url(u"http://h/").GetQueryParameters(params));
  EXPECT_TRUE(params.empty());
  EXPECT_TRUE(Url(u"?v=a%20b=c").GetQueryParameters(params));
  EXPECT_EQ(params[u"v"], u"a%20b=c");  // not decoded, split at the first "="

  // The null pointer marks the end of the list, which is passed without a count.
  static const char16_t* const kNeeded[] = {u"id", u"kind", nullptr};
  params.clear();
  // "ID" meets the needed "id" because names are folded first; the extra "z" does no harm.
  EXPECT_TRUE(Url(u"x?ID=1&kind=2&z=3").HasQueryParameters(params, kNeeded));
  params.clear();
  EXPECT_FALSE(Url(u"x?id=1").HasQueryParameters(params, kNeeded));
  params.clear();
  EXPECT_FALSE(Url(u"x?id=1&kind").HasQueryParameters(params, kNeeded));

  Url url(u"http://h/p");
  url.SetQueryParameters({{u"q", u"a b&c"}, {u"key~", u"\u00E9"}});
  EXPECT_EQ(url.ToString(), u"http://h/p?key%7E=%C3%A9&q=a%20b%26c");
  // New parameters join those already there. The old ones are not encoded a second time: %7E stays
  // and does not turn into %257E.
  url.SetQueryParameters({{u"z", u"1"}});
  EXPECT_EQ(url.query(), u"key%7E=%C3%A9&q=a%20b%26c&z=1");
  // An empty set removes the query altogether, question mark included, instead of leaving the old
  // one alone.
  url.SetQueryParameters({});
  EXPECT_FALSE(url.has_query());
  EXPECT_EQ(url.ToString(), u"http://h/p");
}

TEST(Url, SchemeKinds) {
  EXPECT_TRUE(Url::IsSchemeKind(u"HTTP://h/", Url::kHttp));
  // The whole scheme is compared, without regard to case, so "https" does not pass as "http" by
  // its first four letters.
  EXPECT_FALSE(Url::IsSchemeKind(u"https://h/", Url::kHttp));
  EXPECT_FALSE(Url::IsSchemeKind(u"http://h/", Url::kFtp));
  EXPECT_TRUE(Url::IsSchemeKind(u"ftp://h/", Url::kFtp));
  EXPECT_TRUE(Url::IsSchemeKind(u"JavaScript:void(0)", Url::kJavascript));
  EXPECT_TRUE(Url::IsSchemeKind(u"about:blank", Url::kAbout));
  // The kind is a plain number, so this call compiles; it must get false, not a match by default.
  EXPECT_FALSE(Url::IsSchemeKind(u"about:blank", 7));
}

TEST(ResolveUrl, RelativeReferences) {
  struct Case {
    std::u16string base, reference, result;
  } cases[] = {
      {u"http://h/a/b.html", u"c.jpg", u"http://h/a/c.jpg"},
      {u"http://h/a/b.html", u"../c.jpg", u"http://h/c.jpg"},
      {u"http://h/a/b.html", u"/x/y.jpg", u"http://h/x/y.jpg"},
      {u"http://h/a/b.html", u"./c.jpg", u"http://h/a/c.jpg"},
      {u"http://h/a/", u"c.jpg", u"http://h/a/c.jpg"},
      {u"http://h/a/b/c.html", u"../../d/./e.jpg", u"http://h/d/e.jpg"},
      {u"http://h", u"c.jpg", u"http://h/c.jpg"},
      {u"http://h", u"/c.jpg", u"http://h/c.jpg"},
      {u"http://h/a/b.html?x=1#f", u"#g", u"http://h/a/b.html?x=1#g"},
      {u"http://h/a/b.html?x=1#f", u"?y=2", u"http://h/a/b.html?y=2"},
      {u"http://h/a/b.html", u"HTTPS://o/x", u"HTTPS://o/x"},
      {u"http://h/a/b.html", u"mailto:a@b", u"mailto:a@b"},
      {u"http://h/a/b.html", u"", u""},
      {u"", u"c.jpg", u"c.jpg"},
      {u"", u"feed:c.jpg", u"feed:c.jpg"},
      // Climbing stops at the host instead of eating the scheme.
      {u"http://h/a/b.html", u"../../../c.jpg", u"http://h/c.jpg"},
      {u"file:///C:\\dir\\a.jpg", u"b.jpg", u"file:///C:/dir/b.jpg"},
      {u"http://h/a/b.html", u"c/d/", u"http://h/a/c/d/"},
      // Deeper than most links go.
      {u"http://h/1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18/x.html", u"../y/./z",
       u"http://h/1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/y/z"},
  };
  // The base loses its last path segment, the reference is added and dots are worked out: from
  // /a/b/c.html, "../../d/./e.jpg" climbs from /a/b/ to / and gives /d/e.jpg. "#g" replaces only
  // the fragment, while "?y=2" replaces the query and drops the fragment.
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.base) + " + " + Narrow(c.reference));
    EXPECT_EQ(ResolveUrl(c.base, c.reference), c.result);
  }
  // The split of the last base is kept: any other base, even one of the
  // same length, is split anew.
  for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
    SCOPED_TRACE(Narrow(c->base) + " + " + Narrow(c->reference));
    EXPECT_EQ(ResolveUrl(c->base, c->reference), c->result);
  }
  // These two bases differ in one letter and have the same length, so a kept split checked by
  // length alone would give /a/ twice.
  EXPECT_EQ(ResolveUrl(u"http://h/a/b.html", u"c.jpg"), u"http://h/a/c.jpg");
  EXPECT_EQ(ResolveUrl(u"http://h/x/b.html", u"c.jpg"), u"http://h/x/c.jpg");
  std::u16string base = u"http://h/a/b.html";
  EXPECT_EQ(ResolveUrl(base, u"c.jpg"), u"http://h/a/c.jpg");
  base[9] = u'z';
  EXPECT_EQ(ResolveUrl(base, u"c.jpg"), u"http://h/z/c.jpg");
}

TEST(ResolveUrl, ProgramPrefixes) {
  struct Case {
    std::u16string base, reference, result;
  } cases[] = {
      {u"http://h/a/", u"feed:rss.xml", u"feed:http://h/a/rss.xml"},
      {u"http://h/a/", u"feed:HTTP://h2/f", u"feed:HTTP://h2/f"},
      {u"http://h/a/", u"layout:l.xml", u"layout:http://h/a/l.xml"},
      {u"http://h/a/", u"jsfeed:", u"jsfeed:"},
      {u"http://h/a/", u"thumbnail:abc", u"thumbnail:abc"},
      {u"http://h/a/", u"urn:x", u"urn:x"},
      {u"http://h/a/", u"orvella:go", u"orvella:go"},
      {u"", u"thumbnail:abc", u"thumbnail:abc"},
      {u"http://h/a/", u"feed:thumbnail:abc", u"feed:http://h/a/thumbnail:abc"},
      // Without the plug-in object "resource:" is only text.
      {u"http://h/a/", u"resource:/x.png", u"http://h/a/resource:/x.png"},
  };
  // "feed:" and "layout:" are taken off, the rest is resolved and the prefix is put back; a rest
  // that is already absolute stays as it is. This happens once, so in "feed:thumbnail:abc" the
  // inner "thumbnail:" is mere relative text. No resource resolver may be installed here, or the
  // last row would give a file URL.
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.base) + " + " + Narrow(c.reference));
    EXPECT_EQ(ResolveUrl(c.base, c.reference), c.result);
  }
}

// Joins the name to the folder without looking at it, so the refusal of names with ".." has to
// come from ResolveUrl.
std::u16string InstallResource(const std::u16string& name) {
  return u"/opt/orvella/data/" + name;
}

TEST(ResolveUrl, ResourcesStayInsideTheResourceFolder) {
  SetResourcePathResolver(&InstallResource);
  struct Case {
    std::u16string reference, result;
  } cases[] = {
      {u"resource:/uiparts.tpb", u"file:///opt/orvella/data/uiparts.tpb"},
      {u"resource:/img/a b.png", u"file:///opt/orvella/data/img/a%20b.png"},
      {u"resource:x.png", u"http://h/a/x.png"},  // relative once unprefixed
      {u"resource:", u"http://h/a/resource:"},
      // ".." could reach outside the installation: refused.
      {u"resource:/../../etc/passwd", u""},
      {u"resource:/img/../../x", u""},
      {u"resource:/..", u""},
      {u"resource:/a..b.png", u"file:///opt/orvella/data/a..b.png"},
  };
  // ".." is refused as a whole path segment, not as two dots inside a name, so "a..b.png" passes.
  // The space in "a b.png" is percent-encoded on the way into the file URL.
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.reference));
    EXPECT_EQ(ResolveUrl(u"http://h/a/", c.reference), c.result);
  }
  // The resolver would otherwise stay in place for later tests in the same process and change what
  // "resource:" means to them.
  SetResourcePathResolver(nullptr);
}

TEST(UrlHelpers, TemplatesPrefixesAndNames) {
  // The keys are regular expressions, hence the escaped braces. "(bad" is no valid pattern and is
  // skipped, so that text stays in the result. Values are percent-encoded, which turns "$1" into
  // %241 and keeps it from acting as a group reference.
  const std::map<std::u16string, std::u16string> values = {
      {u"\\{searchTerms\\}", u"red cars & $1"},
      {u"\\{ovVersion\\}", u"1.2"},
      {u"(bad", u"never"},
  };
  EXPECT_EQ(ExpandUrlTemplate(values,
                              u"http://h/s?q={searchTerms}&v={ovVersion}&w={ovVersion}(bad"),
            u"http://h/s?q=red%20cars%20%26%20%241&v=1.2&w=1.2(bad");
  // The prefix is compared without regard to case, and text that has it keeps its own spelling.
  EXPECT_EQ(EnsurePrefix(u"JSFEED:x", u"jsfeed:"), u"JSFEED:x");
  EXPECT_EQ(EnsurePrefix(u"x", u"jsfeed:"), u"jsfeed:x");
  EXPECT_EQ(StripNamespacePrefix(u"media:content"), u"content");
  EXPECT_EQ(StripNamespacePrefix(u"a:b:c"), u"b:c");
  EXPECT_EQ(StripNamespacePrefix(u"title"), u"title");
}

}  // namespace
}  // namespace lumetra
