// What members store has a size: an over-size text or picture is refused in
// words and never stored, and the largest legal space still reaches every
// member in one "state" the client accepts.
#include <gtest/gtest.h>

#include "loopback_service.h"
#include "net/protocol.h"
#include "raw_service_client.h"
#include "service_limits.h"
#include "service_pictures.h"

using namespace std::chrono_literals;
using nlohmann::json;
namespace limit = service_limits;

namespace {
// The text a member may store that grows the most in JSON: each character
// is a control character, written out as six.
std::string widest(std::size_t chars) { return std::string(chars, '\x01'); }

// Base64-looking picture data of `chars` characters.
std::string picture(std::size_t chars, char fill) { return std::string(chars, fill); }

// Reads on until a message settles the request: an error gives its words, a "post" or "state"
// means it was accepted and gives the type in brackets, which can equal no refusal. Other messages
// are skipped. Each read waits up to 5 seconds, and a silent service ends in "(nothing)".
std::string refusal_of(RawServiceClient& client, const json& request) {
  client.send_json(request);
  for (auto reply = client.next_json(5s); reply; reply = client.next_json(5s))
    if (reply->value("t", "") == "error") return reply->value("message", "");
    else if (reply->value("t", "") == "post" || reply->value("t", "") == "state")
      return "(" + reply->value("t", "") + ")";
  return "(nothing)";
}
}  // namespace

TEST(ServiceSizes, AnOverSizeFieldIsRefusedInWordsAndNothingOfItIsStored) {
  LoopbackService service;
  RawServiceClient alice(service.port(), service.ca_file());
  alice.send_json({{"t", "login"}, {"login", "alice"}, {"password", "alice-pass-1"}, {"name", ""}, {"otp", ""}});
  ASSERT_TRUE(alice.next_type("ready"));
  // The sign-in state has to be read here, or refusal_of() would take it for the answer to the
  // first case and return "(state)".
  ASSERT_TRUE(alice.next_type("state"));
  // A request that is within all limits. Each case alters one field of it, so the refusal can come
  // from that field alone.
  const json profile{{"t", "profile"}, {"space", 1},   {"name", "Алиса"}, {"bio", ""},
                     {"status", ""},   {"avatar", ""}, {"banner", ""}};
  // Takes the request by value, so the shared base stays as it was. Calls can be nested: the space
  // profile's case first replaces the type and then the status.
  auto with = [](json request, const char* key, json value) {
    request[key] = std::move(value);
    return request;
  };
  struct Case {
    const char* what;
    json request;
    std::string refusal;
  };
  const json room{{"t", "rename"}, {"space", 1}, {"room", 10}, {"name", "общий"}, {"topic", ""}};
  const json bot{{"t", "bot_save"}, {"space", 1}, {"user", 0}, {"room", 10}, {"name", "Робот"}};
  // Most texts are one character over, such as 129 for a limit of 128 or 1025 for 1024, because
  // that is where a wrong comparison would show. Pictures use the limit constants plus one.
  const Case cases[] = {
      {"a status of 9.4 MB did lock every co-member out", with(profile, "status", std::string(1'900'000, 's')),
       "Статус — не длиннее 128 символов"},
      {"a status one character too long", with(profile, "status", std::string(129, 's')),
       "Статус — не длиннее 128 символов"},
      {"an avatar larger than the picker makes", with(profile, "avatar", picture(limit::AVATAR_CHARS + 1, 'A')),
       "Изображение слишком большое"},
      {"a banner larger than the picker makes", with(profile, "banner", picture(limit::BANNER_CHARS + 1, 'A')),
       "Изображение слишком большое"},
      {"a space profile's status", with(with(profile, "t", "guild_profile"), "status", std::string(129, 's')),
       "Статус — не длиннее 128 символов"},
      {"a room topic", with(room, "topic", std::string(1025, 't')), "Тема канала — не длиннее 1024 символов"},
      {"a room category", with(room, "category", std::string(101, 'c')), "Категория — не длиннее 100 символов"},
      {"an emoji name",
       {{"t", "emote"}, {"space", 1}, {"name", std::string(33, 'e')}, {"image", "pet1"}},
       "Имя эмодзи — не длиннее 32 символов"},
      {"an emoji picture",
       {{"t", "emote"}, {"space", 1}, {"name", "cat"}, {"image", picture(limit::ICON_CHARS + 1, 'A')}},
       "Изображение слишком большое"},
      {"a bot's answer", with(bot, "response", std::string(501, 'r')), "Ответ на команду — не длиннее 500 символов"},
      {"a bot's extra command", with(bot, "commands", json::array({{{"command", std::string(33, 'c')}}})),
       "Команда — не длиннее 32 символов"},
      {"a message longer than the composer sends",
       {{"t", "send"}, {"room", 10}, {"body", std::string(8001, 'm')}, {"reply", 0}, {"id", 0}},
       "Сообщение длиннее 8000 символов"},
  };
  // All cases share one connection, so this also shows that a refusal leaves the session usable
  // for the next request.
  for (const auto& c : cases) EXPECT_EQ(refusal_of(alice, c.request), c.refusal) << c.what;
  // The words of a refusal do not show what was stored, so the model is checked as well.
  service.with_model([](ServiceModel& model) {
    const ServiceUser* me = model.user_by_login("alice");
    ASSERT_TRUE(me);
    EXPECT_LE(me->status.size(), limit::STATUS_CHARS);
    for (const auto& r : model.rooms) EXPECT_LE(r.topic.size(), limit::TOPIC_CHARS);
  });
  // Right at the limits everything is taken.
  EXPECT_EQ(refusal_of(alice, with(room, "topic", std::string(1024, 't'))), "(state)");
}

// Fills a model directly, without a service or a connection, up to the limit constants and then
// measures the state it builds. Raising a limit or adding a large field to the state can make this
// test fail; the printed sizes then show which part has grown.
TEST(ServiceSizes, TheLargestLegalStateOfABigSpaceStaysUnderWhatTheClientAccepts) {
  ServiceModel model;
  ServiceSpace space;
  space.id = 1;
  space.name = widest(limit::NAME_CHARS);
  space.icon = picture(limit::ICON_CHARS, 'I');
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(limit::SPACE_MEMBERS); ++i) {
    ServiceUser u;
    u.id = 100 + i;
    u.login = "member" + std::to_string(i) + std::string(20, 'x');
    u.name = widest(limit::NAME_CHARS);
    u.status = widest(limit::STATUS_CHARS);
    u.bio = widest(limit::BIO_CHARS);
    u.avatar = picture(limit::AVATAR_CHARS, 'A');
    u.banner = picture(limit::BANNER_CHARS, 'B');
    u.color = 7;
    u.decor = 3;
    model.users.push_back(u);
    // The space profile is filled to the same limits as the user's own, so whichever of the two
    // the state shows, it has the largest size.
    model.profiles.push_back({1, u.id, u.name, u.bio, u.status, u.avatar, u.banner, 7, 3});
    space.members.push_back(u.id);
  }
  // The first member, id 100, is the owner, which makes the first viewer below the one with the
  // owner's view.
  space.owner = 100;
  model.spaces.push_back(space);
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(limit::SPACE_ROOMS); ++i)
    model.rooms.push_back({1000 + i, 1, widest(limit::NAME_CHARS), widest(limit::TOPIC_CHARS),
                           widest(limit::CATEGORY_CHARS), i % 2 == 1});
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(limit::SPACE_ROLES); ++i) {
    ServiceRole role;
    role.id = 1 + i;
    role.space = 1;
    role.name = std::string(200, 'r');  // role names are cut to 200 bytes
    role.priority = 1 + i;
    model.access.roles.push_back(role);
    // Every member wears every role, so the number of badges is members times roles.
    for (std::int64_t member : space.members) model.access.badges.push_back({1, member, role.id, 1'900'000'000});
  }
  // The number keeps the names distinct. It takes the place of three characters, so the name is
  // exactly at its limit as long as 100 + i has three digits, that is up to i = 899.
  for (std::size_t i = 0; i < limit::SPACE_EMOJI; ++i)
    model.community.emotes.push_back(
        {1, widest(limit::EMOJI_NAME_CHARS - 3) + std::to_string(100 + i), picture(limit::ICON_CHARS, 'E')});
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(limit::SPACE_EVENTS); ++i) {
    ServiceEvent event;
    event.id = 1 + i;
    event.space = 1;
    event.room = 1000;
    event.name = widest(limit::NAME_CHARS);
    event.topic = widest(limit::TOPIC_CHARS);
    // Everyone goes to every event, so the list of ids is at its longest for each event too.
    event.going.insert(space.members.begin(), space.members.end());
    model.community.events.push_back(event);
  }
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(limit::SPACE_BOTS); ++i) {
    ServiceBot bot;
    // Bot ids start well above the members' ids, which begin at 100, so the two do not meet below
    // 4900 members.
    bot.uid = 5000 + i;
    bot.space = 1;
    bot.room = 1000;
    bot.name = widest(limit::NAME_CHARS);
    bot.command = widest(limit::BOT_COMMAND_CHARS);
    bot.response = widest(limit::BOT_TEXT_CHARS);
    bot.welcome = widest(limit::BOT_TEXT_CHARS);
    // Each extra command carries both of its texts at full length, so the bots weigh much more
    // than their main command suggests.
    for (int k = 0; k < 24; ++k)
      bot.commands.push_back(
          {{"command", widest(limit::BOT_COMMAND_CHARS)}, {"response", widest(limit::BOT_TEXT_CHARS)}});
    model.moderation.bots.push_back(bot);
  }
  // Indexing the map creates the filter of space 1, which did not exist until now.
  model.moderation.filters[1].terms = widest(limit::FILTER_TERMS_CHARS);

  // The state depends on who asks, so the owner and the last member are both measured. With 200
  // members, for example, the ids run from 100 to 299, and 99 + 200 gives 299.
  for (std::int64_t viewer : {std::int64_t{100}, std::int64_t{99} + static_cast<std::int64_t>(limit::SPACE_MEMBERS)}) {
    // Indent -1 writes the JSON without line breaks. The replace handler puts a substitute
    // character where a text is not valid UTF-8; the default handler would throw there.
    const std::string state = model.state_for(viewer).dump(-1, ' ', false, json::error_handler_t::replace);
    std::printf("the largest state of a %zu-member space: %.2f MB\n", limit::SPACE_MEMBERS, state.size() / 1e6);
    // Sizes by top-level key, printed for whoever has to find out what grew. They add up to a
    // little less than the total, as the keys and the punctuation between the parts are not
    // counted.
    const json parts = model.state_for(viewer);
    for (auto it = parts.begin(); it != parts.end(); ++it)
      std::printf("  %-12s %.2f MB\n", it.key().c_str(),
                  it.value().dump(-1, ' ', false, json::error_handler_t::replace).size() / 1e6);
    EXPECT_LT(state.size(), MAX_SERVER_MESSAGE_BYTES) << "as member " << viewer;
  }
}
