/*
 * Loads the text of an ARB program into OpenGL, then sets its local parameters and switches it on
 * and off. The constructor adds the object to the window's list and keeps a non-zero name_ only
 * for text that loaded; the later calls test name_ before they touch OpenGL, and each opens a
 * ContextScope and gives up if that fails. ReleaseDeviceObjects undoes all this and clears owner_,
 * so running it again, as the destructor may, does nothing.
 */
#include "src/win/gpu_program_gl.h"

#include <GL/glew.h>

#include "src/win/window_win_gl.h"

namespace lumetra {

namespace {

// GLEW's entry points can be null where the extension is missing, so this is asked before the
// first program call.
bool TargetSupported(GLenum target) {
  if (target == GL_VERTEX_PROGRAM_ARB)
    return GLEW_ARB_vertex_program;
  if (target == GL_FRAGMENT_PROGRAM_ARB)
    return GLEW_ARB_fragment_program;
  return false;
}

}  // namespace

GpuProgramGL::GpuProgramGL(WindowWinGL* window, uint32_t target,
                           const GpuProgramDescription& description)
    : owner_(window), target_(target), parameters_(description.parameters) {
  // Comes before the checks that may return early, so RemoveProgram on release always has its
  // match.
  owner_->AddProgram(this);
  WindowWinGL::ContextScope scope(owner_);
  if (!scope.ok() || !TargetSupported(target_)) {
    parameters_.clear();
    return;
  }
  // An error left by an earlier call must not count against this text.
  while (glGetError() != GL_NO_ERROR) {
  }
  glEnable(target_);
  GLuint name = 0;
  glGenProgramsARB(1, &name);
  glBindProgramARB(target_, name);
  glProgramStringARB(target_, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(description.text.size()),
                     description.text.data());
  if (glGetError() != GL_NO_ERROR) {
    if (const GLubyte* message = glGetString(GL_PROGRAM_ERROR_STRING_ARB))
      compile_error_ = reinterpret_cast<const char*>(message);
    if (compile_error_.empty())
      compile_error_ = "the program does not compile";
    glBindProgramARB(target_, 0);
    glDeleteProgramsARB(1, &name);
    name = 0;
    parameters_.clear();
  } else {
    // Only a kept program is counted; the release takes the 1 off again only when name_ is set.
    owner_->CountGlObjects(1);
  }
  name_ = name;
  glBindProgramARB(target_, 0);
  glDisable(target_);
}

GpuProgramGL::~GpuProgramGL() {
  ReleaseDeviceObjects();
}

void GpuProgramGL::ReleaseDeviceObjects() {
  if (!owner_)
    return;
  if (name_) {
    WindowWinGL::ContextScope scope(owner_);
    if (scope.ok()) {
      const GLuint name = name_;
      glDeleteProgramsARB(1, &name);
    }
    // Forgotten and uncounted even when the context could not be made current to delete it.
    name_ = 0;
    owner_->CountGlObjects(-1);
  }
  owner_->RemoveProgram(this);
  owner_ = nullptr;
  parameters_.clear();
}

template <typename Write>
void GpuProgramGL::ForEachRegister(std::string_view name, Write write) {
  if (!name_)
    return;
  auto it = parameters_.find(name);
  if (it == parameters_.end())
    return;
  WindowWinGL::ContextScope scope(owner_);
  if (!scope.ok())
    return;
  // Local parameters go to whichever program is bound to the target. It stays bound afterwards,
  // but the target is not enabled here.
  glBindProgramARB(target_, name_);
  // A parameter has up to two registers, -1 marking an unused one: the pair (5, -1) is written
  // once, to register 5.
  for (int32_t index : {it->second.first, it->second.second}) {
    if (index != -1)
      write(static_cast<GLuint>(index));
  }
}

void GpuProgramGL::SetParameter4f(std::string_view name, float x, float y, float z, float w) {
  ForEachRegister(name, [&](GLuint index) { glProgramLocalParameter4fARB(target_, index, x, y, z, w); });
}

void GpuProgramGL::SetParameterMatrix(std::string_view name, const float (&m)[16]) {
  ForEachRegister(name, [&](GLuint index) {
    // A matrix fills four registers in a row: from index 8, m[0] to m[3] go to 8 and m[12] to
    // m[15] to 11.
    for (GLuint row = 0; row < 4; ++row)
      glProgramLocalParameter4fvARB(target_, index + row, &m[4 * row]);
  });
}

void GpuProgramGL::SetParameterArray(int first, const float* data, int count) {
  if (!name_ || !data || count <= 0 || first < 0)
    return;
  WindowWinGL::ContextScope scope(owner_);
  if (!scope.ok())
    return;
  glBindProgramARB(target_, name_);
  if (GLEW_EXT_gpu_program_parameters) {
    glProgramLocalParameters4fvEXT(target_, static_cast<GLuint>(first), count, data);
    return;
  }
  // The same result one register at a time: with first 10 and count 2, data[0] to data[3] go to 10
  // and data[4] to data[7] to 11.
  for (int i = 0; i < count; ++i)
    glProgramLocalParameter4fvARB(target_, static_cast<GLuint>(first + i), data + 4 * i);
}

void GpuProgramGL::Bind() {
  if (!name_)
    return;
  WindowWinGL::ContextScope scope(owner_);
  if (!scope.ok())
    return;
  glEnable(target_);
  glBindProgramARB(target_, name_);
}

void GpuProgramGL::Unbind() {
  if (!name_)
    return;
  WindowWinGL::ContextScope scope(owner_);
  if (!scope.ok())
    return;
  glBindProgramARB(target_, 0);
  glDisable(target_);
}

}  // namespace lumetra
