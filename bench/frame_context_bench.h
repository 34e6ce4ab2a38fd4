// An ImGui context with the client's fonts on a 1380 x 842 display, for
// measuring whole frames of a screen without a window.
#pragma once

#include "imgui.h"
#include "ui/fonts.h"

struct BenchContext {
  BenchContext() {
    fonts = new ImFontAtlas();
    context = ImGui::CreateContext(fonts);
    install_fonts(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1380, 842);
  }
  ~BenchContext() {
    ImGui::DestroyContext(context);
    delete fonts;
  }
  BenchContext(const BenchContext&) = delete;
  BenchContext& operator=(const BenchContext&) = delete;

  // A new frame of 1/60 s with one undecorated window, `name`, over the whole display.
  void begin(const char* name) {
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration);
  }
  void end() {
    ImGui::End();
    ImGui::Render();
  }

  ImFontAtlas* fonts = nullptr;
  ImGuiContext* context = nullptr;
};
