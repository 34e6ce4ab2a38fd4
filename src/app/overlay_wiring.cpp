#include "app/overlay_wiring.h"

#include "app/extra_windows.h"
#include "app/video_planes_gl.h"
#include "call/popout_viewer.h"
#include "desktop/overlay_hud.h"
#include "desktop/quick_panel.h"
#include "platform/extra_window.h"
#include "state/app_state.h"
#include "ui/video_picture.h"

namespace {
// The card's window identity; one card at a time.
constexpr const char* HUD_IDENTITY = "kestrune-hud";
}  // namespace

void show_hud_window(ExtraWindowHost& host, AppState& app) {
  auto model = std::make_shared<const HudModel>(build_hud_rows(app, false));
  const ImVec2 size = hud_card_size(*model);
  const auto [screen_w, screen_h] = primary_screen_size();
  const ImVec2 at = hud_placement(app.monitors, app.settings, 1.0f, size.x, size.y, static_cast<float>(screen_w),
                                  static_cast<float>(screen_h));
  ExtraWindowSpec spec;
  spec.identity = HUD_IDENTITY;
  spec.title = HUD_WINDOW_TITLE;
  spec.positioned = true;
  spec.x = at.x;
  spec.y = at.y;
  spec.width = size.x;
  spec.height = size.y;
  spec.decorated = false;
  spec.above = spec.skip_taskbar = true;
  spec.transparent = spec.click_through = spec.floating_card = true;
  host.show_deferred(spec, [model](ExtraWindowFrame& frame) { run_hud_viewport_frame(*model, frame); });
}

void show_quick_panel_window(ExtraWindowHost& host, AppState& app) {
  ExtraWindowSpec spec;
  spec.identity = "kestrune-quick-panel";
  spec.title = QUICK_PANEL_TITLE;
  spec.width = QUICK_PANEL_WIDTH;
  spec.height = QUICK_PANEL_HEIGHT;
  spec.min_width = QUICK_PANEL_MIN_WIDTH;
  spec.min_height = QUICK_PANEL_MIN_HEIGHT;
  spec.decorated = false;
  spec.above = spec.skip_taskbar = spec.activate = true;
  host.run_immediate(spec, [&app](ExtraWindowFrame& frame) { quick_panel_content(app, frame); });
}

PopoutResult show_popout_window(ExtraWindowHost& host, AppState& app, const std::string& title) {
  ExtraWindowSpec spec;
  spec.identity = POPOUT_IDENTITY;
  spec.title = title;
  spec.width = POPOUT_WIDTH;
  spec.height = POPOUT_HEIGHT;
  spec.min_width = POPOUT_MIN_WIDTH;
  spec.min_height = POPOUT_MIN_HEIGHT;
  spec.resizable = spec.above = true;
  // It opens where the user looks and takes the keyboard for F11 and Escape.
  spec.activate = true;
  PopoutFlags flags;
  host.run_immediate(spec, [&](ExtraWindowFrame& frame) {
    // The stream's picture comes as YUV planes: this window's renderer needs the shader too.
    install_planar_shader(use_yuv_shader);
    flags = popout_viewer_content(app, frame);
  });
  return PopoutResult{flags.close, flags.back_to_chat};
}
