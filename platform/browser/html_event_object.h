#pragma once

// The event object handed to the page's event sinks: the event's type and
// its source element.

#include <string>

#include "platform/browser/browser_events.h"
#include "platform/com/com_object.h"

namespace ovp {

class HtmlEventObject final : public ComObject<IHTMLEventObj> {
 public:
  HtmlEventObject(std::u16string type, IHTMLElement* source)
      : type_(std::move(type)), source_(source) {}

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** out) override;
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;
  HRESULT get_srcElement(IHTMLElement** element) override;
  HRESULT get_type(BSTR* type) override;

 private:
  std::u16string type_;
  ComPtr<IHTMLElement> source_;
};

}  // namespace ovp
