#pragma once

// libpixomatic.so, loaded once per process by the first software window:
// dlopen of the library beside the plug-in's own, its functions bound by
// name, the library started, and flush-to-zero set on the calling thread
// when the library reports SSE. A library that is missing or lacks a
// function is reported once on the standard error stream; the software
// windows then have no frame buffer and draw nothing.
//
// Threading: the application thread.

#include <string>

#include "platform/pixomatic/pixomatic.h"

namespace lumetra {

struct PixomaticApi {
  decltype(&_PixoStartup) Startup;
  decltype(&_PixoGetCPUIDFeatures) GetCPUIDFeatures;
  decltype(&_PixoBufferOpen) BufferOpen;
  decltype(&_PixoBufferLock) BufferLock;
  decltype(&_PixoBufferClose) BufferClose;
  decltype(&_PixoBufferBlit) BufferBlit;
  decltype(&_PixoSetFrameBuffer) SetFrameBuffer;
  decltype(&_PixoSetViewport) SetViewport;
  decltype(&_PixoSetStreamDefinition) SetStreamDefinition;
  decltype(&_PixoSetStream) SetStream;
  decltype(&_PixoDrawPrimitiveStream) DrawPrimitiveStream;
  decltype(&_PixoBeginPrimitive) BeginPrimitive;
  decltype(&_PixoEndPrimitive) EndPrimitive;
  decltype(&_PixoVertex3fv) Vertex3fv;
  decltype(&_PixoTexCoord2fv) TexCoord2fv;
  decltype(&_PixoMakeArgb04f) MakeArgb04f;
  decltype(&_PixoMakeArgb04fv) MakeArgb04fv;
  decltype(&_PixoDiffuse1up) Diffuse1up;
  decltype(&_PixoClearViewport) ClearViewport;
  decltype(&_PixoSetTexture) SetTexture;
  decltype(&_PixoSetTextureFilter) SetTextureFilter;
  decltype(&_PixoZDisable) ZDisable;
  decltype(&_PixoSetZWrite) SetZWrite;
  decltype(&_PixoBlendEnable) BlendEnable;
  decltype(&_PixoBlendDisable) BlendDisable;
  decltype(&_PixoSetSrcBlend) SetSrcBlend;
  decltype(&_PixoSetDestBlend) SetDestBlend;
  decltype(&_PixoSetScissor) SetScissor;
  decltype(&_PixoScissorEnable) ScissorEnable;
  decltype(&_PixoScissorDisable) ScissorDisable;
  decltype(&_PixoSetWorldTransformMatrix) SetWorldTransformMatrix;
  decltype(&_PixoSetProjectionTransformMatrix) SetProjectionTransformMatrix;
  decltype(&_PixoBlitARGB8888toARGB8888) BlitARGB8888toARGB8888;
};

// The library's functions, or null when it could not be loaded. Loads on
// the first call only.
const PixomaticApi* LoadPixomatic();
bool IsPixomaticLoaded();
// Why the last load failed; empty after a good one.
const std::string& PixomaticLoadError();

// The library's path: "libpixomatic.so" in the folder of the module that
// holds this code.
std::string PixomaticPath();
// Loads from |path| instead (empty: the usual one) at the next
// LoadPixomatic, which binds the functions again (a library already loaded
// stays in memory). No software window may be open.
void SetPixomaticPathForTesting(const std::string& path);

}  // namespace lumetra
