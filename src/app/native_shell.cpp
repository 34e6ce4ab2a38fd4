#include "app/native_shell.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/extra_windows.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl2.h"
#include "platform/memory_release.h"
#include "platform/audio_host.h"
#include "platform/display_loss.h"
#include "platform/window_requests.h"
#include "app/frame_pacer.h"
#include "app/video_planes_gl.h"
#include "ui/frame_fingerprint.h"
#include "ui/repaint.h"
#include "ui/video_picture.h"
#include "ui/test_events.h"

namespace {
// Text cursor blink period while a text field has the focus.
constexpr double CURSOR_BLINK_SECONDS = 0.53;

Uint32 g_repaint_event = 0;
std::atomic<bool> g_repaint_posted{false};
// The running client and its thread, for the end of the desktop session.
ShellApp* g_running_app = nullptr;
std::thread::id g_interface_thread;

// The X server went away under the main window (the desktop session ended):
// this runs inside the toolkit's call that met the break, between frames.
// What the user set is saved; the rest belongs to a window system that is
// gone, and letting go of it, or returning into the toolkit, only risks a
// crash, so the process ends here, its other threads with it.
[[noreturn]] void leave_with_the_desktop() {
  if (g_running_app && std::this_thread::get_id() == g_interface_thread) g_running_app->save_now();
  std::fflush(nullptr);
  std::_Exit(0);
}

void post_repaint() {
  // Coalesce: one pending repaint event is enough however many threads ask.
  if (g_repaint_posted.exchange(true)) return;
  SDL_Event event{};
  event.type = g_repaint_event;
  SDL_PushEvent(&event);
}

class GlTextureHost final : public TextureHost {
 public:
  // Pixels changed under an unchanged texture id: the next frame must be presented.
  bool changed = false;

  Texture create(const std::uint8_t* rgba, int width, int height) override {
    return make(rgba, width, height, GL_LINEAR);
  }
  Texture create_pixelated(const std::uint8_t* rgba, int width, int height) override {
    return make(rgba, width, height, GL_NEAREST);
  }
  Texture make(const std::uint8_t* rgba, int width, int height, GLint filter) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {id, width, height};
  }
  void update(Texture& texture, const std::uint8_t* rgba, int width, int height) override {
    changed = true;
    if (texture.planar()) {
      destroy(texture);
      texture = make(rgba, width, height, GL_LINEAR);
      return;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture.id));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (width == texture.width && height == texture.height)
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    else glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    texture.width = width;
    texture.height = height;
  }
  Texture create_planes(const I420Picture& picture) override { return create_plane_textures(picture); }
  void update_planes(Texture& texture, const I420Picture& picture) override {
    changed = true;
    update_plane_textures(texture, picture);
  }
  void destroy(const Texture& texture) override {
    GLuint id = static_cast<GLuint>(texture.id);
    if (id) glDeleteTextures(1, &id);
    if (texture.planar()) destroy_chroma_planes(texture);
  }
};

void drop_pointer_positions_from(ImVector<ImGuiInputEvent>& queue, int first) {
  int kept = std::max(first, 0);
  for (int i = kept; i < queue.Size; ++i)
    if (queue[i].Type != ImGuiInputEventType_MousePos) queue[kept++] = queue[i];
  if (kept < queue.Size) queue.resize(kept);
}

bool is_input_event(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_WINDOWEVENT:
    case SDL_DROPFILE:
      return true;
    default:
      return false;
  }
}
}  // namespace

void show_start_failure(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
}

int run_native_shell(const NativeOptions& options,
                     const std::function<std::unique_ptr<ShellApp>(ShellContext&)>& create) {
  IMGUI_CHECKVERSION();
  tune_allocator_for_release();
  ImGuiContext* imgui = ImGui::CreateContext();
  std::thread warm_up;
  if (options.warm_up) warm_up = std::thread(options.warm_up, imgui);
  struct JoinWarmUp {
    std::thread& t;
    ~JoinWarmUp() {
      if (t.joinable()) t.join();
    }
  } join_warm_up{warm_up};

  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (warm_up.joinable()) warm_up.join();
    ImGui::DestroyContext(imgui);
    return 1;
  }
  g_repaint_event = SDL_RegisterEvents(1);

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_Window* window =
      SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                       options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    if (warm_up.joinable()) warm_up.join();
    ImGui::DestroyContext(imgui);
    SDL_Quit();
    return 1;
  }
  SDL_SetWindowMinimumSize(window, options.min_width, options.min_height);
  if (!options.icon_rgba.empty()) {
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(options.icon_rgba.data()), options.icon_width,
                                           options.icon_height, 32, options.icon_width * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon) {
      SDL_SetWindowIcon(window, icon);
      SDL_FreeSurface(icon);
    }
  }
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  SDL_GL_MakeCurrent(window, gl);
  SDL_GL_SetSwapInterval(1);

  if (warm_up.joinable()) warm_up.join();
  ImGui::SetCurrentContext(imgui);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the shell persists nothing of its own
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  ImGui_ImplOpenGL3_Init("#version 130");
  install_planar_shader(use_yuv_shader);

  using Steady = std::chrono::steady_clock;
  Steady::time_point deadline = Steady::time_point::max();
  // When the app's watched state is looked at next (max: nothing watched).
  Steady::time_point watch_due = Steady::time_point::max();
  ShellContext context;
  auto extra_windows = std::make_shared<ExtraWindowHost>(window, gl, imgui);
  context.extra_windows = extra_windows;
  auto textures = std::make_shared<GlTextureHost>();
  context.texture_host = textures;
  context.hooks.request_repaint = post_repaint;
  context.hooks.request_repaint_after = [&deadline](double seconds) {
    auto at = Steady::now() +
              std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
    deadline = std::min(deadline, at);
  };
  context.hooks.focus_main_window = [window] {
    SDL_RestoreWindow(window);
    SDL_RaiseWindow(window);
  };
  context.hooks.window_focused = [window] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0; };
  context.hooks.window_minimised = [window] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0; };
  context.hooks.set_full_screen = [window](bool on) { set_window_full_screen(window, on); };
  context.hooks.request_attention = [window] { request_window_attention(window); };
  context.hooks.window_size = [window] {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return std::pair<float, float>(static_cast<float>(w), static_cast<float>(h));
  };

  bool running = true;
  context.quit = [] {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
  };
  g_interface_thread = std::this_thread::get_id();
  end_program_on_display_loss(leave_with_the_desktop);
  std::unique_ptr<ShellApp> app = create(context);
  g_running_app = app.get();
  FramePacer pacer;
  bool must_present = true;  // the window's contents were lost or never drawn
  std::uint64_t presented = 0;
  std::uint64_t measured = 0;  // the last frame's layout fingerprint
  running = app != nullptr;
  while (running) {
    int timeout_ms = -1;
    if (!pacer.idle()) {
      timeout_ms = 0;
    } else if (const Steady::time_point due = std::min({deadline, watch_due, extra_windows->next_due()});
               due != Steady::time_point::max()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Steady::now()).count();
      timeout_ms = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
    }
    SDL_Event event;
    bool got = timeout_ms < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout_ms);
    while (got) {
      pacer.event();
      if (event.type == g_repaint_event) {
        g_repaint_posted = false;
        pacer.want(1);
      } else if (extra_windows->route_event(event)) {
        // An extra window's event; its window manager close closes only that window.
      } else {
        ImGui_ImplSDL2_ProcessEvent(&event);
        if (event.type == SDL_QUIT) running = false;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) running = false;
        if (is_input_event(event)) pacer.input_event();
        if (event.type == SDL_WINDOWEVENT) must_present = true;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
          note_test_event("window", "focused");
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
          note_test_event("window", "unfocused");
        if (event.type == SDL_AUDIODEVICEREMOVED) report_audio_device_removed(event.adevice.which);
        if (event.type == SDL_DROPFILE && event.drop.file) {
          // The open room takes dropped files as attachments in its next frame.
          app->file_dropped(event.drop.file);
          SDL_free(event.drop.file);
        }
      }
      got = SDL_PollEvent(&event);
    }
    if (!running) break;
    if (extra_windows->wants_main_frame()) {
      extra_windows->clear_main_frame_wish();
      pacer.want(FramePacer::FRAMES_AFTER_INPUT);
    }
    extra_windows->paint_due(Steady::now());
    if (deadline != Steady::time_point::max() && Steady::now() >= deadline) {
      deadline = Steady::time_point::max();
      pacer.want(1);
    }
    // A look at the watched state costs far less than a frame: most looks
    // find the same picture and draw nothing.
    if (pacer.idle() && watch_due != Steady::time_point::max() && Steady::now() >= watch_due) {
      if (app->watched_state_changed()) pacer.want(1);
      const double again = app->watch_interval();
      watch_due = again < 0 ? Steady::time_point::max()
                            : Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                                  std::chrono::duration<double>(again));
    }
    if (!pacer.begin_frame()) continue;

    ImGui_ImplOpenGL3_NewFrame();
    const int queued_before_backend = ImGui::GetCurrentContext()->InputEventsQueue.Size;
    ImGui_ImplSDL2_NewFrame();
    // While the pointer is over the window, its motion events carry the exact
    // position. The backend then also queues SDL's global pointer position,
    // which SDL refreshes only on raw device input: after a warp (a remote
    // desktop, an accessibility tool, a scripted pointer) it still holds the
    // old place, and a click would land on whatever was there.
    if (SDL_GetMouseFocus() == window)
      drop_pointer_positions_from(ImGui::GetCurrentContext()->InputEventsQueue, queued_before_backend);
    ImGui::NewFrame();
    app->frame();
    if (const double watch = app->watch_interval(); watch < 0) watch_due = Steady::time_point::max();
    else
      watch_due = Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(watch));
    extra_windows->end_main_frame();
    ImGui::Render();
    if (double after = take_repaint_deadline(); after >= 0) context.hooks.request_repaint_after(after);
    if (io.WantTextInput) context.hooks.request_repaint_after(CURSOR_BLINK_SECONDS);
    // The toolkit spreads a burst of input (fast typing, a click with a move)
    // over several frames: drawing goes on until every queued event is applied.
    const std::uint64_t fingerprint = draw_data_fingerprint(ImGui::GetDrawData());
    const std::uint64_t layout = layout_fingerprint(*ImGui::GetCurrentContext());
    pacer.end_frame(!ImGui::GetCurrentContext()->InputEventsQueue.empty(),
                    fingerprint != presented || layout != measured);
    measured = layout;
    // A repaint that only ran time-driven work and drew the same picture skips
    // the GPU work and the swap: with a software renderer they are most of an
    // idle frame.
    if (!must_present && !textures->changed && fingerprint == presented) continue;
    must_present = false;
    textures->changed = false;
    presented = fingerprint;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);
    // The font atlas lives in its GL texture from the first frame on; its
    // pixels in memory (some 20 MB) are not needed again.
    if (io.Fonts->TexPixelsAlpha8 || io.Fonts->TexPixelsRGBA32) {
      io.Fonts->ClearTexData();
      // What start-up freed (the atlas copies, decoded pictures, the warm-up
      // thread's arena) goes back to the system once, now.
      release_free_memory();
    }
    if (options.on_frame_presented) options.on_frame_presented();
  }

  g_running_app = nullptr;
  app.reset();
  extra_windows->close_all();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
