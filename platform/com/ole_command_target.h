/*
 * A caller asks QueryStatus which commands of a group can run now, then starts one through Exec
 * with the same group and command number.
 */
#pragma once

// IOleCommandTarget: the browser's route for toolbar and menu commands.

#include "platform/com/variant.h"
#include "platform/com/unknown.h"

// {B722BCCB-4E68-101B-A2BC-00AA00404770}
inline constexpr IID IID_IOleCommandTarget = {
    0xb722bccb, 0x4e68, 0x101b, {0xa2, 0xbc, 0x00, 0xaa, 0x00, 0x40, 0x47, 0x70}};

constexpr DWORD OLECMDF_SUPPORTED = 0x1;
constexpr DWORD OLECMDF_ENABLED = 0x2;

// The caller fills in cmdID and the target answers in cmdf, so one array carries both question and
// reply.
struct OLECMD {
  ULONG cmdID;
  DWORD cmdf;
};

struct OLECMDTEXT {
  DWORD cmdtextf;
  ULONG cwActual;
  ULONG cwBuf;
  WCHAR rgwz[1];
};

struct IOleCommandTarget : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IOleCommandTarget;
  virtual HRESULT QueryStatus(const GUID* group, ULONG count, OLECMD* commands,
                              OLECMDTEXT* text) = 0;
  virtual HRESULT Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in,
                       VARIANT* out) = 0;

 protected:
  ~IOleCommandTarget() = default;
};
