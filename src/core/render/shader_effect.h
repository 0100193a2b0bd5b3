#pragma once

// A registered shader effect compiled for one window: the first variant the
// window's renderer supports, each pass's vertex and fragment program made
// by Window::CreateGpuProgram. Programs the renderer cannot make are null
// and a program that did not compile does nothing, so on a renderer without
// GPU programs every operation here is harmless and the caller's ordinary
// drawing shows without the effect.
//
// Parameters may be set before Begin (they stay in the programs' registers)
// or between Begin and End; each goes to both programs of every pass, and a
// program that does not know the name ignores it.
//
// Threading: the application thread, with the window's drawing.

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "src/core/render/gpu_program.h"

namespace lumetra {

class Window;
struct Matrix4;

class ShaderEffect {
 public:
  using CompiledPass = std::pair<std::unique_ptr<GpuProgram>, std::unique_ptr<GpuProgram>>;

  // Null for an unknown name or when no variant suits the renderer.
  static std::unique_ptr<ShaderEffect> Create(std::string_view name, Window* window);

  ShaderEffect(const ShaderEffect&) = delete;
  ShaderEffect& operator=(const ShaderEffect&) = delete;
  ~ShaderEffect();

  void SetFloat(std::string_view name, float value);
  // "gViewportSize" = (width, height).
  void SetViewportSize(float width, float height);
  // |matrix| already transposed, so its rows are the column-vector rows.
  void SetMatrix(std::string_view name, const Matrix4& matrix);
  // Binds pass 0's programs and makes it current.
  void Begin();
  // Unbinds the current pass; nothing without one.
  void End();

  const std::vector<CompiledPass>& passes() const { return passes_; }
  int current_pass() const { return current_; }

 private:
  ShaderEffect() = default;

  std::vector<CompiledPass> passes_;
  int current_ = -1;
};

}  // namespace lumetra
