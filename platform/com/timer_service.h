#pragma once

// The timer service a windowless control asks its site for: timers that
// call a sink back at an interval. Times are milliseconds of the system
// tick count, carried in variants.

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

// {3050F35F-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_ITimerService = {
    0x3050f35f, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
// {3050F360-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_ITimer = {
    0x3050f360, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
// {3050F361-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_ITimerSink = {
    0x3050f361, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};

struct ITimerSink : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_ITimerSink;
  virtual HRESULT OnTimer(VARIANT time) = 0;

 protected:
  ~ITimerSink() = default;
};

struct ITimer : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_ITimer;
  virtual HRESULT Advise(VARIANT earliest, VARIANT latest, VARIANT interval, DWORD flags,
                         ITimerSink* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT Freeze(BOOL freeze) = 0;
  virtual HRESULT GetTime(VARIANT* time) = 0;

 protected:
  ~ITimer() = default;
};

struct ITimerService : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_ITimerService;
  virtual HRESULT CreateTimer(ITimer* reference, ITimer** timer) = 0;
  virtual HRESULT GetNamedTimer(REFGUID name, ITimer** timer) = 0;
  virtual HRESULT SetNamedTimerReference(REFGUID name, ITimer* reference) = 0;

 protected:
  ~ITimerService() = default;
};
