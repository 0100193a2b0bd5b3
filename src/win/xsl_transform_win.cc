#include "src/win/xsl_transform_win.h"

#include <set>
#include <utility>

#include <libxml/parser.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include "src/core/app/dom_utils.h"
#include "src/core/app/xml_document.h"
#include "src/core/app/xml_namespaces.h"
#include "src/win/dom_document_msxml.h"
#include "src/win/xml_arena.h"
#include "src/win/xml_library.h"

namespace lumetra {
namespace {

void IgnoreTransformError(void*, const char*, ...) {}

// The markup of a document, for a fresh parse that libxslt may own.
std::string SerializeDocument(xmlDocPtr doc) {
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpMemoryEnc(doc, &text, &size, "UTF-8");
  std::string out = text ? std::string(reinterpret_cast<const char*>(text), size) : "";
  xmlFree(text);
  return out;
}

}  // namespace

struct XslTransformWin::Compiled {
  ~Compiled() { xsltFreeStylesheet(stylesheet); }
  xsltStylesheetPtr stylesheet = nullptr;
};

std::unique_ptr<XslTransform> XslTransformWin::Create(const DomDocumentPtr& stylesheet) {
  auto* document = dynamic_cast<DomDocumentMsxml*>(stylesheet.get());
  if (!document || !(document->flags() & kXmlFreeThreaded)) return nullptr;
  EnsureXmlLibrary();
  std::string markup;
  {
    XmlArenaLock lock(document->arena());
    markup = SerializeDocument(document->native());
  }
  // libxslt owns and rewrites the tree it compiles, so it gets a parse of its
  // own and the caller's document stays as it was.
  xmlDocPtr copy = xmlReadMemory(markup.data(), static_cast<int>(markup.size()), nullptr,
                                 nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR |
                                              XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
  if (!copy) return nullptr;
  xsltStylesheetPtr compiled = xsltParseStylesheetDoc(copy);
  if (!compiled) {
    xmlFreeDoc(copy);
    return nullptr;
  }
  if (compiled->errors != 0) {
    xsltFreeStylesheet(compiled);  // frees `copy` with it
    return nullptr;
  }
  auto holder = std::make_shared<Compiled>();
  holder->stylesheet = compiled;
  return std::unique_ptr<XslTransform>(new XslTransformWin(std::move(holder), stylesheet));
}

XslTransformWin::XslTransformWin(std::shared_ptr<Compiled> compiled,
                                 const DomDocumentPtr& stylesheet)
    : compiled_(std::move(compiled)) {
  DomNodePtr root = stylesheet->GetDocumentElement();
  if (!root) return;
  const std::u16string layout_prefix = root->LookupPrefix(kLayoutNamespaceUri);
  layout_parameters_ = !layout_prefix.empty();
  DomNodeList params;
  DomGetChildElementsNS(root, kXsltNamespaceUri, u"param", params);
  for (const DomNodePtr& param : params) {
    std::u16string prefix, local;
    SplitQualifiedName(param->GetAttribute(u"name"), prefix, local);
    if (prefix == layout_prefix) parameter_names_.push_back(local);
  }
}

XslTransformWin::~XslTransformWin() = default;

std::vector<std::u16string> XslTransformWin::GetParameterNames() { return parameter_names_; }

DomDocumentPtr XslTransformWin::Transform(const DomDocumentPtr& input,
                                          const Parameters& parameters) {
  auto* document = dynamic_cast<DomDocumentMsxml*>(input.get());
  if (!document) return nullptr;
  EnsureXmlLibrary();
  uint32_t keep_white_space = 0;
  xmlDocPtr source = nullptr;
  {
    // The processor strips and reorders what it reads, and the caller's
    // document may be in use elsewhere: it reads a private copy.
    XmlArenaLock lock(document->arena());
    keep_white_space = lock.arena().FlagsOf(document->native()) & kXmlKeepWhiteSpace;
    source = xmlCopyDoc(document->native(), 1);
  }
  if (!source) return nullptr;
  xsltStylesheetPtr stylesheet = compiled_->stylesheet;
  xsltTransformContextPtr context = xsltNewTransformContext(stylesheet, source);
  if (!context) {
    xmlFreeDoc(source);
    return nullptr;
  }
  xsltSetTransformErrorFunc(context, nullptr, IgnoreTransformError);
  xsltSetCtxtSecurityPrefs(xsltGetDefaultSecurityPrefs(), context);

  // Named in the layout namespace when the sheet declares it with a prefix;
  // a sheet without it names its parameters without a namespace, and only
  // then do unprefixed parameters receive their values. A name given twice
  // takes its last value.
  const std::string space =
      layout_parameters_ ? "{" + WideToXml(kLayoutNamespaceUri) + "}" : std::string();
  std::set<std::u16string> given;
  for (auto it = parameters.rbegin(); it != parameters.rend(); ++it) {
    if (!given.insert(it->first).second) continue;
    const std::string name = WideToXml(it->first);
    if (xmlValidateNCName(BAD_CAST name.c_str(), 0) != 0) continue;
    const std::string qualified = space + name;
    const std::string value = WideToXml(it->second);
    xsltQuoteOneUserParam(context, BAD_CAST qualified.c_str(), BAD_CAST value.c_str());
  }

  xmlDocPtr result = xsltApplyStylesheetUser(stylesheet, source, nullptr, nullptr, nullptr,
                                             context);
  const bool completed = result && context->state == XSLT_STATE_OK;
  xsltFreeTransformContext(context);
  xmlFreeDoc(source);
  if (!completed) {
    xmlFreeDoc(result);
    return nullptr;
  }
  // The result shares the processor's name dictionary; our documents own
  // their names, so nodes can move between them freely.
  xmlDocPtr output = xmlCopyDoc(result, 1);
  xmlFreeDoc(result);
  if (!output) return nullptr;
  output->type = XML_DOCUMENT_NODE;
  if (!keep_white_space) StripWhiteSpaceText(reinterpret_cast<xmlNodePtr>(output));
  return DomDocumentMsxml::Adopt(output, keep_white_space);
}

std::unique_ptr<XslTransform> CreateXslTransform(const DomDocumentPtr& stylesheet) {
  return XslTransformWin::Create(stylesheet);
}

}  // namespace lumetra
