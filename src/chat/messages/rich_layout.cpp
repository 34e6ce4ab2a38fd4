#include "chat/messages/rich_layout.h"

#include <algorithm>
#include <cfloat>

#include "imgui_internal.h"
#include "base/utf8.h"
#include "ui/context_state.h"
#include "ui/fonts.h"
#include "ui/theme.h"

namespace rich {

namespace {

// Slant of the italic stand-in: the toolkit has no italic face, so glyph
// quads are sheared around their baseline.
constexpr float ITALIC_SLANT = 0.2f;
constexpr ImU32 UNDERLINE_COLOR = TEXT_NORMAL;
constexpr ImU32 STRIKE_COLOR = TEXT_MUTED;
constexpr ImWchar QUOTE_BAR_GLYPH = 0x2503;
// A filled span (mention, spoiler, code) shows its fill this far beyond its
// text on each side, and keeps as much again clear around it, so the text
// next to it stands apart by a whole space.
constexpr float FILL_PAD = 2.0f;

// The one stretch of selected message text, by the label that holds it.
struct Selection {
  ImGuiID id = 0;
  std::size_t anchor = 0, cursor = 0;
  TextRange range() const { return {std::min(anchor, cursor), std::max(anchor, cursor)}; }
};
// Per toolkit context: a selection belongs to the window it was made in.
Selection& selection() { return context_state<Selection>("rich_layout.selection"); }

float text_width(ImFont* font, float size, std::string_view text) {
  if (text.empty()) return 0.0f;
  return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

// How far the top of a leaning letter reaches right of its upright self.
float italic_overhang(const ImFont* font, float size) {
  if (font == nullptr || font->FontSize <= 0.0f) return 0.0f;
  return font->Ascent * size / font->FontSize * ITALIC_SLANT;
}

// Length of the UTF-8 character starting at text[0].
std::size_t char_length(std::string_view text) { return utf8_decode(text, 0).length; }

struct Placer {
  const std::vector<Run>& runs;
  float wrap;
  const Fonts& fonts;
  std::vector<std::size_t> run_offsets;
  Layout out;
  std::vector<float> row_heights{0.0f};
  float x = 0.0f;
  bool wrapped_row = false;  // the current row began by wrapping, not by a line break

  void new_row(bool by_wrap) {
    row_heights.push_back(0.0f);
    x = 0.0f;
    wrapped_row = by_wrap;
  }

  void place(std::string_view text, int run, float width, float height) {
    const int row = static_cast<int>(row_heights.size()) - 1;
    row_heights.back() = std::max(row_heights.back(), height);
    if (!out.pieces.empty()) {
      Piece& last = out.pieces.back();
      if (last.run == run && last.row == row && last.text.data() + last.text.size() == text.data()) {
        last.text = std::string_view(last.text.data(), last.text.size() + text.size());
        last.width += width;
        x += width;
        return;
      }
    }
    const std::size_t offset = run_offsets[run] + static_cast<std::size_t>(text.data() - runs[run].text.data());
    out.pieces.push_back(Piece{text, offset, run, row, ImVec2(x, 0.0f), width, height});
    x += width;
  }

  void place_word(std::string_view word, int run, ImFont* font, float size) {
    float w = text_width(font, size, word);
    if (x > 0.0f && x + w > wrap) new_row(true);
    if (w <= wrap || wrap <= 0.0f) {
      place(word, run, w, size);
      return;
    }
    // Wider than the whole column: break between characters, at least one a row.
    while (!word.empty()) {
      std::size_t take = 0;
      float taken = 0.0f;
      while (take < word.size()) {
        const std::size_t n = char_length(word.substr(take));
        const float cw = text_width(font, size, word.substr(take, n));
        if (take > 0 && x + taken + cw > wrap) break;
        taken += cw;
        take += n;
      }
      place(word.substr(0, take), run, taken, size);
      word.remove_prefix(take);
      if (!word.empty()) new_row(true);
    }
  }

  void place_run(int index) {
    const Run& run = runs[index];
    const float size = run.style.size;
    if (run.kind == RunKind::line_break) {
      row_heights.back() = std::max(row_heights.back(), size);
      new_row(false);
      return;
    }
    ImFont* font = fonts.pick(run.style.family, size);
    std::string_view text = run.text;
    const std::size_t pieces_before = out.pieces.size();
    const bool filled = run.style.fill != Fill::none;
    if (filled && x > 0.0f) x += 2 * FILL_PAD;
    while (!text.empty()) {
      std::size_t n = 0;
      if (is_space(text[0])) {
        while (n < text.size() && is_space(text[n])) ++n;
        const std::string_view spaces = text.substr(0, n);
        const float w = text_width(font, size, spaces);
        // Spaces at a wrap point are swallowed by the wrap.
        if (x > 0.0f && x + w > wrap) {
          new_row(true);
        } else if (!(x == 0.0f && wrapped_row)) {
          place(spaces, index, w, size);
        }
      } else {
        while (n < text.size() && !is_space(text[n])) ++n;
        place_word(text.substr(0, n), index, font, size);
      }
      text.remove_prefix(n);
    }
    // The leaning stand-in's last letter reaches past its advance: what
    // follows on the row starts after that overhang, so a space stays a space.
    if (run.style.italic && !is_space(run.text.back()) && out.pieces.size() > pieces_before &&
        out.pieces.back().run == index && out.pieces.back().row == static_cast<int>(row_heights.size()) - 1) {
      const float overhang = italic_overhang(font, size);
      out.pieces.back().width += overhang;
      x += overhang;
    }
    if (filled && out.pieces.size() > pieces_before) x += 2 * FILL_PAD;
  }
};

}  // namespace

ImFont* Fonts::pick(Family family, float size) const {
  return family_font(family == Family::bold ? FontFamily::bold : FontFamily::regular, size);
}

Fonts current_fonts() { return Fonts{}; }

Layout layout_runs(const std::vector<Run>& runs, float wrap_width, const Fonts& fonts) {
  std::vector<std::size_t> offsets(runs.size(), 0);
  for (std::size_t i = 1; i < runs.size(); ++i) offsets[i] = offsets[i - 1] + runs[i - 1].text.size();
  Placer placer{runs, wrap_width, fonts, std::move(offsets), {}};
  for (int i = 0; i < static_cast<int>(runs.size()); ++i) placer.place_run(i);

  // Rows take the height of their tallest piece; pieces sit on the row's bottom.
  std::vector<float> tops(placer.row_heights.size(), 0.0f);
  float y = 0.0f;
  for (std::size_t r = 0; r < placer.row_heights.size(); ++r) {
    if (placer.row_heights[r] == 0.0f) placer.row_heights[r] = RunStyle{}.size;
    tops[r] = y;
    y += placer.row_heights[r];
  }
  Layout out = std::move(placer.out);
  float width = 0.0f;
  for (Piece& piece : out.pieces) {
    piece.pos.y = tops[piece.row] + placer.row_heights[piece.row] - piece.height;
    width = std::max(width, piece.pos.x + piece.width);
  }
  out.rows = static_cast<int>(placer.row_heights.size());
  out.size = ImVec2(width, y);
  return out;
}

std::string layout_text(const std::vector<Run>& runs) {
  std::string text;
  for (const Run& run : runs) text += run.text;
  return text;
}

std::size_t offset_at(const std::vector<Run>& runs, const Layout& layout, const Fonts& fonts, ImVec2 point) {
  if (layout.pieces.empty()) return 0;
  // The row under the point: the first whose bottom lies below it, else the last.
  int row = layout.pieces.back().row;
  for (const Piece& piece : layout.pieces) {
    if (point.y < piece.pos.y + piece.height) {
      row = piece.row;
      break;
    }
  }
  const Piece* last = nullptr;
  for (const Piece& piece : layout.pieces) {
    if (piece.row != row) continue;
    if (point.x < piece.pos.x) return piece.offset;
    const Run& run = runs[piece.run];
    if (point.x < piece.pos.x + piece.width) {
      ImFont* font = fonts.pick(run.style.family, run.style.size);
      float x = piece.pos.x;
      std::size_t at = 0;
      while (at < piece.text.size()) {
        const std::size_t n = char_length(piece.text.substr(at));
        const float w = text_width(font, run.style.size, piece.text.substr(at, n));
        if (point.x < x + w * 0.5f) break;
        x += w;
        at += n;
      }
      return piece.offset + at;
    }
    last = &piece;
  }
  return last ? last->offset + last->text.size() : 0;
}

ImU32 ink_color(Ink ink) {
  switch (ink) {
    case Ink::text:
      return TEXT_NORMAL;
    case Ink::bright:
      return TEXT_BRIGHT;
    case Ink::dim:
      return TEXT_MUTED;
    case Ink::faint:
      return TEXT_FAINT;
    case Ink::code:
      return TEXT_CODE;
    case Ink::accent:
      return theme_accent_color();
  }
  return TEXT_NORMAL;
}

ImU32 fill_color(Fill fill) {
  switch (fill) {
    case Fill::none:
      return 0;
    case Fill::highlight:
      return theme_color(ThemeRole::selected);
    case Fill::background:
      return theme_background_color();
  }
  return 0;
}

void paint_layout(ImDrawList* draw, ImVec2 origin, const std::vector<Run>& runs, const Layout& layout,
                  const Fonts& fonts, TextRange selected) {
  const ImVec2 clip_min = draw->GetClipRectMin(), clip_max = draw->GetClipRectMax();
  for (const Piece& piece : layout.pieces) {
    // Rows out of the clip paint nothing: a long text costs only its visible rows.
    if (origin.y + piece.pos.y > clip_max.y || origin.y + piece.pos.y + piece.height < clip_min.y) continue;
    const Run& run = runs[piece.run];
    // The toolkit starts a text at the whole pixel left of where it is asked
    // to, which would take up to a pixel from the space before every piece;
    // starting each piece at the nearest pixel keeps the gaps as laid out.
    const ImVec2 top_left(IM_ROUND(origin.x + piece.pos.x), origin.y + piece.pos.y);
    const ImVec2 bottom_right(top_left.x + piece.width, top_left.y + piece.height);
    if (const ImU32 fill = fill_color(run.style.fill)) {
      draw->AddRectFilled(ImVec2(top_left.x - FILL_PAD, top_left.y), ImVec2(bottom_right.x + FILL_PAD, bottom_right.y),
                          fill);
    }
    ImFont* font = fonts.pick(run.style.family, run.style.size);
    const std::size_t from = std::max(selected.begin, piece.offset);
    const std::size_t to = std::min(selected.end, piece.offset + piece.text.size());
    if (from < to) {
      const float x0 = text_width(font, run.style.size, piece.text.substr(0, from - piece.offset));
      const float x1 = text_width(font, run.style.size, piece.text.substr(0, to - piece.offset));
      draw->AddRectFilled(ImVec2(top_left.x + x0, top_left.y), ImVec2(top_left.x + x1, bottom_right.y),
                          with_alpha(theme_accent_strong_color(), TEXT_SELECTION_ALPHA));
    }
    if (run.kind == RunKind::quote_bar && !font->FindGlyphNoFallback(QUOTE_BAR_GLYPH)) {
      // The text faces lack the heavy vertical line: draw it as a bar of its own.
      const float advance = text_width(font, run.style.size, "┃");
      const float x = top_left.x + advance * 0.5f;
      draw->AddRectFilled(ImVec2(x - 1.5f, top_left.y + 1.0f), ImVec2(x + 1.5f, bottom_right.y - 1.0f),
                          ink_color(run.style.ink), 1.0f);
      continue;
    }
    const int first_vertex = draw->VtxBuffer.Size;
    record_drawn_text(run.style.family == Family::bold ? FontFamily::bold : FontFamily::regular, run.style.size,
                      top_left, ink_color(run.style.ink), piece.text);
    draw->AddText(font, run.style.size, top_left, ink_color(run.style.ink), piece.text.data(),
                  piece.text.data() + piece.text.size());
    if (run.style.italic) {
      // Lean around the font's baseline, where the toolkit puts it: letters
      // keep their foot and only their tops move right.
      const float baseline = IM_TRUNC(top_left.y) + IM_ROUND(font->Ascent) * run.style.size / font->FontSize;
      for (int v = first_vertex; v < draw->VtxBuffer.Size; ++v) {
        ImDrawVert& vert = draw->VtxBuffer[v];
        vert.pos.x += (baseline - vert.pos.y) * ITALIC_SLANT;
      }
    }
    if (run.style.underline) {
      draw->AddLine(ImVec2(top_left.x, bottom_right.y - 1.0f), ImVec2(bottom_right.x, bottom_right.y - 1.0f),
                    UNDERLINE_COLOR, 1.0f);
    }
    if (run.style.strike) {
      const float mid = top_left.y + piece.height * 0.55f;
      draw->AddLine(ImVec2(top_left.x, mid), ImVec2(bottom_right.x, mid), STRIKE_COLOR, 1.0f);
    }
  }
}

LabelResponse styled_label(ImGuiID id, const std::vector<Run>& runs, float wrap_width, bool senses_clicks) {
  if (ImGui::GetCurrentWindow()->SkipItems) return {};
  return styled_label(id, runs, layout_runs(runs, wrap_width, current_fonts()), senses_clicks);
}

namespace {
// Entries kept at most, and frames an entry may go undrawn before it goes.
constexpr std::size_t MAX_BODY_LAYOUTS = 512;
constexpr int BODY_LAYOUT_IDLE_FRAMES = 600;
}  // namespace

const BodyLayouts::Entry& BodyLayouts::get(std::string_view body, bool spoilers_revealed, float width, int frame) {
  const ImFont* font = current_fonts().pick(Family::proportional, RunStyle{}.size);
  const std::size_t key = std::hash<std::string_view>{}(body);
  auto [from, to] = entries_.equal_range(key);
  for (auto it = from; it != to; ++it) {
    Entry& e = it->second;
    if (e.width == width && e.spoilers_revealed == spoilers_revealed && e.font == font && e.body == body) {
      e.last_used = frame;
      return e;
    }
  }
  if (entries_.size() >= MAX_BODY_LAYOUTS) {
    std::erase_if(entries_, [&](const auto& kv) {
      return frame - kv.second.last_used > BODY_LAYOUT_IDLE_FRAMES || kv.second.last_used > frame;
    });
    if (entries_.size() >= MAX_BODY_LAYOUTS) entries_.clear();
  }
  // The node never moves, so the layout may point into the runs it holds.
  Entry& e = entries_.emplace(key, Entry{})->second;
  e.body = std::string(body);
  e.spoilers_revealed = spoilers_revealed;
  e.width = width;
  e.font = font;
  e.runs = layout_lines(body, spoilers_revealed);
  e.layout = layout_runs(e.runs, width, current_fonts());
  e.last_used = frame;
  return e;
}

LabelResponse styled_label(ImGuiID id, const std::vector<Run>& runs, const Layout& layout, bool senses_clicks) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  LabelResponse response;
  if (window->SkipItems) return response;
  const Fonts fonts = current_fonts();
  const ImVec2 origin = window->DC.CursorPos;
  const ImRect box(origin, ImVec2(origin.x + layout.size.x, origin.y + layout.size.y));
  ImGui::ItemSize(layout.size);
  // Plain text is no stop for keyboard navigation; clickable text is.
  if (!ImGui::ItemAdd(box, id, nullptr, senses_clicks ? ImGuiItemFlags_None : ImGuiItemFlags_NoNav)) return response;

  Selection& sel = selection();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const ImVec2 local(mouse.x - origin.x, mouse.y - origin.y);
  bool held = false;
  const bool released = ImGui::ButtonBehavior(box, id, &response.hovered, &held);
  if (ImGui::IsItemActivated()) {
    sel.id = id;
    sel.anchor = sel.cursor = offset_at(runs, layout, fonts, local);
  } else if (held && sel.id == id) {
    sel.cursor = offset_at(runs, layout, fonts, local);
  } else if (sel.id == id && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !response.hovered) {
    sel = Selection{};
  }
  if (response.hovered && !held) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  const bool selecting = sel.id == id && !sel.range().empty();
  // A press and release without a drag is a click; a drag only selects.
  response.clicked = senses_clicks && released && !selecting;
  if (selecting && !ImGui::GetIO().WantTextInput && ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed(ImGuiKey_C, false)) {
    const std::string text = layout_text(runs);
    const TextRange r = sel.range();
    ImGui::SetClipboardText(text.substr(r.begin, std::min(r.end, text.size()) - r.begin).c_str());
  }
  paint_layout(window->DrawList, origin, runs, layout, fonts, sel.id == id ? sel.range() : TextRange{});
  return response;
}

}  // namespace rich
