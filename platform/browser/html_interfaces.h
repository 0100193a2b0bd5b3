/*
 * Declares the abstract COM interfaces through which the plug-in reads and changes a page. A
 * caller starts from a document or window, gets elements and collections from it, and moves
 * between the interfaces of one object with QueryInterface, since the page interfaces derive
 * straight from IDispatch and not from each other. Results come back through out pointers beside
 * an HRESULT, and lifetimes follow COM reference counts. Each interface struct names its parent as
 * Base and its identifier as kIid, so a template can find both from the type alone.
 */
#pragma once

// The page engine's interfaces as the plug-in calls them: the document,
// element, collection, rectangle, script-element, node and window
// interfaces, the enumerator of collections, the service provider, and the
// script engine's extended dispatch interface. Only the members the plug-in
// uses are declared; nothing depends on their binary layout.

#include "platform/com/dispatch.h"
#include "platform/com/object_site.h"
#include "platform/com/unknown.h"

// IHTMLDocument2 and IHTMLWindow2 name each other in their methods, so no order of definitions
// would do without these declarations.
struct IHTMLDocument2;
struct IHTMLElement;
struct IHTMLElementCollection;
struct IHTMLRect;
struct IHTMLWindow2;
struct IHTMLDOMNode;

// {00020404-0000-0000-C000-000000000046}
inline constexpr IID IID_IEnumVARIANT = {
    0x00020404, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {A6EF9860-C720-11D0-9337-00A0C90DCAA9}
inline constexpr IID IID_IDispatchEx = {
    0xa6ef9860, 0xc720, 0x11d0, {0x93, 0x37, 0x00, 0xa0, 0xc9, 0x0d, 0xca, 0xa9}};
// {332C4425-26CB-11D0-B483-00C04FD90119}
inline constexpr IID IID_IHTMLDocument2 = {
    0x332c4425, 0x26cb, 0x11d0, {0xb4, 0x83, 0x00, 0xc0, 0x4f, 0xd9, 0x01, 0x19}};
// {3050F485-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_IHTMLDocument3 = {
    0x3050f485, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
// {3050F1FF-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_IHTMLElement = {
    0x3050f1ff, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
// {3050F434-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_IHTMLElement2 = {
    0x3050f434, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
// {3050F21F-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_IHTMLElementCollection = {
    0x3050f21f, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
// {3050F4A3-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_IHTMLRect = {
    0x3050f4a3, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
// {3050F28B-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_IHTMLScriptElement = {
    0x3050f28b, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
// {3050F5DA-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_IHTMLDOMNode = {
    0x3050f5da, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
// {332C4427-26CB-11D0-B483-00C04FD90119}
inline constexpr IID IID_IHTMLWindow2 = {
    0x332c4427, 0x26cb, 0x11d0, {0xb4, 0x83, 0x00, 0xc0, 0x4f, 0xd9, 0x01, 0x19}};

// IDispatchEx name flags and enumeration.
constexpr DWORD fdexNameCaseSensitive = 0x1;
// The name flags are bits of one mask: ensure together with case-insensitive is 0x2 | 0x8 = 0xa.
constexpr DWORD fdexNameEnsure = 0x2;
constexpr DWORD fdexNameCaseInsensitive = 0x8;
// The enumeration flags reuse the values 0x1 and 0x2 of the name flags. They belong to
// GetNextDispID; handed to GetDispID they would compile and mean something else.
constexpr DWORD fdexEnumDefault = 0x1;
constexpr DWORD fdexEnumAll = 0x2;
// The same value starts a walk and marks its end. A loop over GetNextDispID must therefore stop on
// S_FALSE, because feeding the last id back in would begin the walk again.
constexpr DISPID DISPID_STARTENUM = DISPID_UNKNOWN;
// Goes into the flags of InvokeEx to call a function as a constructor, as script does with new.
constexpr WORD DISPATCH_CONSTRUCT = 0x4000;

// The fetched VARIANTs belong to the caller, who must clear each one or leak the element reference
// it holds.
struct IEnumVARIANT : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IEnumVARIANT;
  // S_OK when all |count| items were fetched, S_FALSE when fewer were.
  virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumVARIANT** out) = 0;

 protected:
  // Protected and not virtual, here and in the interfaces below: deleting through an interface
  // pointer does not compile, so Release stays the way to let go of an object.
  ~IEnumVARIANT() = default;
};

// Adds to IDispatch what script objects need: members that can be created, deleted and listed
// while the object lives.
struct IDispatchEx : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IDispatchEx;
  // DISP_E_UNKNOWNNAME and DISPID_UNKNOWN for a missing member unless
  // fdexNameEnsure asks for it to be made.
  virtual HRESULT GetDispID(BSTR name, DWORD flags, DISPID* id) = 0;
  // As with Invoke, the arguments in |params| stand in reverse order: for f(1, 2) the first entry
  // is 2.
  virtual HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, IServiceProvider* caller) = 0;
  virtual HRESULT DeleteMemberByName(BSTR name, DWORD flags) = 0;
  virtual HRESULT DeleteMemberByDispID(DISPID id) = 0;
  virtual HRESULT GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) = 0;
  virtual HRESULT GetMemberName(DISPID id, BSTR* name) = 0;
  // S_FALSE (and DISPID_UNKNOWN) after the last member.
  virtual HRESULT GetNextDispID(DWORD flags, DISPID id, DISPID* next) = 0;
  // ScriptViewDispatch answers this with a null parent and E_NOTIMPL, so callers need to cope
  // without one.
  virtual HRESULT GetNameSpaceParent(IUnknown** parent) = 0;

 protected:
  ~IDispatchEx() = default;
};

// Right and bottom are edge positions, not sizes: a box at 10, 20 that is 300 wide and 150 high
// has right 310 and bottom 170.
struct IHTMLRect : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLRect;
  virtual HRESULT get_left(LONG* value) = 0;
  virtual HRESULT get_top(LONG* value) = 0;
  virtual HRESULT get_right(LONG* value) = 0;
  virtual HRESULT get_bottom(LONG* value) = 0;

 protected:
  ~IHTMLRect() = default;
};

struct IHTMLElementCollection : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLElementCollection;
  // Valid indexes run from 0 to length - 1; the count is a signed LONG.
  virtual HRESULT get_length(LONG* length) = 0;
  // An IEnumVARIANT over the items (each a VT_DISPATCH element).
  virtual HRESULT get__newEnum(IUnknown** enumerator) = 0;
  // |name| a number picks by index; a text by id or name.
  virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** out) = 0;

 protected:
  ~IHTMLElementCollection() = default;
};

// The methods take and return BSTRs and VARIANTs, so strings handed out here are the caller's to
// free.
struct IHTMLElement : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLElement;
  // |flags| 0: names compare without regard to case.
  virtual HRESULT setAttribute(BSTR name, VARIANT value, LONG flags) = 0;
  virtual HRESULT getAttribute(BSTR name, LONG flags, VARIANT* value) = 0;
  // |removed| is a VARIANT_BOOL, whose true value is -1; test it against VARIANT_FALSE and not
  // against 1.
  virtual HRESULT removeAttribute(BSTR name, LONG flags, VARIANT_BOOL* removed) = 0;
  virtual HRESULT get_className(BSTR* value) = 0;
  virtual HRESULT get_id(BSTR* value) = 0;
  virtual HRESULT get_tagName(BSTR* value) = 0;
  virtual HRESULT get_parentElement(IHTMLElement** parent) = 0;
  // Typed as plain IDispatch, so a caller that wants the document's own methods has to query for
  // IHTMLDocument2 or IHTMLDocument3.
  virtual HRESULT get_document(IDispatch** document) = 0;
  virtual HRESULT get_innerText(BSTR* value) = 0;
  virtual HRESULT put_innerText(BSTR value) = 0;
  virtual HRESULT get_innerHTML(BSTR* value) = 0;
  virtual HRESULT get_outerHTML(BSTR* value) = 0;
  // An IHTMLElementCollection of the child elements.
  virtual HRESULT get_children(IDispatch** children) = 0;

 protected:
  ~IHTMLElement() = default;
};

// Not derived from IHTMLElement, so it is reached by QueryInterface. An object with several of
// these interfaces has several IDispatch bases, and converting it to IDispatch needs a cast that
// names one of them.
struct IHTMLElement2 : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLElement2;
  virtual HRESULT getBoundingClientRect(IHTMLRect** rect) = 0;
  virtual HRESULT getElementsByTagName(BSTR tag, IHTMLElementCollection** out) = 0;

 protected:
  ~IHTMLElement2() = default;
};

// HtmlElementCom inherits this for every node it wraps, so the C++ type says nothing about the
// tag; ask through QueryInterface and handle a refusal.
struct IHTMLScriptElement : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLScriptElement;
  virtual HRESULT put_src(BSTR value) = 0;
  virtual HRESULT get_src(BSTR* value) = 0;
  virtual HRESULT put_type(BSTR value) = 0;
  virtual HRESULT get_type(BSTR* value) = 0;
  virtual HRESULT put_text(BSTR value) = 0;
  virtual HRESULT get_text(BSTR* value) = 0;

 protected:
  ~IHTMLScriptElement() = default;
};

struct IHTMLDOMNode : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLDOMNode;
  // The numbers are those of HtmlNode::NodeType: 1 element, 3 text, 8 comment, 9 document.
  virtual HRESULT get_nodeType(LONG* type) = 0;
  virtual HRESULT get_parentNode(IHTMLDOMNode** parent) = 0;
  virtual HRESULT appendChild(IHTMLDOMNode* child, IHTMLDOMNode** appended) = 0;
  virtual HRESULT removeChild(IHTMLDOMNode* child, IHTMLDOMNode** removed) = 0;

 protected:
  ~IHTMLDOMNode() = default;
};

// {163BB1E0-6E00-11CF-837A-48DC04C10000}
inline constexpr IID IID_IHTMLLocation = {
    0x163bb1e0, 0x6e00, 0x11cf, {0x83, 0x7a, 0x48, 0xdc, 0x04, 0xc1, 0x00, 0x00}};

// Defined ahead of IHTMLWindow2, which uses it and has no earlier declaration to rely on.
struct IHTMLLocation : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLLocation;
  virtual HRESULT get_hash(BSTR* hash) = 0;

 protected:
  ~IHTMLLocation() = default;
};

struct IHTMLWindow2 : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLWindow2;
  // Returns the typed document, unlike the method of the same name on IHTMLElement, which returns
  // an IDispatch.
  virtual HRESULT get_document(IHTMLDocument2** document) = 0;
  virtual HRESULT get_location(IHTMLLocation** location) = 0;
  // Runs |code| in the window's script engine.
  virtual HRESULT execScript(BSTR code, BSTR language, VARIANT* result) = 0;

 protected:
  ~IHTMLWindow2() = default;
};

struct IHTMLDocument2 : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLDocument2;
  virtual HRESULT get_URL(BSTR* url) = 0;
  virtual HRESULT get_title(BSTR* title) = 0;
  virtual HRESULT get_body(IHTMLElement** body) = 0;
  // Together with IHTMLWindow2::get_document this leads from document to window and back.
  virtual HRESULT get_parentWindow(IHTMLWindow2** window) = 0;
  virtual HRESULT createElement(BSTR tag, IHTMLElement** element) = 0;

 protected:
  ~IHTMLDocument2() = default;
};

// A sibling of IHTMLDocument2 rather than an extension of it; HtmlDocumentCom implements both on
// one object.
struct IHTMLDocument3 : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLDocument3;
  virtual HRESULT get_documentElement(IHTMLElement** root) = 0;
  virtual HRESULT getElementById(BSTR id, IHTMLElement** element) = 0;
  virtual HRESULT getElementsByTagName(BSTR tag, IHTMLElementCollection** out) = 0;

 protected:
  ~IHTMLDocument3() = default;
};
