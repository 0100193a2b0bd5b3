/*
 * Builds picture items by rewriting the image addresses of a web page with a rule from a small XML
 * document. Both constructors first collect the page's images and the links around them; ParsePage
 * later reads a pattern and a template from the document and runs MakeItem on each collected
 * image. MakeItem matches the address, has FillTemplate put the captured groups into the template,
 * and keeps the result only if the feed's scope allows it. The images must therefore be collected
 * before a page is parsed.
 */
#include "src/core/feeds/orvella_quick_content_feed.h"

#include "src/core/app/dom_utils.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/feeds/web_page.h"

namespace lumetra {

namespace {

constexpr char16_t kRootName[] = u"orvella-quick";
constexpr char16_t kVersion[] = u"1.0";

MediaContent Media(const std::u16string& url) {
  MediaContent media;
  media.url = url;
  return media;
}

}  // namespace

OrvellaQuickContentFeed::OrvellaQuickContentFeed(const std::u16string& feed_url,
                                                 const DomNodeList& images,
                                                 const std::u16string& page_url)
    : RelativePagingContentFeed(feed_url, ContentSources::kOrvellaQuick) {
  SetNavBarIcon(MakeFeedIconUrl("site.ovquick"));
  CollectImages(images, page_url);
}

// Finds the images and the rule's address itself, from the open page with this URL. Without such a
// page or its document, no images are collected and the feed keeps |source_url| as its address.
OrvellaQuickContentFeed::OrvellaQuickContentFeed(const std::u16string& source_url)
    : RelativePagingContentFeed(source_url, ContentSources::kOrvellaQuick) {
  SetNavBarIcon(MakeFeedIconUrl("site.ovquick"));
  WebPage* page = WebPage::FindByUrl(source_url);
  if (!page || !page->document)
    return;
  DomNodeList images;
  page->document->GetElementsByTagName(u"img", images);
  CollectImages(images, source_url);
  DomNodeList links;
  page->document->GetElementsByTagName(u"link", links);
  for (const DomNodePtr& link : links) {
    // The first link of the right type wins; its address replaces the page's as the one the feed
    // loads.
    if (ContainsNoCase(link->GetAttribute(u"type"), kOrvellaQuickType)) {
      // Loads read with the scope the factory gave for the page's address,
      // so a web page's link to a local file is never followed.
      SetUrl(ResolveUrl(page->url, link->GetAttribute(u"href")));
      break;
    }
  }
}

OrvellaQuickContentFeed::~OrvellaQuickContentFeed() = default;

bool OrvellaQuickContentFeed::IsHtml() {
  return false;
}

// Appends exactly one entry to each of the two lists per image, so that the same index names an
// image and its link; ParsePage relies on this. An image outside any link gets an empty string to
// keep the lists in step.
void OrvellaQuickContentFeed::CollectImages(const DomNodeList& images,
                                            const std::u16string& base_url) {
  for (const DomNodePtr& image : images) {
    imageSources.push_back(UrlDecode(ResolveUrl(base_url, image->GetAttribute(u"src"))));
    DomNodePtr anchor = image;
    // Climbs from the image itself to the nearest enclosing link, or to null past the top of the
    // tree.
    while (anchor && !EqualsNoCase(anchor->GetNodeName(), u"a"))
      anchor = anchor->GetParentNode();
    imageLinks.push_back(anchor ? UrlDecode(ResolveUrl(base_url, anchor->GetAttribute(u"href")))
                                : std::u16string());
  }
}

// Leaves parseResult unset unless the root, its version, both elements and the pattern are all
// usable. Images that do not match the pattern only yield no item; the page still counts as
// parsed.
PageResult OrvellaQuickContentFeed::ParsePage(const DomDocumentPtr& document,
                                              const std::u16string&) {
  PageResult page;
  DomNodePtr root = document ? document->GetDocumentElement() : nullptr;
  if (!root || root->GetNodeName() != kRootName || root->GetAttribute(u"version") != kVersion)
    return page;
  std::u16string src;
  std::u16string dst;
  for (const DomNodePtr& child : DomGetChildNodes(root)) {
    if (child->GetNodeType() != kDomNodeElement)
      continue;
    // The prefix is dropped here, whereas the root's name above must match exactly.
    const std::u16string name = StripNamespacePrefix(child->GetNodeName());
    if (name == u"src")
      src = child->GetText();
    else if (name == u"dst")
      dst = child->GetText();
  }
  if (src.empty() || dst.empty())
    return page;
  // Once per document, not once per image; a pattern that does not compile
  // gives no items.
  RegexPtr pattern = TryCompileRegex(src);
  if (!pattern)
    return page;
  for (size_t i = 0; i < imageSources.size(); ++i)
    MakeItem(dst, imageSources[i], pattern, imageLinks[i], page.items);
  page.parseResult = true;
  return page;
}

void OrvellaQuickContentFeed::MakeItem(const std::u16string& url_template,
                                       const std::u16string& image_source,
                                       const RegexPtr& pattern,
                                       const std::u16string& image_link,
                                       ContentItemList& items) {
  RegexMatchResult match;
  // An image the pattern does not match is simply not part of the feed.
  if (!RegexMatchWithGroups(pattern, match, image_source))
    return;
  const std::u16string content_url = FillTemplate(url_template, match);
  // The template comes from outside: what it makes is fetched only when the
  // feed may fetch it (the web, or the files the person's own page allows).
  const LocalReadScope& scope = GetLocalReadScope();
  // The thumbnail's address is checked as well as the generated one, because both go into the
  // item. An empty address also means FillTemplate gave up on the length.
  if (content_url.empty() || !scope.MayFetch(content_url) || !scope.MayFetch(image_source))
    return;
  // The item gets only a weak reference, so it does not keep the feed alive by this.
  auto item = std::make_shared<ContentItem>(weak_from_this());
  item->thumbnails.push_back(Media(image_source));
  item->contents.push_back(Media(content_url));
  item->link = image_link;
  item->guid = image_link;
  items.push_back(std::move(item));
}

// Replaces "{1}", "{2}" and so on, one group per round: "big/{1}.{2}" with the groups "cat" and
// "jpg" becomes "big/cat.{2}", then "big/cat.jpg". A number beyond the pattern's groups stays in
// the text as it is.
std::u16string OrvellaQuickContentFeed::FillTemplate(const std::u16string& url_template,
                                                     const RegexMatchResult& match) {
  std::u16string text = url_template;
  // GroupCount counts the whole match as group 0.
  for (size_t k = 1; k < match.GroupCount(); ++k) {
    const std::u16string placeholder = u"{" + IntToWString(static_cast<int32_t>(k)) + u"}";
    std::u16string group;
    match.GetGroup(k, group);  // empty for a group that took no part
    std::u16string next;
    size_t from = 0;
    // Searches |text| while building |next|, so inserted text is not searched again in the same
    // round; later rounds do see it.
    for (size_t at = text.find(placeholder); at != std::u16string::npos;
         at = text.find(placeholder, from)) {
      next.append(text, from, at - from);
      next += group;
      from = at + placeholder.size();
      // Checked after each insertion, because a template repeating a placeholder many times could
      // grow very large before the round ends.
      if (next.size() > kMaxContentUrlLength)
        return {};
    }
    // Copies what follows the last placeholder, or the whole text when this group's placeholder
    // does not occur.
    next.append(text, from, std::u16string::npos);
    if (next.size() > kMaxContentUrlLength)
      return {};
    text = std::move(next);
  }
  return text;
}

}  // namespace lumetra
