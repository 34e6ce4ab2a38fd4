/*
 * Keeps a list of extra windows keyed by identity and takes each through one drawing sequence:
 * input, content, render, present. During a main frame, run_immediate and show_deferred find or
 * create a window and mark it seen; end_main_frame then closes the unmarked ones and resets the
 * marks. Between main frames, route_event passes input to the owning context, and paint_due
 * redraws deferred windows whose deadline, reported by next_due, has passed. A non-empty `paint`
 * is what makes a window deferred. Drawing, opening and closing leave the main GL context current.
 */
#include "app/extra_windows.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>

#include "imgui.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl2.h"
#include "imgui_internal.h"
#include "platform/extra_window.h"
#include "platform/window_requests.h"
#include "ui/fonts.h"

// Entries reach the list only once window, gl and context all exist. A null `window` marks a
// closed entry waiting to be erased.
struct ExtraWindowHost::Window {
  std::string identity;
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  ImGuiContext* context = nullptr;
  Uint32 id = 0;
  bool floating_card = false;
  bool seen = false;  // registered in the current main frame
  // Set by route_event, shown to the content for one frame, then cleared.
  bool close_requested = false;
  Content paint;  // deferred windows only
  // max() means that no repaint is scheduled.
  Clock::time_point due = Clock::time_point::max();
};

namespace {
int to_pixels(float points) { return static_cast<int>(std::lround(points)); }

// SDL window ids start at 1, so 0 can stand for an event without a window.
Uint32 window_id_of(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return e.key.windowID;
    case SDL_TEXTINPUT:
      return e.text.windowID;
    case SDL_TEXTEDITING:
      return e.edit.windowID;
    case SDL_MOUSEMOTION:
      return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return e.button.windowID;
    case SDL_MOUSEWHEEL:
      return e.wheel.windowID;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
      return e.drop.windowID;
    default:
      return 0;
  }
}

// The backend also queues SDL's global pointer position, which is stale after
// a warp; while the pointer is over the window its motion events are exact.
void drop_pointer_positions_from(ImVector<ImGuiInputEvent>& queue, int first) {
  // Compacts in place from `first`, leaving earlier entries alone. With first = 2 and five events,
  // positions at 2 and 4, event 3 moves to slot 2 and the queue shrinks to 3.
  int kept = std::max(first, 0);
  for (int i = kept; i < queue.Size; ++i)
    if (queue[i].Type != ImGuiInputEventType_MousePos) queue[kept++] = queue[i];
  if (kept < queue.Size) queue.resize(kept);
}
}  // namespace

ExtraWindowHost::ExtraWindowHost(SDL_Window* main_window, SDL_GLContext main_gl, ImGuiContext* main_context)
    : main_window_(main_window), main_gl_(main_gl), main_context_(main_context) {}

ExtraWindowHost::~ExtraWindowHost() { close_all(); }

ExtraWindowHost::Window* ExtraWindowHost::find_or_open(const ExtraWindowSpec& spec) {
  // An existing window takes only geometry and title from the spec; the other options count at
  // creation alone.
  for (auto& w : windows_)
    if (w->identity == spec.identity) {
      // An unpositioned window keeps its current place and size.
      if (spec.positioned)
        place_extra_window(w->window, to_pixels(spec.x), to_pixels(spec.y), to_pixels(spec.width),
                           to_pixels(spec.height));
      if (SDL_GetWindowTitle(w->window) != spec.title) SDL_SetWindowTitle(w->window, std::string(spec.title).c_str());
      return w.get();
    }
  ExtraWindowOptions o;
  o.title = std::string(spec.title);
  o.positioned = spec.positioned;
  o.x = to_pixels(spec.x);
  o.y = to_pixels(spec.y);
  // A width of 0.4 rounds to 0, so the size is held to at least one pixel.
  o.width = std::max(to_pixels(spec.width), 1);
  o.height = std::max(to_pixels(spec.height), 1);
  o.min_width = to_pixels(spec.min_width);
  o.min_height = to_pixels(spec.min_height);
  o.decorated = spec.decorated;
  o.resizable = spec.resizable;
  o.above = spec.above;
  o.skip_taskbar = spec.skip_taskbar;
  o.transparent = spec.transparent;
  o.click_through = spec.click_through;
  o.floating_card = spec.floating_card;
  o.activate = spec.activate;
  SDL_Window* sdl = open_extra_window(o);
  if (!sdl) return nullptr;

  auto w = std::make_unique<Window>();
  w->identity = spec.identity;
  w->window = sdl;
  w->id = SDL_GetWindowID(sdl);
  w->floating_card = spec.floating_card;
  // The window's GL context shares textures, buffers and programs with the main one.
  SDL_GL_MakeCurrent(main_window_, main_gl_);
  // Sharing applies to whichever context is current at creation, so the main one must be made
  // current first.
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  // Asked for without a version, the context is made on the window's own
  // visual (a 32-bit one for a transparent card); a versioned request picks
  // a configuration of its own that such a window cannot draw with. The
  // driver still gives the newest version it has.
  int major = 0, minor = 0;
  // These attributes are global to SDL, so the old values are saved and put back whether or not
  // creation succeeds.
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  w->gl = SDL_GL_CreateContext(sdl);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  // Creation made the new context current, so the interval applies to it and not to the main one.
  if (w->gl) SDL_GL_SetSwapInterval(0);  // several windows must not each wait for the display
  SDL_GL_MakeCurrent(main_window_, main_gl_);
  if (!w->gl) {
    close_extra_window(sdl);
    return nullptr;
  }

  ImGuiContext* previous = ImGui::GetCurrentContext();
  // A context given an atlas does not own it, so destroying this one later leaves the main fonts
  // intact.
  w->context = ImGui::CreateContext(main_context_->IO.Fonts);
  ImGui::SetCurrentContext(w->context);
  ImGuiIO& io = ImGui::GetIO();
  // Without file names, the context writes no settings or log file of its own.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  // Drawn by the main context's renderer, which takes large meshes.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  ImGui_ImplSDL2_InitForOpenGL(sdl, w->gl);
  install_fonts(w->context);
  ImGui::SetCurrentContext(previous);
  windows_.push_back(std::move(w));
  return windows_.back().get();
}

void ExtraWindowHost::frame(Window& w, const Content& content, ExtraWindowFrame& f) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(w.context);
  // Copied every frame, so a style change in the main window shows here too.
  ImGui::GetStyle() = main_context_->Style;
  // Marks where the events added by the backend's new frame will begin; those already routed here
  // stay.
  const int queued_before = w.context->InputEventsQueue.Size;
  ImGui_ImplSDL2_NewFrame();
  if (SDL_GetMouseFocus() == w.window) drop_pointer_positions_from(w.context->InputEventsQueue, queued_before);
  ImGui::NewFrame();
  f.close_requested = w.close_requested;
  f.full_screen = extra_window_full_screen(w.window);
  w.close_requested = false;
  content(f);
  ImGui::Render();
  ImDrawData* data = ImGui::GetDrawData();
  // The toolkit can hold back events, such as a press and release that arrive together, for a
  // later frame; leftovers need another one.
  if (!w.context->InputEventsQueue.empty()) wants_main_frame_ = true;

  SDL_GL_MakeCurrent(w.window, w.gl);
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(w.window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // The renderer backend finds its state through the current context, and only the main one has
  // it. The draw data stays valid until the window's own next frame.
  ImGui::SetCurrentContext(main_context_);
  ImGui_ImplOpenGL3_RenderDrawData(data);
  SDL_GL_SwapWindow(w.window);
  SDL_GL_MakeCurrent(main_window_, main_gl_);
  ImGui::SetCurrentContext(previous);

  if (w.floating_card) raise_extra_window(w.window);
  if (f.toggle_full_screen) set_window_full_screen(w.window, !f.full_screen);
  if (f.start_drag) start_extra_window_drag(w.window);
  // Counted from after the swap: 0.5 means half a second from now, while a negative value means no
  // timed repaint.
  w.due =
      f.repaint_after >= 0
          ? Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(f.repaint_after))
          : Clock::time_point::max();
}

ExtraWindowFrame ExtraWindowHost::run_immediate(const ExtraWindowSpec& spec, const Content& content) {
  ExtraWindowFrame f;
  Window* w = find_or_open(spec);
  // If the window cannot be opened, the content does not run and the caller gets a default result.
  if (!w) return f;
  w->seen = true;
  // Turns a formerly deferred window with this identity into an immediate one, so paint_due skips
  // it.
  w->paint = nullptr;
  frame(*w, content, f);
  // Its content runs in the main frame: the caller asks the main window for the repaint.
  w->due = Clock::time_point::max();
  return f;
}

void ExtraWindowHost::show_deferred(const ExtraWindowSpec& spec, Content paint) {
  Window* w = find_or_open(spec);
  if (!w) return;
  // Also true for a window that was immediate until now.
  const bool fresh = !w->paint;
  int width = 0, height = 0;
  SDL_GetWindowSize(w->window, &width, &height);
  w->seen = true;
  w->paint = std::move(paint);
  // A new window or a new size is painted at once; otherwise on its own beat.
  if (fresh || width != to_pixels(spec.width) || height != to_pixels(spec.height)) w->due = Clock::now();
}

void ExtraWindowHost::end_main_frame() {
  for (auto& w : windows_)
    if (!w->seen) close(*w);
  // Erased in a separate pass because close() only nulls the entry, leaving the list unchanged
  // while it is walked.
  std::erase_if(windows_, [](const std::unique_ptr<Window>& w) { return w->window == nullptr; });
  for (auto& w : windows_) w->seen = false;
}

bool ExtraWindowHost::route_event(const SDL_Event& event) {
  const Uint32 id = window_id_of(event);
  if (id == 0) return false;
  for (auto& w : windows_) {
    if (w->id != id) continue;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(w->context);
    ImGui_ImplSDL2_ProcessEvent(&event);
    ImGui::SetCurrentContext(previous);
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) w->close_requested = true;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED && w->paint)
      w->due = Clock::now();
    // An immediate window can be redrawn only from the main frame, so its input has to wake that
    // frame.
    if (!w->paint) wants_main_frame_ = true;
    return true;
  }
  return false;
}

void ExtraWindowHost::paint_due(Clock::time_point now) {
  // A painter must not register windows here: adding one could reallocate the list during this
  // loop.
  for (auto& w : windows_) {
    // A deadline equal to `now` counts as due.
    if (!w->paint || w->due > now) continue;
    ExtraWindowFrame f;
    frame(*w, w->paint, f);
  }
}

// Returns max() when no deferred window has a deadline.
ExtraWindowHost::Clock::time_point ExtraWindowHost::next_due() const {
  Clock::time_point due = Clock::time_point::max();
  for (const auto& w : windows_)
    if (w->paint) due = std::min(due, w->due);
  return due;
}

void ExtraWindowHost::close(Window& w) {
  if (w.context) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    // The backend's shutdown works on the current context, so it has to come before that context
    // is destroyed.
    ImGui::SetCurrentContext(w.context);
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(w.context);
    // Restoring a context that was just destroyed would leave a dangling pointer, so the main one
    // takes its place.
    ImGui::SetCurrentContext(previous == w.context ? main_context_ : previous);
    w.context = nullptr;
  }
  if (w.gl) {
    // The context must not be current when deleted; shared objects live on through the main
    // context.
    SDL_GL_MakeCurrent(main_window_, main_gl_);
    SDL_GL_DeleteContext(w.gl);
    w.gl = nullptr;
  }
  close_extra_window(w.window);
  w.window = nullptr;
  SDL_GL_MakeCurrent(main_window_, main_gl_);
}

void ExtraWindowHost::close_all() {
  for (auto& w : windows_) close(*w);
  windows_.clear();
}
