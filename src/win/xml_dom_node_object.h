#pragma once

// The platform's XML DOM node face (IXMLDOMNode) of a node of the program's
// XML documents, so a node can travel as a script value and come back as
// the same node: DomNodeMsxml::Wrap hands back the node an object of ours
// stands for.
//
// Threading: the node's own rules (see DomNodeMsxml).

#include "platform/com/com_ptr.h"
#include "platform/com/xml_dom.h"
#include "src/core/app/dom_node.h"

namespace lumetra {

// {84AEB2BF-4D87-4AB7-9CF8-A16D4E947CAB}
inline constexpr IID IID_IXmlDomNodeSource = {
    0x84aeb2bf, 0x4d87, 0x4ab7, {0x9c, 0xf8, 0xa1, 0x6d, 0x4e, 0x94, 0x7c, 0xab}};

// Answered only by the objects MakeXmlDomNodeObject makes.
struct IXmlDomNodeSource : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IXmlDomNodeSource;
  virtual DomNodePtr Node() = 0;

 protected:
  ~IXmlDomNodeSource() = default;
};

// Null for an empty node.
ovp::ComPtr<IXMLDOMNode> MakeXmlDomNodeObject(DomNodePtr node);

}  // namespace lumetra
