// The client's fonts in the toolkit's atlas.
//
// Dear ImGui 1.90 rasterises a font at fixed sizes, so each family is baked at
// a ladder of pixel sizes (every whole size where body text lives, coarser
// steps for headings). A request for a size takes the nearest baked size at or
// above it and scales it down by at most a few percent (ImDrawList::AddText
// with a size, or ImFont::Scale inside FontScope), which stays crisp; only
// sizes above the ladder are scaled up.
//
// Families: "regular" is Manrope 500 with Noto Emoji merged in for what it
// lacks (code points above U+FFFF included); "bold" is Manrope ExtraBold, then
// Manrope 500, then Noto Emoji; "icons" is the Lucide icon font alone.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imgui.h"

struct ImGuiContext;

enum class FontFamily { regular, bold, icons };

// Body text: the context's default font.
inline constexpr float BODY_TEXT_SIZE = 15.0f;
inline constexpr float BUTTON_TEXT_SIZE = 14.0f;

// Installs the fonts into the context's atlas (once per atlas: a context that
// shares an atlas that already holds them only adopts them), makes regular
// 15 px the default font and installs the base style of the current theme.
// The atlas is built here with the FreeType builder. Call before the first frame.
void install_fonts(ImGuiContext* context);

// The baked sizes of a family, ascending.
std::span<const float> font_ladder(FontFamily family);
// The baked size that draws `size`: the smallest one at or above it, else the largest.
float ladder_size_for(FontFamily family, float size);

// The atlas font that draws `family` at `size` in the current context, or the
// toolkit's current font when the fonts were not installed (tests without fonts).
ImFont* family_font(FontFamily family, float size);

// Size of one line of text (no wrapping) drawn with `family` at `size`.
ImVec2 measure_text(FontFamily family, float size, std::string_view text);

// Draws text with its top-left corner at `pos`. The text is drawn as text:
// nothing in it is interpreted. A positive `wrap_width` breaks it into lines.
void draw_text(ImDrawList* draw_list, FontFamily family, float size, ImVec2 pos, ImU32 color, std::string_view text,
               float wrap_width = 0.0f);

// Test support: while a recorder is set on this thread, every text drawn with
// draw_text (so every painter and widget of the kit) is appended to it; icons
// are recorded by name with the family `icons`. The toolkit's own widgets
// (ImGui::Text, text fields) are not seen.
struct DrawnText {
  std::string text;
  FontFamily family = FontFamily::regular;
  float size = 0;
  ImVec2 pos;
  ImU32 color = 0;
};
void set_drawn_text_recorder(std::vector<DrawnText>* recorder);
void record_drawn_text(FontFamily family, float size, ImVec2 pos, ImU32 color, std::string_view text);

// Makes the toolkit's own widgets (labels, buttons, text fields) use `family`
// at `size` until the scope ends. Scopes nest.
class FontScope {
 public:
  FontScope(FontFamily family, float size);
  ~FontScope();
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

 private:
  ImFont* font_;
  float saved_scale_;
};

// While alive, a password field of the toolkit drawn in the current font shows
// each character as "●" when the atlas has that glyph. The toolkit masks with
// the font's "*" glyph, so the scope lends "*" the circle's look and gives it
// back at its end. `active` false makes the scope do nothing.
class PasswordDotScope {
 public:
  explicit PasswordDotScope(bool active);
  ~PasswordDotScope();
  PasswordDotScope(const PasswordDotScope&) = delete;
  PasswordDotScope& operator=(const PasswordDotScope&) = delete;

 private:
  ImFontGlyph* star_ = nullptr;
  ImFontGlyph saved_{};
};
