/*
 * Draws video pictures from three single-channel textures by swapping the shader program in the
 * middle of the toolkit's rendering. Creating or updating a texture uploads the Y, U and V planes;
 * the draw callback later puts a YUV-to-RGB program in place of the toolkit's and binds the chroma
 * planes to units 1 and 2. The table of GL functions is shared by all contexts, while the linked
 * program is kept as context state. All of it needs a current OpenGL context, and the callback
 * must find the toolkit's own program in use, since it takes the attribute places and the
 * projection from there.
 */
#include "app/video_planes_gl.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <array>

#include "imgui.h"
#include "ui/context_state.h"
#include "ui/video_picture.h"

namespace {
// The uniform and attribute names must equal those of the toolkit's shader, because they are
// looked up by name in both programs.
const char* const VERTEX_SHADER = R"(#version 130
uniform mat4 ProjMtx;
in vec2 Position;
in vec2 UV;
in vec4 Color;
out vec2 Frag_UV;
out vec4 Frag_Color;
void main() {
  Frag_UV = UV;
  Frag_Color = Color;
  gl_Position = ProjMtx * vec4(Position.xy, 0, 1);
}
)";

// BT.601 limited range: Y' = (Y - 16) * 1.1643835, chroma centred at 128.
const char* const FRAGMENT_SHADER = R"(#version 130
uniform sampler2D PlaneY;
uniform sampler2D PlaneU;
uniform sampler2D PlaneV;
in vec2 Frag_UV;
in vec4 Frag_Color;
out vec4 Out_Color;
void main() {
  float y = (texture(PlaneY, Frag_UV).r * 255.0 - 16.0) * 1.1643835 / 255.0;
  float u = texture(PlaneU, Frag_UV).r - 128.0 / 255.0;
  float v = texture(PlaneV, Frag_UV).r - 128.0 / 255.0;
  vec3 rgb = vec3(y + 1.5960267 * v, y - 0.39176223 * u - 0.81296754 * v, y + 2.017232 * u);
  Out_Color = Frag_Color * vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
)";

// The shader functions past OpenGL 1.1, looked up once in the current
// context: Windows' opengl32 exports only 1.1 itself, and SDL finds them on
// every system.
struct ShaderFunctions {
  PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
  PFNGLATTACHSHADERPROC AttachShader = nullptr;
  PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation = nullptr;
  PFNGLCOMPILESHADERPROC CompileShader = nullptr;
  PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
  PFNGLCREATESHADERPROC CreateShader = nullptr;
  PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
  PFNGLDELETESHADERPROC DeleteShader = nullptr;
  PFNGLGETATTRIBLOCATIONPROC GetAttribLocation = nullptr;
  PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
  PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
  PFNGLGETUNIFORMFVPROC GetUniformfv = nullptr;
  PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
  PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
  PFNGLUNIFORM1IPROC Uniform1i = nullptr;
  PFNGLUNIFORMMATRIX4FVPROC UniformMatrix4fv = nullptr;
  PFNGLUSEPROGRAMPROC UseProgram = nullptr;
  // `loaded` means the lookup was tried, `complete` that it found every function.
  bool loaded = false, complete = false;

  // The first call decides for good: a failed lookup is remembered and not repeated. One missing
  // function makes the whole result false, so code that runs after a true result uses the pointers
  // without testing them.
  bool load() {
    if (loaded) return complete;
    loaded = true;
    ActiveTexture = reinterpret_cast<PFNGLACTIVETEXTUREPROC>(SDL_GL_GetProcAddress("glActiveTexture"));
    AttachShader = reinterpret_cast<PFNGLATTACHSHADERPROC>(SDL_GL_GetProcAddress("glAttachShader"));
    BindAttribLocation = reinterpret_cast<PFNGLBINDATTRIBLOCATIONPROC>(SDL_GL_GetProcAddress("glBindAttribLocation"));
    CompileShader = reinterpret_cast<PFNGLCOMPILESHADERPROC>(SDL_GL_GetProcAddress("glCompileShader"));
    CreateProgram = reinterpret_cast<PFNGLCREATEPROGRAMPROC>(SDL_GL_GetProcAddress("glCreateProgram"));
    CreateShader = reinterpret_cast<PFNGLCREATESHADERPROC>(SDL_GL_GetProcAddress("glCreateShader"));
    DeleteProgram = reinterpret_cast<PFNGLDELETEPROGRAMPROC>(SDL_GL_GetProcAddress("glDeleteProgram"));
    DeleteShader = reinterpret_cast<PFNGLDELETESHADERPROC>(SDL_GL_GetProcAddress("glDeleteShader"));
    GetAttribLocation = reinterpret_cast<PFNGLGETATTRIBLOCATIONPROC>(SDL_GL_GetProcAddress("glGetAttribLocation"));
    GetProgramiv = reinterpret_cast<PFNGLGETPROGRAMIVPROC>(SDL_GL_GetProcAddress("glGetProgramiv"));
    GetShaderiv = reinterpret_cast<PFNGLGETSHADERIVPROC>(SDL_GL_GetProcAddress("glGetShaderiv"));
    GetUniformLocation = reinterpret_cast<PFNGLGETUNIFORMLOCATIONPROC>(SDL_GL_GetProcAddress("glGetUniformLocation"));
    GetUniformfv = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(SDL_GL_GetProcAddress("glGetUniformfv"));
    LinkProgram = reinterpret_cast<PFNGLLINKPROGRAMPROC>(SDL_GL_GetProcAddress("glLinkProgram"));
    ShaderSource = reinterpret_cast<PFNGLSHADERSOURCEPROC>(SDL_GL_GetProcAddress("glShaderSource"));
    Uniform1i = reinterpret_cast<PFNGLUNIFORM1IPROC>(SDL_GL_GetProcAddress("glUniform1i"));
    UniformMatrix4fv = reinterpret_cast<PFNGLUNIFORMMATRIX4FVPROC>(SDL_GL_GetProcAddress("glUniformMatrix4fv"));
    UseProgram = reinterpret_cast<PFNGLUSEPROGRAMPROC>(SDL_GL_GetProcAddress("glUseProgram"));
    complete = ActiveTexture && AttachShader && BindAttribLocation && CompileShader && CreateProgram && CreateShader &&
               DeleteProgram && DeleteShader && GetAttribLocation && GetProgramiv && GetShaderiv &&
               GetUniformLocation && GetUniformfv && LinkProgram && ShaderSource && Uniform1i && UniformMatrix4fv &&
               UseProgram;
    return complete;
  }
};
ShaderFunctions gl;

// The shader of one toolkit context, linked with the attribute places of
// the toolkit's own program so that its vertex layout fits unchanged.
struct YuvProgram {
  GLuint program = 0;
  GLuint for_program = 0;  // the toolkit program it was linked against
  // -1 is GL's location for a uniform that doesn't exist; setting a value there is silently
  // ignored.
  GLint projection = -1;
  // Remembers that linking against `for_program` failed, so the callback doesn't compile the
  // shaders again on every draw.
  bool failed = false;
  // A non-zero program exists only after a successful gl.load(), so the pointer is set here.
  ~YuvProgram() {
    if (program) gl.DeleteProgram(program);
  }
};

// Returns 0, which is never a valid shader name, when the source doesn't compile.
GLuint compile(GLenum kind, const char* source) {
  GLuint shader = gl.CreateShader(kind);
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  GLint ok = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    gl.DeleteShader(shader);
    return 0;
  }
  return shader;
}

// Replaces the program in `p` by one that fits `toolkit`. `for_program` is set before anything can
// fail, so that a failure too is tied to this toolkit program; on failure `program` stays 0.
bool link_for(YuvProgram& p, GLuint toolkit) {
  if (p.program) gl.DeleteProgram(p.program);
  p.program = 0;
  p.for_program = toolkit;
  GLuint vs = compile(GL_VERTEX_SHADER, VERTEX_SHADER), fs = compile(GL_FRAGMENT_SHADER, FRAGMENT_SHADER);
  if (!vs || !fs) {
    if (vs) gl.DeleteShader(vs);
    if (fs) gl.DeleteShader(fs);
    return false;
  }
  GLuint program = gl.CreateProgram();
  gl.AttachShader(program, vs);
  gl.AttachShader(program, fs);
  // Attribute places take effect only at linking, so they are bound before it. If the toolkit has
  // UV at place 1, it gets place 1 here too, and the vertex arrays already set up feed the right
  // inputs. A name the toolkit's program doesn't use gives -1 and is skipped.
  for (const char* name : {"Position", "UV", "Color"}) {
    const GLint at = gl.GetAttribLocation(toolkit, name);
    if (at >= 0) gl.BindAttribLocation(program, GLuint(at), name);
  }
  gl.LinkProgram(program);
  // GL only marks attached shaders for deletion; they go away together with the program.
  gl.DeleteShader(vs);
  gl.DeleteShader(fs);
  GLint ok = 0;
  gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    gl.DeleteProgram(program);
    return false;
  }
  p.program = program;
  p.projection = gl.GetUniformLocation(program, "ProjMtx");
  // Uniform1i writes to the program in use, hence the switch first. The sampler units are stored
  // in the program, so setting them once per link is enough.
  gl.UseProgram(program);
  gl.Uniform1i(gl.GetUniformLocation(program, "PlaneY"), 0);
  gl.Uniform1i(gl.GetUniformLocation(program, "PlaneU"), 1);
  gl.Uniform1i(gl.GetUniformLocation(program, "PlaneV"), 2);
  return true;
}

GLuint make_plane() {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // Without a filter set, GL expects mipmaps, and a texture with a single level would count as
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Clamping keeps linear filtering at an edge from mixing in the opposite edge.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

// `resized` allocates new storage; otherwise the data overwrites storage that must already have
// this size.
void upload_plane(GLuint id, const std::uint8_t* data, int width, int height, bool resized) {
  glBindTexture(GL_TEXTURE_2D, id);
  // Rows are packed without padding. At GL's default alignment of 4, a plane 5 wide would be read
  // with rows 8 bytes apart and come out skewed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (resized) glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, data);
  else glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, data);
}

void upload_all(const Texture& t, const I420Picture& picture, bool resized) {
  const int cw = int(picture.chroma_width()), ch = int(picture.chroma_height());
  upload_plane(GLuint(t.id), picture.y(), int(picture.width), int(picture.height), resized);
  upload_plane(GLuint(t.u_plane), picture.u(), cw, ch, resized);
  upload_plane(GLuint(t.v_plane), picture.v(), cw, ch, resized);
}
}  // namespace

Texture create_plane_textures(const I420Picture& picture) {
  Texture t{make_plane(), int(picture.width), int(picture.height)};
  t.u_plane = make_plane();
  t.v_plane = make_plane();
  // The new textures have no storage yet, so the first upload has to allocate it.
  if (picture.complete()) upload_all(t, picture, true);
  return t;
}

void update_plane_textures(Texture& texture, const I420Picture& picture) {
  // An incomplete picture leaves the previous one on show.
  if (!picture.complete()) return;
  // A texture that isn't planar is deleted and replaced, so its `id` may change; don't keep a copy
  // of it across this call.
  if (!texture.planar()) {
    if (texture.id) {
      GLuint old = GLuint(texture.id);
      glDeleteTextures(1, &old);
    }
    texture = create_plane_textures(picture);
    return;
  }
  // The luma size is enough to compare, as I420 chroma sizes follow from it.
  const bool resized = texture.width != int(picture.width) || texture.height != int(picture.height);
  upload_all(texture, picture, resized);
  texture.width = int(picture.width);
  texture.height = int(picture.height);
}

// The texture is const, so its fields still hold the deleted names afterwards; the caller must not
// use them again.
void destroy_chroma_planes(const Texture& texture) {
  std::array<GLuint, 2> ids{GLuint(texture.u_plane), GLuint(texture.v_plane)};
  if (ids[0]) glDeleteTextures(1, &ids[0]);
  if (ids[1]) glDeleteTextures(1, &ids[1]);
}

// Each early return leaves the toolkit's program in use. After a full run the YUV program stays
// active, so the toolkit's render state must be restored before other drawing and before this
// callback runs again.
void use_yuv_shader(const ImDrawList*, const ImDrawCmd* command) {
  GLint toolkit = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &toolkit);
  if (toolkit == 0 || !gl.load()) return;
  YuvProgram& p = context_state<YuvProgram>("yuv-program");
  if (p.failed && p.for_program == GLuint(toolkit)) return;
  // A changed toolkit program may have other attribute places, so it calls for a new link, even
  // after an earlier failure.
  if (!p.program || p.for_program != GLuint(toolkit)) p.failed = !link_for(p, GLuint(toolkit));
  if (p.failed) return;
  // The toolkit's projection of this frame, read back from its program.
  GLfloat projection[16] = {};
  gl.GetUniformfv(GLuint(toolkit), gl.GetUniformLocation(GLuint(toolkit), "ProjMtx"), projection);
  gl.UseProgram(p.program);
  gl.UniformMatrix4fv(p.projection, 1, GL_FALSE, projection);
  const auto [u, v] = unpack_planes(command->UserCallbackData);
  gl.ActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, u);
  gl.ActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, v);
  // The toolkit binds each command's texture (the luma plane) to unit 0.
  gl.ActiveTexture(GL_TEXTURE0);
}
