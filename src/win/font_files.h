#pragma once

// The platform form of GetFontFilePath (declared by the fonts in
// src/core/render/font_file_path.h): the font files of the system's font
// folders that the interface fonts ask for by kind and style. Any thread.

#include "src/core/render/font_file_path.h"
