// The widget kit shared by every screen.
//
// Painters draw into a draw list at a given position: they take no layout
// space and no input. Widgets work in the current window: they either take
// space at its cursor or sense a given rectangle, and return whether they were
// clicked (a primary click on them in this frame, or keyboard activation).
// Their identity comes from the window's ID stack plus their own text, as the
// toolkit's own widgets do. Colours named by role are the current theme's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "imgui.h"
#include "imgui_internal.h"
#include "ui/fonts.h"

// One run of text of one family, size and colour, shown with `label`.
struct StyledText {
  std::string text;
  FontFamily family = FontFamily::regular;
  float size = BODY_TEXT_SIZE;
  ImU32 color = 0;
};

StyledText sized_text(std::string text, float size, ImU32 color);
StyledText bold_text_owned(std::string text, float size, ImU32 color);
StyledText bold_text_cloned(const std::string& text, float size, ImU32 color);
StyledText bold_text(std::string_view text, float size, ImU32 color);

// A label at the cursor, wrapped at the available width.
void label(const StyledText& text);

// Empty space at the cursor (in addition to the spacing after the last item).
void add_space(float pixels);

// --- Painters ---------------------------------------------------------------

// One icon glyph centred on (x, y); a name the icon map lacks draws nothing.
void paint_icon(ImDrawList* draw_list, float x, float y, std::string_view icon, float size, ImU32 color);
// Bold text centred on (x, y) both ways.
void paint_bold_text(ImDrawList* draw_list, float x, float y, std::string_view text, float size, ImU32 color);
// One line whose left edge is x and vertical centre y, cut with "…" to `max_width`.
void paint_elided_text(ImDrawList* draw_list, float x, float y, std::string_view text, float max_width, float size,
                       ImU32 color, bool bold);
// The whole texture stretched into the rectangle.
void paint_texture(ImDrawList* draw_list, ImTextureID texture, const ImRect& rect, float rounding);
// The texture (width / height = `aspect`) cropped around its centre to fill the rectangle.
void paint_texture_cover(ImDrawList* draw_list, ImTextureID texture, float aspect, const ImRect& rect, float rounding);
// The UV window of paint_texture_cover.
void cover_uv(ImVec2 rect_size, float aspect, ImVec2& uv0, ImVec2& uv1);
// The profile decoration ring around an avatar centred on (x, y): nothing for
// avatars under 30 px or decor 0; keeps turning by asking for repaints.
void paint_avatar_ring(ImDrawList* draw_list, float x, float y, float avatar_size, std::int64_t decor);

// --- Widgets ----------------------------------------------------------------

// A card as tall as its content: `content` is drawn as a group inset by
// `margin`, then a rounded `fill` as wide as `width` is laid under it, ending
// `margin` below the group; the cursor continues below the card.
void filled_card(float width, float margin, ImU32 fill, float rounding, const std::function<void()>& content);

// A filled button of width x 38 with a bold 14 px label.
bool themed_button(std::string_view label_text, ImU32 fill, float width);

// Senses exactly `rect` (no layout space); surface fill and bright icon while
// hovered, tooltip while hovered.
bool icon_button(const ImRect& rect, std::string_view icon, std::string_view tooltip, ImU32 color);

struct TextFieldResponse {
  bool changed = false;  // the text was edited in this frame
  bool hovered = false;
  bool has_focus = false;
  bool gained_focus = false;
  bool lost_focus = false;
  bool submitted = false;  // Enter while focused
};
// A caption above a dark frame holding a single-line text field bound to
// `text`; its cursor lives under the caption's identity. With `take_focus`
// the field takes the keyboard in this frame.
TextFieldResponse captioned_field(std::string_view caption, std::string& text, std::string_view hint, bool masked,
                                  bool take_focus = false);

// The body of an InputText callback for a std::string held in UserData (with
// ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackEdit): the
// string grows with the buffer, and an edit cuts the text to its first
// `keep(typed)` bytes while it is typed.
int keep_typed_string(ImGuiInputTextCallbackData* data, std::size_t (*keep)(std::string_view typed));

// A full-width row of 38 px: icon, title, and a chevron at the right.
bool chevron_row(std::string_view icon, std::string_view title, ImU32 color);

// A muted bold caption over a list section.
void section_caption(std::string_view text);

// Lays items out top to bottom inside `rect`, clipped to it, while alive;
// the parent's cursor and layout are restored afterwards.
class ChildUi {
 public:
  explicit ChildUi(const ImRect& rect);
  ~ChildUi();
  ChildUi(const ChildUi&) = delete;
  ChildUi& operator=(const ChildUi&) = delete;
  const ImRect& rect() const { return rect_; }

 private:
  ImRect rect_;
  ImGuiWindow* window_ = nullptr;
  ImVec2 cursor_, cursor_max_, cursor_prev_line_, prev_line_size_, curr_line_size_, cursor_start_pos_;
  float prev_line_base_ = 0, curr_line_base_ = 0;
  bool same_line_ = false;
  ImVec1 indent_, columns_offset_;
  ImRect work_rect_, content_region_;
};
[[nodiscard]] inline ChildUi child_ui_in_rect(const ImRect& rect) { return ChildUi(rect); }

// One suggestion of the composer's popup.
struct SuggestionEntry {
  std::string title;
  std::string detail;
};
// The suggestion popup: a floating frame at `pos` (placed by `pivot`, e.g.
// (0, 1) for its bottom-left corner) over the caller's area of `width`. A
// click on a row stores its title into `selection`; the caller applies it.
// The popup never takes the keyboard focus from the composer.
void show_input_frame(const char* area_id, ImVec2 pos, ImVec2 pivot, std::span<const SuggestionEntry> entries,
                      std::optional<std::string>& selection, float width);
// The rows inside the popup.
void draw_entry_column(std::span<const SuggestionEntry> entries, std::optional<std::string>& selection, float width);

// A turning arc at the cursor, `SPINNER_SIZE` square.
inline constexpr float SPINNER_SIZE = 18.0f;
void add_spinner();
