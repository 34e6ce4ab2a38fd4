// The extra OS windows of the shell. Each has its own SDL window, an OpenGL
// context sharing the main one's objects and a toolkit context of its own on
// the main context's font atlas; every context is drawn by the main
// context's renderer, so the atlas is never built twice. Events are routed by
// window id, and the window manager's close control of an extra window only
// tells that window's content: the client goes on.
//
// Two kinds: an immediate window runs its content inside the main window's
// frame (it may change the application state); a deferred window is
// registered by the main frame with a painter that owns its data, and the
// shell repaints it on its own deadline while the main window is idle.
#pragma once

#include <SDL.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/extra_window.h"

struct ImGuiContext;

class ExtraWindowHost {
 public:
  using Content = std::function<void(ExtraWindowFrame&)>;
  using Clock = std::chrono::steady_clock;

  ExtraWindowHost(SDL_Window* main_window, SDL_GLContext main_gl, ImGuiContext* main_context);
  ~ExtraWindowHost();
  ExtraWindowHost(const ExtraWindowHost&) = delete;
  ExtraWindowHost& operator=(const ExtraWindowHost&) = delete;

  // Runs `content` now in the window's own context and presents it; returns
  // what the content asked for. Call from the main window's frame.
  ExtraWindowFrame run_immediate(const ExtraWindowSpec& spec, const Content& content);
  // Registers the window for this main frame; `paint` is kept until the
  // next registration and runs whenever the window is due.
  void show_deferred(const ExtraWindowSpec& spec, Content paint);
  // After the main window's frame: a window that was not registered in it closes.
  void end_main_frame();

  // Hands an event that belongs to an extra window to its context; returns
  // false for the main window's events and for events of no window.
  bool route_event(const SDL_Event& event);
  // An immediate window had input or still holds queued input: the main window draws again.
  bool wants_main_frame() const { return wants_main_frame_; }
  void clear_main_frame_wish() { wants_main_frame_ = false; }
  // Repaints the deferred windows whose time has come.
  void paint_due(Clock::time_point now);
  Clock::time_point next_due() const;
  void close_all();

 private:
  struct Window;
  Window* find_or_open(const ExtraWindowSpec& spec);
  void frame(Window& w, const Content& content, ExtraWindowFrame& frame);
  void close(Window& w);

  SDL_Window* main_window_;
  SDL_GLContext main_gl_;
  ImGuiContext* main_context_;
  std::vector<std::unique_ptr<Window>> windows_;
  bool wants_main_frame_ = false;
};
