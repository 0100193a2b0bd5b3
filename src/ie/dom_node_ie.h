#pragma once

// The live-page form of DomNode: a thin adapter over one element of the
// browser's page (IHTMLElement), for the page handlers. It holds one counted
// reference to the element and the window handle of the tab's worker window,
// through which points are converted on the tab's thread (null for
// background pages). Used only on the thread of the page's apartment.

#include "platform/browser/html_interfaces.h"
#include "platform/com/com_ptr.h"
#include "platform/win32/win_types.h"
#include "src/core/app/dom_node.h"

namespace lumetra {

class DomNodeIE : public DomNode {
 public:
  // Empty for a null element.
  static DomNodePtr Wrap(IHTMLElement* element, HWND worker_window);

  DomNodeIE(IHTMLElement* element, HWND worker_window);
  ~DomNodeIE() override;

  void GetChildNodes(DomNodeList& list) override;
  DomNodePtr GetParentNode() override;
  std::u16string GetNodeName() override;
  std::u16string GetText() override;
  std::u16string GetAttribute(const std::u16string& name) override;
  bool HasAttribute(const std::u16string& name) override;
  void SetAttribute(const std::u16string& name, const std::u16string& value) override;
  void GetElementsByTagName(const std::u16string& name, DomNodeList& list) override;
  DomScreenRect GetScreenBounds() override;
  std::shared_ptr<Variant> GetScriptObject() override;

  // The element's bounding client rectangle: left/top into |first|,
  // right/bottom into |second|, in the coordinates of its document.
  virtual HRESULT GetClientRect(IHTMLElement* element, POINT* first, POINT* second);
  // Converts both points on the tab's thread; they change only on success.
  virtual HRESULT TransformPoints(IHTMLElement* element, POINT* first, POINT* second);

  IHTMLElement* element() const { return element_.Get(); }
  HWND worker_window() const { return worker_window_; }

 private:
  ovp::ComPtr<IHTMLElement> element_;
  HWND worker_window_;
};

// Appends a DomNodeIE (with |worker_window|) for every item of |collection|
// that is an element, in the collection's order.
void AppendElementNodes(IHTMLElementCollection* collection, HWND worker_window,
                        DomNodeList& list);

}  // namespace lumetra
