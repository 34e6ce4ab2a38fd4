// The fingerprints that tell the shell whether another frame can differ.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"
#include "ui/frame_fingerprint.h"
#include "ui/headless_frame.h"

namespace {
// Two cards sized by their contents, in a column sized by the cards: each
// level takes its height from the frame before.
void draw_nested_cards(int rows) {
  ImGui::BeginChild("column", ImVec2(300, 0), ImGuiChildFlags_AutoResizeY);
  for (const char* card : {"first", "second"}) {
    ImGui::BeginChild(card, ImVec2(280, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY);
    for (int i = 0; i < rows; ++i) ImGui::TextUnformatted("row");
    ImGui::EndChild();
  }
  ImGui::EndChild();
}

struct Fingerprints {
  std::uint64_t picture, layout;
};
Fingerprints take() {
  return {draw_data_fingerprint(ImGui::GetDrawData()), layout_fingerprint(*ImGui::GetCurrentContext())};
}
}  // namespace

TEST(FrameFingerprint, ANestedLayoutSettlesOnlyWhenItsLayoutStaysTheSame) {
  HeadlessFrame ui;
  ui.frame([] {});
  const Fingerprints empty = take();
  // The first frame of new auto-sized windows draws nothing of them: the
  // picture is the empty one, the layout is not.
  ui.frame([] { draw_nested_cards(3); });
  const Fingerprints first = take();
  EXPECT_EQ(first.picture, empty.picture);
  EXPECT_NE(first.layout, empty.layout);
  // Then it settles within a few frames, and stays.
  Fingerprints before = first;
  int frames = 1;
  for (; frames < 10; ++frames) {
    ui.frame([] { draw_nested_cards(3); });
    const Fingerprints now = take();
    if (now.picture == before.picture && now.layout == before.layout) break;
    before = now;
  }
  EXPECT_LE(frames, 5);
  ui.frame([] { draw_nested_cards(3); });
  EXPECT_EQ(take().layout, before.layout);
  EXPECT_EQ(take().picture, before.picture);
  // A row more changes both again.
  ui.frame([] { draw_nested_cards(4); });
  EXPECT_NE(take().layout, before.layout);
}

TEST(PixelsFingerprint, AnyChangedByteChangesThePicturesFingerprint) {
  std::vector<std::uint8_t> picture(16 * 9 * 4 + 3, 40);  // a few bytes past the last whole step
  const std::uint64_t still = pixels_fingerprint(picture.data(), picture.size());
  EXPECT_EQ(pixels_fingerprint(picture.data(), picture.size()), still) << "the same picture, the same value";
  for (std::size_t at : {std::size_t(0), std::size_t(31), std::size_t(32), picture.size() / 2, picture.size() - 1}) {
    auto changed = picture;
    changed[at] ^= 1;
    EXPECT_NE(pixels_fingerprint(changed.data(), changed.size()), still) << "byte " << at;
  }
  EXPECT_NE(pixels_fingerprint(picture.data(), picture.size() - 4), still) << "a picture of another size";
  EXPECT_NE(pixels_fingerprint(nullptr, 0), still);
}
