#pragma once

// The Media RSS page the feed benchmarks read: |items| items, each with a
// title, link, guid, description, a media:group of two sized contents and
// a thumbnail, all with relative URLs.

#include <string>

namespace ovbench {

inline std::string MediaRssPage(int items) {
  std::string xml =
      "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\""
      " xmlns:atom=\"http://www.w3.org/2005/Atom\"><channel><title>Bench</title>"
      "<atom:link rel=\"next\" href=\"?page=2\"/>";
  for (int i = 0; i < items; ++i) {
    const std::string n = std::to_string(i);
    xml += "<item><title>Photo " + n + "</title><link>/p/" + n + "</link><guid>g" + n +
           "</guid><description>A picture</description><media:group>"
           "<media:content url=\"/m/" + n + "-s.jpg\" width=\"640\" height=\"480\" type=\"image/jpeg\"/>"
           "<media:content url=\"/m/" + n + "-l.jpg\" width=\"1600\" height=\"1200\" type=\"image/jpeg\"/>"
           "</media:group><media:thumbnail url=\"/t/" + n + ".jpg\" width=\"160\" height=\"120\"/>"
           "</item>";
  }
  xml += "</channel></rss>";
  return xml;
}

}  // namespace ovbench
