#pragma once

// One compiled vertex or fragment program with named parameters, made by a
// window's Window::CreateGpuProgram from a description. Only the OpenGL
// back end compiles programs; every other back end answers null, and every
// user draws without the program then. A program whose text did not compile
// stays an object on which every operation does nothing.
//
// Parameters set before Bind stay in the program's registers; setting one
// leaves the program bound to its target (but the target not enabled), so
// set parameters before Bind or between Bind and Unbind of the same program.
//
// Threading: the application thread, inside or outside a frame.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace lumetra {

// The two registers a named parameter is written to; -1 for none.
struct GpuParameterRegisters {
  int32_t first = -1;
  int32_t second = -1;
  bool operator==(const GpuParameterRegisters&) const = default;
};

using GpuParameterTable = std::map<std::string, GpuParameterRegisters, std::less<>>;

// What a program is made from: the profile names the program family
// ("arbvp1", "arbfp1", "vp40", "fp40" for OpenGL; "vs_2_0", "ps_2_0",
// "vs_2_x", "ps_2_x" for Direct3D), the text is the program's assembly, and
// the table names the parameters.
struct GpuProgramDescription {
  std::string profile;
  std::string text;
  GpuParameterTable parameters;
};

class GpuProgram {
 public:
  GpuProgram() = default;
  GpuProgram(const GpuProgram&) = delete;
  GpuProgram& operator=(const GpuProgram&) = delete;
  // Owners delete programs through this base, so the back end's form must
  // free its device object.
  virtual ~GpuProgram() = default;

  // Writes (x, y, z, w) to each register of the named parameter; a name the
  // program does not know is ignored.
  virtual void SetParameter4f(std::string_view name, float x, float y, float z, float w) = 0;
  // The same with the missing components 0.
  virtual void SetParameter3f(std::string_view name, float x, float y, float z) {
    SetParameter4f(name, x, y, z, 0);
  }
  virtual void SetParameter2f(std::string_view name, float x, float y) {
    SetParameter4f(name, x, y, 0, 0);
  }
  virtual void SetParameter1f(std::string_view name, float x) { SetParameter4f(name, x, 0, 0, 0); }
  // The four rows of |m| go to registers i to i + 3 for each register i of
  // the parameter. Callers pass matrices transposed for the programs'
  // column-vector arithmetic.
  virtual void SetParameterMatrix(std::string_view name, const float (&m)[16]) = 0;
  // |count| four-float vectors into the registers from |first| on, by index.
  virtual void SetParameterArray(int first, const float* data, int count) = 0;
  virtual void Bind() = 0;
  virtual void Unbind() = 0;
};

}  // namespace lumetra
