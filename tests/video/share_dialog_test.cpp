// The share dialog: its pure rules (crop rectangles, tabs, quality keys,
// summary texts, the composition read back) and its source column drawn in
// real toolkit frames over a record with a made-up source list.
#include <gtest/gtest.h>

#include "app/main_layout_test_app.h"
#include "state/texture_rules.h"
#include "ui/headless_frame.h"
#include "video/broadcast_panel.h"
#include "video/share_composition.h"
#include "video/share_dialog.h"
#include "video/share_dialog_logic.h"

using nlohmann::json;

namespace {

// Equality here means all four edges match; two rectangles of the same size at different places
// are not the same.
bool same(const CropRect& a, const CropRect& b) { return a.l == b.l && a.t == b.t && a.r == b.r && a.b == b.b; }

// Builds a list entry with only a name and a kind. In this fixture kind 0 is a monitor, 1 an
// application window and 2 a camera; the other fields keep their defaults.
std::shared_ptr<ShareSource> source(std::string name, int kind) {
  auto s = std::make_shared<ShareSource>();
  s->name = std::move(name);
  s->kind = kind;
  return s;
}

}  // namespace

// Each edge is read on its own. One that is missing or is not an integer falls back to the full
// picture's edge, so "x" for the top gives 0 and 700.5 for the bottom gives 1000 instead of being
// rounded. Integers outside 0..1000 are clamped, and a crop that is no object at all means the
// whole picture.
TEST(CropRectangle, ReadsEdgesWithDefaultsAndClamps) {
  struct Case {
    json crop;
    CropRect expected;
  } cases[] = {
      {nullptr, {0, 0, 1000, 1000}},
      {json{{"l", -5}, {"r", 2000}}, {0, 0, 1000, 1000}},
      {json{{"l", 100}, {"t", "x"}, {"r", 600}, {"b", 700.5}}, {100, 0, 600, 1000}},
      {json{{"l", 0}, {"t", 100}, {"r", 500}, {"b", 600}}, {0, 100, 500, 600}},
      {json::array({1, 2}), {0, 0, 1000, 1000}},
  };
  for (const auto& c : cases) EXPECT_TRUE(same(read_crop_rect(json{{"crop", c.crop}}, "crop"), c.expected)) << c.crop;
  EXPECT_TRUE(read_crop_rect(json{{"crop", json{{"l", -5}, {"r", 2000}}}}, "crop").whole());
}

// Edges are thousandths of the picture, measured from its top left corner: (40.1 - 10) / 300 gives
// 100.33 and (29.9 - 20) / 200 gives 49.5. Left and top round up, right and bottom round down, so
// the crop never reaches past what was dragged over.
TEST(CropRectangle, DragRoundsInwardsAndIgnoresItsDirection) {
  // A 300 x 200 picture at (10, 20); points outside are pulled onto its edge.
  const CropRect forward = crop_from_drag({40.1f, 29.9f}, {250.9f, 500}, 10, 20, 300, 200);
  const CropRect backward = crop_from_drag({250.9f, 500}, {40.1f, 29.9f}, 10, 20, 300, 200);
  EXPECT_TRUE(same(forward, backward));
  EXPECT_EQ(forward.l, 101u);  // ceil(100.33)
  EXPECT_EQ(forward.t, 50u);   // ceil(49.5)
  // In exact decimals this would be 803, but the float nearest to 250.9 lies just below it, so the
  // floor lands on 802. Changing the precision of the arithmetic can change this value.
  EXPECT_EQ(forward.r, 802u);  // floor(802.99)
  EXPECT_EQ(forward.b, 1000u);
  EXPECT_TRUE(crop_from_drag({-50, -50}, {900, 900}, 10, 20, 300, 200).whole());
}

// The limit is 60 thousandths in both directions: 100 to 160 passes and 100 to 159 does not. The
// whole picture is refused because it crops nothing, while one thousandth less is accepted. Edges
// in the wrong order are refused as well, and so is a good rectangle without a picture.
TEST(CropRectangle, DraftNeedsSixPercentEachWayAndAPicture) {
  struct Case {
    bool picture;
    CropRect draft;
    bool ok;
  } cases[] = {
      {true, {100, 100, 160, 160}, true}, {true, {100, 100, 159, 160}, false},  {true, {100, 100, 160, 159}, false},
      {true, {0, 0, 1000, 1000}, false},  {false, {100, 100, 500, 500}, false}, {true, {500, 500, 100, 100}, false},
      {true, {0, 0, 1000, 999}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(crop_draft_acceptable(c.picture, c.draft), c.ok)
        << c.draft.l << " " << c.draft.t << " " << c.draft.r << " " << c.draft.b;
  // Thousandths are shown as per cent, with a decimal only when it is not zero: 455 reads 45.5 and
  // 600 reads 60. Edges in the wrong order read as 0, not as a negative or wrapped width.
  EXPECT_EQ(crop_size_text({0, 100, 500, 600}), "50 × 50 % источника");
  EXPECT_EQ(crop_size_text({0, 0, 455, 600}), "45.5 × 60 % источника");
  EXPECT_EQ(crop_size_text({0, 0, 543, 540}), "54.3 × 54 % источника");
  EXPECT_EQ(crop_size_text({600, 0, 500, 1000}), "0 × 100 % источника");
}

// Only an integer of zero or less selects the screens tab. A missing kind, the string "0" and the
// floating point 0.0 all read as 1, and so does 2, because the camera form is chosen by
// camera_only, which overrides the kind.
TEST(ShareTabs, KindReadsAsScreensOnlyForZeroOrLess) {
  struct Case {
    json data;
    int kind;
  } cases[] = {
      {json{{"kind", 1}}, 1},   {json{{"switch", true}}, 1},
      {json{{"kind", 2}}, 1},   {json{{"kind", 0}}, 0},
      {json{{"kind", -3}}, 0},  {json{{"kind", "0"}}, 1},
      {json{{"kind", 0.0}}, 1}, {json{{"kind", 0}, {"camera_only", true}}, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(share_tab_kind(c.data), c.kind) << c.data;
}

TEST(ShareQualityKeys, DefaultsClampsAndPresets) {
  json settings = json::object();
  QualityKeys keys = read_quality_keys(settings, false);
  EXPECT_EQ(keys.height, 1080);
  EXPECT_EQ(keys.fps, 30);
  EXPECT_EQ(keys.bitrate, 6);
  // Writing back what was read from empty settings stores all three defaults explicitly.
  write_quality_keys(settings, false, keys);
  EXPECT_EQ(settings, (json{{"video_height", 1080}, {"video_fps", 30}, {"video_bitrate", 6}}));

  // The camera form caps what the screen keys would give.
  const QualityKeys camera =
      read_quality_keys(json{{"video_height", 2160}, {"video_fps", 60}, {"video_bitrate", 20}}, true);
  EXPECT_EQ(camera.height, 1080);
  EXPECT_EQ(camera.fps, 30);
  EXPECT_EQ(camera.bitrate, 6);

  // The preset shown and the height started are worked out separately. A height that matches no
  // preset shows index 2, yet the share starts with the stored value held to 480..2160: 1000
  // starts as 1000, 100 as 480 and 5000 as 2160.
  struct Case {
    std::int64_t height;
    std::size_t preset;
    std::uint32_t started;
  } heights[] = {{480, 0, 480},   {720, 1, 720}, {1000, 2, 1000}, {1440, 3, 1440},
                 {2160, 4, 2160}, {100, 2, 480}, {5000, 2, 2160}};
  for (const auto& c : heights) {
    EXPECT_EQ(resolution_preset_index(c.height), c.preset) << c.height;
    EXPECT_EQ(start_share_quality(json{{"video_height", c.height}}, false, false).height, c.started) << c.height;
  }
  EXPECT_EQ(frame_rate_index(15), 0u);
  // A rate between the presets takes the middle entry.
  EXPECT_EQ(frame_rate_index(45), 1u);
  EXPECT_EQ(frame_rate_index(60), 2u);

  // Out of range values are pulled to the nearest limit: 90 frames become 60 and a bit rate of 0
  // becomes 1. Sound comes from the last argument, since these settings have no key for it.
  const ShareQuality q = start_share_quality(
      json{{"video_fps", 90}, {"video_bitrate", 0}, {"cursor", false}, {"slides", true}}, false, true);
  EXPECT_EQ(q.fps, 60u);
  EXPECT_EQ(q.mbps, 1u);
  EXPECT_FALSE(q.cursor);
  EXPECT_TRUE(q.slides);
  EXPECT_TRUE(q.sound);
  // With the camera flag set, camera_height decides and the larger video_height is ignored.
  EXPECT_EQ(start_share_quality(json{{"camera_height", 720}, {"video_height", 1440}}, true, false).height, 720u);
}

// The warning flag follows a simple pattern: a monitor warns in every row, even before a source is
// chosen, a window warns only with sound, and the camera row does not warn. The text looks at
// validity first, then at the crop, then at the kind and sound.
TEST(ShareSummary, NoteFollowsSourceCropAndSound) {
  struct Case {
    bool valid;
    int kind;
    bool cropped, sound;
    std::string start;
    bool warning;
  } cases[] = {
      {false, 1, false, false, "Сначала выберите", false},
      {false, 0, false, false, "Сначала выберите", true},
      {true, 1, true, true, "Зрители увидят выделенную область. Обрезка", true},
      {true, 0, true, false, "Зрители увидят выделенную область. При изменении", true},
      {true, 1, true, false, "Зрители увидят выделенную область. При изменении", false},
      {true, 1, false, true, "Будет видно выбранное окно.", true},
      {true, 1, false, false, "Будет видно только выбранное окно.", false},
      {true, 0, false, true, "Зрители увидят весь монитор и услышат", true},
      {true, 0, false, false, "Зрители увидят весь монитор, включая", true},
      {true, 2, false, false, "Участники голосового канала", false},
  };
  for (const auto& c : cases) {
    const SummaryNote note = share_summary_note(c.valid, c.kind, c.cropped, c.sound);
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
    // The rest of the wording may change without breaking the table.
    EXPECT_EQ(note.text.rfind(c.start, 0), 0u) << note.text;
    EXPECT_EQ(note.warning, c.warning) << note.text;
  }
  // Either value is enough to show the hint, more than 1080 lines or more than 30 frames. Exactly
  // 1080 at 30 does not show it, and kind 2 does not even at 2160.
  EXPECT_TRUE(share_limit_hint_shown(json{{"video_height", 1440}}, 0));
  EXPECT_TRUE(share_limit_hint_shown(json{{"video_fps", 60}}, 1));
  EXPECT_FALSE(share_limit_hint_shown(json{{"video_height", 1080}, {"video_fps", 30}}, 1));
  EXPECT_FALSE(share_limit_hint_shown(json{{"video_height", 2160}}, 2));
  // The order of precedence shows in the flags: kind 2 wins over the second flag, and the second
  // flag wins over the camera inset.
  EXPECT_EQ(share_start_label(2, true, false), "Включить камеру");
  EXPECT_EQ(share_start_label(1, true, true), "Сменить источник");
  EXPECT_EQ(share_start_label(0, false, true), "Начать показ с камерой");
  EXPECT_EQ(share_start_label(0, false, false), "Начать показ");
}

TEST(BroadcastPanelTexts, ViewersAndHeading) {
  EXPECT_EQ(share_viewers_line({"Аня", "Борис"}), "Смотрят · 2   Аня, Борис");
  // An empty name is still counted and joined, which leaves the trailing comma and space.
  EXPECT_EQ(share_viewers_line({"Аня", ""}), "Смотрят · 2   Аня, ");
  EXPECT_EQ(share_viewers_line({}), "Зрителей пока нет");
  const std::string fifty(50, 'w');
  // A long name is cut to 35 characters plus the ellipsis, 36 in all, so a name of exactly 36
  // still fits uncut in the next check.
  EXPECT_EQ(broadcast_heading(false, fifty), "В эфире · " + std::string(35, 'w') + "…");
  EXPECT_EQ(broadcast_heading(true, std::string(36, 'w')), "Пауза · " + std::string(36, 'w'));
}

// Integers are clamped, the percentage to 12..40 and the corner to 0..3, while a value of the
// wrong type takes the default: "30" gives 24, and the number 1 does not switch the mirror on
// because only a boolean does.
TEST(PipLayoutSettings, DefaultsAndRanges) {
  struct Case {
    json settings;
    int corner, percent, mirror;
  } cases[] = {
      {json::object(), 3, 24, 0},
      {json{{"pip_percent", 5}, {"pip_corner", -1}}, 0, 12, 0},
      {json{{"pip_percent", 99}, {"pip_corner", 7}, {"pip_mirror", 1}}, 3, 40, 0},
      {json{{"pip_percent", "30"}, {"pip_corner", 1}, {"pip_mirror", true}}, 1, 24, 1},
  };
  for (const auto& c : cases) {
    const PipLayout layout = read_pip_layout(c.settings);
    EXPECT_EQ(layout.corner, c.corner) << c.settings;
    EXPECT_EQ(layout.percent, c.percent) << c.settings;
    EXPECT_EQ(layout.mirror, c.mirror) << c.settings;
  }
  // The packed number is 24 * 65536 + 3 * 256 = 1573632; the mirror is off and adds nothing.
  EXPECT_EQ(pack_pip_layout(read_pip_layout(json::object())), 1573632u);
}

class ShareDialog : public ::testing::Test {
 protected:
  // The positions in this list matter: "selected" and "inset" are indexes into it, so 0 is the
  // monitor, 1 and 2 are the windows and 3 is the camera. One test calls this again in its body to
  // restore the list between passes.
  void SetUp() override {
    app().share_sources = {source("Экран 1", 0), source("Редактор", 1), source("Терминал", 1), source("Камера", 2)};
    app().dialog_kind = "share";
    app().dialog_data = json{{"kind", 1}};
  }
  AppState& app() { return *test.app; }
  void draw() { draw_broadcast_control_panel(app(), 900); }
  void frame() {
    ui.frame([&] { draw(); });
  }
  // The screen point of a drawn text.
  ImVec2 where(std::string_view text) {
    // A text that was not drawn fails the test here but does not stop it, and the caller gets the
    // point (0, 0). The offset of 4 pixels moves the point from the text's corner to its inside.
    const DrawnText* t = ui.find_text(text);
    EXPECT_NE(t, nullptr) << text;
    return t ? ImVec2(t->pos.x + 4, t->pos.y + 4) : ImVec2();
  }

  ScreenTestApp test;
  HeadlessFrame ui;
};

TEST_F(ShareDialog, CompositionTakesCropAndACameraInsetOnlyWhenItMayAndTheOwnCameraIsOff) {
  app().dialog_data = json{{"kind", 1}, {"crop", json{{"l", 100}, {"r", 600}}}, {"inset", 3}};
  ShareComposition c = read_share_composition(app());
  EXPECT_TRUE(same(c.crop, {100, 0, 600, 1000}));
  ASSERT_TRUE(c.camera);
  EXPECT_EQ(c.camera->name, "Камера");
  EXPECT_EQ(c.layout.percent, 24);
  // Index 1 is a window, 4 is past the end of the list, and the string "3" is not taken as a
  // number. Each of them leaves the composition without a camera instead of failing.
  for (json inset : {json(1), json(4), json(-1), json("3"), json(nullptr)}) {
    app().dialog_data["inset"] = inset;
    EXPECT_FALSE(read_share_composition(app()).camera) << inset;
  }
  // For kind 2 both the crop and the inset are dropped, although both are set.
  app().dialog_data = json{{"kind", 2}, {"crop", json{{"l", 100}}}, {"inset", 3}};
  c = read_share_composition(app());
  EXPECT_TRUE(c.crop.whole());
  EXPECT_FALSE(c.camera);
  app().dialog_data = json{{"kind", 1}, {"inset", 3}};
  // Stands for a running camera. The pointer is not a real object, so code under test may compare
  // it with null but must not follow it; the empty deleter keeps the release from touching it.
  app().camera_capture = std::shared_ptr<CaptureSession>(reinterpret_cast<CaptureSession*>(8), [](CaptureSession*) {});
  EXPECT_FALSE(read_share_composition(app()).camera);
  app().camera_capture.reset();
}

// The tab shows only the windows, but the selection is stored as an index into the whole source
// list. The second row of the tab is therefore 2, because the monitor comes first in the list.
TEST_F(ShareDialog, ApplicationsTabListsWindowsAndAClickSelectsByWholeListIndex) {
  // Columns that size themselves to their content are measured in the first frame.
  frame();
  frame();
  EXPECT_TRUE(ui.drew_text("Приложения"));
  EXPECT_TRUE(ui.drew_text("Редактор"));
  EXPECT_FALSE(ui.drew_text("Экран 1"));
  EXPECT_TRUE(ui.drew_text("Выберите окно приложения"));
  EXPECT_NE(ui.find_text_containing("Сначала выберите"), nullptr);
  ui.click_at(where("Терминал"), [&] { draw(); });
  // The click changes the record; one more frame draws the texts that depend on it.
  frame();
  EXPECT_EQ(app().dialog_data["selected"], 2);
  EXPECT_TRUE(ui.drew_text("Предпросмотр"));
  EXPECT_NE(ui.find_text_containing("Будет видно только выбранное окно."), nullptr);
  EXPECT_TRUE(ui.drew_text("Начать показ"));
}

TEST_F(ShareDialog, SwitchingTabsOrRefreshingClearsTheChoices) {
  for (bool refresh : {false, true}) {
    app().dialog_data = json{{"kind", 1}, {"selected", 1}, {"inset", 3}, {"crop", json{{"l", 100}}}, {"sound", true}};
    int listed = 0;
    // The hook holds a reference to this pass's counter, so it is valid only within the pass; each
    // pass installs its own before it draws.
    fakes_of(app()).list_capture_sources = [&](AppState& a) {
      ++listed;
      a.share_sources = {source("Экран 1", 0), source("Другое окно", 1)};
    };
    // Drawing alone must leave the choices as they are. Only the click below may clear them.
    frame();
    EXPECT_EQ(app().dialog_data["selected"], 1);
    EXPECT_EQ(app().dialog_data["sound"], true);
    if (refresh) {
      const DrawnText* icon = ui.find_text("refresh-cw");
      ASSERT_NE(icon, nullptr);
      ui.click_at(ImVec2(icon->pos.x + 6, icon->pos.y + 6), [&] { draw(); });
      EXPECT_EQ(listed, 1);
    } else {
      ui.click_at(where("Экраны"), [&] { draw(); });
      EXPECT_EQ(app().dialog_data["kind"], 0);
    }
    EXPECT_EQ(app().dialog_data["selected"], -1) << refresh;
    // On a json object that is not const, operator[] adds a missing key as null, so this check and
    // the next accept an erased key as well as a null one.
    EXPECT_TRUE(app().dialog_data["inset"].is_null()) << refresh;
    EXPECT_TRUE(app().dialog_data["crop"].is_null()) << refresh;
    EXPECT_EQ(app().dialog_data["sound"], false) << refresh;
    SetUp();
  }
}

TEST_F(ShareDialog, CropDrawnWithTheMouseBecomesTheCrop) {
  app().dialog_data = json{{"kind", 1}, {"selected", 1}, {"drawing", true}, {"draft_crop", nullptr}};
  // A plain 2:1 picture put in by hand takes the place of a live preview; drawing mode needs one
  // to go on.
  std::vector<std::uint8_t> rgba(400 * 200 * 4, 0x80);
  app().textures.put("preview-frame", rgba.data(), 400, 200);
  frame();
  EXPECT_TRUE(ui.drew_text("Выделите часть изображения мышью"));
  EXPECT_TRUE(ui.drew_text("Выделите не менее 6 % по каждой стороне"));
  // The 2:1 picture fills the 900 px wide area: 900 x 450 at the area's top.
  const DrawnText* heading = ui.find_text("Выделите не менее 6 % по каждой стороне");
  ASSERT_NE(heading, nullptr);
  // The area is located from the text below it, so the test does not depend on the height of
  // whatever is drawn above.
  const float area_bottom = heading->pos.y - 2;
  const float top = area_bottom - 450;
  // The drag runs from the middle up and to the left, against the usual direction. In thousandths
  // it goes from 450 / 900 = 500 and 225 / 450 = 500 to 90 / 900 = 100 and 45 / 450 = 100.
  ui.drag(ImVec2(450, top + 225), ImVec2(90, top + 45), [&] { draw(); });
  const CropRect draft = read_crop_rect(app().dialog_data, "draft_crop");
  // Six thousandths are 5.4 pixels across and 2.7 down, room for the rounding and for the position
  // derived from the text.
  EXPECT_NEAR(draft.l, 100, 6);
  EXPECT_NEAR(draft.t, 100, 6);
  EXPECT_NEAR(draft.r, 500, 6);
  EXPECT_NEAR(draft.b, 500, 6);
  frame();
  ASSERT_TRUE(ui.drew_text(crop_size_text(draft)));
  ui.click_at(where("Использовать эту область"), [&] { draw(); });
  // Accepting ends the drawing, stores the draft unchanged as the crop and drops the preview
  // picture.
  EXPECT_EQ(app().dialog_data["drawing"], false);
  EXPECT_TRUE(same(read_crop_rect(app().dialog_data, "crop"), draft));
  EXPECT_EQ(app().textures.find("preview-frame"), nullptr);
}

TEST_F(ShareDialog, DrawingEndsByItselfWithoutPreviewOrPicture) {
  app().dialog_data = json{{"kind", 1}, {"selected", 1}, {"drawing", true}};
  frame();
  EXPECT_EQ(app().dialog_data["drawing"], false);
  // Ending the mode this way must not leave a crop behind. Using contains matters here, since
  // operator[] would add the key itself.
  EXPECT_FALSE(app().dialog_data.contains("crop"));
}
