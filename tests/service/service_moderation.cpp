#include "service_moderation.h"

#include <algorithm>
#include <random>

#include "service_model.h"

using nlohmann::json;

namespace {
constexpr const char* NO_RIGHTS = "Недостаточно прав";
constexpr const char* NO_TEXT_ROOM = "Выберите текстовый канал";
constexpr const char* NO_BOT = "Бот не найден";
constexpr const char* WRONG_LOGIN = "Неверный логин участника";
constexpr std::size_t TOKEN_CHARS = 48;
constexpr std::size_t BOT_COMMANDS_MAX = 24;

std::int64_t int_of(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}
std::string text_of(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// A missing or null switch keeps `fallback`; anything but true is off.
bool switch_of(const json& o, const char* key, bool fallback) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return fallback;
  return it->is_boolean() && it->get<bool>();
}

std::string new_token() {
  static constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  std::string out;
  for (std::size_t i = 0; i < TOKEN_CHARS; ++i) out.push_back(alphabet[pick(random)]);
  return out;
}

bool owns(const ServiceModel& model, std::int64_t uid, std::int64_t space) {
  const ServiceSpace* s = model.space(space);
  return s && !s->conversation && s->owner == uid;
}

bool is_text_room_of(const ServiceModel& model, std::int64_t room, std::int64_t space) {
  const ServiceRoom* r = model.room(room);
  return r && r->space == space && !r->voice;
}

void refuse(CommunityOutcome& out, const char* why) { out.to_sender.push_back({{"t", "error"}, {"message", why}}); }

void refresh_members(const ServiceModel& model, std::int64_t space, CommunityOutcome& out) {
  if (const ServiceSpace* s = model.space(space))
    for (std::int64_t member : s->members) out.fresh_state.insert(member);
}

void hand_over_token(ServiceBot& bot, CommunityOutcome& out) {
  bot.token = new_token();
  out.to_sender.push_back({{"t", "bot_key"}, {"space", bot.space}, {"user", bot.uid}, {"token", bot.token}});
}

json clean_commands(const json& commands) {
  json out = json::array();
  if (!commands.is_array()) return out;
  for (const json& entry : commands) {
    if (out.size() == BOT_COMMANDS_MAX) break;
    if (!entry.is_object()) continue;
    out.push_back({{"command", text_of(entry, "command")}, {"response", text_of(entry, "response")}});
  }
  return out;
}

json bot_record(const ServiceBot& b) {
  return {{"uid", b.uid},
          {"gid", b.space},
          {"name", b.name},
          {"rid", b.room},
          {"active", b.active ? 1 : 0},
          {"can_send", b.can_send ? 1 : 0},
          {"can_read", b.can_read ? 1 : 0},
          {"command", b.command},
          {"response", b.response},
          {"commands", b.commands},
          {"welcome", b.welcome}};
}
// The new owner must be another member, named by id and by their login.
void handle_transfer(ServiceModel& model, std::int64_t uid, std::int64_t space, const json& message,
                     CommunityOutcome& out) {
  const std::int64_t target = int_of(message, "user");
  const ServiceUser* heir = model.user(target);
  if (target == uid || !heir || !model.is_member(target, space) || heir->login.empty() ||
      heir->login != text_of(message, "login")) {
    refuse(out, WRONG_LOGIN);
    return;
  }
  for (auto& s : model.spaces)
    if (s.id == space) s.owner = target;
  model.moderation.moderators.erase({space, target});
  model.moderation.moderators.insert({space, uid});
  out.changed = true;
  refresh_members(model, space, out);
}
}  // namespace

void add_moderation_state(const ServiceModel& model, std::int64_t uid, json& state) {
  json bots = json::array();
  for (const ServiceBot& b : model.moderation.bots)
    if (model.is_member(uid, b.space)) bots.push_back(bot_record(b));
  state["bots"] = std::move(bots);
  if (auto spaces = state.find("spaces"); spaces != state.end() && spaces->is_array())
    for (json& record : *spaces) {
      const std::int64_t id = int_of(record, "id");
      const ServiceSpace* s = model.space(id);
      if (s && s->owner != uid && model.moderation.moderators.count({id, uid})) record["role"] = 1;
    }
}

bool handle_moderation_request(ServiceModel& model, std::int64_t uid, const json& message, CommunityOutcome& out) {
  const std::string t = text_of(message, "t");
  if (t != "bot_save" && t != "bot_rotate" && t != "bot_delete" && t != "transfer") return false;
  const std::int64_t space = int_of(message, "space");
  if (!owns(model, uid, space)) {
    refuse(out, NO_RIGHTS);
    return true;
  }
  if (t == "transfer") {
    handle_transfer(model, uid, space, message, out);
    return true;
  }
  auto& bots = model.moderation.bots;
  const std::int64_t user = int_of(message, "user");
  auto found =
      std::find_if(bots.begin(), bots.end(), [&](const ServiceBot& b) { return b.uid == user && b.space == space; });
  if (t == "bot_save") {
    const std::int64_t room = int_of(message, "room");
    if (!is_text_room_of(model, room, space)) {
      refuse(out, NO_TEXT_ROOM);
      return true;
    }
    if (user != 0 && found == bots.end()) {
      refuse(out, NO_BOT);
      return true;
    }
    const bool fresh = user == 0;
    if (fresh) {
      ServiceBot created;
      created.uid = model.moderation.next_bot++;
      created.space = space;
      bots.push_back(created);
      found = bots.end() - 1;
    }
    ServiceBot& bot = *found;
    const bool moved = !fresh && bot.room != room;
    bot.room = room;
    bot.name = text_of(message, "name").empty() ? "Робот" : text_of(message, "name");
    bot.command = text_of(message, "command");
    bot.response = text_of(message, "response");
    bot.welcome = text_of(message, "welcome");
    bot.commands = clean_commands(message.value("commands", json()));
    bot.active = switch_of(message, "active", true);
    bot.can_send = switch_of(message, "send", true);
    bot.can_read = switch_of(message, "read", false);
    // A token is tied to its room: a new bot and a moved one get a new one.
    if (fresh || moved) hand_over_token(bot, out);
  } else if (found == bots.end()) {
    refuse(out, NO_BOT);
    return true;
  } else if (t == "bot_rotate") {
    hand_over_token(*found, out);
  } else {
    bots.erase(found);
  }
  refresh_members(model, space, out);
  return true;
}
