#include "src/win/xml_library.h"

#include <mutex>
#include <vector>

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/extensions.h>
#include <libxslt/extra.h>
#include <libxslt/security.h>
#include <libxslt/xsltutils.h>

#include "src/core/app/string_utils.h"
#include "src/win/xml_pool.h"

namespace lumetra {
namespace {

void IgnoreGenericError(void*, const char*, ...) {}
void IgnoreStructuredError(void*, xmlErrorPtr) {}

// Nothing outside the document itself is ever read: no external entity, no
// DTD, nothing from the network or the disk.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

void InitOnce() {
  XmlPool::Install();
  xmlInitParser();
  // A catalog named by a document would be set up process-wide in the
  // middle of its parse, in memory of that document's pool; and nothing
  // outside a document is ever read anyway.
  xmlCatalogSetDefaults(XML_CATA_ALLOW_NONE);
  xmlSetExternalEntityLoader(RefuseExternalEntity);
  xsltSetGenericErrorFunc(nullptr, IgnoreGenericError);
  // Style sheets neither read nor write files or the network (document(),
  // xsl:include, xsl:import, xsl:document all go through these checks).
  xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
  for (xsltSecurityOption option : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE,
                                    XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_READ_NETWORK,
                                    XSLT_SECPREF_WRITE_NETWORK}) {
    xsltSetSecurityPrefs(prefs, option, xsltSecurityForbid);
  }
  xsltSetDefaultSecurityPrefs(prefs);
  // Our style sheets use the node-set() extension under the namespace they
  // were written for.
  xsltRegisterExtModuleFunction(BAD_CAST "node-set", BAD_CAST "urn:schemas-microsoft-com:xslt",
                                xsltFunctionNodeSet);
}

}  // namespace

void EnsureXmlLibrary() {
  static std::once_flag once;
  std::call_once(once, InitOnce);
  // These two are per thread in libxml2.
  xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
  xmlSetStructuredErrorFunc(nullptr, IgnoreStructuredError);
}

void StripWhiteSpaceText(xmlNodePtr root) {
  if (!root) return;
  std::vector<xmlNodePtr> blank;
  std::vector<xmlNodePtr> pending{root};
  while (!pending.empty()) {
    xmlNodePtr node = pending.back();
    pending.pop_back();
    for (xmlNodePtr child = node->children; child; child = child->next) {
      if (child->type == XML_ELEMENT_NODE) {
        pending.push_back(child);
      } else if (child->type == XML_TEXT_NODE && xmlIsBlankNode(child) &&
                 xmlNodeGetSpacePreserve(node) != 1) {
        blank.push_back(child);
      }
    }
  }
  for (xmlNodePtr node : blank) {
    xmlUnlinkNode(node);
    xmlFreeNode(node);
  }
}

std::u16string XmlToWide(const xmlChar* text) {
  std::u16string wide;
  if (text)
    ovp::Utf8ToUtf16(reinterpret_cast<const char*>(text), wide);
  return wide;
}

std::u16string TakeXmlText(xmlChar* text) {
  std::u16string wide = XmlToWide(text);
  xmlFree(text);
  return wide;
}

std::string WideToXml(const std::u16string& text) {
  std::string utf8;
  ovp::Utf16ToUtf8(text, utf8);
  return utf8;
}

}  // namespace lumetra
