/*
 * Runs the app's actions on a record built by AppFixture and checks both what they change in it
 * and what they ask of the server. Server events go in through handle_server_event, and requests
 * come out through sent(), which empties the queue as it returns it. A test therefore calls sent()
 * once before the action it measures, to drop what the setup produced. Where a test edits
 * server_state directly, it calls refresh_model before the action, so that the action sees the new
 * rights.
 */
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <mutex>

#include "audio/voice_engine.h"
#include "state/actions.h"
#include "state/permissions.h"
#include "app/dispatcher.h"
#include "media/image_gif.h"
#include "dialogs/dialog_layer.h"
#include "app/app_fixture.h"

namespace {
// Every byte is 200, alpha included: the tests look at sizes, never at colours.
std::vector<std::uint8_t> png_of_size(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 200);
  std::vector<std::uint8_t> out;
  // The callback appends to the vector passed as context, so the result is complete however many
  // pieces the writer delivers.
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
        bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &out, width, height, 4, pixels.data(), width * 4);
  return out;
}

// The two frames have different grey levels, so they are distinct pictures. They only point into a
// and b, which must outlive the encoding.
std::vector<std::uint8_t> two_frame_gif() {
  std::vector<std::uint8_t> a(16 * 16 * 4, 255), b(16 * 16 * 4, 40);
  GifEncodeFrame frames[] = {{a.data(), 10}, {b.data(), 10}};
  return encode_looping_gif(16, 16, frames).value();
}
}  // namespace

class Actions : public AppFixture {
 protected:
  // Puts the record into the state after a login as user 1: "ready" first, then the sample state.
  // The last call throws away the requests this caused, so a test starts with an empty queue.
  void sign_in() {
    handle_server_event(*app, Json{{"t", "ready"}, {"uid", 1}});
    handle_server_event(*app, sample_state());
    sent();
  }
};

// The longer side is reduced to a limit picked by the form of the name, and the other side follows
// in proportion. From 3000x1000, an ordinary name gives 2048 and 1000 * 2048 / 3000 = 682.7,
// rounded to 683. A name of 40 characters gives 960x320, and "a" plus 64 characters gives 768x256.
TEST_F(Actions, LargeImagesAreReducedByTheKindOfTheirName) {
  const auto big = png_of_size(3000, 1000);
  struct Case {
    std::string name;
    int width, height;
  } cases[] = {{"ordinary", 2048, 683}, {std::string(40, 'm'), 960, 320}, {"a" + std::string(64, 'k'), 768, 256}};
  for (const auto& c : cases) {
    auto texture = load_texture_bytes(*app, c.name, big);
    ASSERT_TRUE(texture) << c.name;
    EXPECT_EQ(texture->width, c.width) << c.name;
    EXPECT_EQ(texture->height, c.height) << c.name;
  }
  // Replacing keeps the texture's id.
  auto first = load_texture_bytes(*app, "small", png_of_size(10, 10));
  auto second = load_texture_bytes(*app, "small", png_of_size(20, 10));
  // Both must exist before the checks below dereference them, so this is an ASSERT.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->id, second->id);
  EXPECT_EQ(second->width, 20);
  // Undecodable bytes and oversized headers give nothing.
  EXPECT_FALSE(load_texture_bytes(*app, "junk", std::vector<std::uint8_t>{1, 2, 3}));
  // The bytes are a valid PNG and the height is 1, so only the width can be the reason for the
  // refusal.
  EXPECT_FALSE(load_texture_bytes(*app, "wide", png_of_size(8193, 1)));
}

TEST_F(Actions, TheFortyFirstGifGetsAStillPictureButNoAnimation) {
  const auto gif = two_frame_gif();
  // The names run from gif0 to gif40, so gif40 is the forty-first. Its load still succeeds; only
  // the entry in animations is withheld.
  for (int i = 0; i < 41; ++i) {
    auto texture = load_texture_bytes(*app, "gif" + std::to_string(i), gif);
    EXPECT_TRUE(texture) << i;
  }
  EXPECT_EQ(app->textures.animations.size(), 40u);
  EXPECT_FALSE(app->textures.animations.count("gif40"));
  EXPECT_NE(app->textures.find("gif40"), nullptr);
  // A downloaded media id is never animated.
  app->textures.animations.clear();
  // The list was cleared first, so the limit of 40 can't be what keeps this one still; the
  // 40-character name is.
  load_texture_bytes(*app, std::string(40, 'g'), gif);
  EXPECT_TRUE(app->textures.animations.empty());
}

TEST_F(Actions, PictureValuesResolveToTexturesArtRequestsOrBase64) {
  EXPECT_FALSE(emote_texture(*app, ""));
  EXPECT_TRUE(emote_texture(*app, "pet3"));
  // An art key is "a" followed by 64 characters. It gives no texture yet but is queued to be
  // fetched.
  const std::string art = "a" + std::string(64, 'z');
  EXPECT_FALSE(emote_texture(*app, art));
  EXPECT_EQ(app->textures.art_queue, std::vector<std::string>{art});
  EXPECT_FALSE(emote_texture(*app, "b" + std::string(64, 'z')));  // not an art key, not Base64 either
  EXPECT_EQ(app->textures.art_queue.size(), 1u);
  const char* png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  // The decoded picture is stored under the whole Base64 text as its name, which is why find(png)
  // succeeds below.
  auto texture = emote_texture(*app, png);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width, 1);
  EXPECT_NE(app->textures.find(png), nullptr);
}

TEST_F(Actions, OpeningASpaceWithOnlyVoiceRoomsAsksForNoHistory) {
  sign_in();
  Json state = sample_state();
  state["spaces"].push_back({{"id", 8}, {"name", "Голос"}});
  // The only room of space 8 is a voice room, so there is no text room to open and no history to
  // request.
  state["rooms"].push_back({{"id", 80}, {"gid", 8}, {"voice", 1}});
  handle_server_event(*app, state);
  // Drops whatever the second state caused, so that the check after open_space sees only that
  // call's requests.
  sent();
  open_space(*app, 8);
  EXPECT_EQ(app->current_space, 8);
  // Zero stands for no room, and the settings below remember it the same way.
  EXPECT_EQ(app->current_room, 0);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(app->settings["space"], 8);
  EXPECT_EQ(app->settings["room"], 0);
}

TEST_F(Actions, OpeningARoomForgetsTheLastRoomsDownloadsAndDraft) {
  sign_in();
  open_room(*app, 10);
  // The two names differ in form: 40 characters for a downloaded picture, "a" plus 64 for a
  // person's picture. open_room tells by it what to drop.
  const std::string downloaded(40, 'd'), avatar = "a" + std::string(64, 'k');
  const std::uint8_t pixel[4] = {1, 2, 3, 4};
  app->textures.put(downloaded, pixel, 1, 1);
  app->textures.put(avatar, pixel, 1, 1);
  app->textures.art_requested = {downloaded, avatar};
  // The draft's reply, its edit and the voice message being played.
  app->reply_target = message(1, 2, "x");
  app->edit_id = 1;
  app->awaited_voice_message = std::string(40, 'v');
  {
    // The clip is guarded by the engine's lock. The scope ends before open_room runs, so the lock
    // is not held while the action stops the clip.
    std::lock_guard held(app->voice_engine->lock);
    app->voice_engine->clip = SoundClip{std::string(40, 'v'), std::vector<float>(480), 0, 1.0f};
  }
  app->room_messages.push_back(message(1, 2, "x"));
  app->thread_root = 1;
  app->list_kind = "pins";
  // Proves that the texture was there, so that its absence after open_room means something.
  ASSERT_NE(app->textures.find(downloaded), nullptr);

  open_room(*app, 11);
  // The last room's downloaded picture goes; the people's pictures stay.
  EXPECT_EQ(app->textures.find(downloaded), nullptr);
  EXPECT_NE(app->textures.find(avatar), nullptr);
  // The forgotten picture also leaves the set of requested ones, while the entry of the kept
  // picture stays.
  EXPECT_EQ(app->textures.art_requested, std::set<std::string>{avatar});
  EXPECT_TRUE(app->reply_target.is_null());
  EXPECT_EQ(app->edit_id, 0);
  EXPECT_TRUE(app->awaited_voice_message.empty());
  {
    std::lock_guard held(app->voice_engine->lock);
    EXPECT_FALSE(app->voice_engine->clip) << "the voice message stops";
  }
  EXPECT_TRUE(app->room_messages.empty());
  EXPECT_EQ(app->thread_root, 0);
  EXPECT_TRUE(app->list_kind.empty());
  EXPECT_EQ(app->server_state["rooms"][2]["seen"], 0);
}

TEST_F(Actions, CallViewStaysOpenForTheCallsOwnRoom) {
  sign_in();
  // The call is in room 10, so opening room 10 keeps the view and opening room 11 closes it.
  app->call_room = 10;
  app->call_view_open = true;
  app->call_chat_shown = true;
  open_room(*app, 10);
  EXPECT_TRUE(app->call_view_open);
  open_room(*app, 11);
  EXPECT_FALSE(app->call_view_open);
}

TEST_F(Actions, JoiningVoiceChecksTheRightAndHonoursJoinMuted) {
  sign_in();
  // These rights of the first room entry are the ones that decide about joining room 12.
  app->server_state["rooms"][0]["perms"] = 0x1;
  refresh_model(*app);
  join_voice_room(*app, 12);
  EXPECT_EQ(app->notice->text, "Подключение к этому каналу запрещено");
  EXPECT_TRUE(sent().empty());
  app->server_state["rooms"][0]["perms"] = 0xFF;
  refresh_model(*app);
  app->settings["join_muted"] = true;
  // Marks room 12 as a video call, which is where "video": true in the request below comes from.
  app->video_call_room = 12;
  join_voice_room(*app, 12);
  EXPECT_TRUE(app->muted);
  EXPECT_EQ(sent(),
            std::vector<Json>(
                {{{"t", "voice"}, {"room", 12}, {"mute", true}, {"deaf", false}, {"ring", true}, {"video", true}}}));
  // In another call: leave it first.
  app->call_room = 14;
  // Two requests must go out in this order: room 0 to leave the call in room 14, then room 12 to
  // join. Joining does not set call_room itself, so it is 0 afterwards.
  join_voice_room(*app, 12);
  auto requests = sent();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["room"], 0);
  EXPECT_EQ(requests[1]["room"], 12);
  EXPECT_EQ(app->call_room, 0);
}

TEST_F(Actions, TheCallsMicrophoneSwitchNeedsTheRightToSpeak) {
  sign_in();
  app->call_room = 12;
  // Takes away only the right to speak and leaves the other bits of 0xFF set, so nothing else can
  // cause the refusal.
  app->server_state["rooms"][0]["perms"] = 0xFF & ~PERM_SPEAK;
  refresh_model(*app);
  toggle_call_mute(*app);
  // A refused switch changes nothing: the flag stays as it was, a notice explains why, and no
  // request is sent.
  EXPECT_FALSE(app->muted);
  EXPECT_EQ(app->notice->text, MIC_RESTRICTED_TEXT);
  EXPECT_TRUE(sent().empty());
  app->server_state["rooms"][0]["perms"] = 0xFF;
  refresh_model(*app);
  toggle_call_mute(*app);
  EXPECT_TRUE(app->muted);
  // The engine keeps a mute flag of its own, which has to follow the record's in both directions.
  EXPECT_TRUE(app->voice_engine->muted.load());
  auto requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["t"], "voice");
  EXPECT_EQ(requests[0]["room"], 12);
  EXPECT_EQ(requests[0]["mute"], true);
  toggle_call_mute(*app);
  EXPECT_FALSE(app->muted);
  EXPECT_FALSE(app->voice_engine->muted.load());
  EXPECT_EQ(sent().at(0)["mute"], false);
}

TEST_F(Actions, LeavingVoiceWhileSharingReportsTheShareFlagsButNoShare) {
  app->call_room = 12;
  // The session is only handed on to the fake below and never read, so a heap int is enough. The
  // deleter casts back to int, because delete must see the type that new created.
  app->screen_capture = std::shared_ptr<CaptureSession>(reinterpret_cast<CaptureSession*>(new int(0)),
                                                        [](CaptureSession* p) { delete reinterpret_cast<int*>(p); });
  // The default fake reports no flags. The two true values here reappear as "paused" and "quiet"
  // in the request.
  fakes_of(*app).capture_flags = [](const CaptureSession&) { return std::optional<CaptureFlags>({3, true, true}); };
  // Room 0 means leaving, so "share" is false although the capture still exists; the next call
  // names room 12 and reports it as true.
  send_voice_state(*app, 0);
  send_voice_state(*app, 12);
  auto requests = sent();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], Json({{"t", "voice"},
                               {"room", 0},
                               {"mute", false},
                               {"deaf", false},
                               {"camera", false},
                               {"share", false},
                               {"paused", true},
                               {"quiet", true}}));
  EXPECT_EQ(requests[1]["share"], true);
}

TEST_F(Actions, SpaceProfileOverridesTheLookKeys) {
  sign_in();
  // User 2 has a person in the sample state as well as a profile in space 5, while user 9 has only
  // the profile.
  app->server_state["profiles"] = Json::array(
      {{{"gid", 5}, {"uid", 2}, {"name", "Анна"}, {"color", 3}}, {{"gid", 5}, {"uid", 9}, {"name", "Гость"}}});
  Json ann = space_profile(*app, 2, 5);
  EXPECT_EQ(ann["name"], "Анна");
  EXPECT_EQ(ann["login"], "ann");
  // The login still comes from the person, but the bio does not: the space's profile gives none,
  // so the result has none.
  EXPECT_TRUE(ann["bio"].is_null());
  // With space 0 no profile applies and the person's own name is returned.
  EXPECT_EQ(space_profile(*app, 2, 0)["name"], "Аня");
  EXPECT_EQ(space_profile(*app, 9, 5)["name"], "Гость");  // an object even without a person
  // Neither a person nor a profile exists for user 42, so the result is null and not an empty
  // object.
  EXPECT_TRUE(space_profile(*app, 42, 5).is_null());
}

TEST_F(Actions, ResetCallStateClosesCallDialogsButNotOthers) {
  for (const char* kind : {"call", "watch", "share", "reactions", "soundboard", "call_options", "ring"}) {
    app->dialog_kind = kind;
    // Set again in each round, because the reset before it has cleared it.
    app->call_room = 12;
    reset_call_state(*app);
    EXPECT_TRUE(app->dialog_kind.empty()) << kind;
    EXPECT_EQ(app->call_room, 0);
  }
  app->dialog_kind = "user";
  reset_call_state(*app);
  EXPECT_EQ(app->dialog_kind, "user");
}
