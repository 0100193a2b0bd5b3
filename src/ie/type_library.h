#pragma once

// The type library `lumetra` (version 1.6): the scripting context's and the
// embeddable control's dual interfaces, the control's events and class, and
// the package updater's three interfaces. Script reaches our objects only
// through these descriptions, so names, member ids, argument order and types
// are the scripting contract. The ids below must stay the same in every
// build once chosen.

#include "platform/com/dispatch.h"
#include "platform/com/type_description.h"

namespace lumetra {

// {DB53F37A-58A8-48B6-8270-5F1CF89FCD92}
inline constexpr GUID LIBID_lumetra = {
    0xdb53f37a, 0x58a8, 0x48b6, {0x82, 0x70, 0x5f, 0x1c, 0xf8, 0x9f, 0xcd, 0x92}};
// {8943398C-40C1-4963-9071-9D251E87F59F}
inline constexpr IID IID_IOrvellaContext = {
    0x8943398c, 0x40c1, 0x4963, {0x90, 0x71, 0x9d, 0x25, 0x1e, 0x87, 0xf5, 0x9f}};
// {D360B781-766D-42E6-BF58-D479618CDB3A}
inline constexpr IID IID_IOrvellaObject = {
    0xd360b781, 0x766d, 0x42e6, {0xbf, 0x58, 0xd4, 0x79, 0x61, 0x8c, 0xdb, 0x3a}};
// {9161A70E-EEC1-493E-B611-4D1BC8D7CFA3}
inline constexpr IID DIID_DOrvellaEvents = {
    0x9161a70e, 0xeec1, 0x493e, {0xb6, 0x11, 0x4d, 0x1b, 0xc8, 0xd7, 0xcf, 0xa3}};
// {8C4B59EF-32F9-4CEE-AFF1-C223C9B8CF65}
inline constexpr CLSID CLSID_OrvellaControl = {
    0x8c4b59ef, 0x32f9, 0x4cee, {0xaf, 0xf1, 0xc2, 0x23, 0xc9, 0xb8, 0xcf, 0x65}};
// {F31C7F08-AD65-484A-BEEE-6C0E0E878885}
inline constexpr IID IID_ILumetraUpdater = {
    0xf31c7f08, 0xad65, 0x484a, {0xbe, 0xee, 0x6c, 0x0e, 0x0e, 0x87, 0x88, 0x85}};
// {C2CFB1E8-50D5-4E01-8171-3895D27239E2}
inline constexpr IID IID_ILumetraUpdateDownloader = {
    0xc2cfb1e8, 0x50d5, 0x4e01, {0x81, 0x71, 0x38, 0x95, 0xd2, 0x72, 0x39, 0xe2}};
// {49EC3A13-CC53-4388-9E95-E3ED9CA844CF}
inline constexpr IID IID_ILumetraUpdateUnpacker = {
    0x49ec3a13, 0xcc53, 0x4388, {0x9e, 0x95, 0xe3, 0xed, 0x9c, 0xa8, 0x44, 0xcf}};

// Member ids of the event dispinterface. 3 is raised for a feed update but
// is not described.
constexpr DISPID DISPID_ONEMBEDINITIALIZED = 1;
constexpr DISPID DISPID_ONFEEDCHANGED = 2;
constexpr DISPID DISPID_ONFEEDUPDATED = 3;
constexpr DISPID DISPID_ONFEEDREDIRECTED = 4;
constexpr DISPID DISPID_ONSELECTEDITEMCHANGED = 5;

struct IOrvellaContext : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IOrvellaContext;
  virtual HRESULT get_version(BSTR* version) = 0;
  virtual HRESULT launch(BSTR feedUrl, BSTR itemKey, BSTR itemValue) = 0;
  virtual HRESULT login(BSTR user_id, BSTR session_key, BSTR secret_key) = 0;
  virtual HRESULT getConfigProperty(BSTR property_name, BSTR* property_value) = 0;
  virtual HRESULT setConfigProperty(BSTR property_name, BSTR property_value) = 0;
  virtual HRESULT queryService(BSTR service_name, VARIANT* retval) = 0;
  virtual HRESULT registerService(BSTR service_name, IDispatch* object) = 0;
  virtual HRESULT invoke(IDispatch* object, BSTR method_name, IDispatch* args,
                         VARIANT* retval) = 0;
  virtual HRESULT invokeAsync(IDispatch* object, BSTR method_name, IDispatch* args) = 0;

 protected:
  ~IOrvellaContext() = default;
};

struct IOrvellaObject : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IOrvellaObject;
  virtual HRESULT get_feed(BSTR* feed) = 0;
  virtual HRESULT put_feed(BSTR feed) = 0;
  virtual HRESULT get_feedTitle(BSTR* title) = 0;
  virtual HRESULT get_version(BSTR* version) = 0;
  virtual HRESULT registerServices() = 0;

 protected:
  ~IOrvellaObject() = default;
};

struct ILumetraUpdater : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_ILumetraUpdater;
  virtual HRESULT DoUpdate(BSTR bstrVersion, BSTR bstrUrl) = 0;
  virtual HRESULT DownloadComplete(HRESULT hrDownload, BSTR bstrFile) = 0;
  virtual HRESULT UnpackComplete(HRESULT hrUnpack, BSTR bstrDll) = 0;

 protected:
  ~ILumetraUpdater() = default;
};

struct ILumetraUpdateDownloader : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_ILumetraUpdateDownloader;
  virtual HRESULT DoDownload(BSTR bstrUrl) = 0;

 protected:
  ~ILumetraUpdateDownloader() = default;
};

struct ILumetraUpdateUnpacker : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_ILumetraUpdateUnpacker;
  virtual HRESULT DoUnpack(BSTR bstrCab, BSTR bstrPathDest) = 0;

 protected:
  ~ILumetraUpdateUnpacker() = default;
};

// The library's description; the library registers it for its own module
// at load, so LoadTypeLib on the module's path finds it.
const ovp::TypeLibraryDescription& LumetraTypeLibrary();

}  // namespace lumetra
