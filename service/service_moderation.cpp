/*
 * Answers the requests about a space's bots, its message filter and its ownership, and posts what
 * the bots say. Requests enter through handle_moderation_request, which either answers them or
 * leaves them to its caller. Command answers, button presses and greetings all end in post_as_bot,
 * which adds a message to the model and, for a command, a card that press_bot_button later checks
 * a press against. The shared data is `model.moderation`, and results leave through the
 * CommunityOutcome or as returned "post" messages. Posting can move the model's storage, so code
 * that posts works on copies of bots and messages.
 */
#include "service_moderation.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <tuple>

#include "base/text_case.h"
#include "json_fields.h"
#include "service_model.h"
#include "service_limits.h"
#include "service_random.h"
#include "service_roles.h"
#include "service_rooms.h"

using nlohmann::json;

namespace {
constexpr const char* NO_RIGHTS = "Недостаточно прав";
constexpr const char* NO_TEXT_ROOM = "Выберите текстовый канал";
constexpr const char* NO_BOT = "Бот не найден";
constexpr const char* WRONG_LOGIN = "Неверный логин участника";
constexpr const char* FILTERED = "Сообщение отклонено фильтром сервера";
constexpr std::size_t FILTER_TERMS_MAX = 40;
constexpr std::int64_t FILTER_MENTIONS_MAX = 40;
constexpr std::int64_t REPEAT_SECONDS = 60;
constexpr std::size_t TOKEN_CHARS = 48;
constexpr std::size_t BOT_COMMANDS_MAX = 24;

// A missing or null switch keeps `fallback`; anything but true is off.
bool switch_of(const json& o, const char* key, bool fallback) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return fallback;
  return it->is_boolean() && it->get<bool>();
}

std::string new_token() { return random_text(TOKEN_CHARS); }

// An unknown room, a room of another space and a voice room all fail alike.
bool is_text_room_of(const ServiceModel& model, std::int64_t room, std::int64_t space) {
  const ServiceRoom* r = model.room(room);
  return r && r->space == space && !r->voice;
}

// Marks the members of the space for a fresh state; an unknown space marks nobody.
void refresh_members(const ServiceModel& model, std::int64_t space, CommunityOutcome& out) {
  if (const ServiceSpace* s = model.space(space))
    for (std::int64_t member : s->members) out.fresh_state.insert(member);
}

// Replaces the bot's token and sends the new one to the requester alone. The bot's uid and space
// must be set before the call, since the message carries both.
void hand_over_token(ServiceBot& bot, CommunityOutcome& out) {
  bot.token = new_token();
  out.to_sender.push_back({{"t", "bot_key"}, {"space", bot.space}, {"user", bot.uid}, {"token", bot.token}});
}

// Rebuilds each entry from its two known keys, so other fields a client sends are not stored.
// Entries that are not objects are skipped and do not count towards the limit. Entries with a
// blank command or an empty answer stay in the list here; bot_commands leaves them out when it
// reads them.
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

// The first text of a bot over its size, in words; empty when all fit.
std::string bot_texts_refusal(const json& message) {
  namespace limit = service_limits;
  for (const auto& [key, max, what] :
       {std::tuple{"name", limit::NAME_CHARS, "Имя бота"}, std::tuple{"command", limit::BOT_COMMAND_CHARS, "Команда"},
        std::tuple{"response", limit::BOT_TEXT_CHARS, "Ответ на команду"},
        std::tuple{"welcome", limit::BOT_TEXT_CHARS, "Приветствие"}})
    if (auto refusal = length_refusal(text_of(message, key), max, what); !refusal.empty()) return refusal;
  // Every object entry is measured, even those past the count that clean_commands keeps: with 30
  // entries, an overlong 30th still refuses the save.
  if (auto it = message.find("commands"); it != message.end() && it->is_array())
    for (const json& entry : *it) {
      if (!entry.is_object()) continue;
      if (auto refusal = length_refusal(text_of(entry, "command"), limit::BOT_COMMAND_CHARS, "Команда");
          !refusal.empty())
        return refusal;
      if (auto refusal = length_refusal(text_of(entry, "response"), limit::BOT_TEXT_CHARS, "Автоответ");
          !refusal.empty())
        return refusal;
    }
  return {};
}

// The record goes into the state of every member of the space, so it leaves the token out;
// hand_over_token is what delivers that.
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
// Filter phrases match whatever the letter case, Cyrillic included.
std::string folded(const std::string& text) { return utf8_lower(text); }

// ---- Bots ----
constexpr const char* BUTTON_GONE = "Эта кнопка больше не работает";
constexpr std::int64_t BOT_CARD_COLOR = 4;

// Text of blanks alone has to return early, because substr from npos throws. For "  /hi \n" the
// first kept byte is 2 and the last is 4, so 3 bytes remain: "/hi".
std::string trim_blank(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// "{user}" and "{args}" of an answer filled in one pass, so a name or a
// text that holds either marker is taken as it stands.
std::string fill_answer(const std::string& answer, const std::string& user, const std::string& args) {
  std::string out;
  for (std::size_t i = 0; i < answer.size();) {
    // Near the end compare looks at the shorter rest, which then just differs from the marker.
    // Inserted text is never scanned again: "Hi {user}" for a user named "{args}" gives "Hi
    // {args}".
    if (answer.compare(i, 6, "{user}") == 0) {
      out += user;
      i += 6;
    } else if (answer.compare(i, 6, "{args}") == 0) {
      out += args;
      i += 6;
    } else {
      out += answer[i++];
    }
  }
  return out;
}

// Each (command, answer) of a bot, the main one first; commands without an
// answer are left to the bot's own program.
std::vector<std::pair<std::string, std::string>> bot_commands(const ServiceBot& bot) {
  // The pairs are copies, so a caller may post while it walks them. Both the matching in
  // bot_answer and the buttons in post_as_bot read this list, so its order decides which command
  // wins and which ones get a button.
  std::vector<std::pair<std::string, std::string>> out;
  if (!trim_blank(bot.command).empty() && !bot.response.empty()) out.emplace_back(trim_blank(bot.command), bot.response);
  if (bot.commands.is_array())
    for (const json& entry : bot.commands) {
      const std::string command = trim_blank(text_of(entry, "command")), response = text_of(entry, "response");
      if (!command.empty() && !response.empty()) out.emplace_back(command, response);
    }
  return out;
}

// An unknown user gives an empty name, so "{user}" is then filled with nothing.
std::string person_name(const ServiceModel& model, std::int64_t uid) {
  const ServiceUser* u = model.user(uid);
  return u ? u->name : std::string();
}

// Posts `text` as the bot, with a card that names the command and offers
// the bot's commands as buttons.
json post_as_bot(ServiceModel& model, const ServiceBot& bot, const std::string& answer, const std::string& args,
                 std::int64_t uid, const std::string& command, std::int64_t reply) {
  // The message is added first because its id is the key of the card, by which
  // add_moderation_record and press_bot_button find it again. `m` refers into the model, so no
  // other message may be added while it is in use.
  ServiceMessage& m = model.add_message(bot.room, bot.uid, fill_answer(answer, person_name(model, uid), args));
  m.reply = reply;
  // A greeting passes an empty command and so gets no card.
  if (!command.empty()) {
    json buttons = json::array();
    // A button's id is the command itself, which lets press_bot_button hand it to bot_answer as if
    // it were typed text.
    for (const auto& [name, answer] : bot_commands(bot))
      if (buttons.size() < BOT_CARD_BUTTONS_MAX) buttons.push_back({{"label", name}, {"id", name}});
    model.moderation.cards[m.id] = {{"title", bot.name},
                                    {"description", "Команды бота: нажмите кнопку, чтобы вызвать её."},
                                    {"fields", json::array({{{"name", "Команда"}, {"value", command}},
                                                            {{"name", "Для"}, {"value", person_name(model, uid)}}})},
                                    {"buttons", buttons},
                                    {"color", BOT_CARD_COLOR}};
  }
  return {{"t", "post"}, {"room", m.room}, {"id", m.id}, {"post", model.message_record(m)}, {"new", true}};
}

// The bot's answer to `text` when it begins with one of its commands.
std::optional<json> bot_answer(ServiceModel& model, const ServiceBot& bot, const std::string& text, std::int64_t uid,
                               std::int64_t reply) {
  const std::string trimmed = trim_blank(text);
  // Without a blank, find_first_of gives npos and the whole text is the word. "/Roll 2 6" gives
  // the word "/Roll", which matches the command "/roll", and the arguments "2 6". "/rolling" does
  // not match, as the whole first word is compared.
  const std::string word = trimmed.substr(0, trimmed.find_first_of(" \t\n"));
  for (const auto& [command, response] : bot_commands(bot)) {
    if (folded(word) != folded(command)) continue;
    // The first match ends the search, so the main command wins over an extra one of the same
    // name.
    return post_as_bot(model, bot, response, trim_blank(trimmed.substr(word.size())), uid, command, reply);
  }
  return std::nullopt;
}

// The pointer leads into the bots vector and is good only until a bot is added or removed; null
// means that `uid` is no bot.
const ServiceBot* bot_of(const ServiceModel& model, std::int64_t uid) {
  for (const ServiceBot& b : model.moderation.bots)
    if (b.uid == uid) return &b;
  return nullptr;
}

// A press of a card's button: the bot answers the button's command as if
// the presser had typed it.
void press_bot_button(ServiceModel& model, std::int64_t uid, const json& message, std::int64_t now,
                      CommunityOutcome& out) {
  const std::int64_t room = int_of(message, "room");
  const ServiceMessage* card_message = model.message(int_of(message, "id"));
  const ServiceBot* bot = card_message ? bot_of(model, card_message->uid) : nullptr;
  auto card = card_message ? model.moderation.cards.find(card_message->id) : model.moderation.cards.end();
  // A missing action becomes a null value, which fails the string test below and leaves `offered`
  // false.
  const json& action = message.contains("action") ? message["action"] : json();
  bool offered = false;
  // The press must name a button the card really holds, so a client cannot call a command by
  // sending an arbitrary id.
  if (card != model.moderation.cards.end() && action.is_string())
    for (const json& button : list_of(card->second, "buttons")) offered = offered || button.value("id", json()) == action;
  // One refusal covers a deleted or inactive bot, a bot since moved to another room, a room the
  // presser cannot see and a button not on the card. A bot found here implies a message found, so
  // `card_message` is not null once the first test has passed.
  if (!bot || !bot->active || card_message->room != room || bot->room != room || !model.can_see_room(uid, room) ||
      !offered) {
    out.refuse(BUTTON_GONE);
    return;
  }
  // A press makes the bot post, so the presser must be allowed to post in the room, as for typed
  // text.
  if (const std::string refusal = posting_refusal(model, uid, room, now); !refusal.empty()) {
    out.refuse(refusal.c_str());
    return;
  }
  // Confirmed before the answer is looked up: if the bot's commands have changed since the card
  // was posted, the press is confirmed but nothing is posted.
  out.to_sender.push_back({{"t", "button_sent"}});
  const ServiceBot answering = *bot;  // posting may move the bots' storage
  // The reply id is 0 because no typed message stands behind a press.
  if (auto post = bot_answer(model, answering, action.get<std::string>(), uid, 0)) {
    for (std::int64_t member : model.room_audience(room)) out.to_user.push_back({member, *post});
    out.changed = true;
  }
}

// Turns the stored text into folded phrases, one a line, without the blanks around them. "Spam
// \r\n\n Foo" gives "spam" and "foo"; the blank line is dropped and does not count towards the
// limit. An empty phrase must never get through, since it would be found in every message.
std::vector<std::string> filter_phrases(const std::string& terms) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= terms.size() && out.size() < FILTER_TERMS_MAX) {
    std::size_t end = terms.find('\n', start);
    if (end == std::string::npos) end = terms.size();
    std::string phrase = terms.substr(start, end - start);
    while (!phrase.empty() && (phrase.back() == ' ' || phrase.back() == '\r')) phrase.pop_back();
    while (!phrase.empty() && phrase.front() == ' ') phrase.erase(phrase.begin());
    if (!phrase.empty()) out.push_back(folded(phrase));
    // On the last line `end` is the size of the text, so `start` passes it and the loop ends.
    start = end + 1;
  }
  return out;
}

// Why the filter of the room's space stops this text; empty when it passes.
// Whoever may moderate messages is not checked.
std::string filter_verdict(ServiceModel& model, std::int64_t uid, std::int64_t room, const std::string& body,
                           std::int64_t now) {
  const ServiceRoom* r = model.room(room);
  if (!r) return {};
  const ServiceSpace* s = model.space(r->space);
  auto filter = model.moderation.filters.find(r->space);
  // A space without a filter lets everything pass.
  if (!s || filter == model.moderation.filters.end() ||
      (space_rights(model, uid, r->space, now) & service_rights::MODERATE_MESSAGES) != 0)
    return {};
  const ServiceFilter& f = filter->second;
  const std::string lowered = folded(body);
  for (const std::string& phrase : filter_phrases(f.terms))
    if (lowered.find(phrase) != std::string::npos) return "фраза «" + phrase + "»";
  if (f.links && (lowered.find("http://") != std::string::npos || lowered.find("https://") != std::string::npos ||
                  lowered.find("www.") != std::string::npos))
    return "ссылка";
  // With a limit of 3, three "@" pass and a fourth stops the text. The characters are counted,
  // whether or not they name somebody.
  if (f.mentions > 0 && std::count(body.begin(), body.end(), '@') > f.mentions) return "упоминания";
  // This check comes last because it writes: a text stopped by an earlier rule is not remembered
  // as the last one.
  if (f.repeat) {
    auto& last = model.moderation.last_text[{uid, room}];
    // A text that passed at second 100 is refused at 159 and passes again at 160. A refused repeat
    // leaves the stored time alone, so trying again does not lengthen the wait. Only the latest
    // text per user and room is kept, and it is compared byte for byte, letter case included.
    const bool repeated = last.first == body && now - last.second < REPEAT_SECONDS;
    if (!repeated) last = {body, now};
    if (repeated) return "повтор";
  }
  return {};
}

json filter_record(std::int64_t space, const ServiceFilter& f) {
  return {{"gid", space},
          {"terms", f.terms},
          {"links", f.links ? 1 : 0},
          {"repeat", f.repeat ? 1 : 0},
          {"mentions", f.mentions}};
}

// The new owner must be another member, named by id and by their login.
bool handle_transfer(ServiceModel& model, std::int64_t uid, std::int64_t space, const json& message,
                     CommunityOutcome& out) {
  const std::int64_t target = int_of(message, "user");
  const ServiceUser* heir = model.user(target);
  // An heir with an empty login is turned down, so an empty "login" in the request can never count
  // as a match.
  if (target == uid || !heir || !model.is_member(target, space) || heir->login.empty() ||
      heir->login != text_of(message, "login")) {
    out.refuse(WRONG_LOGIN);
    return false;
  }
  for (auto& s : model.spaces)
    if (s.id == space) s.owner = target;
  // The heir no longer needs the moderator entry as owner, while the former owner gets one, which
  // add_moderation_state shows as role 1.
  model.moderation.moderators.erase({space, target});
  model.moderation.moderators.insert({space, uid});
  out.changed = true;
  refresh_members(model, space, out);
  return true;
}
}  // namespace

// The name is read from the bot as it is now, so renaming a bot also renames the author of its
// older messages. Once a bot is deleted, its messages are recorded with "bot" 0 and without their
// cards.
void add_moderation_record(const ServiceModel& model, const ServiceMessage& m, json& record) {
  const ServiceBot* bot = bot_of(model, m.uid);
  record["bot"] = bot ? 1 : 0;
  if (!bot) return;
  record["author"] = bot->name;
  if (auto card = model.moderation.cards.find(m.id); card != model.moderation.cards.end()) record["card"] = card->second;
}

std::vector<json> answer_bot_commands(ServiceModel& model, const ServiceMessage& posted) {
  std::vector<json> out;
  if (bot_of(model, posted.uid)) return out;  // bots never answer each other
  const std::int64_t room = posted.room, uid = posted.uid, id = posted.id;
  const std::string body = posted.body;  // posting below may move the messages
  // A copy, because posting may move the bots' storage. Several active bots in one room may each
  // answer the same message.
  const std::vector<ServiceBot> bots = model.moderation.bots;
  for (const ServiceBot& bot : bots)
    if (bot.active && bot.room == room)
      if (auto post = bot_answer(model, bot, body, uid, id)) out.push_back(std::move(*post));
  return out;
}

// Each greeting goes to the bot's own room, which is checked again here, as the room was last
// checked when the bot was saved.
std::vector<json> greet_new_member(ServiceModel& model, std::int64_t space, std::int64_t uid) {
  std::vector<json> out;
  const std::vector<ServiceBot> bots = model.moderation.bots;
  for (const ServiceBot& bot : bots)
    if (bot.active && bot.space == space && !bot.welcome.empty() && is_text_room_of(model, bot.room, space))
      out.push_back(post_as_bot(model, bot, bot.welcome, "", uid, "", 0));
  return out;
}

void add_moderation_state(const ServiceModel& model, std::int64_t uid, json& state) {
  json bots = json::array();
  for (const ServiceBot& b : model.moderation.bots)
    if (model.is_member(uid, b.space)) bots.push_back(bot_record(b));
  state["bots"] = std::move(bots);
  json filters = json::array();
  for (const auto& [space, f] : model.moderation.filters)
    if (model.is_member(uid, space)) filters.push_back(filter_record(space, f));
  state["filters"] = std::move(filters);
  add_room_state(model, uid, static_cast<std::int64_t>(std::time(nullptr)), state);
  // This marks records already in `state`, so the caller must have filled "spaces" before; without
  // that list no role is set.
  if (auto spaces = state.find("spaces"); spaces != state.end() && spaces->is_array())
    for (json& record : *spaces) {
      const std::int64_t id = int_of(record, "id");
      const ServiceSpace* s = model.space(id);
      if (s && s->owner != uid && model.moderation.moderators.count({id, uid})) record["role"] = 1;
    }
}

// True means the request has been dealt with, refusals included, and the caller must not handle it
// again. False for a "send" or "edit" means that the text may go on, and the filter may by then
// have remembered it for its repeat check.
bool handle_moderation_request(ServiceModel& model, std::int64_t uid, const json& message, std::int64_t now,
                               CommunityOutcome& out) {
  const std::string t = text_of(message, "t");
  if (t == "send" || t == "edit") {
    const std::int64_t room = int_of(message, "room");
    const std::string body = text_of(message, "body");
    // The right to post is tested before the filter, so a text refused here leaves no trace in the
    // audit or in the repeat check. "restore" hands the text back to its sender.
    if (const std::string refusal = posting_refusal(model, uid, room, now); !refusal.empty()) {
      out.to_sender.push_back({{"t", "error"}, {"message", refusal}, {"restore", {{"room", room}, {"body", body}}}});
      return true;
    }
    // Text for a room the user cannot see is not filtered; returning false leaves that request to
    // the caller.
    const std::string why = model.can_see_room(uid, room) ? filter_verdict(model, uid, room, body, now) : "";
    if (why.empty()) return false;
    out.to_sender.push_back({{"t", "error"}, {"message", FILTERED}, {"restore", {{"room", room}, {"body", body}}}});
    // The room exists here, since filter_verdict gives a reason only for a known one. The reason
    // goes to the audit, while the sender gets just the general refusal.
    record_audit(model, model.room(room)->space, uid, now, "filtered", why);
    out.changed = true;
    return true;
  }
  if (t == "bot_button") {
    press_bot_button(model, uid, message, now, out);
    return true;
  }
  if (is_room_request(t)) {
    handle_room_request(model, uid, message, now, out);
    return true;
  }
  if (t != "bot_save" && t != "bot_rotate" && t != "bot_delete" && t != "transfer" && t != "automod") return false;
  const std::int64_t space = int_of(message, "space");
  if (t == "automod") {
    // The filter needs the right to manage the server; the bot and transfer requests further down
    // need the owner.
    if ((space_rights(model, uid, space, now) & service_rights::MANAGE_SERVER) == 0) {
      out.refuse(NO_RIGHTS);
      return true;
    }
    if (auto refusal = length_refusal(text_of(message, "terms"), service_limits::FILTER_TERMS_CHARS, "Список фраз");
        !refusal.empty()) {
      out.refuse(refusal.c_str());
      return true;
    }
    // The lookup creates the filter on first use, so it has to follow the checks, or a refused
    // request would leave an empty filter behind. Each save replaces the whole filter: a switch
    // missing from the request is turned off.
    ServiceFilter& f = model.moderation.filters[space];
    f.terms = text_of(message, "terms");
    f.links = switch_of(message, "links", false);
    f.repeat = switch_of(message, "repeat", false);
    // A value of -3 becomes 0, which means no limit, and 100 becomes 40.
    f.mentions = std::clamp<std::int64_t>(int_of(message, "mentions"), 0, FILTER_MENTIONS_MAX);
    // Counts the phrases that take effect, not the lines typed.
    record_audit(model, space, uid, now, "automod", "фраз: " + std::to_string(filter_phrases(f.terms).size()));
    out.changed = true;
    refresh_members(model, space, out);
    return true;
  }
  if (!model.owns_server(uid, space)) {
    out.refuse(NO_RIGHTS);
    return true;
  }
  if (t == "transfer") {
    const std::int64_t heir = int_of(message, "user");
    // After a successful transfer the heir is known to exist, which the login lookup for the audit
    // relies on.
    if (handle_transfer(model, uid, space, message, out))
      record_audit(model, space, uid, now, "transfer", "@" + model.user(heir)->login);
    return true;
  }
  auto& bots = model.moderation.bots;
  const std::int64_t user = int_of(message, "user");
  // Both ids must match, so an owner cannot reach a bot of another space by its uid.
  auto found =
      std::find_if(bots.begin(), bots.end(), [&](const ServiceBot& b) { return b.uid == user && b.space == space; });
  // Copied now because the audit entry is written after a deleted bot is gone.
  std::string bot_name = found == bots.end() ? std::string() : found->name;
  if (t == "bot_save") {
    const std::int64_t room = int_of(message, "room");
    // All refusals of a save come before the first change, so a refused one leaves the bots as
    // they were.
    if (!is_text_room_of(model, room, space)) {
      out.refuse(NO_TEXT_ROOM);
      return true;
    }
    // User 0 asks for a new bot; any other id must already exist and is not created on request.
    if (user != 0 && found == bots.end()) {
      out.refuse(NO_BOT);
      return true;
    }
    if (std::string refusal = bot_texts_refusal(message); !refusal.empty()) {
      out.refuse(refusal.c_str());
      return true;
    }
    const bool fresh = user == 0;
    // Only a new bot is counted against the limit, so the bots of a full space can still be
    // edited.
    if (fresh && std::count_if(bots.begin(), bots.end(), [&](const ServiceBot& b) { return b.space == space; }) >=
                     static_cast<std::ptrdiff_t>(service_limits::SPACE_BOTS)) {
      out.refuse(("На сервере уже " + std::to_string(service_limits::SPACE_BOTS) + " ботов").c_str());
      return true;
    }
    if (fresh) {
      ServiceBot created;
      // The counter only goes up here, so a new bot does not take over the uid, and with it the
      // messages, of a deleted one.
      created.uid = model.moderation.next_bot++;
      created.space = space;
      bots.push_back(created);
      // push_back may move the vector and leave the old iterator invalid.
      found = bots.end() - 1;
    }
    ServiceBot& bot = *found;
    // Compared before the room is overwritten on the next line.
    const bool moved = !fresh && bot.room != room;
    bot.room = room;
    bot.name = text_of(message, "name").empty() ? "Робот" : text_of(message, "name");
    bot.command = text_of(message, "command");
    bot.response = text_of(message, "response");
    bot.welcome = text_of(message, "welcome");
    bot.commands = clean_commands(message.value("commands", json()));
    // An edit falls back to these same defaults: a switch left out is reset, not kept at its
    // earlier value.
    bot.active = switch_of(message, "active", true);
    bot.can_send = switch_of(message, "send", true);
    bot.can_read = switch_of(message, "read", false);
    // A token is tied to its room: a new bot and a moved one get a new one.
    if (fresh || moved) hand_over_token(bot, out);
    bot_name = bot.name;
  } else if (found == bots.end()) {
    out.refuse(NO_BOT);
    return true;
  } else if (t == "bot_rotate") {
    // The bot keeps its room and settings; only the token changes.
    hand_over_token(*found, out);
  } else {
    // Leaves `found` invalid, so nothing below may use it; the audit takes the copied name.
    bots.erase(found);
  }
  // Only a save, rotation or deletion that went through gets here, and the request's type serves
  // as the audit action.
  record_audit(model, space, uid, now, t, bot_name);
  refresh_members(model, space, out);
  return true;
}
