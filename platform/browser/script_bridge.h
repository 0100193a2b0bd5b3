#pragma once

// Script values and automation values, both ways. A script object handed to
// COM becomes a ScriptObjectDispatch (IDispatchEx): one wrapper per object,
// so identity holds, and the object stays alive while the wrapper does. A
// COM object handed to script becomes one proxy object per COM identity,
// whose members go through GetIDsOfNames/Invoke. DOM nodes cross as their
// element objects. Everything here runs on the page's thread; wrappers that
// outlive their page answer E_UNEXPECTED.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/browser/html_interfaces.h"
#include "platform/browser/html_node.h"
#include "platform/com/com_object.h"

namespace ovp {

class ScriptContext;

// {7B0E3F52-5E0C-4C7A-9E43-2B6C8F1A9D01}: our own, to find the node behind
// an element object of this page engine.
inline constexpr IID IID_IOvpHtmlNode = {
    0x7b0e3f52, 0x5e0c, 0x4c7a, {0x9e, 0x43, 0x2b, 0x6c, 0x8f, 0x1a, 0x9d, 0x01}};
// {7B0E3F52-5E0C-4C7A-9E43-2B6C8F1A9D02}: ours, to find the script object
// behind a ScriptObjectDispatch.
inline constexpr IID IID_IOvpScriptObject = {
    0x7b0e3f52, 0x5e0c, 0x4c7a, {0x9e, 0x43, 0x2b, 0x6c, 0x8f, 0x1a, 0x9d, 0x02}};

struct IOvpHtmlNode : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IOvpHtmlNode;
  virtual std::shared_ptr<HtmlNode> GetNode() = 0;

 protected:
  ~IOvpHtmlNode() = default;
};

struct IOvpScriptObject : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IOvpScriptObject;
  // The context (null once the page is gone) and the object in its heap.
  virtual ScriptContext* GetContext() = 0;
  virtual void* GetHeapObject() = 0;

 protected:
  ~IOvpScriptObject() = default;
};

// The answers of objects that describe no type information.
inline HRESULT NoTypeInfoCount(UINT* count) {
  if (!count)
    return E_POINTER;
  *count = 0;
  return S_OK;
}
inline HRESULT NoTypeInfo(ITypeInfo** out) {
  if (out)
    *out = nullptr;
  return E_NOTIMPL;
}

// The script object behind a ScriptObjectDispatch is kept in the heap's stash
// while the wrapper lives. As the page's window it also answers IHTMLWindow2.
class ScriptObjectDispatch final
    : public ComObject<IDispatchEx, IHTMLWindow2, IOvpScriptObject> {
 public:
  // Wraps the object at |index| of the heap's stack (one wrapper per object).
  static ComPtr<ScriptObjectDispatch> Wrap(ScriptContext* context, int index);

  HRESULT QueryInterface(REFIID iid, void** out) override;

  // IDispatch
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) override;
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* arg_error) override;
  // IDispatchEx
  HRESULT GetDispID(BSTR name, DWORD flags, DISPID* id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, IServiceProvider* caller) override;
  HRESULT DeleteMemberByName(BSTR name, DWORD flags) override;
  HRESULT DeleteMemberByDispID(DISPID id) override;
  HRESULT GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) override;
  HRESULT GetMemberName(DISPID id, BSTR* name) override;
  HRESULT GetNextDispID(DWORD flags, DISPID id, DISPID* next) override;
  HRESULT GetNameSpaceParent(IUnknown** parent) override;
  // IHTMLWindow2
  HRESULT get_document(IHTMLDocument2** document) override;
  // Page script reaches the page's own location and engine, not these.
  HRESULT get_location(IHTMLLocation** location) override {
    if (location)
      *location = nullptr;
    return E_NOTIMPL;
  }
  HRESULT execScript(BSTR, BSTR, VARIANT*) override { return E_NOTIMPL; }
  // IOvpScriptObject
  ScriptContext* GetContext() override;
  void* GetHeapObject() override { return object_; }

 private:
  ScriptObjectDispatch(ScriptContext* context, void* object, bool is_window);
  ~ScriptObjectDispatch() override;

  std::weak_ptr<void> life_;
  ScriptContext* context_;
  void* object_;
  bool is_window_;
};

// What the bridge keeps per heap.
struct ScriptBridgeState {
  std::unordered_map<void*, ScriptObjectDispatch*> wrappers;  // heap object -> wrapper
  std::unordered_map<IUnknown*, void*> proxies;                // COM identity -> proxy
  std::unordered_map<void*, ComPtr<IDispatch>> proxied;        // proxy -> COM object
  std::unordered_map<std::u16string, DISPID> ids;
  std::vector<std::u16string> names;  // by id - kFirstId
  // <object> elements: node -> the plain object their proxy stands for.
  std::unordered_map<HtmlNode*, void*> element_targets;
};

// Pushes |value| as a script value (a reference is read through).
void PushVariant(ScriptContext* context, const VARIANT& value);
// The script value at |index| as an automation value; |out| is overwritten.
HRESULT ScriptValueToVariant(ScriptContext* context, int index, VARIANT* out);
// window[name] = the proxy of |object|.
void DefineGlobalObject(ScriptContext* context, const std::string& name, IDispatch* object);

// An <object> element's script object: replaces the plain object on the
// heap's top by a proxy of it, which answers for the embedded control's
// members (once one is attached) and for the element's own otherwise.
void WrapObjectElement(ScriptContext* context, HtmlNode* node);
// Script reaches |object|'s members through the element |node| from now
// on; null detaches it.
void AttachEmbeddedObject(ScriptContext* context, const std::shared_ptr<HtmlNode>& node,
                          IDispatch* object);
// Calls the handlers of the embedded object's event |name| ("onFeedChanged":
// listeners attached for it, and the element's property of that name) with
// the event's arguments.
void DispatchEmbeddedObjectEvent(ScriptContext* context, const std::shared_ptr<HtmlNode>& node,
                                 const std::u16string& name, const DISPPARAMS* arguments);

// Text between the heap (CESU-8) and the program's UTF-16.
std::u16string ScriptTextToU16(const char* text, size_t length);
std::string U16ToScriptText(std::u16string_view text);

}  // namespace ovp
