/*
 * Declares abstract COM interfaces only, so their behaviour comes from the classes that implement
 * them. The order of the virtual methods, after those of the base, fixes the vtable layout that
 * callers compiled against these declarations use. Destructors are protected and non-virtual: a
 * holder of an interface pointer ends its claim with Release, never with delete.
 */
#pragma once

// The interfaces through which a host places a scriptable object: its site
// (IObjectWithSite), the services the site offers (IServiceProvider), the
// script-safety handshake (IObjectSafety) and the object's class description
// (IProvideClassInfo2).

#include "platform/com/unknown.h"

struct ITypeInfo;

// {FC4801A3-2BA9-11CF-A229-00AA003D7352}
inline constexpr IID IID_IObjectWithSite = {
    0xfc4801a3, 0x2ba9, 0x11cf, {0xa2, 0x29, 0x00, 0xaa, 0x00, 0x3d, 0x73, 0x52}};
// {6D5140C1-7436-11CE-8034-00AA006009FA}
inline constexpr IID IID_IServiceProvider = {
    0x6d5140c1, 0x7436, 0x11ce, {0x80, 0x34, 0x00, 0xaa, 0x00, 0x60, 0x09, 0xfa}};
// {CB5BDC81-93C1-11CF-8F20-00805F2CD064}
inline constexpr IID IID_IObjectSafety = {
    0xcb5bdc81, 0x93c1, 0x11cf, {0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64}};
// {B196B283-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_IProvideClassInfo = {
    0xb196b283, 0xbab4, 0x101a, {0xb6, 0x9c, 0x00, 0xaa, 0x00, 0x34, 0x1d, 0x07}};
// {A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851}
inline constexpr IID IID_IProvideClassInfo2 = {
    0xa6bc3ac0, 0xdbaa, 0x11ce, {0x9d, 0xe3, 0x00, 0xaa, 0x00, 0x4b, 0xb8, 0x51}};

// Separate bits, so one DWORD can carry several: both INTERFACESAFE values together make 0x3.
constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_CALLER = 0x1;
constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_DATA = 0x2;
constexpr DWORD INTERFACE_USES_SECURITY_MANAGER = 0x8;

constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

struct IObjectWithSite : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IObjectWithSite;
  // By COM convention a null |site| detaches the object from its host.
  virtual HRESULT SetSite(IUnknown* site) = 0;
  virtual HRESULT GetSite(REFIID iid, void** out) = 0;

 protected:
  ~IObjectWithSite() = default;
};

struct IServiceProvider : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IServiceProvider;
  // |service| picks the service and |iid| the interface wanted on it. The answer may come from
  // another object than this one, so it need not share its IUnknown identity.
  virtual HRESULT QueryService(REFGUID service, REFIID iid, void** out) = 0;

 protected:
  ~IServiceProvider() = default;
};

struct IObjectSafety : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IObjectSafety;
  virtual HRESULT GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) = 0;
  // |mask| picks the bits to change and |options| gives their values: mask 0x3 with options 0x2
  // turns the data bit on and the caller bit off.
  virtual HRESULT SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD options) = 0;

 protected:
  ~IObjectSafety() = default;
};

struct IProvideClassInfo : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IProvideClassInfo;
  virtual HRESULT GetClassInfo(ITypeInfo** out) = 0;

 protected:
  ~IProvideClassInfo() = default;
};

// Extends IProvideClassInfo rather than standing beside it, so a pointer to this interface also
// serves GetClassInfo, though each has its own IID.
struct IProvideClassInfo2 : IProvideClassInfo {
  using Base = IProvideClassInfo;
  static constexpr const IID& kIid = IID_IProvideClassInfo2;
  virtual HRESULT GetGUID(DWORD kind, GUID* out) = 0;

 protected:
  ~IProvideClassInfo2() = default;
};
