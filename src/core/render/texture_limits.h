#pragma once

// Process-wide facts about the textures every back end makes, which the
// pixel buffers and bitmaps follow.
//
// Threading: set on the application thread while the renderer is chosen or
// set up; read on any thread (the decode thread makes buffers).

#include <cstdint>

namespace lumetra {

// The largest texture edge: 2048 until the OpenGL back end reads the
// driver's limit.
uint32_t MaxTextureSize();
void SetMaxTextureSize(uint32_t size);

// 1 while the chosen renderer is a software one, whose textures must be
// power-of-two sized in memory; buffers and bitmaps made afterwards follow
// the value current when they are made.
int PowerOfTwoTextures();
void SetPowerOfTwoTextures(int value);

}  // namespace lumetra
