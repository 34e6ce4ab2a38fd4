// A fixture conversation drawn in a real SDL/OpenGL window (the test display
// is Xvfb) and kept as a picture in $KESTRUNE_ARTIFACTS.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <stb/stb_image_write.h>

#include <cfloat>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "app/main_layout_test_app.h"
#include "base/scoped_time_zone.h"
#include "chat/messages/message_list.h"
#include "imgui.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl2.h"
#include "ui/fonts.h"
#include "ui/theme.h"

using nlohmann::json;

namespace {

// The window, the viewport, the pixel buffers and the PNG all share this size; the read-back and
// the row flip depend on it.
constexpr int WIDTH = 900;
constexpr int HEIGHT = 1400;

// Times start three days before `now` and the gaps add up to 95040 seconds, a little over a day,
// so no message lies in the future. The gap of 90000 seconds is 25 hours and puts the code block
// on a later day than the message before it.
std::vector<json> fixture_conversation(std::int64_t now) {
  std::int64_t at = now - 3 * 86400;
  std::int64_t id = 700;
  // Each call moves the shared time and id forward, so the order of calls is the order of the
  // conversation. The first message gets id 701.
  auto post = [&](std::int64_t uid, std::string author, std::string body, std::int64_t gap = 60) {
    at += gap;
    return json{
        {"id", ++id}, {"rid", 10}, {"uid", uid}, {"at", at}, {"author", std::move(author)}, {"body", std::move(body)}};
  };
  std::vector<json> list;
  list.push_back(post(
      6, "Оля",
      "# Заголовок\n## Подзаголовок\nОбычный текст с **жирным**, *курсивом*, __подчёркнутым__ и ~~зачёркнутым~~."));
  list.push_back(post(6, "Оля", "> цитата\n- пункт списка\n- ещё пункт с `кодом` и @someone"));
  list.push_back(post(5, "Я", "Спойлер: ||секрет|| и ссылка ниже", 3600));
  list.push_back(post(5, "Я", "https://example.com/kestrune"));
  list.push_back(post(7, "Макс", "```cpp\nint main() {\n  return 0;\n}\n```", 90000));
  json reply = post(6, "Оля", "👍");
  // 703 is the third message, the one with the spoiler. A message inserted before it would shift
  // the ids and make this point elsewhere.
  reply["reply"] = 703;
  reply["quote"] = "Спойлер: ||секрет||";
  // User 5 is the reader in this test, so the first emoji carries the reader's own reaction and
  // the second does not.
  reply["reactions"] =
      json::array({{{"emoji", "🔥"}, {"uid", 5}}, {{"emoji", "🔥"}, {"uid", 7}}, {{"emoji", "👀"}, {"uid", 7}}});
  list.push_back(reply);
  json poll = post(5, "Я", "Когда созвонимся?", 600);
  poll["choices"] = json::array({"Сегодня вечером", "Завтра", "На выходных"});
  // Two votes for the first choice, none for the second and one for the third; the reader's own is
  // among the first two.
  poll["votes"] = json::array({{{"choice", 0}, {"uid", 5}}, {{"choice", 0}, {"uid", 6}}, {{"choice", 2}, {"uid", 7}}});
  list.push_back(poll);
  json bot = post(9, "Погодник", "Прогноз на завтра", 600);
  bot["bot"] = 1;
  bot["card"] = {
      {"title", "Москва"},
      {"description", "Облачно, без осадков"},
      {"color", 3},
      {"fields", json::array({{{"name", "Днём"}, {"value", "+5°"}}, {{"name", "Ночью"}, {"value", "−2°"}}})},
      {"buttons", json::array({{{"label", "Подробнее"}, {"id", "more"}}, {{"label", "Скрыть"}, {"id", 2}}})}};
  bot["edited"] = 1;
  list.push_back(bot);
  return list;
}

}  // namespace

TEST(MessageScreenshot, TheFixtureConversationIsDrawnInARealWindow) {
  // A missing display or window skips the test, while a failing SDL_Init or GL context makes it
  // fail.
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  ScopedTimeZone berlin("Europe/Berlin");
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // SDL reads these attributes when it creates the window, so they must be set before that. GL 3.0
  // goes with the "#version 130" shaders asked for below.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("Kestrune messages", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WIDTH,
                                        HEIGHT, SDL_WINDOW_OPENGL);
  if (!window) {
    SDL_Quit();
    GTEST_SKIP() << "no window: " << SDL_GetError();
  }
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  ASSERT_NE(gl, nullptr) << SDL_GetError();
  SDL_GL_MakeCurrent(window, gl);

  ScreenTestApp t;
  AppState& app = *t.app;
  ImGuiContext* context = ImGui::CreateContext();
  // Without a file name ImGui neither loads nor saves window settings, so an earlier run cannot
  // change the picture.
  ImGui::GetIO().IniFilename = nullptr;
  install_fonts(context);
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  ImGui_ImplOpenGL3_Init("#version 130");

  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  t.enter_room(5, 1, 10);
  // Replaces the state after entering the room, so the model is rebuilt once more. People 5, 6 and
  // 7 match the fixture's authors; the bot, 9, is not listed.
  app.server_state = {{"rooms", json::array({{{"id", 10}, {"name", "general"}}})},
                      {"people", json::array({{{"id", 5}, {"name", "Я"}, {"color", 0}},
                                              {{"id", 6}, {"name", "Оля"}, {"color", 2}},
                                              {{"id", 7}, {"name", "Макс"}, {"color", 5}}})}};
  app.model.rebuild(app.server_state);
  app.room_messages = fixture_conversation(now);
  MessageListView view;
  view.width = WIDTH;
  view.title = "general";
  view.room = app.server_state["rooms"][0];

  std::vector<unsigned char> pixels(static_cast<std::size_t>(WIDTH) * HEIGHT * 4);
  // Only the last of the four frames is read back. ImGui settles some sizes and scroll positions a
  // frame late, so the earlier ones let the layout come to rest.
  for (int frame = 0; frame < 4; ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) ImGui_ImplSDL2_ProcessEvent(&event);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // Wherever the display's pointer is, it is not over the conversation.
    ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    // Takes in the queued input, so the pointer event above has to come before it, and after the
    // SDL backend's own new frame, which may report the real pointer.
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(WIDTH, HEIGHT));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme_color(ThemeRole::canvas));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("room", nullptr, ImGuiWindowFlags_NoDecoration);
    // Begin has already used both values for this window; popping them here keeps the zeros from
    // reaching windows opened inside the list.
    ImGui::PopStyleVar(2);
    draw_message_list(app, view);
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::Render();
    glViewport(0, 0, WIDTH, HEIGHT);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // The back buffer must be read before the swap, after which its content is undefined. Pack
    // alignment 1 means rows without padding, as the buffer expects.
    if (frame == 3) {
      glReadBuffer(GL_BACK);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    SDL_GL_SwapWindow(window);
  }

  // GL rows run bottom-up.
  std::vector<unsigned char> image(pixels.size());
  // Picture row 0 is taken from GL row 1399, and row 1399 from GL row 0.
  for (int y = 0; y < HEIGHT; ++y) {
    std::copy_n(pixels.data() + static_cast<std::size_t>(HEIGHT - 1 - y) * WIDTH * 4, WIDTH * 4,
                image.data() + static_cast<std::size_t>(y) * WIDTH * 4);
  }
  // Without the variable the picture goes to the system's temporary folder.
  const char* artifacts = std::getenv("KESTRUNE_ARTIFACTS");
  const std::filesystem::path folder = artifacts ? artifacts : std::filesystem::temp_directory_path().string();
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "message_list.png";
  EXPECT_NE(stbi_write_png(file.c_str(), WIDTH, HEIGHT, 4, image.data(), WIDTH * 4), 0);

  // The picture holds the strong accent of the bot's first button and the
  // highlight of the hidden spoiler and the own reaction.
  auto count = [&](ImU32 colour) {
    // ImGui's default colour layout keeps red in the lowest byte, then green, then blue. Alpha is
    // ignored and the match is exact, so blended edge pixels do not count.
    const unsigned r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    int n = 0;
    for (std::size_t i = 0; i < image.size(); i += 4) n += image[i] == r && image[i + 1] == g && image[i + 2] == b;
    return n;
  };
  EXPECT_GT(count(theme_accent_strong_color()), 200);
  EXPECT_GT(count(theme_color(ThemeRole::selected)), 200);

  // Teardown runs against the order of setup: the backends need the ImGui context, and the OpenGL
  // one also needs a live GL context to free its objects.
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(context);
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
}
