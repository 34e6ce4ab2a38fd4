// The share dialog's body: the mode selection, the two-column picker and its
// source column, the preview and the crop drawing mode.
#include "video/share_dialog.h"

#include <algorithm>
#include <string>

#include "base/json_access.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "state/app_state.h"
#include "state/texture_rules.h"
#include "ui/fonts.h"
#include "ui/repaint.h"
#include "ui/segmented_choice.h"
#include "ui/test_events.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "video/broadcast_panel.h"
#include "video/camera_inset_controls.h"
#include "video/screen_session.h"
#include "video/share_composition.h"
#include "video/share_dialog_logic.h"
#include "video/share_quality_panel.h"
#include "video/share_source_parts.h"

namespace {
constexpr float COMPACT_BELOW = 710;
constexpr float COLUMN_GAP = 42;
constexpr float LIST_MAX = 130, LIST_MAX_COMPACT = 117;
constexpr float LIST_ROW = 40, LIST_ROW_COMPACT = 36, LIST_ROW_GAP = 4;
constexpr float PLACEHOLDER_H = 211, PLACEHOLDER_H_COMPACT = 132;
constexpr float PREVIEW_H = 196, PREVIEW_H_COMPACT = 128;
constexpr float CARD_ROUNDING = 10, PICTURE_ROUNDING = 6;
constexpr float BADGE_W = 135, BADGE_H = 26, BADGE_INSET = 9;
constexpr ImU32 BADGE_FILL = SHARE_BADGE_FILL;
constexpr float CLOSE_SIZE = 32, CLOSE_FROM_RIGHT = 39, CLOSE_FROM_TOP = 7;
constexpr ImU32 WARNING_TEXT = TEXT_WARNING;
constexpr ImU32 DRAFT_COLOR = COLOR_GREEN;
constexpr ImU32 OUTSIDE_DRAFT = CROP_OUTSIDE_SHADE;
// The drawing area takes the height left in the window minus DRAW_AREA_LOSS, held between the
// other two values.
constexpr float DRAW_AREA_LOSS = 355, DRAW_AREA_MIN = 130, DRAW_AREA_MAX = 450;
constexpr double PREVIEW_REPAINT = 0.100, DRAWING_REPAINT = 0.075;
const char* const PREVIEW_TEXTURE = "preview-frame";

// The limit itself counts as roomy: 709 is compact, 710 is not.
bool compact_layout(float available) { return available < COMPACT_BELOW; }

void centred_text(ImDrawList* dl, const ImRect& area, std::string_view text, float size, ImU32 color) {
  paint_bold_text(dl, area.GetCenter().x, area.GetCenter().y, text, size, color);
}

// A new picture of the session replaces the preview texture.
void refresh_preview_texture(AppState& app, CaptureSession* session) {
  // Without a session or a usable new picture the texture stays as it is, so the last picture
  // remains on screen between frames.
  if (!session) return;
  auto frame = take_preview_frame(*session);
  // The upload reads four bytes per pixel, so a shorter buffer is refused: 1280 × 720 needs
  // 3,686,400 bytes. Widening to size_t before multiplying keeps the product from wrapping in 32
  // bits.
  if (!frame || frame->width == 0 || frame->height == 0 ||
      frame->rgba.size() < std::size_t(frame->width) * frame->height * 4)
    return;
  app.textures.put(PREVIEW_TEXTURE, frame->rgba.data(), int(frame->width), int(frame->height));
}

// The picture of the texture fitted into `area` by `scale`, centred.
ImRect fitted_picture(const ImRect& area, const Texture& t, bool may_enlarge) {
  // The smaller ratio keeps the whole picture visible: 1000 × 500 in an area of 400 × 196 gives
  // min(0.4, 0.392), so it is shown as 392 × 196. Both texture sides must be above zero; the
  // callers check this first.
  float scale = std::min(area.GetWidth() / float(t.width), area.GetHeight() / float(t.height));
  if (!may_enlarge) scale = std::min(scale, 1.0f);
  const ImVec2 size(float(t.width) * scale, float(t.height) * scale);
  const ImVec2 min(area.GetCenter().x - size.x * 0.5f, area.GetCenter().y - size.y * 0.5f);
  return ImRect(min, min + size);
}

void colour_label(std::string_view text, float size, ImU32 color) { label(sized_text(std::string(text), size, color)); }

// ---- Crop drawing ----

void draw_crop_drawing_mode(AppState& app, float width) {
  label(bold_text("Выделите часть изображения мышью", 16, TEXT_BRIGHT));
  colour_label("Это локальный просмотр без звука. Границы заданы в процентах и меняются вместе с размером окна.", 13,
               TEXT_MUTED);
  // With 800 left the area is 445 high; with 400 left the difference of 45 is raised to 130, and
  // with 900 left 545 is cut to 450.
  const float area_h = std::clamp(ImGui::GetContentRegionAvail().y - DRAW_AREA_LOSS, DRAW_AREA_MIN, DRAW_AREA_MAX);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImRect area(at, ImVec2(at.x + width, at.y + area_h));
  // Reserves the full area before the picture is known, so the text and toolbar below don't jump
  // when the first frame arrives.
  ImGui::Dummy(ImVec2(width, area_h));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(area.Min, area.Max, theme_background_color(), CARD_ROUNDING);
  refresh_preview_texture(app, app.capture_preview.get());
  const Texture* picture = app.textures.find(PREVIEW_TEXTURE);
  if (picture && picture->width > 0 && picture->height > 0) {
    const ImRect shown = fitted_picture(area, *picture, true);
    dl->AddImage(picture->imgui_id(), shown.Min, shown.Max);
    // The button covers the fitted picture, not the whole area, so a drag has to begin on the
    // picture. ImGui keeps the item active while the mouse button is held, so the drag goes on
    // when the pointer leaves it. The sizes are held to at least 1 because ImGui doesn't accept an
    // empty button.
    ImGui::SetCursorScreenPos(shown.Min);
    ImGui::InvisibleButton("crop-area", ImVec2(std::max(shown.GetWidth(), 1.0f), std::max(shown.GetHeight(), 1.0f)));
    if (ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      const ImGuiIO& io = ImGui::GetIO();
      // The draft is rebuilt on each pass from the press point and the present pointer position,
      // so nothing accumulates during the drag.
      const CropRect draft =
          crop_from_drag({io.MouseClickedPos[0].x, io.MouseClickedPos[0].y}, {io.MousePos.x, io.MousePos.y},
                         shown.Min.x, shown.Min.y, shown.GetWidth(), shown.GetHeight());
      app.dialog_data["draft_crop"] = crop_rect_json(draft);
    }
    // Read back from the dialog data rather than taken from the drag, so the rectangle stays
    // visible after the button is released. Its edges are thousandths of the picture: l = 250 on a
    // picture shown 800 wide lies 200 from its left edge.
    const CropRect draft = read_crop_rect(app.dialog_data, "draft_crop");
    const float w = shown.GetWidth(), h = shown.GetHeight();
    const ImVec2 a(shown.Min.x + w * float(draft.l) / 1000.0f, shown.Min.y + h * float(draft.t) / 1000.0f);
    // The max keeps the second corner from falling left of or above the first, which would make
    // the side bands below overlap.
    const ImVec2 b(shown.Min.x + w * float(std::max(draft.r, draft.l)) / 1000.0f,
                   shown.Min.y + h * float(std::max(draft.b, draft.t)) / 1000.0f);
    // The top and bottom bands run the full width and the side bands only fill the height between
    // them, so no part is shaded twice.
    dl->AddRectFilled(shown.Min, ImVec2(shown.Max.x, a.y), OUTSIDE_DRAFT);
    dl->AddRectFilled(ImVec2(shown.Min.x, b.y), shown.Max, OUTSIDE_DRAFT);
    dl->AddRectFilled(ImVec2(shown.Min.x, a.y), ImVec2(a.x, b.y), OUTSIDE_DRAFT);
    dl->AddRectFilled(ImVec2(b.x, a.y), ImVec2(shown.Max.x, b.y), OUTSIDE_DRAFT);
    dl->AddRect(a, b, DRAFT_COLOR, 0, 0, 2.0f);
    for (const ImVec2& corner : {a, ImVec2(b.x, a.y), ImVec2(a.x, b.y), b}) dl->AddCircleFilled(corner, 4, DRAFT_COLOR);
    // The crop button moved the cursor into the area; this puts it back below. The empty item
    // after it makes ImGui accept the new position as part of the layout.
    ImGui::SetCursorScreenPos(ImVec2(area.Min.x, area.Max.y));
    ImGui::Dummy(ImVec2(0, 0));
  } else {
    centred_text(dl, area, "Получаем изображение…", 15, TEXT_MUTED);
  }
  const CropRect draft = read_crop_rect(app.dialog_data, "draft_crop");
  const bool has_picture = picture != nullptr;
  const bool acceptable = crop_draft_acceptable(has_picture, draft);
  colour_label(acceptable ? crop_size_text(draft) : "Выделите не менее 6 % по каждой стороне", 14, TEXT_MUTED);
  draw_crop_toolbar(app, width, acceptable, has_picture);
  // Asks for another pass after 75 ms, sooner than the ordinary preview's 100 ms, so the picture
  // keeps moving while the mouse rests.
  request_repaint_after(DRAWING_REPAINT);
}

// ---- Source column ----

void draw_preview_card(AppState& app, const ShareSource& source, float width, float height) {
  // With no preview session the card is one large button that starts one; otherwise it shows the
  // picture with a badge and a close button on top.
  if (!app.capture_preview) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("preview-card", ImVec2(width, height));
    const bool hovered = ImGui::IsItemHovered();
    const ImRect card(at, ImVec2(at.x + width, at.y + height));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(card.Min, card.Max, theme_color(hovered ? ThemeRole::hover : ThemeRole::panel), CARD_ROUNDING);
    const float cx = card.GetCenter().x, cy = card.GetCenter().y;
    paint_icon(dl, cx, cy - 30, "eye", 26, theme_accent_color());
    paint_bold_text(dl, cx, cy + 2, "Предпросмотр", 15, TEXT_BRIGHT);
    const ImVec2 hint = measure_text(FontFamily::regular, 12.5f, "Без звука. Видно только вам.");
    draw_text(dl, FontFamily::regular, 12.5f, ImVec2(cx - hint.x * 0.5f, cy + 16), TEXT_MUTED,
              "Без звука. Видно только вам.");
    // The preview starts with the crop and inset the dialog holds now. Its first picture can be
    // drawn on the next pass at the earliest, since this branch returns.
    if (clicked)
      app.capture_preview = start_share_preview(source, json_bool_or(app.settings, "cursor", true), app.events,
                                                read_share_composition(app));
    return;
  }
  const ImVec2 at = ImGui::GetCursorScreenPos();
  draw_share_preview(app, app.capture_preview.get(), height);
  // The badge and the close button are painted over the preview, so the cursor position below it
  // is kept here and restored once they are done.
  const ImVec2 end = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 badge(at.x + BADGE_INSET, at.y + BADGE_INSET);
  dl->AddRectFilled(badge, ImVec2(badge.x + BADGE_W, badge.y + BADGE_H), BADGE_FILL, 7);
  paint_bold_text(dl, badge.x + BADGE_W * 0.5f, badge.y + BADGE_H * 0.5f, "Предпросмотр", 12, TEXT_BRIGHT);
  const float x = at.x + width - CLOSE_FROM_RIGHT, y = at.y + CLOSE_FROM_TOP;
  // A click returns at once, before the code below dereferences the preview session.
  if (icon_button(ImRect(ImVec2(x, y), ImVec2(x + CLOSE_SIZE, y + CLOSE_SIZE)), "x", "Закрыть предпросмотр",
                  TEXT_BRIGHT)) {
    drop_preview_texture(app);
    return;
  }
  ImGui::SetCursorScreenPos(end);
  ImGui::Dummy(ImVec2(0, 0));
  draw_preview_camera_status(*app.capture_preview);
}

void draw_placeholder(float width, float height, int kind, bool camera_only) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, height));
  const ImRect card(at, ImVec2(at.x + width, at.y + height));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(card.Min, card.Max, theme_color(ThemeRole::panel), CARD_ROUNDING);
  const float cx = card.GetCenter().x, cy = card.GetCenter().y;
  paint_icon(dl, cx, cy - 16, camera_only ? "video" : "screen-share", 31, theme_accent_color());
  paint_bold_text(dl, cx, cy + 18,
                  kind == 2   ? "Выберите камеру"
                  : kind == 1 ? "Выберите окно приложения"
                              : "Выберите экран",
                  14, TEXT_MUTED);
}

// Null entries and other kinds don't count. Three roomy rows need 3 × 40 + 2 × 4 = 128 and fit;
// four need 172 and are cut to 130, after which the list scrolls. An empty list still gets 44.
float list_height(const AppState& app, int kind, bool compact) {
  int rows = 0;
  for (const auto& s : app.share_sources) rows += s && s->kind == kind;
  const float cap = compact ? LIST_MAX_COMPACT : LIST_MAX;
  if (rows == 0) return 44;
  const float row = compact ? LIST_ROW_COMPACT : LIST_ROW;
  return std::min(cap, float(rows) * row + float(rows - 1) * LIST_ROW_GAP);
}

void draw_picker_layout(AppState& app, float width) {
  const bool compact = compact_layout(ImGui::GetContentRegionAvail().x);
  // Two equal columns share what the gap leaves: a width of 742 gives (742 - 42) / 2 = 350 each.
  // The lower bound matters in a very narrow window, because ImGui reads a zero or negative child
  // width as "use the remaining space".
  const float column = std::max((width - COLUMN_GAP) * 0.5f, 1.0f);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, compact ? 4 : 8));
  ImGui::BeginChild("share-sources", ImVec2(column, 0), ImGuiChildFlags_AutoResizeY, flags);
  draw_share_source_picker(app, column);
  ImGui::EndChild();
  ImGui::PopStyleVar();
  // The child that just ended is ImGui's last item, so its bottom has to be read before the right
  // column replaces it.
  const float left_bottom = ImGui::GetItemRectMax().y;
  ImGui::SameLine(0, COLUMN_GAP);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, compact ? 3 : 9));
  ImGui::BeginChild("share-settings", ImVec2(column, 0), ImGuiChildFlags_AutoResizeY, flags);
  draw_share_quality_settings(app);
  draw_share_summary(app, column);
  ImGui::EndChild();
  ImGui::PopStyleVar();
  // The divider comes last because both children size themselves to their content, and only now is
  // the taller one known. Flooring x puts the line on a whole coordinate in the middle of the gap.
  const float bottom = std::max(left_bottom, ImGui::GetItemRectMax().y);
  const float line_x = std::floor(start.x + column + COLUMN_GAP * 0.5f);
  ImGui::GetWindowDrawList()->AddLine(ImVec2(line_x, start.y), ImVec2(line_x, bottom),
                                      theme_color(ThemeRole::separator), 1.0f);
}
}  // namespace

// Returns true only when a click moved to the other tab; the caller then drops the selection. A
// camera-only dialog gets a heading of the same 40 height in place of the tabs.
bool draw_source_tabs(AppState& app, float width) {
  if (json_bool_or(app.dialog_data, "camera_only", false)) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, 40));
    FontScope font(FontFamily::bold, 16);
    const ImVec2 size = ImGui::CalcTextSize("Выберите камеру");
    ImGui::GetWindowDrawList()->AddText(ImVec2(at.x, at.y + (40 - size.y) * 0.5f), TEXT_BRIGHT, "Выберите камеру");
    return false;
  }
  const int kind = share_tab_kind(app.dialog_data);
  static const std::string labels[] = {"Приложения", "Экраны"};
  ImGui::PushItemWidth(width);
  ImGui::BeginChild("share-tabs", ImVec2(width, 40), ImGuiChildFlags_None,
                    ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
  const SegmentedClick click = segmented_choice(labels, kind == 1 ? 0 : 1);
  ImGui::EndChild();
  ImGui::PopItemWidth();
  if (!click.clicked) return false;
  // Segments and kinds run in opposite order: the first segment is windows (kind 1), the second
  // monitors (kind 0).
  const int chosen = click.index == 0 ? 1 : 0;
  // A click on the tab already open isn't a change, so the chosen source, crop and inset survive
  // it.
  if (chosen == kind) return false;
  app.dialog_data["kind"] = chosen;
  return true;
}

void draw_share_preview(AppState& app, CaptureSession* session, float height) {
  refresh_preview_texture(app, session);
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, height));
  const ImRect area(at, ImVec2(at.x + width, at.y + height));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(area.Min, area.Max, theme_background_color(), CARD_ROUNDING);
  const Texture* picture = app.textures.find(PREVIEW_TEXTURE);
  // Checked before the texture, which may still hold the last picture from before the pause.
  if (session && session->state && session->state->paused.load()) {
    centred_text(dl, area, "Видео и звук на паузе", 15, TEXT_MUTED);
  } else if (picture && picture->width > 0 && picture->height > 0) {
    // A small picture isn't enlarged here, unlike in the crop drawing mode, where a larger surface
    // makes the drag more precise.
    const ImRect shown = fitted_picture(area, *picture, false);
    dl->AddImageRounded(picture->imgui_id(), shown.Min, shown.Max, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE,
                        PICTURE_ROUNDING);
    note_test_state("share-preview", "picture");
  } else {
    centred_text(dl, area, "Получаем изображение…", 14, TEXT_MUTED);
    note_test_state("share-preview", "waiting");
  }
  request_repaint_after(PREVIEW_REPAINT);
}

void draw_share_source_picker(AppState& app, float width) {
  Json& data = app.dialog_data;
  const bool camera_only = json_bool_or(data, "camera_only", false);
  // Rebuilds the full width from one column, the reverse of the split in the picker layout: 350
  // gives 742 and is roomy, 330 gives 702 and is compact.
  const bool compact = compact_layout(width * 2 + COLUMN_GAP);
  bool tab_changed = false, refreshed = false;
  // The tabs are drawn inside the refresh button's row, through the callback. Both flags must be
  // settled before the kind is read below, so that a tab click already shows the other list in
  // this pass.
  draw_refresh_sources_button(
      app, width, [&](float w) { tab_changed = draw_source_tabs(app, w); }, refreshed);
  const int kind = share_tab_kind(data);
  data["kind"] = kind;
  const std::int64_t stored = share_selected_index(data);
  // A refreshed list may hold other sources at the same places: nothing
  // chosen from the old one carries over.
  std::int64_t selected = tab_changed || refreshed ? -1 : stored;

  // The kind is part of the child's id, so ImGui keeps a separate scroll position for each list.
  ImGui::BeginChild(("share-list-" + std::to_string(kind)).c_str(), ImVec2(width, list_height(app, kind, compact)),
                    ImGuiChildFlags_None, ImGuiWindowFlags_NoBackground);
  draw_share_source_list(width, app.share_sources, kind, camera_only, compact, selected);
  ImGui::EndChild();

  // Crop, inset and sound belong to the source they were chosen for, so any change clears them.
  // The flags are tested as well as the index: after a refresh, stored 2 becomes -1, and a list
  // that sets it to 2 again would look unchanged although entry 2 may be another source.
  if (selected != stored || tab_changed || refreshed) {
    drop_preview_texture(app);
    data["inset"] = nullptr;
    data["crop"] = nullptr;
    data["sound"] = false;
  }
  data["selected"] = selected;

  const ShareSource* source = selected_share_source(app.share_sources, selected, kind);
  if (!source) {
    draw_placeholder(width, compact ? PLACEHOLDER_H_COMPACT : PLACEHOLDER_H, kind, camera_only);
    return;
  }
  const ShareSource chosen = *source;  // the list may be replaced below
  draw_preview_card(app, chosen, width, compact ? PREVIEW_H_COMPACT : PREVIEW_H);
  // A camera share has neither crop nor inset, just as the composition reader returns a default
  // one for kind 2.
  if (camera_only) return;
  const CropRect crop = read_crop_rect(data, "crop");
  // Entering the drawing mode replaces the preview with one of the whole source, without crop,
  // inset or pointer, because the draft is measured against the full picture. The draft starts
  // from the present crop, and the "drawing" flag brings up the drawing view on the next pass.
  if (draw_crop_controls(app, !crop.whole(), crop)) {
    drop_preview_texture(app);
    data["draft_crop"] = json_at(data, "crop");
    data["drawing"] = true;
    app.capture_preview = start_share_preview(chosen, false, app.events, ShareComposition{});
    // The drawing area is larger than the preview card: the larger picture.
    if (app.capture_preview && app.capture_preview->state) app.capture_preview->state->preview_large = true;
    return;
  }
  // The inset is offered only under the conditions the composition reader accepts: a camera is in
  // the list and the own camera is off.
  bool camera_listed = false;
  for (const auto& s : app.share_sources) camera_listed |= s && s->kind == 2;
  if (!app.camera_capture && camera_listed) draw_camera_inset_controls(app, InsetControlsPlace::source_picker);
}

void draw_broadcast_control_panel(AppState& app, float width) {
  Json& data = app.dialog_data;
  // Writing by key into a JSON value that is neither an object nor null throws, so any other type
  // is replaced before the views below store their state in it.
  if (!data.is_object()) data = Json::object();
  // The order decides the view: drawing wins over everything, then the panel of a running share,
  // then the picker.
  if (json_bool_or(data, "drawing", false)) {
    note_test_state("share-mode", "drawing");
    return draw_crop_drawing_mode(app, width);
  }
  // A camera-only dialog goes on to the picker even while a screen is being shared.
  if (!json_bool_or(data, "camera_only", false) && app.screen_capture) {
    // With "switch" set the picker is shown although the share still runs, under a warning and a
    // way back. Going back clears the flag and drops the preview; the running share's panel
    // returns on the next pass.
    if (!json_bool_or(data, "switch", false)) {
      note_test_state("share-mode", "panel");
      return draw_running_share_panel(app, width);
    }
    colour_label(
        "Предыдущий показ продолжается до смены источника. Перед просмотром других окон можно поставить эфир "
        "на паузу.",
        13, WARNING_TEXT);
    if (themed_button("Назад к эфиру", theme_surface_color(), width)) {
      data["switch"] = false;
      drop_preview_texture(app);
      return;
    }
  }
  note_test_state("share-mode", "picker");
  draw_picker_layout(app, width);
}
