#pragma once

// The browser form of Variant: one automation value (VARIANT) from or for
// the page's script engine, with the page document whose script window
// makes arrays and runs calls; or a list of values (FromArray) that becomes
// a script array only when handed to script. Used on the page's thread.

#include <optional>

#include "platform/browser/html_interfaces.h"
#include "platform/com/com_ptr.h"
#include "platform/com/xml_dom.h"
#include "src/core/app/variant.h"

namespace lumetra {

class VariantIE : public Variant {
 public:
  // Takes over |value|.
  VariantIE(IHTMLDocument2* document, const VARIANT& value);
  explicit VariantIE(const VariantList& list);
  ~VariantIE() override;

  int32_t GetType() override;
  std::u16string ToString() override;
  int32_t ToInt32() override;
  uint32_t ToUInt32() override;
  int64_t ToInt64() override;
  uint64_t ToUInt64() override;
  double ToDouble() override;
  bool ToBool() override;
  std::shared_ptr<DomNode> ToDomNode() override;
  int32_t GetLength() override;
  VariantPtr GetProperty(const std::u16string& name) override;
  VariantPtr GetElement(int32_t index) override;
  void GetPropertyNames(std::vector<std::u16string>& names) override;
  VariantPtr Call(const VariantPtr& this_value, const VariantList& arguments) override;

  // The held value read through a reference.
  const VARIANT& value() const { return value_; }
  const std::optional<VariantList>& list() const { return list_; }
  IHTMLDocument2* document() const { return document_.Get(); }
  // The held object's identity, or null when the value is no object.
  ovp::ComPtr<IUnknown> Identity() const;

 private:
  // The held object (an automation or plain COM object), or null.
  IUnknown* HeldObject() const;
  ovp::ComPtr<IDispatchEx> ScriptObject() const;
  // The held object's XML DOM node face, or null (no XML node).
  ovp::ComPtr<IXMLDOMNode> XmlNode() const;
  // Reads |name| of the held script object into |out|.
  bool ReadProperty(const std::u16string& name, VARIANT* out);
  HRESULT ChangeTo(VARTYPE type, VARIANT* out) const;

  VARIANT value_;
  ovp::ComPtr<IHTMLDocument2> document_;
  std::optional<VariantList> list_;
};

// |out| gets the automation form of |value| for script of |document|: empty
// for no value, a new script array for a list (nested lists nest), else a
// copy of the held value (a reference copied as what it refers to).
HRESULT ToComVariant(VARIANT* out, const VariantPtr& value, IHTMLDocument2* document);

}  // namespace lumetra
