// ARB programs of an OpenGL window on llvmpipe: which profiles make which
// program, named and indexed parameters as the driver holds them, a text
// that does not compile, drawing through a program, and deletion through
// the base class.

#include "src/win/gpu_program_gl.h"

#include <GL/glew.h>

#include <array>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "src/core/render/gpu_program.h"
#include "src/win/window_win_gl.h"
#include "tests/support/gl_window_scene.h"

namespace lumetra {
namespace {

using ovtest::GlWindowScene;
using ovtest::RgbaImage;

// The fragment colour is local parameter 3.
constexpr char kColourProgram[] =
    "!!ARBfp1.0\n"
    "MOV result.color, program.local[3];\n"
    "END\n";

using Vec4 = std::array<float, 4>;

// Reads a register back from the driver, so the tests compare what OpenGL holds and not what the
// wrapper remembers. The query acts on the program bound to the target, hence the bind first. It
// leaves 0 bound afterwards, so a caller's own binding is lost. The -9 start values remain if
// OpenGL refuses the query, which keeps a failed read from passing for zeros. A context must be
// current.
Vec4 LocalParameter(const GpuProgramGL& program, int index) {
  Vec4 v{-9, -9, -9, -9};
  glBindProgramARB(program.target(), program.name());
  glGetProgramLocalParameterfvARB(program.target(), static_cast<GLuint>(index), v.data());
  glBindProgramARB(program.target(), 0);
  return v;
}

// Each name maps to two register numbers, with -1 for a place not used. gBoth goes to registers 0
// and 5 at once, and gMatrix gives just the first of its four registers.
GpuParameterTable Table() {
  GpuParameterTable table;
  table["gAlpha"] = {2, -1};
  table["gBoth"] = {0, 5};
  table["gMatrix"] = {6, -1};
  // Indexing alone inserts a default entry: the name is in the table but leads to no register.
  table["gUnset"];
  return table;
}

class GpuProgramGLTest : public ::testing::Test {
 protected:
  // The cast is unchecked and a null pointer stays null, so test the program before using the
  // result if creation may fail.
  GpuProgramGL* AsGL(const std::unique_ptr<GpuProgram>& p) { return static_cast<GpuProgramGL*>(p.get()); }
  GlWindowScene scene{64, 48};
};

TEST_F(GpuProgramGLTest, TheProfileChoosesTheTarget) {
  ASSERT_TRUE(scene.ok());
  scene.OnApp([&] {
    struct Case {
      const char* profile;
      const char* text;
      GLenum target;  // 0: no program
    };
    // The two ARB profiles must each give their own target. The Direct3D profiles and the empty
    // one must give no object at all, which is different from a text that fails to compile: there
    // an object is returned.
    const Case cases[] = {
        {"arbvp1", "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n", GL_VERTEX_PROGRAM_ARB},
        {"arbfp1", kColourProgram, GL_FRAGMENT_PROGRAM_ARB},
        {"vs_2_0", "vs_2_0\n", 0},
        {"ps_2_x", "ps_2_x\n", 0},
        {"", "", 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.profile);
      std::unique_ptr<GpuProgram> program = scene.window()->CreateGpuProgram({c.profile, c.text, Table()});
      if (!c.target) {
        EXPECT_EQ(program, nullptr);
        continue;
      }
      ASSERT_NE(program, nullptr);
      EXPECT_EQ(AsGL(program)->target(), c.target);
      EXPECT_NE(AsGL(program)->name(), 0u);
      // The table comes back unchanged, including the entry that has no register.
      EXPECT_EQ(AsGL(program)->parameters(), Table());
    }
  });
}

TEST_F(GpuProgramGLTest, ParametersReachTheRegistersTheirTableNames) {
  ASSERT_TRUE(scene.ok());
  scene.OnApp([&] {
    std::unique_ptr<GpuProgram> owned = scene.window()->CreateGpuProgram({"arbfp1", kColourProgram, Table()});
    ASSERT_NE(owned, nullptr);
    GpuProgram& program = *owned;
    const GpuProgramGL& gl = *AsGL(owned);
    // LocalParameter and the checks below call OpenGL directly, so the window's context has to
    // stay current for the rest of the block.
    WindowWinGL::ContextScope scope(scene.window());
    ASSERT_TRUE(scope.ok());

    program.SetParameter1f("gAlpha", 0.5f);
    // A setter with fewer than four values fills the others with 0.
    EXPECT_EQ(LocalParameter(gl, 2), (Vec4{0.5f, 0, 0, 0}));
    program.SetParameter4f("gBoth", 1, 2, 3, 4);
    EXPECT_EQ(LocalParameter(gl, 0), (Vec4{1, 2, 3, 4})) << "both registers";
    EXPECT_EQ(LocalParameter(gl, 5), (Vec4{1, 2, 3, 4}));
    // The 4 written before must be gone from the last component: a shorter setter rewrites the
    // whole register and does not keep old components.
    program.SetParameter3f("gBoth", 7, 8, 9);
    EXPECT_EQ(LocalParameter(gl, 5), (Vec4{7, 8, 9, 0}));
    program.SetParameter2f("gAlpha", 0.25f, 0.75f);
    EXPECT_EQ(LocalParameter(gl, 2), (Vec4{0.25f, 0.75f, 0, 0}));

    // A name the table lacks, or one with no register, changes nothing.
    program.SetParameter4f("gMissing", 6, 6, 6, 6);
    program.SetParameter4f("gUnset", 6, 6, 6, 6);
    // By now the first components of registers 0 to 5 are 7, 0, 0.25, 0, 0 and 7, so a 6 in one of
    // them could come just from the two calls above.
    for (int i : {0, 1, 2, 3, 4, 5})
      EXPECT_NE(LocalParameter(gl, i)[0], 6) << "register " << i;

    // Rows of the matrix to registers 6 to 9.
    float m[16];
    // The values 1 to 16 tell rows from columns: register 6 must hold 1, 2, 3, 4 and register 9
    // must hold 13 to 16. A transposed upload would put 1, 5, 9, 13 in register 6.
    for (int i = 0; i < 16; ++i)
      m[i] = static_cast<float>(i + 1);
    program.SetParameterMatrix("gMatrix", m);
    for (int row = 0; row < 4; ++row) {
      EXPECT_EQ(LocalParameter(gl, 6 + row),
                (Vec4{m[4 * row], m[4 * row + 1], m[4 * row + 2], m[4 * row + 3]}))
          << "row " << row;
    }

    // By index, whatever the table says.
    const float data[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    // The count is in registers of four floats, so 2 takes all eight values, starting at register
    // 20.
    program.SetParameterArray(20, data, 2);
    EXPECT_EQ(LocalParameter(gl, 20), (Vec4{10, 11, 12, 13}));
    EXPECT_EQ(LocalParameter(gl, 21), (Vec4{14, 15, 16, 17}));

    // Bind enables the target with the program; Unbind undoes both.
    program.Bind();
    EXPECT_TRUE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    GLint bound = 0;
    // LocalParameter left 0 bound, so a match with the program's name here is the work of Bind.
    glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), gl.name());
    program.Unbind();
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &bound);
    EXPECT_EQ(bound, 0);
    // OpenGL keeps an error until it is read, so one check at the end speaks for the calls before
    // it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  });
}

TEST_F(GpuProgramGLTest, AProgramThatDoesNotCompileDoesNothing) {
  ASSERT_TRUE(scene.ok());
  scene.OnApp([&] {
    std::unique_ptr<GpuProgram> program =
        scene.window()->CreateGpuProgram({"arbfp1", "!!ARBfp1.0\nMOV result.color, nonsense;\nEND\n", Table()});
    ASSERT_NE(program, nullptr) << "an object stays";
    // Name 0 marks the failed state, and callers have to look at it, because the pointer itself is
    // not null.
    EXPECT_EQ(AsGL(program)->name(), 0u);
    EXPECT_TRUE(AsGL(program)->parameters().empty()) << "the table is emptied";
    EXPECT_FALSE(AsGL(program)->compile_error().empty());
    // The context is made current before the setter and Bind, so that the state and error queries
    // below are valid.
    WindowWinGL::ContextScope scope(scene.window());
    program->SetParameter1f("gAlpha", 1);
    program->Bind();
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    program->Unbind();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "nothing was asked of the driver";

    // A failure does not stay behind for the next program.
    std::unique_ptr<GpuProgram> next = scene.window()->CreateGpuProgram({"arbfp1", kColourProgram, {}});
    EXPECT_NE(AsGL(next)->name(), 0u);
  });
}

TEST_F(GpuProgramGLTest, ABoundProgramColoursWhatIsDrawn) {
  ASSERT_TRUE(scene.ok());
  // Declared outside the lambdas because it is made in one call on the application thread, used
  // while the frame is drawn and released in a third call.
  std::unique_ptr<GpuProgram> program;
  // gColour leads to register 3, the one that the program's text copies to the fragment colour.
  scene.OnApp([&] { program = scene.window()->CreateGpuProgram({"arbfp1", kColourProgram, {{"gColour", {3, -1}}}}); });
  ASSERT_NE(program, nullptr);
  const RgbaImage frame = scene.Frame([&](WindowWinGL& w) {
    w.Clear(0, 0, 0, 1);
    w.PushMatrix(GlWindowScene::PixelMatrix(w));
    w.SetColor(1, 1, 1, 1);
    program->SetParameter4f("gColour", 0.2f, 0.6f, 1, 1);
    program->Bind();
    // The quads cover 8 to 24 and 32 to 48 across, and 8 to 24 down, so the samples at (16, 16)
    // and (40, 16) lie at their centres, away from the edges.
    w.DrawSolidQuad(Quad::FromRect(8, 8, 16, 16));
    program->Unbind();
    w.DrawSolidQuad(Quad::FromRect(32, 8, 16, 16));
    w.PopMatrix();
  });
  const uint8_t* with = frame.At(16, 16);
  // The parameter 0.2 becomes 0.2 * 255 = 51 and 0.6 becomes 153, each with one step of tolerance
  // for rounding. White from SetColor would give 255 in all channels.
  EXPECT_NEAR(with[0], 51, 1);
  EXPECT_NEAR(with[1], 153, 1);
  EXPECT_NEAR(with[2], 255, 1);
  const uint8_t* without = frame.At(40, 16);
  EXPECT_EQ(without[0], 255) << "the fixed-function colour again";
  EXPECT_EQ(without[1], 255);
  // The program is released on the application thread while its window still exists, and not when
  // the test body ends on its own thread.
  scene.OnApp([&] { program.reset(); });
}

TEST_F(GpuProgramGLTest, DeletingThroughTheBaseFreesTheDriversProgram) {
  ASSERT_TRUE(scene.ok());
  scene.OnApp([&] {
    WindowWinGL& w = *scene.window();
    // The window may already own objects, so the test compares with this count and not with zero.
    const int live = w.live_gl_objects();
    std::unique_ptr<GpuProgram> program = w.CreateGpuProgram({"arbfp1", kColourProgram, {}});
    // The name is copied now because the object that holds it is gone when the driver is asked
    // about it.
    const GLuint name = AsGL(program)->name();
    ASSERT_NE(name, 0u);
    EXPECT_EQ(w.live_gl_objects(), live + 1);
    program.reset();
    EXPECT_EQ(w.live_gl_objects(), live);
    // Asking the driver directly needs a current context. The counter shows the wrapper's
    // bookkeeping, and glIsProgramARB shows that the driver has really let go of the name.
    WindowWinGL::ContextScope scope(&w);
    EXPECT_FALSE(glIsProgramARB(name));
  });
}

}  // namespace
}  // namespace lumetra
