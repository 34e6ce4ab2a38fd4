// The demo community: two spaces with text and voice rooms (one a stage that
// vera moderates), a few people, a few messages, one direct conversation
// with its call room, an invite code (kestrune://join/GameNight202) for
// "Игровой вечер" and a bot in "общий" that answers /help, /rules and
// /events with a card of buttons and greets whoever joins the club.
// Rooms carry no category: the side bar's sections already say "text" and
// "voice", and a category of the same name would be shown again.
//
// Demo accounts (login / password / recovery key), also used by the tests:
//   alice / alice-pass-1 / ALICE-RECOVERY-0001   (Алиса Смирнова, owns "Кестрел-клуб")
//   boris / boris-pass-2 / BORIS-RECOVERY-0002   (Борис Петров, owns "Игровой вечер")
//   vera  / vera-pass-3  / VERA-RECOVERY-0003    (Вера Кузнецова)
//   demo  / demo         / DEMO-RECOVERY-0004    (Демо-пользователь)
#include "service_model.h"

const std::vector<DemoAccount>& demo_accounts() {
  static const std::vector<DemoAccount> accounts{
      {"alice", "alice-pass-1", "Алиса Смирнова", "ALICE-RECOVERY-0001"},
      {"boris", "boris-pass-2", "Борис Петров", "BORIS-RECOVERY-0002"},
      {"vera", "vera-pass-3", "Вера Кузнецова", "VERA-RECOVERY-0003"},
      {"demo", "demo", "Демо-пользователь", "DEMO-RECOVERY-0004"},
  };
  return accounts;
}

void load_demo_community(ServiceModel& model) {
  std::vector<std::int64_t> ids;
  for (const auto& a : demo_accounts()) {
    auto& u = model.add_user(a.login, a.password, a.name);
    u.recovery = make_secret(a.recovery);
    ids.push_back(u.id);
  }
  const std::int64_t alice = ids[0], boris = ids[1], vera = ids[2], demo = ids[3];
  model.users[1].status = "Играю в шахматы";

  model.spaces.push_back({1, "Кестрел-клуб", alice, {alice, boris, vera, demo}, false});
  model.spaces.push_back({2, "Игровой вечер", boris, {boris, alice, demo}, false});
  model.spaces.push_back({3, "", alice, {alice, boris}, true});

  model.contacts.push_back({alice, boris, true});
  model.contacts.push_back({vera, alice, true});
  // A join link's code for "Игровой вечер", which vera is not in yet.
  model.community.codes[2] = "GameNight202";

  model.rooms.push_back({10, 1, "общий", "Обо всём понемногу", "", false});
  model.rooms.push_back({11, 1, "новости", "Объявления клуба", "", false});
  model.rooms.push_back({12, 1, "Голосовой", "", "", true});
  model.rooms.push_back({13, 1, "Сцена", "Вечер вопросов", "", true, true, vera});
  model.rooms.push_back({20, 2, "лобби", "Кто сегодня играет?", "", false});
  model.rooms.push_back({21, 2, "Голосовая гостиная", "", "", true});
  model.rooms.push_back({30, 3, "", "", "", false});
  model.rooms.push_back({31, 3, "", "", "", true});

  const std::int64_t t0 = 1766700000;  // a fixed day, so the demo reads the same every time
  model.add_message(10, alice, "Привет всем! Добро пожаловать в Кестрел-клуб 👋", t0);
  model.add_message(10, boris, "Привет, Алиса! Рад быть здесь.", t0 + 60);
  model.add_message(10, vera, "Кто сегодня вечером в голосовом?", t0 + 120);
  model.add_message(10, demo, "Привет от демо-аккаунта!", t0 + 180);
  model.add_message(11, alice, "Встреча клуба в пятницу в 19:00.", t0 + 240);
  model.add_message(20, boris, "Игровой вечер начинается в 21:00 по Москве.", t0 + 300);
  model.add_message(30, alice, "Борис, ты видел новый канал?", t0 + 360);
  model.add_message(30, boris, "Да, отличная идея!", t0 + 420);
  load_demo_roles(model);

  ServiceBot bot;
  bot.uid = model.moderation.next_bot++;
  bot.space = 1;
  bot.room = 10;
  bot.name = "Кестрел-бот";
  bot.command = "/help";
  bot.response = "Привет, {user}! Я бот клуба. Нажмите кнопку или наберите команду.";
  bot.commands = nlohmann::json::array(
      {{{"command", "/rules"}, {"response", "Правила клуба: уважайте друг друга, не спамьте и помогайте новичкам."}},
       {{"command", "/events"}, {"response", "Встреча клуба — в пятницу в 19:00 в канале «Голосовой»."}}});
  bot.welcome = "Добро пожаловать в Кестрел-клуб, {user}! Наберите /help, чтобы узнать, что я умею.";
  model.moderation.bots.push_back(bot);
}
