/*
 * Draws widgets in a headless ImGui frame and inspects the outcome: vertex colours, text
 * positions, cursor movement, clicks and repaint requests. Interaction tests usually wrap the
 * widget in a lambda, run it once to lay it out, then move the mouse or click while the same
 * lambda runs again. Click results are gathered in variables outside the lambda, since an
 * immediate-mode widget reports a click just in the frame where it happens. CURRENT_THEME and the
 * pending repaint deadline outlive a frame, so tests that depend on a fresh deadline take the old
 * one first.
 */
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include "headless_frame.h"
#include "ui/repaint.h"
#include "ui/theme.h"

namespace {
// Right edge of a full-width row in the headless frame; the chevron is looked for in the last 30
// pixels before it.
constexpr float W = 1380;

// A strip starting at y = 0 whose default height is one chevron row, so it covers the first row of
// a frame. The x range separates icon (0 to 30) from title (39 onwards).
ImRect left_part(float from, float to, float height = 38) { return ImRect(ImVec2(from, 0), ImVec2(to, height)); }

// Puts the global theme back when the test ends, including after an early return from a failed
// assertion.
struct ThemeReset {
  ~ThemeReset() { CURRENT_THEME = 0; }
};
}  // namespace

TEST(Widgets, ChevronRowInRedStaysRedWhileHovered) {
  HeadlessFrame ui;
  bool clicked = false;
  auto draw = [&] { clicked |= chevron_row("mic-off", "Выйти из аккаунта", COLOR_RED); };
  ui.frame(draw);
  EXPECT_TRUE(ui.has_color_in(COLOR_RED, left_part(0, 30)));    // icon
  EXPECT_TRUE(ui.has_color_in(COLOR_RED, left_part(39, 300)));  // title
  EXPECT_FALSE(ui.has_color_in(theme_color(ThemeRole::hover)));
  EXPECT_TRUE(ui.has_color_in(COLOR_INACTIVE, left_part(W - 30, W)));  // chevron
  ASSERT_TRUE(ui.drew_text("Выйти из аккаунта"));
  EXPECT_EQ(ui.find_text("Выйти из аккаунта")->pos.x, 39);
  ASSERT_TRUE(ui.drew_text("chevron-right"));
  EXPECT_EQ(ui.find_text("chevron-right")->family, FontFamily::icons);

  // y = 19 is the middle of the 38 px row, and x = 600 lies between title and chevron, so this
  // also shows that the empty part of the row reacts to the mouse.
  ui.move_mouse({600, 19});
  ui.frame(draw);
  EXPECT_TRUE(ui.has_color_in(theme_color(ThemeRole::hover)));
  EXPECT_TRUE(ui.has_color_in(COLOR_RED, left_part(0, 30)));
  EXPECT_TRUE(ui.has_color_in(COLOR_RED, left_part(39, 300)));
  // The brightening on hover that normal rows get must not replace the red.
  EXPECT_FALSE(ui.has_color_in(TEXT_BRIGHT));
  EXPECT_FALSE(clicked);
}

TEST(Widgets, ChevronRowInNormalTextHasAnAccentIconAndBrightensItsTitleOnHover) {
  HeadlessFrame ui;
  bool clicked = false;
  auto draw = [&] { clicked |= chevron_row("settings", "Настройки", TEXT_NORMAL); };
  ui.frame(draw);
  EXPECT_TRUE(ui.has_color_in(theme_accent_color(), left_part(0, 30)));
  // The icon takes the accent colour instead of the title colour passed in, which is how a normal
  // row differs from a red one.
  EXPECT_FALSE(ui.has_color_in(TEXT_NORMAL, left_part(0, 30)));
  EXPECT_TRUE(ui.has_color_in(TEXT_NORMAL, left_part(39, 300)));

  ui.move_mouse({600, 19});
  ui.frame(draw);
  EXPECT_TRUE(ui.has_color_in(TEXT_BRIGHT, left_part(39, 300)));
  EXPECT_FALSE(ui.has_color_in(TEXT_NORMAL, left_part(39, 300)));
  EXPECT_TRUE(ui.has_color_in(theme_accent_color(), left_part(0, 30)));

  ui.click_at({600, 19}, draw);
  EXPECT_TRUE(clicked);
}

TEST(Widgets, RowsSeveralDeepAreLaidOutOneBelowTheOther) {
  HeadlessFrame ui;
  bool second = false, first = false;
  auto draw = [&] {
    // |= evaluates its right side even when the flag is already true, so both rows are drawn in
    // every frame. A short-circuiting || would drop a row after its click and shift the layout.
    first |= chevron_row("mic", "Первый", TEXT_NORMAL);
    second |= chevron_row("mic", "Второй", TEXT_NORMAL);
  };
  ui.frame(draw);
  // The second row spans y = 44 to 82, so 63 is its middle.
  ui.click_at({100, 38 + 6 + 19}, draw);  // row height plus item spacing
  EXPECT_TRUE(second);
  EXPECT_FALSE(first);
}

TEST(Widgets, IconsOfTheMapAreCentredAndUnknownNamesDrawNothing) {
  HeadlessFrame ui;
  // Vertices are counted by this colour, which works as long as nothing else in the frame is
  // painted with it.
  const ImU32 ink = IM_COL32(9, 8, 7, 255);
  ui.frame([&] { paint_icon(ImGui::GetWindowDrawList(), 200, 100, "no-such-icon", 19, ink); });
  EXPECT_EQ(ui.count_color(ink), 0);
  ui.frame([&] { paint_icon(ImGui::GetWindowDrawList(), 200, 100, "search", 19, ink); });
  ASSERT_EQ(ui.count_color(ink), 4);  // one glyph quad
  ImRect quad = ui.bounds_of(ink);
  // The tolerances are needed because the quad bounds the glyph's own shape, which need not fill
  // or centre exactly in the 19 px icon size.
  EXPECT_NEAR(quad.GetCenter().x, 200, 2.0f);
  EXPECT_NEAR(quad.GetCenter().y, 100, 2.5f);
  EXPECT_NEAR(quad.GetWidth(), 19, 4.0f);
}

TEST(Widgets, IconButtonSensesItsRectangleOnlyAndTakesNoSpace) {
  HeadlessFrame ui;
  const ImRect rect({300, 200}, {332, 232});
  int clicks = 0;
  float cursor_before = 0, cursor_after = 0;
  auto draw = [&] {
    cursor_before = ImGui::GetCursorScreenPos().y;
    if (icon_button(rect, "mic", "Микрофон", COLOR_RED)) ++clicks;
    cursor_after = ImGui::GetCursorScreenPos().y;
  };
  ui.frame(draw);
  // The button is placed by its rectangle alone. Equal cursor positions show that it can be
  // overlaid on a layout without pushing later widgets down.
  EXPECT_EQ(cursor_before, cursor_after);
  EXPECT_TRUE(ui.has_color_in(COLOR_RED, rect));
  EXPECT_FALSE(ui.has_color_in(theme_surface_color()));

  ui.click_at({290, 216}, draw);  // just outside
  EXPECT_EQ(clicks, 0);
  // The mouse stays over the button after this click, so the checks below see the hovered look.
  ui.click_at({316, 216}, draw);
  EXPECT_EQ(clicks, 1);
  // While hovered: surface fill, bright icon, and the tooltip.
  EXPECT_TRUE(ui.has_color_in(theme_surface_color(), rect));
  EXPECT_TRUE(ui.has_color_in(TEXT_BRIGHT, rect));
  EXPECT_FALSE(ui.has_color_in(COLOR_RED, rect));
  // This is ImGui's internal name for its first tooltip window, so the check depends on ImGui's
  // naming scheme.
  EXPECT_NE(ImGui::FindWindowByName("##Tooltip_00"), nullptr);
}

TEST(Widgets, IconButtonsWithTheSameIconAtDifferentPlacesAreDifferentButtons) {
  HeadlessFrame ui;
  int a = 0, b = 0;
  auto draw = [&] {
    // Icon and tooltip are the same for both calls, leaving the rectangle as the only thing that
    // can tell the buttons apart. If they shared an ImGui id, the click could not be attributed to
    // one of them.
    if (icon_button(ImRect({0, 100}, {30, 130}), "x", "", TEXT_NORMAL)) ++a;
    if (icon_button(ImRect({40, 100}, {70, 130}), "x", "", TEXT_NORMAL)) ++b;
  };
  ui.frame(draw);
  ui.click_at({55, 115}, draw);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
}

TEST(Widgets, ThemedButtonIsFilledAndClickableAtItsWidth) {
  HeadlessFrame ui;
  const ImU32 fill = theme_accent_strong_color();
  int clicks = 0;
  auto draw = [&] {
    if (themed_button("Войти", fill, 200)) ++clicks;
  };
  ui.frame(draw);
  ImRect box = ui.bounds_of(fill);
  EXPECT_NEAR(box.GetWidth(), 200, 1.0f);
  EXPECT_NEAR(box.GetHeight(), 38, 1.0f);
  EXPECT_TRUE(ui.has_color_in(TEXT_BRIGHT, ImRect({0, 0}, {200, 38})));
  // x = 250 is level with the button but 50 px past its right edge, so the clickable area must end
  // with the 200 px fill.
  ui.click_at({250, 19}, draw);
  EXPECT_EQ(clicks, 0);
  ui.click_at({100, 19}, draw);
  EXPECT_EQ(clicks, 1);
}

TEST(Widgets, AvatarRingDrawsForDecoratedAvatarsOfThirtyPixelsAndMore) {
  ThemeReset reset;
  HeadlessFrame ui;
  // Discards any request left by earlier tests; otherwise the first case, which expects none,
  // could see a stale one.
  take_repaint_deadline();
  struct Case {
    float size;
    std::int64_t decor;
    // Sizes below 30 and decor 0 draw nothing. Decor values 5 and -1 both give orange, so a
    // negative value still gets a ring.
    ImU32 color;  // 0: nothing drawn
  } cases[] = {
      {29, 1, 0},
      {40, 0, 0},
      {30, 1, rgb(0xB39AFF)},
      {40, 2, COLOR_GREEN},
      {40, 5, COLOR_ORANGE},
      {40, -1, COLOR_ORANGE},
  };
  for (const Case& c : cases) {
    ui.frame([&] { paint_avatar_ring(ImGui::GetWindowDrawList(), 100, 100, c.size, c.decor); });
    double repaint = take_repaint_deadline();
    if (c.color == 0) {
      EXPECT_TRUE(ui.colors_in(ImRect()).empty()) << c.size << " " << c.decor;
      // A negative deadline means that no repaint was requested: an avatar without a ring must not
      // keep the client redrawing.
      EXPECT_LT(repaint, 0) << c.size << " " << c.decor;
      continue;
    }
    EXPECT_GT(ui.count_color(c.color), 10) << c.decor;
    EXPECT_GE(repaint, 0);
    EXPECT_LE(repaint, 0.065);
    ImRect ring = ui.bounds_of(c.color);
    // The ring runs 1.5 px outside the avatar: size 40 gives r = 21.5 and an expected width of 2 *
    // 21.5 + 3 = 46, give or take 3.5.
    const float r = c.size * 0.5f + 1.5f;
    EXPECT_NEAR(ring.GetWidth(), 2 * r + 3, 3.5f);  // the circle plus the big dot may stick out
  }
}

TEST(Widgets, AvatarRingTurnsWithTimeAndStillAsksForFramesWhenFaded) {
  HeadlessFrame ui;
  ImVec2 big_dot_before, big_dot_after;
  // Returns the orange vertex farthest from the centre (100, 100), comparing squared distances
  // because only their order matters. It reads the draw data of the latest frame, so it has to be
  // called before the next one is run.
  auto big_dot = [&] {
    // The 3 px dot is the only part reaching r + 3 from the centre.
    ImVec2 far{0, 0};
    float best = 0;
    ImGui::SetCurrentContext(ui.context());
    for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists) {
      for (const ImDrawVert& v : list->VtxBuffer) {
        if (v.col != COLOR_ORANGE) continue;
        float d = (v.pos.x - 100) * (v.pos.x - 100) + (v.pos.y - 100) * (v.pos.y - 100);
        if (d > best) best = d, far = v.pos;
      }
    }
    return far;
  };
  ui.frame([] { paint_avatar_ring(ImGui::GetWindowDrawList(), 100, 100, 40, 5); });
  big_dot_before = big_dot();
  // The larger time step turns the ring far enough for the dot to move by more than 5 px, summed
  // over both axes.
  ui.frame([] { paint_avatar_ring(ImGui::GetWindowDrawList(), 100, 100, 40, 5); }, 1.0f);
  big_dot_after = big_dot();
  EXPECT_GT(std::abs(big_dot_after.x - big_dot_before.x) + std::abs(big_dot_after.y - big_dot_before.y), 5.0f);

  // The two frames above already asked for repaints. Taking that deadline here ensures the final
  // check sees the request of the transparent frame alone.
  take_repaint_deadline();
  ui.frame([] {
    // Alpha 0 leaves no orange vertices, yet the ring must still request a frame, or a fade-in
    // would have nothing to drive its next step.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.0f);
    paint_avatar_ring(ImGui::GetWindowDrawList(), 100, 100, 40, 5);
    ImGui::PopStyleVar();
  });
  EXPECT_EQ(ui.count_color(COLOR_ORANGE), 0);
  EXPECT_GE(take_repaint_deadline(), 0);
}

TEST(Widgets, CoverShowsTheMiddleOfTheTexture) {
  struct Case {
    ImVec2 rect;
    float aspect;
    ImVec2 uv0, uv1;
  } cases[] = {
      {{400, 400}, 16.0f / 9.0f, {0.21875f, 0}, {0.78125f, 1}},
      {{400, 200}, 1.0f, {0, 0.25f}, {1, 0.75f}},
      {{1920, 1080}, 1920.0f / 1080.0f, {0, 0}, {1, 1}},
      {{0, 100}, 1.0f, {0, 0}, {1, 1}},
      {{100, 100}, 0.0f, {0, 0}, {1, 1}},
  };
  // The uv range is cropped on one axis and stays centred. A square rectangle shows 1 / (16/9) =
  // 0.5625 of a 16:9 texture's width, so (1 - 0.5625) / 2 = 0.21875 is cut from both sides. A 2:1
  // rectangle shows half of a square texture's height, from 0.25 to 0.75. A zero width or zero
  // aspect yields the full texture, avoiding a division by zero.
  for (const Case& c : cases) {
    ImVec2 uv0, uv1;
    cover_uv(c.rect, c.aspect, uv0, uv1);
    EXPECT_NEAR(uv0.x, c.uv0.x, 1e-5f);
    EXPECT_NEAR(uv0.y, c.uv0.y, 1e-5f);
    EXPECT_NEAR(uv1.x, c.uv1.x, 1e-5f);
    EXPECT_NEAR(uv1.y, c.uv1.y, 1e-5f);
  }
}

TEST(Widgets, CoverPaintsTheCroppedTextureIntoTheRectangle) {
  HeadlessFrame ui;
  ui.frame([] {
    // The id 7 is just a marker to find the draw command by. Nothing is sent to a GPU, so no
    // texture has to exist behind it.
    paint_texture_cover(ImGui::GetWindowDrawList(), (ImTextureID)(intptr_t)7, 16.0f / 9.0f,
                        ImRect({10, 10}, {410, 410}), 0);
  });
  ImGui::SetCurrentContext(ui.context());
  // Both start outside the 0 to 1 uv range, so if no command uses the texture the checks below
  // fail instead of passing by accident.
  float min_u = 2, max_u = -1;
  for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists) {
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.TextureId != (ImTextureID)(intptr_t)7) continue;
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        // ImGui indices are relative to the command's VtxOffset, and its own indices begin at
        // IdxOffset; both offsets are needed to reach the right vertex.
        const ImDrawVert& v = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset];
        min_u = std::min(min_u, v.uv.x), max_u = std::max(max_u, v.uv.x);
      }
    }
  }
  EXPECT_NEAR(min_u, 0.21875f, 1e-4f);
  EXPECT_NEAR(max_u, 0.78125f, 1e-4f);
}

TEST(Widgets, ElidedTextStaysWithinItsWidth) {
  HeadlessFrame ui;
  const ImU32 ink = IM_COL32(1, 1, 1, 255);
  ui.frame([&] {
    paint_elided_text(ImGui::GetWindowDrawList(), 50, 100, "Очень длинная строка, которая не влезет", 120, 14, ink,
                      false);
  });
  ImRect box = ui.bounds_of(ink);
  EXPECT_GE(box.Min.x, 50 - 1);
  // The right edge gets no tolerance because the text, ellipsis included, must stay inside its 120
  // px. The left check allows 1 px, as a glyph quad may begin slightly before the pen.
  EXPECT_LE(box.Max.x, 50 + 120);
  EXPECT_NEAR(box.GetCenter().y, 100, 4);
}

TEST(Widgets, SectionCaptionIsMutedBoldTextWithSpaceAround) {
  HeadlessFrame ui;
  float after = 0;
  ui.frame([&] {
    section_caption("ТЕКСТОВЫЕ КАНАЛЫ");
    after = ImGui::GetCursorScreenPos().y;
  });
  ImRect caption = ui.bounds_of(TEXT_MUTED);
  EXPECT_GE(caption.Min.y, 10);
  // The cursor ends more than 2 px below the caption's ink, so the following widget does not touch
  // it.
  EXPECT_GT(after, caption.Max.y + 2);
}

TEST(Widgets, ChildUiLaysOutInsideItsRectangleAndRestoresTheParent) {
  HeadlessFrame ui;
  bool clicked = false;
  float parent_before = 0, parent_after = 0;
  auto draw = [&] {
    parent_before = ImGui::GetCursorScreenPos().y;
    {
      // The child lives until the inner brace closes, and its destruction hands layout back to the
      // parent. The cursor is therefore read after that brace, where it must be unchanged.
      ChildUi child = child_ui_in_rect(ImRect({500, 300}, {700, 400}));
      EXPECT_EQ(ImGui::GetCursorScreenPos().x, 500);
      EXPECT_EQ(ImGui::GetContentRegionAvail().x, 200);
      clicked |= chevron_row("mic", "Внутри", COLOR_RED);
    }
    parent_after = ImGui::GetCursorScreenPos().y;
  };
  ui.frame(draw);
  EXPECT_EQ(parent_before, parent_after);
  ImRect red = ui.bounds_of(COLOR_RED);
  EXPECT_GE(red.Min.x, 500);
  EXPECT_LE(red.Max.x, 700);
  EXPECT_GE(red.Min.y, 300);
  // 319 is the child's top of 300 plus half a row, so input has to follow the moved layout as well
  // as the painting.
  ui.click_at({600, 319}, draw);
  EXPECT_TRUE(clicked);
}

TEST(Widgets, SuggestionPopupStoresTheClickedTitle) {
  HeadlessFrame ui;
  std::vector<SuggestionEntry> entries{{"@Аня", "Anna"}, {"@Борис_с_очень_длинным_ником", "Boris"}, {":smile:", "😄"}};
  std::optional<std::string> chosen;
  // The pivot (0, 1) pins the popup's bottom-left corner to (20, 500), so it grows upwards as rows
  // are added.
  auto draw = [&] { show_input_frame("suggestions", ImVec2(20, 500), ImVec2(0, 1), entries, chosen, 800); };
  ui.frame(draw);
  ui.frame(draw);  // the popup sizes itself to its rows
  EXPECT_FALSE(chosen);
  ImGuiWindow* popup = ImGui::FindWindowByName("suggestions");
  ASSERT_NE(popup, nullptr);
  EXPECT_NEAR(popup->Pos.y + popup->Size.y, 500, 1);
  const float first_row = popup->Pos.y + 7;
  // Skips the first row (31) and the spacing (6), then goes 15 px into the second row.
  ui.click_at({60, first_row + 31 + 6 + 15}, draw);  // the second row
  ASSERT_TRUE(chosen);
  // The stored title is the full one, although the row displays it shortened.
  EXPECT_EQ(*chosen, "@Борис_с_очень_длинным_ником");
  // Titles are cut to 22 characters, details to 20.
  EXPECT_TRUE(ui.drew_text("@Борис_с_очень_длинным…"));
  EXPECT_TRUE(ui.drew_text("Anna"));
  EXPECT_TRUE(ui.has_color_in(theme_accent_color()));
  EXPECT_TRUE(ui.has_color_in(TEXT_MUTED));
}

TEST(Widgets, StyledTextConstructorsPickTheirFamily) {
  std::string owned = "a";
  EXPECT_EQ(sized_text("x", 12, TEXT_MUTED).family, FontFamily::regular);
  EXPECT_EQ(bold_text_owned("x", 12, TEXT_MUTED).family, FontFamily::bold);
  EXPECT_EQ(bold_text_cloned(owned, 13, TEXT_MUTED).size, 13);
  EXPECT_EQ(bold_text(std::string_view("y"), 12, TEXT_BRIGHT).text, "y");
}

TEST(Widgets, SpinnerTurnsAndKeepsFramesComing) {
  HeadlessFrame ui;
  // Clears earlier requests so that the deadline read below comes from the spinner.
  take_repaint_deadline();
  float after = 0;
  ui.frame(
      [&] {
        add_spinner();
        after = ImGui::GetCursorScreenPos().y;
      },
      0.3f);
  EXPECT_TRUE(ui.has_color_in(TEXT_BRIGHT, ImRect({0, 0}, {18, 18})));
  // The spinner takes up 18 px of layout plus the 6 px item spacing.
  EXPECT_EQ(after, 18 + 6);
  double repaint = take_repaint_deadline();
  EXPECT_GE(repaint, 0);
  EXPECT_LT(repaint, 0.05);
}

TEST(Widgets, LabelsWrapAtTheAvailableWidth) {
  HeadlessFrame ui;
  float one_line = 0, wrapped = 0;
  const std::string text = "Длинная подпись, которой не хватит одной строки в узкой колонке";
  ui.frame([&] {
    {
      ChildUi wide = child_ui_in_rect(ImRect({0, 0}, {1000, 200}));
      label(sized_text(text, 14, TEXT_NORMAL));
      one_line = ImGui::GetCursorScreenPos().y;
    }
    {
      ChildUi narrow = child_ui_in_rect(ImRect({0, 300}, {120, 600}));
      label(sized_text(text, 14, TEXT_NORMAL));
      // Subtracting the child's top turns the screen position into a height comparable with
      // one_line, whose child starts at y = 0.
      wrapped = ImGui::GetCursorScreenPos().y - 300;
    }
  });
  EXPECT_LT(one_line, 14 * 2);
  // The same text at the same size is under 28 px high in the 1000 px column and must exceed 56 px
  // in the 120 px one, which is possible only if it wraps over several lines.
  EXPECT_GT(wrapped, 14 * 4);
}
