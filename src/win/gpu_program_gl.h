#pragma once

// An ARB vertex or fragment program of an OpenGL window. A program whose
// extension is missing or whose text does not compile keeps the name 0 and
// an empty parameter table, so everything asked of it does nothing (and the
// effect that holds it draws with the fixed-function state).
//
// The window keeps a list of its programs: when its context goes first, it
// deletes their GL programs and they stay behind as such inert objects.
//
// Threading: the application thread.

#include <cstdint>
#include <string>

#include "src/core/render/gpu_program.h"

namespace lumetra {

class WindowWinGL;

class GpuProgramGL : public GpuProgram {
 public:
  // |target| is GL_VERTEX_PROGRAM_ARB or GL_FRAGMENT_PROGRAM_ARB; made with
  // the window's context current.
  GpuProgramGL(WindowWinGL* window, uint32_t target, const GpuProgramDescription& description);
  ~GpuProgramGL() override;

  void SetParameter4f(std::string_view name, float x, float y, float z, float w) override;
  void SetParameterMatrix(std::string_view name, const float (&m)[16]) override;
  void SetParameterArray(int first, const float* data, int count) override;
  void Bind() override;
  void Unbind() override;

  // Deletes the GL program while the window's context is still there; the
  // object does nothing from then on.
  void ReleaseDeviceObjects();

  uint32_t target() const { return target_; }
  uint32_t name() const { return name_; }
  const GpuParameterTable& parameters() const { return parameters_; }
  // The driver's message when the text did not compile; empty otherwise.
  const std::string& compile_error() const { return compile_error_; }

 private:
  // Calls |write| (register index) for each register of the named
  // parameter, with the program bound; nothing for an unknown name.
  template <typename Write>
  void ForEachRegister(std::string_view name, Write write);

  WindowWinGL* owner_;
  uint32_t target_;
  uint32_t name_ = 0;
  GpuParameterTable parameters_;
  std::string compile_error_;
};

}  // namespace lumetra
