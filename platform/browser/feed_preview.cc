#include "platform/browser/feed_preview.h"

#include <climits>
#include <memory>

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include "platform/win32/text.h"

namespace ovp {
namespace {

// Sniffing looks at no more of the answer than browsers do.
constexpr size_t kSniffBytes = 512;
// The preview reads the document only up to the feed's first item (the
// title comes before it), and never more nodes than this.
constexpr int kMaxNodesRead = 4096;
constexpr size_t kMaxTitleBytes = 300;

constexpr char kRssType[] = "application/rss+xml";
constexpr char kAtomType[] = "application/atom+xml";

std::string MediaTypeOf(const std::string& content_type) {
  std::string type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
    type.pop_back();
  size_t start = type.find_first_not_of(" \t");
  return LowerAscii(start == std::string::npos ? std::string() : type.substr(start));
}

bool IsXmlMediaType(const std::string& type) {
  return type == kRssType || type == kAtomType || type == "application/rdf+xml" ||
         type == "application/xml" || type == "text/xml";
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What the first bytes say: whether an XML declaration opens them, and the
// name of the first element after comments, processing instructions and a
// document type (empty when it is not within the bytes looked at).
struct Start {
  bool declaration = false;
  std::string root;
};

Start ReadStart(std::string_view body) {
  Start start;
  body = body.substr(0, kSniffBytes);
  if (body.substr(0, 3) == "\xEF\xBB\xBF")
    body.remove_prefix(3);
  size_t i = 0;
  auto skip_space = [&] {
    while (i < body.size() && IsSpace(body[i]))
      ++i;
  };
  auto skip_past = [&](std::string_view end) {
    const size_t at = body.find(end, i);
    i = at == std::string_view::npos ? body.size() : at + end.size();
  };
  skip_space();
  start.declaration = body.substr(i, 5) == "<?xml";
  for (;;) {
    skip_space();
    if (body.substr(i, 4) == "<!--") {
      skip_past("-->");
    } else if (body.substr(i, 2) == "<?") {
      skip_past("?>");
    } else if (body.substr(i, 2) == "<!") {
      // A document type; one with an internal subset ends at "]>".
      const size_t bracket = body.find('[', i);
      const size_t close = body.find('>', i);
      skip_past(bracket < close ? "]>" : ">");
    } else {
      break;
    }
  }
  if (i < body.size() && body[i] == '<') {
    size_t end = ++i;
    while (end < body.size() && !IsSpace(body[end]) && body[end] != '>' && body[end] != '/')
      ++end;
    if (end < body.size())
      start.root = std::string(body.substr(i, end - i));
  }
  return start;
}

bool IsFeedRoot(const std::string& name) {
  return name == "rss" || name == "feed" || name == "rdf:RDF";
}

void IgnoreErrors(void*, xmlErrorPtr) {}

struct ReaderDeleter {
  void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};

// The root's qualified name and the feed's title, read as far as needed.
struct Facts {
  std::string root;
  std::string title;
};

Facts ReadFacts(std::string_view body, const std::string& url) {
  Facts facts;
  if (body.size() > static_cast<size_t>(INT_MAX))
    return facts;
  xmlInitParser();
  std::unique_ptr<xmlTextReader, ReaderDeleter> reader(xmlReaderForMemory(
      body.data(), static_cast<int>(body.size()), url.c_str(), nullptr,
      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!reader)
    return facts;
  xmlTextReaderSetStructuredErrorHandler(reader.get(), IgnoreErrors, nullptr);
  // Where the feed's own title and items sit: rss/channel/title, feed/title.
  int title_depth = -1;
  for (int read = 0; read < kMaxNodesRead && xmlTextReaderRead(reader.get()) == 1; ++read) {
    if (xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT)
      continue;
    const int depth = xmlTextReaderDepth(reader.get());
    const xmlChar* qualified = xmlTextReaderConstName(reader.get());
    const std::string name = qualified ? reinterpret_cast<const char*>(qualified) : "";
    if (depth == 0) {
      facts.root = name;
      if (name == "feed")
        title_depth = 1;
      else if (name != "rss")
        break;
      continue;
    }
    if (depth == 1 && name == "channel" && facts.root == "rss") {
      title_depth = 2;
      continue;
    }
    if (depth != title_depth)
      continue;
    if (name == "item" || name == "entry")
      break;
    if (name == "title" && facts.title.empty()) {
      if (xmlChar* text = xmlTextReaderReadString(reader.get())) {
        facts.title = reinterpret_cast<const char*>(text);
        xmlFree(text);
      }
    }
  }
  if (facts.title.size() > kMaxTitleBytes) {
    // Cut at a character boundary.
    size_t cut = kMaxTitleBytes;
    while (cut > 0 && (static_cast<unsigned char>(facts.title[cut]) & 0xC0) == 0x80)
      --cut;
    facts.title.resize(cut);
  }
  return facts;
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

bool IsXmlAnswer(const std::string& content_type, std::string_view body) {
  const std::string type = MediaTypeOf(content_type);
  const Start start = ReadStart(body);
  // A page written as XHTML is still a page.
  if (start.root == "html")
    return false;
  if (IsXmlMediaType(type))
    return true;
  if (!type.empty() && type != "text/plain")
    return false;
  return start.declaration || IsFeedRoot(start.root);
}

std::string FeedPreviewMarkup(std::string_view body, const std::string& url) {
  const Facts facts = ReadFacts(body, url);
  const char* feed_type = facts.root == "rss" ? kRssType : facts.root == "feed" ? kAtomType : nullptr;
  const std::string address = EscapeHtml(url);
  const std::string title = EscapeHtml(facts.title.empty() ? url : facts.title);
  std::string markup = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                       "</title>";
  if (feed_type) {
    markup += "<link rel=\"alternate\" type=\"" + std::string(feed_type) + "\" title=\"" + title +
              "\" href=\"" + address + "\">";
  }
  markup += "</head><body><h1>" + title + "</h1><p>";
  if (feed_type)
    markup += "A feed, at <a href=\"" + address + "\">" + address + "</a>.";
  else if (!facts.root.empty())
    markup += "An XML document whose root element is " + EscapeHtml(facts.root) + ".";
  else
    markup += "An XML document that cannot be read.";
  markup += "</p></body></html>";
  return markup;
}

}  // namespace ovp
