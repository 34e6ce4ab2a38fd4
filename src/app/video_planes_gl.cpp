#include "app/video_planes_gl.h"

#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>

#include <array>

#include "imgui.h"
#include "ui/context_state.h"
#include "ui/video_picture.h"

namespace {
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

// The shader of one toolkit context, linked with the attribute places of
// the toolkit's own program so that its vertex layout fits unchanged.
struct YuvProgram {
  GLuint program = 0;
  GLuint for_program = 0;  // the toolkit program it was linked against
  GLint projection = -1;
  bool failed = false;
  ~YuvProgram() {
    if (program) glDeleteProgram(program);
  }
};

GLuint compile(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

bool link_for(YuvProgram& p, GLuint toolkit) {
  if (p.program) glDeleteProgram(p.program);
  p.program = 0;
  p.for_program = toolkit;
  GLuint vs = compile(GL_VERTEX_SHADER, VERTEX_SHADER), fs = compile(GL_FRAGMENT_SHADER, FRAGMENT_SHADER);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return false;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  for (const char* name : {"Position", "UV", "Color"}) {
    const GLint at = glGetAttribLocation(toolkit, name);
    if (at >= 0) glBindAttribLocation(program, GLuint(at), name);
  }
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(program);
    return false;
  }
  p.program = program;
  p.projection = glGetUniformLocation(program, "ProjMtx");
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "PlaneY"), 0);
  glUniform1i(glGetUniformLocation(program, "PlaneU"), 1);
  glUniform1i(glGetUniformLocation(program, "PlaneV"), 2);
  return true;
}

GLuint make_plane() {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

void upload_plane(GLuint id, const std::uint8_t* data, int width, int height, bool resized) {
  glBindTexture(GL_TEXTURE_2D, id);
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
  if (picture.complete()) upload_all(t, picture, true);
  return t;
}

void update_plane_textures(Texture& texture, const I420Picture& picture) {
  if (!picture.complete()) return;
  if (!texture.planar()) {
    if (texture.id) {
      GLuint old = GLuint(texture.id);
      glDeleteTextures(1, &old);
    }
    texture = create_plane_textures(picture);
    return;
  }
  const bool resized = texture.width != int(picture.width) || texture.height != int(picture.height);
  upload_all(texture, picture, resized);
  texture.width = int(picture.width);
  texture.height = int(picture.height);
}

void destroy_chroma_planes(const Texture& texture) {
  std::array<GLuint, 2> ids{GLuint(texture.u_plane), GLuint(texture.v_plane)};
  if (ids[0]) glDeleteTextures(1, &ids[0]);
  if (ids[1]) glDeleteTextures(1, &ids[1]);
}

void use_yuv_shader(const ImDrawList*, const ImDrawCmd* command) {
  GLint toolkit = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &toolkit);
  if (toolkit == 0) return;
  YuvProgram& p = context_state<YuvProgram>("yuv-program");
  if (p.failed && p.for_program == GLuint(toolkit)) return;
  if (!p.program || p.for_program != GLuint(toolkit)) p.failed = !link_for(p, GLuint(toolkit));
  if (p.failed) return;
  // The toolkit's projection of this frame, read back from its program.
  GLfloat projection[16] = {};
  glGetUniformfv(GLuint(toolkit), glGetUniformLocation(GLuint(toolkit), "ProjMtx"), projection);
  glUseProgram(p.program);
  glUniformMatrix4fv(p.projection, 1, GL_FALSE, projection);
  const auto [u, v] = unpack_planes(command->UserCallbackData);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, u);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, v);
  // The toolkit binds each command's texture (the luma plane) to unit 0.
  glActiveTexture(GL_TEXTURE0);
}
