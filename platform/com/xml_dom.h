#pragma once

// The XML DOM node interface as script values carry it: an object that
// answers it is an XML node (a document's own node object). Only the
// members the plug-in uses are declared; nothing depends on their binary
// layout.

#include "platform/com/dispatch.h"

// {2933BF80-7B36-11D2-B20E-00C04F983E60}
inline constexpr IID IID_IXMLDOMNode = {
    0x2933bf80, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

struct IXMLDOMNode : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IXMLDOMNode;
  virtual HRESULT get_nodeName(BSTR* name) = 0;
  // The node's markup, with its descendants.
  virtual HRESULT get_xml(BSTR* markup) = 0;

 protected:
  ~IXMLDOMNode() = default;
};
