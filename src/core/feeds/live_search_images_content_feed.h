#pragma once

// The image results of the Live Search web service, one result page at a
// time. Every request asks the service for its XML answer (version 2.0 of
// its interface), 30 results from an offset; a feed may also start from a
// results page of the service's web site, read as well-formed XML, whose
// next page is again an XML request. The built-in "Live Search" search
// provider makes the first request URL; the feed factory makes the feed for
// content source 14 from a stored URL.
//
// The service's addresses and the application id it issued are settings
// (kLiveSearchSettingsGroup); their defaults lie on a reserved example
// domain, so no query leaves the machine until the installation names the
// real service.
//
// Threading: made on the application thread; ParsePage and the readers run
// on the document loader's parse thread and read only the document, the
// query text (fixed at construction) and the feed's read scope.

#include <cstdint>
#include <string>

#include "src/core/app/page_element_info.h"
#include "src/core/feeds/relative_paging_content_feed.h"

namespace lumetra {

inline constexpr char16_t kLiveSearchSettingsGroup[] = u"LiveSearch";
// Scheme and host (and port) of the service's "/xml.aspx" endpoint. Pages
// whose host holds "api." are read as XML answers, all others as results
// pages.
inline constexpr char16_t kLiveSearchApiBaseKey[] = u"ApiBase";
inline constexpr char16_t kDefaultLiveSearchApiBase[] = u"https://api.live-search.example";
// Scheme and host of the service's multimedia namespace URI.
inline constexpr char16_t kLiveSearchNamespaceBaseKey[] = u"NamespaceBase";
inline constexpr char16_t kDefaultLiveSearchNamespaceBase[] = u"http://schemas.live-search.example";
inline constexpr char16_t kLiveSearchMultimediaPath[] = u"/LiveSearch/2008/04/XML/multimedia";
// The host name (or a part of it) of the service's thumbnail images.
inline constexpr char16_t kLiveSearchThumbnailHostKey[] = u"ThumbnailHost";
inline constexpr char16_t kDefaultLiveSearchThumbnailHost[] = u"thumbnails.live-search.example";
// The application id the service issued: 40 upper-case hexadecimal digits.
inline constexpr char16_t kLiveSearchAppIdKey[] = u"AppId";
inline constexpr char16_t kDefaultLiveSearchAppId[] = u"E1F0A6E2C5D0B7F1E6A2C9D5B0F7E3A1C6D2B9E4";

class LiveSearchImagesContentFeed : public RelativePagingContentFeed {
 public:
  static constexpr int32_t kResultsPerRequest = 30;

  // The query text comes from the URL's "q" parameter, else from "query"
  // (keys in any case), percent-decoded.
  explicit LiveSearchImagesContentFeed(const std::u16string& feed_url);
  ~LiveSearchImagesContentFeed() override;

  // The XML request for |query| from result |offset| on.
  static std::u16string MakeRequestUrl(const std::u16string& query, int32_t offset);
  // The multimedia namespace URI that result elements must belong to.
  static std::u16string MultimediaNamespace();

  bool IsHtml() override;
  PageResult ParsePage(const DomDocumentPtr& document, const std::u16string& page_url) override;
  virtual PageResult ParseHtmlPage(const DomDocumentPtr& document, const std::u16string& page_url);
  virtual PageResult ParseXmlPage(const DomDocumentPtr& document, const std::u16string& page_url);

  const std::u16string& query() const { return queryText; }

 private:
  const std::u16string queryText;
};

// An image of a results page that shows one of the service's thumbnails.
bool IsLiveSearchThumbnail(const PageElementInfo& element);
// The thumbnail's path from "thumbnail.aspx" on; false when the source has
// none.
bool ExtractLiveSearchThumbnailPath(const PageElementInfo& element, std::u16string& path);

}  // namespace lumetra
