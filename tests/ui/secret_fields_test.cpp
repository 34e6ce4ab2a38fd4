#include "ui/secret_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "headless_frame.h"
#include "ui/widgets.h"

namespace {
const std::string SECRET = "Пароль-секрет-42";

bool bytes_hold(const void* data, std::size_t size, const void* needle, std::size_t needle_size) {
  if (!data || needle_size == 0 || size < needle_size) return false;
  auto* begin = static_cast<const char*>(data);
  auto* n = static_cast<const char*>(needle);
  return std::search(begin, begin + size, n, n + needle_size) != begin + size;
}
template <typename T>
bool vector_holds(const ImVector<T>& v, const void* needle, std::size_t size) {
  return bytes_hold(v.Data, static_cast<std::size_t>(v.Capacity) * sizeof(T), needle, size);
}

// Every copy of edited text the toolkit keeps, searched for the secret in
// UTF-8 and in the toolkit's 32-bit characters.
bool toolkit_holds_secret(const ImGuiContext& g) {
  std::u32string wide;
  for (const char* p = SECRET.c_str(); *p;) {
    unsigned int c = 0;
    p += ImTextCharFromUtf8(&c, p, nullptr);
    wide.push_back(static_cast<char32_t>(c));
  }
  static_assert(sizeof(ImWchar) == sizeof(char32_t));
  const auto& s = g.InputTextState;
  const std::size_t wide_bytes = wide.size() * sizeof(char32_t);
  return vector_holds(s.TextW, wide.data(), wide_bytes) || vector_holds(s.TextA, SECRET.data(), SECRET.size()) ||
         vector_holds(s.InitialTextA, SECRET.data(), SECRET.size()) ||
         bytes_hold(s.Stb.undostate.undo_char, sizeof(s.Stb.undostate.undo_char), wide.data(), wide_bytes) ||
         vector_holds(g.InputTextDeactivatedState.TextA, SECRET.data(), SECRET.size());
}
}  // namespace

TEST(SecretFields, APasswordLeavesNoCopyInTheToolkitOnceItsFieldIsLeft) {
  // Leaving by a click on the next field (which then edits in the same
  // buffers) and by a click on nothing.
  for (const bool to_next_field : {true, false}) {
    HeadlessFrame ui;
    std::string password, login;
    ImRect password_field, login_field;
    auto draw = [&] {
      captioned_field("Пароль", password, "", true);
      password_field = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      captioned_field("Логин", login, "", false);
      login_field = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    };
    ui.frame(draw);
    ui.click_at(password_field.GetCenter(), draw);
    // Typed one character at a time, as a keyboard does, so undo records it.
    for (const char* p = SECRET.c_str(); *p;) {
      unsigned int c = 0;
      const int n = ImTextCharFromUtf8(&c, p, nullptr);
      ui.type_text(std::string(p, p + n).c_str());
      ui.frame(draw);
      p += n;
    }
    ASSERT_EQ(password, SECRET);
    ASSERT_TRUE(toolkit_holds_secret(*ui.context()));

    const ImVec2 away = to_next_field ? login_field.GetCenter() : ImVec2(1300, 800);
    ui.click_at(away, draw);
    ui.frame(draw);
    EXPECT_FALSE(toolkit_holds_secret(*ui.context())) << (to_next_field ? "next field" : "nothing");
    EXPECT_EQ(password, SECRET);  // the form's own copy is the form's to forget
    if (to_next_field) {
      ui.type_text("alice");
      ui.frame(draw);
      EXPECT_EQ(login, "alice");  // the next field kept the keyboard
    }
  }
}

TEST(SecretFields, TheWholeWipeTakesTheKeyboardAndEveryCopy) {
  HeadlessFrame ui;
  std::string password;
  ImRect field;
  auto draw = [&] {
    captioned_field("Пароль", password, "", true);
    field = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  };
  ui.frame(draw);
  ui.click_at(field.GetCenter(), draw);
  ui.type_text(SECRET.c_str());
  ui.frame(draw);
  ASSERT_TRUE(toolkit_holds_secret(*ui.context()));
  wipe_text_field_copies();
  EXPECT_FALSE(toolkit_holds_secret(*ui.context()));
  EXPECT_EQ(ui.context()->ActiveId, 0u);
}
