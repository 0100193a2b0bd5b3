/*
 * Answers an event sink with the type and source element fixed when the object was built, through
 * the typed getters only.
 */
#include "platform/browser/html_event_object.h"

#include "platform/browser/script_bridge.h"
#include "platform/com/bstr.h"

namespace ovp {

HRESULT HtmlEventObject::GetTypeInfoCount(UINT* count) {
  return NoTypeInfoCount(count);
}

HRESULT HtmlEventObject::GetTypeInfo(UINT, LCID, ITypeInfo** out) {
  return NoTypeInfo(out);
}

// Name lookup and Invoke are both refused, so a late-bound caller can read nothing here.
HRESULT HtmlEventObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT HtmlEventObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                UINT*) {
  return E_NOTIMPL;
}

HRESULT HtmlEventObject::get_srcElement(IHTMLElement** element) {
  return source_.CopyTo(element);
}

HRESULT HtmlEventObject::get_type(BSTR* type) {
  if (!type)
    return E_POINTER;
  *type = AllocBstr(type_);
  return *type ? S_OK : E_OUTOFMEMORY;
}

}  // namespace ovp
