// Places styled runs into wrapped rows and paints them on a draw list. The
// toolkit has no mixed-style text of its own: each run is measured with its
// own font and size, words wrap at the column width, and a word longer than
// the column breaks between characters.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chat/messages/rich_text.h"
#include "imgui.h"

namespace rich {

// Picks the atlas font that draws a family at a size. The client ships no
// monospace face, so code is drawn in the regular family with its own colour
// and background.
struct Fonts {
  ImFont* pick(Family family, float size) const;
};

Fonts current_fonts();

// One stretch of a run placed on one row; `text` points into the run's text.
struct Piece {
  std::string_view text;
  std::size_t offset = 0;  // where `text` starts in the label's whole text
  int run = 0;
  int row = 0;
  ImVec2 pos;  // top-left, relative to the layout's origin
  float width = 0;
  float height = 0;
};

struct Layout {
  std::vector<Piece> pieces;
  ImVec2 size;  // the whole text's extent
  int rows = 0;
};

// `runs` must outlive the layout.
Layout layout_runs(const std::vector<Run>& runs, float wrap_width, const Fonts& fonts);

// The label's whole text: the runs' texts one after another.
std::string layout_text(const std::vector<Run>& runs);
// The offset into the whole text nearest to `point` (relative to the origin).
std::size_t offset_at(const std::vector<Run>& runs, const Layout& layout, const Fonts& fonts, ImVec2 point);

// A stretch of the text the user dragged over, shown behind the text.
struct TextRange {
  std::size_t begin = 0, end = 0;
  bool empty() const { return begin >= end; }
};

ImU32 ink_color(Ink ink);
// 0 for no fill.
ImU32 fill_color(Fill fill);

void paint_layout(ImDrawList* draw, ImVec2 origin, const std::vector<Run>& runs, const Layout& layout,
                  const Fonts& fonts, TextRange selected = {});

struct LabelResponse {
  bool hovered = false;
  bool clicked = false;
};

// Adds the runs as one item at the cursor, wrapped at `wrap_width`, and paints
// them when visible. Dragging over the text selects it and Ctrl+C copies the
// selection; one label holds the selection at a time. With `senses_clicks` a
// click that selected nothing is reported.
LabelResponse styled_label(ImGuiID id, const std::vector<Run>& runs, float wrap_width, bool senses_clicks);
// The same with the runs laid out already (`layout` made from `runs`).
LabelResponse styled_label(ImGuiID id, const std::vector<Run>& runs, const Layout& layout, bool senses_clicks);

// Message bodies laid out once for each width they are drawn at: a long
// message costs its layout when it first shows or the column changes width,
// not in every frame it is on screen. Entries not drawn for a while go.
class BodyLayouts {
 public:
  struct Entry {
    std::string body;
    bool spoilers_revealed = false;
    float width = 0;
    const ImFont* font = nullptr;  // the atlas's regular face the layout was measured with
    std::vector<Run> runs;
    Layout layout;  // points into `runs`
    int last_used = 0;
  };
  // The runs and layout of `body` at `width`, made now or kept from before.
  // `frame` is the caller's frame count, for forgetting unused entries.
  const Entry& get(std::string_view body, bool spoilers_revealed, float width, int frame);
  std::size_t size() const { return entries_.size(); }

 private:
  std::unordered_multimap<std::size_t, Entry> entries_;
};

}  // namespace rich
