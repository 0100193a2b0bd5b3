/*
 * Builds one window's GPU programs from an effect variant and drives them as a group. Create fills
 * passes_ with one pair for each pass, in the variant's order, and the setters send their value to
 * every program there. Begin and End bind and unbind a single pass, whose index current_ holds; it
 * is -1 when no pass is current.
 */
#include "src/core/render/shader_effect.h"

#include "src/core/app/application_thread.h"
#include "src/core/render/effect_definition.h"
#include "src/core/render/matrix4.h"
#include "src/core/render/window.h"

namespace lumetra {

namespace {

// Calls |fn| on every program of every pass.
template <typename Fn>
void ForEachProgram(std::vector<ShaderEffect::CompiledPass>& passes, Fn fn) {
  for (ShaderEffect::CompiledPass& pass : passes) {
    // Either half may be null, when the pass names no such program or the window made none.
    if (pass.first)
      fn(*pass.first);
    if (pass.second)
      fn(*pass.second);
  }
}

}  // namespace

std::unique_ptr<ShaderEffect> ShaderEffect::Create(std::string_view name, Window* window) {
  DCHECK_ON_APPLICATION_THREAD();
  const EffectVariant* variant = EffectDefinition::FindSupportedVariant(name);
  if (!variant || !window)
    return nullptr;
  std::unique_ptr<ShaderEffect> effect(new ShaderEffect());
  for (const EffectPass& pass : variant->passes) {
    CompiledPass compiled;
    if (pass.vertex)
      compiled.first = window->CreateGpuProgram(*pass.vertex);
    if (pass.fragment)
      compiled.second = window->CreateGpuProgram(*pass.fragment);
    // Added even when both programs are null, so indexes in passes_ match those in the variant.
    effect->passes_.push_back(std::move(compiled));
  }
  return effect;
}

ShaderEffect::~ShaderEffect() = default;

void ShaderEffect::SetFloat(std::string_view name, float value) {
  ForEachProgram(passes_, [&](GpuProgram& p) { p.SetParameter1f(name, value); });
}

void ShaderEffect::SetViewportSize(float width, float height) {
  ForEachProgram(passes_, [&](GpuProgram& p) { p.SetParameter2f("gViewportSize", width, height); });
}

void ShaderEffect::SetMatrix(std::string_view name, const Matrix4& matrix) {
  ForEachProgram(passes_, [&](GpuProgram& p) { p.SetParameterMatrix(name, matrix.m); });
}

void ShaderEffect::Begin() {
  if (passes_.empty())
    return;
  CompiledPass& pass = passes_.front();
  if (pass.first)
    pass.first->Bind();
  if (pass.second)
    pass.second->Bind();
  // Set even if both programs are null; with no passes it stays -1, which makes End return early.
  current_ = 0;
}

void ShaderEffect::End() {
  if (current_ < 0)
    return;
  CompiledPass& pass = passes_[static_cast<size_t>(current_)];
  if (pass.first)
    pass.first->Unbind();
  if (pass.second)
    pass.second->Unbind();
  // A repeated End now finds no current pass and unbinds nothing twice.
  current_ = -1;
}

}  // namespace lumetra
