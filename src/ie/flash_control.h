#pragma once

// The Flash control as the host uses it: its class, its control interface
// (only the members the host calls) and its event interface. No control is
// installed on this platform; tests register one of their own under the
// class id.

#include "platform/com/dispatch.h"

namespace lumetra {

// {D27CDB6E-AE6D-11CF-96B8-444553540000}
inline constexpr CLSID CLSID_ShockwaveFlash = {
    0xd27cdb6e, 0xae6d, 0x11cf, {0x96, 0xb8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// {D27CDB6C-AE6D-11CF-96B8-444553540000}
inline constexpr IID IID_IShockwaveFlash = {
    0xd27cdb6c, 0xae6d, 0x11cf, {0x96, 0xb8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// {D27CDB6D-AE6D-11CF-96B8-444553540000}
inline constexpr IID DIID__IShockwaveFlashEvents = {
    0xd27cdb6d, 0xae6d, 0x11cf, {0x96, 0xb8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

struct IShockwaveFlash : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IShockwaveFlash;
  virtual HRESULT put_WMode(BSTR mode) = 0;
  virtual HRESULT put_Movie(BSTR url) = 0;
  virtual HRESULT put_FlashVars(BSTR vars) = 0;
  virtual HRESULT Play() = 0;
  virtual HRESULT Stop() = 0;
  // The version as major << 16 | minor.
  virtual HRESULT FlashVersion(long* version) = 0;

 protected:
  ~IShockwaveFlash() = default;
};

// The probe runs once per process; tests of the probe start it afresh.
void ResetFlashProbeForTesting();

}  // namespace lumetra
