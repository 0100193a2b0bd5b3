#include "src/core/feeds/ask_images_content_feed.h"

#include <map>
#include <utility>
#include <vector>

#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/app/url_coding.h"
#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

namespace {

const RegexPtr& JssPattern() {
  static const RegexPtr* pattern = new RegexPtr(CompileRegex(u"(.*)(jss=\\d)(.*)"));
  return *pattern;
}

bool IsAnchor(const DomNodePtr& node) {
  return CompareNoCase(node->GetNodeName().c_str(), u"a") == 0;
}

bool IsImage(const DomNodePtr& node) {
  return CompareNoCase(node->GetNodeName().c_str(), u"img") == 0;
}

struct ImageWithAnchor {
  DomNodePtr image;
  DomNodePtr anchor;  // FindAnchorNearImage's answer; may be empty
};

// Every image of the page in document order with its anchor, in one walk
// over the tree. Asking FindAnchorNearImage image by image would list the
// children of every ancestor again for each image below it, which a page
// of many images without anchors turns into a parse that never ends.
std::vector<ImageWithAnchor> FindImagesWithAnchors(const DomDocumentPtr& document) {
  std::vector<ImageWithAnchor> found;
  DomNodePtr root = document ? document->GetDocumentElement() : nullptr;
  if (!root)
    return found;
  // One frame per node on the path from the root: its children, the next
  // one to visit, and the anchor its child images get (its own first anchor
  // child, else its parent's answer).
  struct Frame {
    DomNodeList children;
    size_t next = 0;
    DomNodePtr anchor;
  };
  std::vector<Frame> path;
  auto enter = [&path](const DomNodePtr& node, DomNodePtr inherited) {
    Frame frame;
    node->GetChildNodes(frame.children);
    frame.anchor = std::move(inherited);
    for (const DomNodePtr& child : frame.children) {
      if (IsAnchor(child)) {
        frame.anchor = child;
        break;
      }
    }
    path.push_back(std::move(frame));
  };
  enter(root, nullptr);
  while (!path.empty()) {
    Frame& top = path.back();
    if (top.next == top.children.size()) {
      path.pop_back();
      continue;
    }
    DomNodePtr child = top.children[top.next++];
    DomNodePtr anchor = top.anchor;
    if (IsImage(child))
      found.push_back({child, anchor});
    enter(child, std::move(anchor));
  }
  return found;
}

}  // namespace

AskImagesContentFeed::AskImagesContentFeed(const std::u16string& feed_url)
    : SiteContentFeed(feed_url, ContentSources::kAskImages, "site.ask") {}

void SetAskJssZero(std::u16string& url) {
  if (url.empty())
    return;
  if (RegexMatches(JssPattern(), url))
    url = RegexReplace(JssPattern(), url, u"$1jss=0$3");
  else
    url += u"&jss=0";
}

DomNodePtr FindAnchorNearImage(const DomNodePtr& image) {
  for (DomNodePtr holder = image ? image->GetParentNode() : nullptr; holder;
       holder = holder->GetParentNode()) {
    DomNodeList children;
    holder->GetChildNodes(children);
    for (const DomNodePtr& child : children) {
      if (IsAnchor(child))
        return child;
    }
  }
  return nullptr;
}

std::optional<AskResultLink> ParseAskResultLink(const std::u16string& link) {
  static constexpr const char16_t* kNames[] = {u"imagesrc", u"desturi", nullptr};
  std::map<std::u16string, std::u16string> query;
  if (!Url(UrlDecode(link)).HasQueryParameters(query, kNames))
    return std::nullopt;
  return AskResultLink{UrlDecode(query[u"imagesrc"]), UrlDecode(query[u"desturi"])};
}

std::u16string FindAskPagingLink(const std::u16string& label,
                                 const DomDocumentPtr& document,
                                 const std::u16string& page_url) {
  for (const DomNodePtr& anchor : DomDocumentGetElementsByTagName(document, u"a")) {
    if (!ContainsNoCase(anchor->GetAttribute(u"class"), u"L7") ||
        !ContainsNoCase(anchor->GetText(), label))
      continue;
    std::u16string url = ResolveUrl(page_url, UrlDecode(anchor->GetAttribute(u"href")));
    SetAskJssZero(url);
    return url;
  }
  return {};
}

PageResult AskImagesContentFeed::ParsePage(const DomDocumentPtr& document,
                                           const std::u16string& page_url) {
  PageResult page;
  page.parseResult = true;
  std::u16string excluded_host =
      GetSiteSetting(kAskExcludedImageHostKey, kDefaultAskExcludedImageHost);
  for (const auto& [image, anchor] : FindImagesWithAnchors(document)) {
    if (PageFull(page))
      break;
    if (!anchor)
      continue;
    std::u16string result_link = ResolveUrl(page_url, anchor->GetAttribute(u"href"));
    std::optional<AskResultLink> result = ParseAskResultLink(result_link);
    if (!result)
      continue;
    std::u16string source = image->GetAttribute(u"src");
    if (!excluded_host.empty() && ContainsNoCase(source, excluded_host))
      continue;
    ContentItemPtr item = NewItem();
    item->guid = result->imagesrc;
    item->title = Url(result_link).authority();
    item->link = result_link;
    // Resolved, so that a thumbnail the page names relatively can be fetched.
    item->thumbnails.push_back(Media(ResolveUrl(page_url, source)));
    item->contents.push_back(Media(result->imagesrc));
    KeepItem(page, item);
  }
  page.previousPageUrl = FindAskPagingLink(u"Prev", document, page_url);
  page.nextPageUrl = FindAskPagingLink(u"Next", document, page_url);
  return page;
}

}  // namespace lumetra
