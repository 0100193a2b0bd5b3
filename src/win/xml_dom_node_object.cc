/*
 * Wraps a node in a COM object whose name and markup calls ask the node afresh each time, while
 * the IDispatch methods are refused, so callers must use the interface's own methods.
 */
#include "src/win/xml_dom_node_object.h"

#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"

namespace lumetra {
namespace {

class XmlDomNodeObject final : public ovp::ComObject<IXMLDOMNode, IXmlDomNodeSource> {
 public:
  explicit XmlDomNodeObject(DomNodePtr node) : node_(std::move(node)) {}

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count)
      *count = 0;
    return E_NOTIMPL;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT get_nodeName(BSTR* name) override { return Answer(node_->GetNodeName(), name); }
  HRESULT get_xml(BSTR* markup) override { return Answer(node_->GetXml(), markup); }

  DomNodePtr Node() override { return node_; }

 private:
  ~XmlDomNodeObject() override = default;

  // The text is already fetched when `out` is checked, so a null `out` still costs the node call.
  // On success the caller owns the string.
  static HRESULT Answer(const std::u16string& text, BSTR* out) {
    if (!out)
      return E_POINTER;
    *out = ovp::AllocBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  // Never null, because MakeXmlDomNodeObject turns an empty node away; the methods above rely on
  // that and do not check.
  const DomNodePtr node_;
};

}  // namespace

ovp::ComPtr<IXMLDOMNode> MakeXmlDomNodeObject(DomNodePtr node) {
  if (!node)
    return nullptr;
  ovp::ComPtr<XmlDomNodeObject> object = ovp::MakeComObject<XmlDomNodeObject>(std::move(node));
  return ovp::ComPtr<IXMLDOMNode>(object.Get());
}

}  // namespace lumetra
