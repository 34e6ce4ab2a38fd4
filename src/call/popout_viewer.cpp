/*
 * Draws one frame of the pop-out stream window and collects what the user asked for. The window's
 * close request, the keys, the toolbar and a double click on the picture all set bits in one
 * PopoutFlags, which goes back to the caller; only the full screen toggle is also written to the
 * frame. The toolbar panel is drawn first because its lower edge decides where the picture area
 * begins. The picture itself comes from the shared texture named "screen".
 */
#include "call/popout_viewer.h"

#include "base/json_access.h"
#include "call/stream_views.h"
#include "call/view_closures.h"
#include "state/actions.h"
#include "ui/theme.h"
#include "ui/theme_call.h"
#include "ui/video_picture.h"
#include "ui/widgets.h"

namespace {
constexpr float PAUSED_TEXT_SIZE = 16.0f;
constexpr ImU32 PICTURE_AREA_FILL = VIDEO_AREA_FILL;

// A watched user without a presence entry counts as not paused, so the picture or the spinner is
// shown.
bool watched_share_paused(const AppState& app) {
  const ModelPresence* person = app.model.presence_of(app.watched_user);
  return person && person->paused;
}

// Covers the whole viewport with an undecorated window. The styles are popped right after Begin,
// which has already taken them, so they do not reach the widgets inside.
bool begin_viewer_window() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, color_vec4(PICTURE_AREA_FILL));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse;
  const bool open = ImGui::Begin("##popout-viewer", nullptr, flags);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  return open;
}

// The toolbar and the extra streams on the theme's window background;
// returns the panel's lower edge.
float draw_top_panel(AppState& app, PopoutFlags& flags) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float width = viewport->Size.x;
  ImGui::SetCursorScreenPos(viewport->Pos);
  filled_card(width, POPOUT_TOOLBAR_MARGIN, theme_color(ThemeRole::canvas), 0.0f, [&] {
    draw_popout_toolbar(app, flags);
    draw_extra_stream_tiles(app, width - 2 * POPOUT_TOOLBAR_MARGIN);
  });
  return ImGui::GetItemRectMin().y;  // the card's closing line
}

// Shows one of three states: the paused label, a spinner while there is no usable picture, or the
// picture. The pause is tested first, so a frame left in the texture is not shown during it.
void draw_picture_area(AppState& app, const ImRect& area, PopoutFlags& flags) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(area.Min, area.Max, PICTURE_AREA_FILL);
  if (watched_share_paused(app)) {
    draw_paused_label(draw, area.GetCenter());
    return;
  }
  const Texture* screen = app.textures.find("screen");
  const ImRect picture = screen ? popout_picture_rect(screen->width, screen->height, area) : ImRect();
  // A missing texture yields the empty rectangle as well, so past this check the texture pointer
  // is not null.
  if (picture.GetArea() <= 0) {
    ImGui::SetCursorScreenPos(area.GetCenter() - ImVec2(SPINNER_SIZE, SPINNER_SIZE) * 0.5f);
    add_spinner();
    return;
  }
  paint_video_texture(draw, *screen, picture, ImVec2(0, 0), ImVec2(1, 1), 0.0f);
  ImGui::SetCursorScreenPos(picture.Min);
  // The button covers the picture only, so a double click on the bars around it does nothing.
  ImGui::InvisibleButton("##popout-picture", picture.GetSize());
  if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) flags.toggle_full_screen = true;
}
}  // namespace

ImRect popout_picture_rect(int width, int height, const ImRect& area) {
  // Sizes of zero or less end here, before place_picture has to work out a scale; the caller takes
  // the empty result as a reason to show the spinner.
  if (width <= 0 || height <= 0 || area.GetWidth() <= 0 || area.GetHeight() <= 0) return ImRect();
  return place_picture(width, height, area, true).rect;
}

void draw_paused_label(ImDrawList* draw, ImVec2 centre) {
  paint_bold_text(draw, centre.x, centre.y, POPOUT_PAUSED_TEXT, PAUSED_TEXT_SIZE, TEXT_BRIGHT);
}

void draw_popout_toolbar(AppState& app, PopoutFlags& flags) {
  // With fewer than two sharers there is nothing to switch between.
  if (collect_room_sharers(app).size() >= 2) {
    draw_stream_switcher(app);
    ImGui::SameLine();
  }
  draw_stream_volume_slider(app);
  ImGui::SameLine();
  VideoPanelRequests requests;
  video_panel_header(app, requests);
  // Merged with |= so that a request already set this frame, such as a close from the window
  // itself, is not erased.
  flags.toggle_full_screen |= requests.full_screen;
  flags.back_to_chat |= requests.back_to_chat;
  flags.close |= requests.close;
}

PopoutFlags popout_viewer_content(AppState& app, ExtraWindowFrame& frame) {
  PopoutFlags flags;
  if (frame.close_requested) flags.close = true;
  // The false turns off key repeat, so holding F11 toggles once. Escape counts only in full
  // screen. Because the flag is set, not flipped, a key and a double click in the same frame still
  // make one toggle.
  if (ImGui::IsKeyPressed(ImGuiKey_F11, false) || (frame.full_screen && ImGui::IsKeyPressed(ImGuiKey_Escape, false)))
    flags.toggle_full_screen = true;
  if (begin_viewer_window()) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // In full screen the toolbar is skipped and the picture area starts at the viewport's top
    // edge.
    const float top = frame.full_screen ? viewport->Pos.y : draw_top_panel(app, flags);
    const ImRect area(ImVec2(viewport->Pos.x, top), viewport->Pos + viewport->Size);
    draw_picture_area(app, area, flags);
  }
  // ImGui needs End after every Begin, even one that returned false.
  ImGui::End();
  frame.toggle_full_screen = flags.toggle_full_screen;
  return flags;
}
