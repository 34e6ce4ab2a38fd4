// The push-to-talk reader against real input: xdotool presses keys and
// mouse buttons on the test display through XTest.
#include "platform/ptt_keys.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <string>

#include <sys/wait.h>

#include <vector>

#include "platform/child_process.h"

namespace {
// Runs xdotool to its end, so on true the press or release has been sent. A failed start, death by
// a signal and a nonzero exit all give false.
bool xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{"xdotool"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of words, so the list must be complete before they are
  // taken: growing it later could move them. The null pointer ends the list.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (spawn_helper(pid, "xdotool", argv.data()) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

TEST(PttKeys, EveryOfferedVirtualKeyMapsToOneKeyOrButtonAndOthersToNone) {
  struct Case {
    std::uint32_t vk;
    PttInput::Kind kind;
    unsigned long code;
  };
  const Case cases[] = {
      {163, PttInput::Kind::key, XK_Control_R}, {165, PttInput::Kind::key, XK_Alt_R},
      {162, PttInput::Kind::key, XK_Control_L}, {119, PttInput::Kind::key, XK_F8},
      {120, PttInput::Kind::key, XK_F9},        {5, PttInput::Kind::mouse_button, 8},
      {6, PttInput::Kind::mouse_button, 9},
  };
  for (const Case& c : cases) {
    const auto input = ptt_input_for_virtual_key(c.vk);
    ASSERT_TRUE(input) << c.vk;
    EXPECT_EQ(input->kind, c.kind) << c.vk;
    EXPECT_EQ(input->code, c.code) << c.vk;
  }
  // Neighbours of the accepted numbers, such as 118 and 121 around 119 and 120, would catch a
  // range check wider than the list.
  for (std::uint32_t vk : {0u, 1u, 4u, 7u, 118u, 121u, 161u, 164u, 166u, 0xFFFFFFFFu})
    EXPECT_FALSE(ptt_input_for_virtual_key(vk)) << vk;
}

TEST(X11InputPttKeys, KeysAndExtraMouseButtonsReadAsHeldOnlyWhilePressed) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  auto down = make_ptt_key_reader();
  struct Case {
    std::uint32_t vk;
    const char* press;
    const char* release;
    const char* name;
  };
  // The names are in xdotool's terms: keysym names for keys, button numbers for the mouse. Buttons
  // 8 and 9 are those the mapping gives for 5 and 6.
  const Case cases[] = {{163, "keydown", "keyup", "Control_R"},
                        {120, "keydown", "keyup", "F9"},
                        {5, "mousedown", "mouseup", "8"},
                        {6, "mousedown", "mouseup", "9"}};
  for (const Case& c : cases) {
    // Asked before the press, during it and after the release, so a reader stuck on either answer
    // fails.
    EXPECT_FALSE(down(c.vk)) << c.name;
    ASSERT_TRUE(xdotool({c.press, c.name})) << c.name;
    EXPECT_TRUE(down(c.vk)) << c.name;
    // Another key of the list is not taken for it (xdotool holds both Control
    // keys for either one, so the other key here is a function key or Control).
    EXPECT_FALSE(down(c.vk == 120 ? 163 : 120)) << c.name;
    ASSERT_TRUE(xdotool({c.release, c.name})) << c.name;
    EXPECT_FALSE(down(c.vk)) << c.name;
  }
  EXPECT_FALSE(down(42)) << "a number the list does not offer is never held";
}
