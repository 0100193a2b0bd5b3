#pragma once

// How the browser shows an answer that is an XML document rather than a
// page, as browsers show feeds: never through the HTML parser, but as a
// small preview page of its own that names the document as its alternate,
// so that what looks for feed links on pages finds the feed itself. An
// answer is XML by its content type, and when it is served as text/plain or
// without a type, by an XML declaration or an rss or feed root at its start.
// No state: any thread.

#include <string>
#include <string_view>

namespace ovp {

// |text| with &, <, > and " escaped, for page text and attribute values.
std::string EscapeHtml(std::string_view text);

// |content_type| as the answer gave it (may be empty), |body| its bytes.
bool IsXmlAnswer(const std::string& content_type, std::string_view body);

// The preview page, UTF-8 markup, of the XML document |body| fetched from
// |url|. A feed (an rss or an Atom feed root) is linked as the page's
// alternate with its own type; other XML documents get no such link.
std::string FeedPreviewMarkup(std::string_view body, const std::string& url);

}  // namespace ovp
