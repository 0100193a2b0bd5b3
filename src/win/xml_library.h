#pragma once

// One-time set-up of libxml2 and libxslt for the XML document classes, and
// the few tree helpers they share. Internal to src/win.

#include <cstdint>
#include <string>

#include <libxml/tree.h>

namespace lumetra {

// Initialises the libraries once per process (safe from any thread) and
// silences their error output on the calling thread: failures are reported
// by results, never on stderr. Call at every entry point that parses,
// selects or transforms.
void EnsureXmlLibrary();

// Removes every text node that holds only white space below `root`, except
// under xml:space="preserve", as a parser that does not keep white space
// would never have made them.
void StripWhiteSpaceText(xmlNodePtr root);

std::u16string XmlToWide(const xmlChar* text);
// Converts and frees `text`.
std::u16string TakeXmlText(xmlChar* text);
std::string WideToXml(const std::u16string& text);

}  // namespace lumetra
