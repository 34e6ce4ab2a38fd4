/*
 * Paints text, icons, pictures and avatar rings, and builds immediate-mode widgets on the
 * toolkit's internal item calls. Row-like widgets go through `allocate_row`, which reserves space
 * at the layout cursor and lets the toolkit work out hover and click; they then paint into the
 * window's draw list and report the click in the same frame. Theme colours are looked up while
 * painting, and `faded` applies the style's alpha. `show_input_frame` opens a small window round
 * `draw_entry_column`, and `ChildUi` redirects the current window's layout into a rectangle for as
 * long as the object lives.
 */
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/icon_map.h"
#include "ui/keyboard_focus.h"
#include "ui/repaint.h"
#include "ui/secret_fields.h"
#include "ui/test_events.h"
#include "ui/text_fit.h"
#include "ui/theme.h"

namespace {
constexpr float BUTTON_HEIGHT = 38.0f;
constexpr float BUTTON_ROUNDING = 9.0f;
constexpr float BUTTON_LABEL_SIZE = 14.0f;
constexpr float ICON_BUTTON_ICON_SIZE = 19.0f;
constexpr float ICON_BUTTON_ROUNDING = 8.0f;
constexpr float CAPTION_SIZE = 12.0f;
constexpr ImVec2 FIELD_MARGIN{13.0f, 11.0f};
constexpr float FIELD_ROUNDING = 9.0f;
constexpr float FIELD_INNER_PADDING_Y = 2.0f;
constexpr float FIELD_SPACE_AFTER = 6.0f;
constexpr float ROW_HEIGHT = 38.0f;
constexpr float ROW_ROUNDING = 9.0f;
constexpr float ROW_ICON_SIZE = 18.0f;
constexpr float ROW_TITLE_SIZE = 14.0f;
constexpr float ROW_CHEVRON_SIZE = 15.0f;
constexpr float SECTION_SPACE_BEFORE = 10.0f;
constexpr float SECTION_SPACE_AFTER = 2.0f;
constexpr float RING_MIN_AVATAR = 30.0f;
// About 15 frames a second for the ring, against 60 for the spinner.
constexpr double RING_REPAINT_SECONDS = 0.065;
constexpr float RING_STROKE = 1.3f;
constexpr float RING_TURN_RATE = 0.7f;  // radians per second
constexpr float POPUP_ROUNDING = 10.0f;
constexpr float POPUP_MARGIN = 7.0f;
constexpr float POPUP_MAX_COLUMN = 480.0f;
constexpr float ENTRY_HEIGHT = 31.0f;
constexpr float ENTRY_ROUNDING = 7.0f;
constexpr float ENTRY_TEXT_SIZE = 14.0f;
constexpr std::size_t ENTRY_TITLE_CHARS = 22;
constexpr std::size_t ENTRY_DETAIL_CHARS = 20;
constexpr float ENTRY_DETAIL_X = 212.0f;
constexpr double SPINNER_REPAINT_SECONDS = 1.0 / 60.0;

// Painters honour the toolkit's fading (style alpha) the way its own widgets do.
ImU32 faded(ImU32 color) { return ImGui::GetColorU32(color); }

bool invisible() { return ImGui::GetStyle().Alpha <= 0.0f; }

// Casting NaN or a float outside the range of int is undefined, so those cases are settled first.
// The upper test needs `>=`: INT_MAX as a float rounds up to 2147483648, which itself no longer
// fits.
int saturate_to_int(float v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<float>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// The five bytes hold the longest UTF-8 sequence, four bytes, and the closing zero.
void encode_utf8(char32_t c, char out[5]) { ImTextCharToUtf8(out, static_cast<unsigned int>(c)); }

// Allocates a row of `size` at the cursor that senses clicks and takes focus.
struct RowHit {
  ImRect rect;
  ImGuiID id = 0;
  // False when the row was clipped away; the other flags then stay false and the caller paints
  // nothing.
  bool visible = false;
  bool hovered = false;
  bool held = false;
  bool clicked = false;
};

// Callers check `SkipItems` first and make the id themselves, so that each widget decides what
// tells its rows apart.
RowHit allocate_row(ImGuiID id, ImVec2 size) {
  RowHit hit;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  hit.id = id;
  hit.rect = ImRect(window->DC.CursorPos, window->DC.CursorPos + size);
  // Space is taken before the clipping test, so that a row scrolled out of view still counts
  // towards the content height and the rows below it stay in place.
  ImGui::ItemSize(size);
  if (!ImGui::ItemAdd(hit.rect, id)) return hit;
  hit.visible = true;
  hit.clicked = ImGui::ButtonBehavior(hit.rect, id, &hit.hovered, &hit.held);
  return hit;
}
}  // namespace

// `NavId` alone is not enough, since a mouse click also moves it; the highlight flag tells whether
// the focus should be shown.
bool keyboard_focused(ImGuiID id) {
  ImGuiContext& g = *GImGui;
  return g.NavId == id && !g.NavDisableHighlight;
}

// --- Styled text ------------------------------------------------------------

StyledText sized_text(std::string text, float size, ImU32 color) {
  return StyledText{std::move(text), FontFamily::regular, size, color};
}
// Takes the string over by moving it; `bold_text_cloned` and `bold_text` copy, so their source
// stays usable.
StyledText bold_text_owned(std::string text, float size, ImU32 color) {
  return StyledText{std::move(text), FontFamily::bold, size, color};
}
StyledText bold_text_cloned(const std::string& text, float size, ImU32 color) {
  return StyledText{text, FontFamily::bold, size, color};
}
StyledText bold_text(std::string_view text, float size, ImU32 color) {
  return StyledText{std::string(text), FontFamily::bold, size, color};
}

void label(const StyledText& text) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  ImFont* font = family_font(text.family, text.size);
  const char* begin = text.text.data();
  const char* end = begin + text.text.size();
  // No room known yet (a window that sizes itself to its content): one line.
  float avail = ImGui::GetContentRegionAvail().x;
  // A wrap width of 0 means no wrapping. With 14 px text and 10 px left, wrapping would break
  // after nearly every character, so the text stays on one line.
  float wrap = avail >= text.size ? avail : 0.0f;
  ImVec2 size = font->CalcTextSizeA(text.size, FLT_MAX, wrap, begin, end);
  size.y = std::max(size.y, text.size);
  ImRect bb(window->DC.CursorPos, window->DC.CursorPos + size);
  ImGui::ItemSize(size);
  // Id 0 makes this a passive item that takes neither clicks nor focus.
  if (!ImGui::ItemAdd(bb, 0)) return;
  draw_text(window->DrawList, text.family, text.size, bb.Min, faded(text.color), text.text, wrap);
}

// Moves the cursor without submitting an item, so no item spacing is added on top. The maximum is
// raised along with it, or a gap at the very end would not count as content.
void add_space(float pixels) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->DC.CursorPos.y += pixels;
  window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, window->DC.CursorPos.y);
}

// --- Painters ---------------------------------------------------------------

void paint_icon(ImDrawList* draw_list, float x, float y, std::string_view icon, float size, ImU32 color) {
  char32_t code = icon_codepoint(icon);
  if (code == ICON_NONE || draw_list == nullptr) return;
  ImFont* font = family_font(FontFamily::icons, size);
  // An icon that is not baked draws nothing, never the font's fallback mark.
  if (font == nullptr || font->FindGlyphNoFallback(static_cast<ImWchar>(code)) == nullptr) return;
  char utf8[5];
  encode_utf8(code, utf8);
  // Centred on the glyph's layout box (advance by line height), as text is.
  ImVec2 box = font->CalcTextSizeA(size, FLT_MAX, 0.0f, utf8);
  const ImVec2 pos(x - box.x * 0.5f, y - box.y * 0.5f);
  // The record carries the icon's name rather than its glyph. Position and colour must match the
  // draw call below, since icons are drawn here directly and not through `draw_text`.
  record_drawn_text(FontFamily::icons, size, pos, faded(color), icon);
  draw_list->AddText(font, size, pos, faded(color), utf8);
}

void paint_bold_text(ImDrawList* draw_list, float x, float y, std::string_view text, float size, ImU32 color) {
  if (draw_list == nullptr || text.empty()) return;
  // Here (x, y) is the centre of the text; in `paint_elided_text` x is the left edge and only y is
  // a middle.
  ImVec2 box = measure_text(FontFamily::bold, size, text);
  draw_text(draw_list, FontFamily::bold, size, ImVec2(x - box.x * 0.5f, y - box.y * 0.5f), faded(color), text);
}

void paint_elided_text(ImDrawList* draw_list, float x, float y, std::string_view text, float max_width, float size,
                       ImU32 color, bool bold) {
  if (draw_list == nullptr) return;
  FontFamily family = bold ? FontFamily::bold : FontFamily::regular;
  // Measured with the family and size that are drawn below; with any other font the cut would not
  // match `max_width`.
  std::string line =
      elide_to_width(text, max_width, [&](std::string_view t) { return measure_text(family, size, t).x; });
  float height = measure_text(family, size, line).y;
  draw_text(draw_list, family, size, ImVec2(x, y - height * 0.5f), faded(color), line);
}

void paint_texture(ImDrawList* draw_list, ImTextureID texture, const ImRect& rect, float rounding) {
  if (draw_list == nullptr) return;
  // The white tint leaves the picture's colours as they are and only carries the fade. A negative
  // rounding counts as square corners.
  draw_list->AddImageRounded(texture, rect.Min, rect.Max, ImVec2(0, 0), ImVec2(1, 1), faded(IM_COL32_WHITE),
                             std::max(rounding, 0.0f));
}

// Finds the centred part of a picture that fills the rectangle without distortion. For a 16:9
// picture in a square, c is 0.5625: the full height is used, and u runs from 0.21875 to 0.78125. A
// rectangle wider than the picture makes c exceed 1 and crops the height instead.
void cover_uv(ImVec2 rect_size, float aspect, ImVec2& uv0, ImVec2& uv1) {
  uv0 = ImVec2(0, 0);
  uv1 = ImVec2(1, 1);
  // Written as `!(x > 0)` so that NaN leaves here too, with the whole picture as the result.
  if (!(rect_size.x > 0) || !(rect_size.y > 0) || !(aspect > 0) || !std::isfinite(aspect)) return;
  float c = (rect_size.x / rect_size.y) / aspect;
  float w = std::min(c, 1.0f);
  float h = std::min(1.0f / c, 1.0f);
  uv0 = ImVec2(0.5f - w * 0.5f, 0.5f - h * 0.5f);
  uv1 = ImVec2(0.5f + w * 0.5f, 0.5f + h * 0.5f);
}

void paint_texture_cover(ImDrawList* draw_list, ImTextureID texture, float aspect, const ImRect& rect, float rounding) {
  if (draw_list == nullptr) return;
  ImVec2 uv0, uv1;
  cover_uv(rect.GetSize(), aspect, uv0, uv1);
  draw_list->AddImageRounded(texture, rect.Min, rect.Max, uv0, uv1, faded(IM_COL32_WHITE), std::max(rounding, 0.0f));
}

void paint_avatar_ring(ImDrawList* draw_list, float x, float y, float avatar_size, std::int64_t decor) {
  if (avatar_size < RING_MIN_AVATAR || decor == 0) return;
  // The dots keep turning, so the next frame is due even while faded out.
  request_repaint_after(RING_REPAINT_SECONDS);
  if (draw_list == nullptr || invisible()) return;
  // Any value other than 0, 1 and 2 gets the orange ring, negative ones included.
  ImU32 color = decor == 1 ? theme_accent_color() : decor == 2 ? COLOR_GREEN : COLOR_ORANGE;
  color = faded(color);
  // The ring runs just outside the avatar: 40 px across gives a radius of 21.5.
  const float r = avatar_size * 0.5f + 1.5f;
  const ImVec2 centre(x, y);
  draw_list->AddCircle(centre, r, color, 0, RING_STROKE);
  const float w = RING_TURN_RATE * static_cast<float>(ImGui::GetTime());
  // The dots sit a third of a turn apart, and one turn takes about 9 seconds. The angle comes from
  // the clock, not from a frame count, so skipped frames do not slow it down.
  const float angles[3] = {w, w + 2.0944f, w + 4.1888f};
  const float radii[3] = {3.0f, 1.8f, 1.8f};
  for (int i = 0; i < 3; ++i) {
    draw_list->AddCircleFilled(ImVec2(x + r * std::cos(angles[i]), y + r * std::sin(angles[i])), radii[i], color);
  }
}

// --- Widgets ----------------------------------------------------------------

bool themed_button(std::string_view label_text, ImU32 fill, float width) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  // The id comes from the label alone, so two buttons with the same label in one window need
  // different id scopes round them.
  ImGuiID id = window->GetID(label_text.data(), label_text.data() + label_text.size());
  RowHit hit = allocate_row(id, ImVec2(std::max(width, 0.0f), BUTTON_HEIGHT));
  if (!hit.visible) return false;
  ImDrawList* dl = window->DrawList;
  dl->AddRectFilled(hit.rect.Min, hit.rect.Max, faded(fill), BUTTON_ROUNDING);
  // A pressed widget shows the accent stroke; a focused one the toolkit's focus colour.
  if (hit.held) dl->AddRect(hit.rect.Min, hit.rect.Max, faded(theme_accent_color()), BUTTON_ROUNDING, 0, 1.0f);
  else if (keyboard_focused(id))
    dl->AddRect(hit.rect.Min, hit.rect.Max, faded(theme_accent_color()), BUTTON_ROUNDING, 0, 1.0f);
  // The label is not shortened, so clipping is what keeps a long one inside the button.
  ImGui::PushClipRect(hit.rect.Min, hit.rect.Max, true);
  paint_bold_text(dl, hit.rect.GetCenter().x, hit.rect.GetCenter().y, label_text, BUTTON_LABEL_SIZE, TEXT_BRIGHT);
  ImGui::PopClipRect();
  return hit.clicked;
}

void filled_card(float width, float margin, ImU32 fill, float rounding, const std::function<void()>& content) {
  // The content is laid out first, on the upper channel, so that the fill
  // drawn afterwards knows its height and still lies beneath.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The toolkit does not support nested splits of one draw list, so `content` must not split this
  // one again, for instance with another card in the same window.
  draw->ChannelsSplit(2);
  draw->ChannelsSetCurrent(1);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(top.x + margin, top.y + margin));
  ImGui::BeginGroup();
  content();
  ImGui::EndGroup();
  // Right after `EndGroup` the last item is the group itself, so this is the lower edge of
  // everything laid out. Empty content still gives a card two margins high.
  const float bottom = std::max(ImGui::GetItemRectMax().y + margin, top.y + 2 * margin);
  draw->ChannelsSetCurrent(0);
  draw->AddRectFilled(top, ImVec2(top.x + width, bottom), fill, rounding);
  draw->ChannelsMerge();
  ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
  // Moving the cursor does not extend the window's content by itself; this item of no height makes
  // the layout count the card's width and bottom.
  ImGui::Dummy(ImVec2(width, 0));
}

bool icon_button(const ImRect& rect, std::string_view icon, std::string_view tooltip, ImU32 color) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  ImGui::PushID(icon.data(), icon.data() + icon.size());
  ImGui::PushID(tooltip.data(), tooltip.data() + tooltip.size());
  // The position goes into the id, so the same icon and tooltip can appear several times in one
  // window. The id therefore changes when the button moves to another whole pixel. No layout space
  // is taken: the caller supplies the rectangle and places what follows.
  ImGui::PushID(saturate_to_int(rect.Min.x));
  ImGuiID id = window->GetID(saturate_to_int(rect.Min.y));
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  if (!ImGui::ItemAdd(rect, id)) return false;
  bool hovered = false, held = false;
  bool clicked = ImGui::ButtonBehavior(rect, id, &hovered, &held);
  ImDrawList* dl = window->DrawList;
  if (hovered) dl->AddRectFilled(rect.Min, rect.Max, faded(theme_surface_color()), ICON_BUTTON_ROUNDING);
  paint_icon(dl, rect.GetCenter().x, rect.GetCenter().y, icon, ICON_BUTTON_ICON_SIZE, hovered ? TEXT_BRIGHT : color);
  // `EndTooltip` may be called only when `BeginTooltip` returned true, hence the call inside the
  // condition.
  if (hovered && !tooltip.empty() && ImGui::BeginTooltip()) {
    ImGui::TextUnformatted(tooltip.data(), tooltip.data() + tooltip.size());
    ImGui::EndTooltip();
  }
  return clicked;
}

namespace {
// Lets the toolkit edit a `std::string` in place; `UserData` must point to that string.
int resize_string(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    // Resizing may move the characters, so the toolkit needs the new address, or it would go on
    // writing into released memory.
    data->Buf = text->data();
  }
  return 0;
}
}  // namespace

// `keep` returns how many leading bytes may stay, not characters, so it has to end on a character
// boundary. The field must ask for both resize and edit callbacks and pass its `std::string` as
// user data.
int keep_typed_string(ImGuiInputTextCallbackData* data, std::size_t (*keep)(std::string_view typed)) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    resize_string(data);
  } else if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) {
    const std::string_view typed(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    const std::size_t kept = keep(typed);
    // With 10 bytes typed and 7 kept, 3 are deleted from offset 7. `DeleteChars` also corrects the
    // toolkit's cursor and length, which a change to the buffer would not. A result at or above
    // the length changes nothing.
    if (kept < typed.size()) data->DeleteChars(static_cast<int>(kept), static_cast<int>(typed.size() - kept));
  }
  return 0;
}

TextFieldResponse captioned_field(std::string_view caption, std::string& text, std::string_view hint, bool masked,
                                  bool take_focus) {
  TextFieldResponse response;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return response;
  label(bold_text(caption, CAPTION_SIZE, TEXT_MUTED));

  const float width = ImGui::GetContentRegionAvail().x;
  const float field_height = BODY_TEXT_SIZE + FIELD_INNER_PADDING_Y * 2;
  const ImVec2 start = window->DC.CursorPos;
  const ImRect frame(start, start + ImVec2(width, field_height + FIELD_MARGIN.y * 2));
  // Painted before the input so that it lies beneath the text; the input's own frame is made
  // transparent below to let it show.
  window->DrawList->AddRectFilled(frame.Min, frame.Max, faded(theme_background_color()), FIELD_ROUNDING);

  ImGui::SetCursorScreenPos(start + FIELD_MARGIN);
  ImGui::PushStyleColor(ImGuiCol_Text, TEXT_BRIGHT);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, COLOR_TRANSPARENT);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, COLOR_TRANSPARENT);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, COLOR_TRANSPARENT);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, FIELD_INNER_PADDING_Y));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  // The toolkit reads a negative width as a distance from the right edge and zero as the default
  // width, so a narrow window gets 1 px instead.
  ImGui::SetNextItemWidth(std::max(width - FIELD_MARGIN.x * 2, 1.0f));
  // "##" hides the caption from the input's own label but keeps it in the id, so two fields with
  // the same caption need separate id scopes.
  std::string id = "##";
  id.append(caption);
  std::string hint_text(hint);
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
  if (masked) flags |= ImGuiInputTextFlags_Password;
  // The buffer size passed below is the capacity plus one for the closing zero; the reserve makes
  // sure it has room for more than that zero.
  if (text.capacity() == 0) text.reserve(16);
  bool submitted = false;
  {
    FontScope font(FontFamily::regular, BODY_TEXT_SIZE);
    PasswordDotScope dots(masked);
    // Applies to the next item submitted, so nothing may come between this and the input.
    if (take_focus) ImGui::SetKeyboardFocusHere();
    ImGui::InputTextWithHint(id.c_str(), hint_text.c_str(), text.data(), text.capacity() + 1, flags, resize_string,
                             &text);
    // Enter ends the edit in a single-line field, so the active state is already gone here; the
    // focus stays on the field and is tested instead.
    submitted =
        ImGui::IsItemFocused() && (ImGui::IsKeyPressed(ImGuiKey_Enter) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter));
  }
  // These calls all ask about the last item submitted, so they have to run before another item is
  // added.
  response.changed = ImGui::IsItemEdited();
  response.hovered = ImGui::IsItemHovered();
  response.has_focus = ImGui::IsItemActive();
  response.gained_focus = ImGui::IsItemActivated();
  response.lost_focus = ImGui::IsItemDeactivated();
  response.submitted = submitted;
  // A typed secret lives on in the toolkit's buffers once the field is left.
  if (masked && response.lost_focus) wipe_left_field_copies(ImGui::GetItemID());
  if (response.gained_focus) note_test_event("focus", caption);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(4);

  // The frame is the item the layout sees; the field sits inside it.
  ImGui::SetCursorScreenPos(start);
  ImGui::ItemSize(frame.GetSize());
  add_space(FIELD_SPACE_AFTER);
  return response;
}

bool chevron_row(std::string_view icon, std::string_view title, ImU32 color) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  ImGui::PushID(icon.data(), icon.data() + icon.size());
  // Icon and title together make the id, so rows may share a title if their icons differ.
  ImGuiID id = window->GetID(title.data(), title.data() + title.size());
  ImGui::PopID();
  RowHit hit = allocate_row(id, ImVec2(ImGui::GetContentRegionAvail().x, ROW_HEIGHT));
  if (!hit.visible) return false;
  ImDrawList* dl = window->DrawList;
  const bool lit = hit.hovered || keyboard_focused(id);
  if (lit) dl->AddRectFilled(hit.rect.Min, hit.rect.Max, faded(theme_color(ThemeRole::hover)), ROW_ROUNDING);
  // `TEXT_NORMAL` doubles as the mark of an ordinary row, which gets an accent icon and a title
  // that brightens under the pointer. Any other colour tints icon and title alike and stays put on
  // hover.
  const bool normal = color == TEXT_NORMAL;
  const float cy = hit.rect.GetCenter().y;
  paint_icon(dl, hit.rect.Min.x + 17, cy, icon, ROW_ICON_SIZE, normal ? theme_accent_color() : color);
  // The title starts 39 px in and ends 31 px before the right edge, which leaves room for the
  // chevron: a row 240 px wide gives it 170 px.
  paint_elided_text(dl, hit.rect.Min.x + 39, cy, title, hit.rect.GetWidth() - 70, ROW_TITLE_SIZE,
                    normal && hit.hovered ? TEXT_BRIGHT : color, false);
  paint_icon(dl, hit.rect.Max.x - 14, cy, "chevron-right", ROW_CHEVRON_SIZE, COLOR_INACTIVE);
  return hit.clicked;
}

void section_caption(std::string_view text) {
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  add_space(SECTION_SPACE_BEFORE);
  label(bold_text(text, CAPTION_SIZE, TEXT_MUTED));
  add_space(SECTION_SPACE_AFTER);
}

// Saves the window's layout state and restarts it at the rectangle's corner, without opening a
// window. The object must end in the same frame with the same window current, and nested ones in
// reverse order, or the wrong state comes back.
ChildUi::ChildUi(const ImRect& rect) : rect_(rect), window_(ImGui::GetCurrentWindow()) {
  ImGuiWindowTempData& dc = window_->DC;
  cursor_ = dc.CursorPos;
  cursor_max_ = dc.CursorMaxPos;
  cursor_prev_line_ = dc.CursorPosPrevLine;
  prev_line_size_ = dc.PrevLineSize;
  curr_line_size_ = dc.CurrLineSize;
  prev_line_base_ = dc.PrevLineTextBaseOffset;
  curr_line_base_ = dc.CurrLineTextBaseOffset;
  same_line_ = dc.IsSameLine;
  cursor_start_pos_ = dc.CursorStartPos;
  indent_ = dc.Indent;
  columns_offset_ = dc.ColumnsOffset;
  work_rect_ = window_->WorkRect;
  content_region_ = window_->ContentRegionRect;

  dc.CursorPos = dc.CursorPosPrevLine = dc.CursorStartPos = rect.Min;
  dc.CursorMaxPos = rect.Min;
  dc.PrevLineSize = dc.CurrLineSize = ImVec2(0, 0);
  dc.PrevLineTextBaseOffset = dc.CurrLineTextBaseOffset = 0;
  dc.IsSameLine = false;
  // The toolkit begins each new line at the window's x plus this indent, so it is stored relative
  // to the window: a window at 100 and a rectangle at 340 give 240. Left unchanged, the second
  // line would jump back to the outer margin.
  dc.Indent.x = rect.Min.x - window_->Pos.x;
  dc.ColumnsOffset.x = 0;
  // Both rectangles feed the toolkit's width calculations, so the space available inside ends at
  // the rectangle's edge and not at the window's.
  window_->WorkRect = rect;
  window_->ContentRegionRect = rect;
  ImGui::PushClipRect(rect.Min, rect.Max, true);
}

ChildUi::~ChildUi() {
  ImGui::PopClipRect();
  ImGuiWindowTempData& dc = window_->DC;
  dc.CursorPos = cursor_;
  // Putting the old maximum back means that content laid out inside does not enlarge the window's
  // scroll area; the caller has to reserve the rectangle itself if it should count.
  dc.CursorMaxPos = cursor_max_;
  dc.CursorPosPrevLine = cursor_prev_line_;
  dc.PrevLineSize = prev_line_size_;
  dc.CurrLineSize = curr_line_size_;
  dc.PrevLineTextBaseOffset = prev_line_base_;
  dc.CurrLineTextBaseOffset = curr_line_base_;
  dc.IsSameLine = same_line_;
  dc.CursorStartPos = cursor_start_pos_;
  dc.Indent = indent_;
  dc.ColumnsOffset = columns_offset_;
  window_->WorkRect = work_rect_;
  window_->ContentRegionRect = content_region_;
}

// Draws one clickable row per entry. `selection` is written only on a click and otherwise left
// alone, so the caller has to clear an earlier choice.
void draw_entry_column(std::span<const SuggestionEntry> entries, std::optional<std::string>& selection, float width) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  // A width of 400 gives a 382 px column and 900 gives 480; tiny or negative widths end at 1 px.
  const float column = std::max(std::min(width - 18.0f, POPUP_MAX_COLUMN), 1.0f);
  ImDrawList* dl = window->DrawList;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const SuggestionEntry& entry = entries[i];
    // The index separates the ids, so entries with equal titles do not clash.
    ImGui::PushID(static_cast<int>(i));
    RowHit hit = allocate_row(window->GetID("entry"), ImVec2(column, ENTRY_HEIGHT));
    ImGui::PopID();
    if (!hit.visible) continue;
    if (hit.hovered)
      dl->AddRectFilled(hit.rect.Min, hit.rect.Max, faded(theme_color(ThemeRole::selected)), ENTRY_ROUNDING);
    const float cy = hit.rect.GetCenter().y;
    std::string title = ellipsize(entry.title, ENTRY_TITLE_CHARS);
    std::string detail = ellipsize(entry.detail, ENTRY_DETAIL_CHARS);
    ImGui::PushClipRect(hit.rect.Min, hit.rect.Max, true);
    ImVec2 title_size = measure_text(FontFamily::bold, ENTRY_TEXT_SIZE, title);
    draw_text(dl, FontFamily::bold, ENTRY_TEXT_SIZE, ImVec2(hit.rect.Min.x + 10, cy - title_size.y * 0.5f),
              faded(theme_accent_color()), title);
    ImVec2 detail_size = measure_text(FontFamily::regular, ENTRY_TEXT_SIZE, detail);
    draw_text(dl, FontFamily::regular, ENTRY_TEXT_SIZE,
              ImVec2(hit.rect.Min.x + ENTRY_DETAIL_X, cy - detail_size.y * 0.5f), faded(TEXT_MUTED), detail);
    ImGui::PopClipRect();
    // The full title is handed back, not the shortened one on screen.
    if (hit.clicked) selection = entry.title;
  }
}

void show_input_frame(const char* area_id, ImVec2 pos, ImVec2 pivot, std::span<const SuggestionEntry> entries,
                      std::optional<std::string>& selection, float width) {
  // The pivot chooses which point of the popup lands on `pos`: (0, 1) puts its lower left corner
  // there, so it grows upwards as entries are added.
  ImGui::SetNextWindowPos(pos, ImGuiCond_Always, pivot);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme_color(ThemeRole::panel));
  ImGui::PushStyleColor(ImGuiCol_Border, theme_color(ThemeRole::separator));
  // The window styles are pushed before `Begin`, which reads them when it lays out and paints the
  // window.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, POPUP_ROUNDING);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(POPUP_MARGIN, POPUP_MARGIN));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
  if (ImGui::Begin(area_id, nullptr, flags)) {
    // Above the window it belongs to, without taking the composer's focus.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    draw_entry_column(entries, selection, width);
  }
  // `End` has to follow `Begin` even when that returned false, so it stands outside the condition.
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}

void add_spinner() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const ImVec2 size(SPINNER_SIZE, SPINNER_SIZE);
  ImRect bb(window->DC.CursorPos, window->DC.CursorPos + size);
  ImGui::ItemSize(size);
  if (!ImGui::ItemAdd(bb, 0)) return;
  // Asked for only after the clipping test, so a spinner out of view does not keep the window
  // repainting.
  request_repaint_after(SPINNER_REPAINT_SECONDS);
  const float radius = SPINNER_SIZE * 0.5f - 2.0f;
  const double time = ImGui::GetTime();
  const double start = time * 2.0 * IM_PI;
  // The start makes one turn a second, while the arc's length swings with the sine between -240
  // and 240 degrees. At time 0 it is empty, and after about 1.57 seconds it is at its longest.
  const double end = start + (240.0 * IM_PI / 180.0) * std::sin(time);
  constexpr int POINTS = 20;
  ImDrawList* dl = window->DrawList;
  dl->PathClear();
  // Both ends are included, so 20 segments take 21 points.
  for (int i = 0; i <= POINTS; ++i) {
    double a = start + (end - start) * i / POINTS;
    dl->PathLineTo(ImVec2(bb.GetCenter().x + radius * static_cast<float>(std::cos(a)),
                          bb.GetCenter().y + radius * static_cast<float>(std::sin(a))));
  }
  dl->PathStroke(faded(TEXT_BRIGHT), 0, 3.0f);
}
