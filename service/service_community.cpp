/*
 * Carries out the community requests of a signed-in user: invitations and joining, events,
 * bookmarks, custom emoji, threads and polls. handle_community_request picks the branch by "t",
 * checks rights and limits, edits the ServiceCommunity inside the model and fills a
 * CommunityOutcome with replies, messages for others, members due a fresh state and the changed
 * flag. Nothing is sent from here. The add_ functions put the same data into states and message
 * records, and to_document and from_document turn it into JSON and back, so their field names have
 * to agree.
 */
#include "service_community.h"

#include <algorithm>
#include <string_view>
#include <tuple>

#include "json_fields.h"
#include "service_limits.h"
#include "service_model.h"
#include "service_moderation.h"
#include "service_random.h"

using nlohmann::json;

namespace {
// Temporary links live between ten minutes and thirty days and let 1 to 100 people in.
constexpr std::int64_t INVITE_SECONDS_MIN = 600, INVITE_SECONDS_MAX = 2592000;
// Requests outside these ranges are clamped, not refused.
constexpr std::int64_t INVITE_QUOTA_MIN = 1, INVITE_QUOTA_MAX = 100;
// An event lasts from five minutes up to a full day.
constexpr std::int64_t EVENT_MINUTES_MIN = 5, EVENT_MINUTES_MAX = 1440;
// How many messages "locate" returns, the located one included.
constexpr std::size_t LOCATE_PAGE = 60;
constexpr const char* NO_RIGHTS = "Недостаточно прав";
constexpr const char* INVITE_INVALID = "Приглашение недействительно";
// Voting in a poll is a reaction right.
constexpr std::int64_t POLL_VOTE_RIGHT = 0x8;
constexpr const char* BANNED = "Вам закрыт доступ к этому серверу";

// The alphabet leaves out I, O, l, 0 and 1, which are easily mistaken for one another when a code
// is copied by hand.
std::string new_code(std::size_t length) {
  return random_text(length, "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
}

// Returns a reference, so an unknown space needs the static empty list to refer to. The reference
// reads the live member list: do not add or remove members while looping over it.
const std::vector<std::int64_t>& members_of(const ServiceModel& model, std::int64_t space) {
  static const std::vector<std::int64_t> none;
  const ServiceSpace* s = model.space(space);
  return s ? s->members : none;
}

// Expired invitations are filtered out here, not deleted. A used-up one is still listed until it
// expires, with "uses" equal to "quota".
json invitations(const ServiceModel& model, std::int64_t space, std::int64_t now) {
  json list = json::array();
  for (const auto& i : model.community.invites)
    if (i.space == space && i.expires > now)
      list.push_back(
          {{"code", i.code}, {"expires", i.expires}, {"uses", i.uses}, {"quota", i.quota}, {"role_id", i.role_id}});
  return {{"t", "invitations"}, {"space", space}, {"list", list}};
}

// Built for one user: it holds only the events of spaces they belong to, and "going" tells whether
// they attend themselves, while "total" counts everyone.
json calendar_of(const ServiceModel& model, std::int64_t uid) {
  json list = json::array();
  for (const auto& e : model.community.events) {
    if (!model.is_member(uid, e.space)) continue;
    list.push_back({{"id", e.id},
                    {"gid", e.space},
                    {"rid", e.room},
                    {"name", e.name},
                    {"topic", e.topic},
                    {"at", e.at},
                    {"minutes", e.minutes},
                    {"going", e.going.count(uid) ? 1 : 0},
                    {"total", static_cast<std::int64_t>(e.going.size())}});
  }
  return list;
}

// Each member gets a calendar of their own, since "going" and the set of spaces differ from person
// to person.
void calendar_to_members(const ServiceModel& model, std::int64_t space, CommunityOutcome& out) {
  for (std::int64_t member : members_of(model, space))
    out.to_user.push_back({member, {{"t", "calendar"}, {"list", calendar_of(model, member)}}});
}

// Only notes who needs a new state; the state itself is not built here.
void state_to_members(const ServiceModel& model, std::int64_t space, CommunityOutcome& out) {
  for (std::int64_t member : members_of(model, space)) out.fresh_state.insert(member);
}

// Goes through the ids in the order they were saved and checks each again at reading time. A post
// that was deleted or whose room is now closed to the user is skipped but its id stays stored, so
// it shows again if access returns.
json saved_posts(const ServiceModel& model, std::int64_t uid) {
  json list = json::array();
  auto it = model.community.saved.find(uid);
  if (it != model.community.saved.end())
    for (std::int64_t id : it->second) {
      const ServiceMessage* m = model.message(id);
      if (!m || m->deleted || !model.can_see_room(uid, m->room)) continue;
      const ServiceUser* author = model.user(m->uid);
      list.push_back({{"id", m->id},
                      {"rid", m->room},
                      {"author", author ? author->name : ""},
                      {"at", m->at},
                      {"body", m->body},
                      {"filename", m->filename}});
    }
  return {{"t", "saved_posts"}, {"list", list}};
}

// A visible, not deleted message of `room`.
const ServiceMessage* room_message(const ServiceModel& model, std::int64_t uid, std::int64_t room, std::int64_t id) {
  const ServiceMessage* m = model.message(id);
  if (!m || m->deleted || m->room != room || !model.can_see_room(uid, room)) return nullptr;
  return m;
}

// Characters, not bytes: a Cyrillic letter is one.
std::size_t utf8_length(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Text of nothing but whitespace gives an empty string. Past that check a last character must
// exist, so the second search cannot fail: "  a b " has first 2 and last 4, and the 3 characters
// "a b" are kept.
std::string trim_spaces(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The changed message as a "post" to everyone who sees its room.
void post_to_room(const ServiceModel& model, const ServiceMessage& m, bool fresh, CommunityOutcome& out) {
  const json post{{"t", "post"}, {"room", m.room}, {"id", m.id}, {"post", model.message_record(m)}, {"new", fresh}};
  for (std::int64_t member : model.room_audience(m.room)) out.to_user.push_back({member, post});
}

// A poll posted with "send": the question is the body, each choice is
// trimmed, and empty ones are left out as the form does.
void post_poll(ServiceModel& model, std::int64_t uid, const json& message, CommunityOutcome& out) {
  const std::int64_t room = int_of(message, "room");
  if (!model.can_see_room(uid, room)) {
    out.refuse("Нет доступа к каналу");
    return;
  }
  const std::string question = trim_spaces(text_of(message, "body"));
  std::vector<std::string> choices;
  for (const json& choice : list_of(message, "choices")) {
    // An entry that is not a string counts as empty and is dropped with the blank ones.
    const std::string text = choice.is_string() ? trim_spaces(choice.get<std::string>()) : std::string();
    if (!text.empty()) choices.push_back(text);
  }
  if (question.empty() || utf8_length(question) > POLL_QUESTION_CHARS) {
    out.refuse("Вопрос опроса: от 1 до 300 символов");
    return;
  }
  // Counted after the blanks are gone: three entries of which two are blank make one choice, and
  // the poll is refused.
  if (choices.size() < POLL_CHOICES_MIN || choices.size() > POLL_CHOICES_MAX) {
    out.refuse("В опросе должно быть от 2 до 8 вариантов");
    return;
  }
  for (const std::string& choice : choices)
    if (utf8_length(choice) > POLL_CHOICE_CHARS) {
      out.refuse("Вариант ответа длиннее 100 символов");
      return;
    }
  ServiceMessage& m = model.add_message(room, uid, question);
  m.reply = int_of(message, "reply");
  // The choices are stored under the message's id before the post is built, so that the record can
  // carry them.
  model.community.polls[m.id].choices = std::move(choices);
  out.changed = true;
  post_to_room(model, m, true, out);
}

// One vote a person: a vote for another choice moves it, a second vote for
// the same choice takes it back.
void vote(ServiceModel& model, std::int64_t uid, const json& message, std::int64_t now, CommunityOutcome& out) {
  const std::int64_t room = int_of(message, "room");
  const ServiceMessage* m = room_message(model, uid, room, int_of(message, "id"));
  // A message that cannot be seen and a message without a poll both end up at end(), so they get
  // the same refusal. Past this check `m` is not null.
  auto poll = m ? model.community.polls.find(m->id) : model.community.polls.end();
  if (poll == model.community.polls.end()) {
    out.refuse("Опрос не найден");
    return;
  }
  if (model.community.closed_polls.count(m->id)) {
    out.refuse("Опрос завершён");
    return;
  }
  if ((room_rights(model, uid, room, now) & POLL_VOTE_RIGHT) == 0) {
    out.refuse(NO_RIGHTS);
    return;
  }
  auto it = message.find("choice");
  // A missing or non-integer choice becomes -1 and is refused below, and is not taken for choice
  // 0.
  const std::int64_t choice = it != message.end() && it->is_number_integer() ? it->get<std::int64_t>() : -1;
  if (choice < 0 || choice >= static_cast<std::int64_t>(poll->second.choices.size())) {
    out.refuse("Такого варианта нет");
    return;
  }
  std::vector<ServicePollVote>& votes = poll->second.votes;
  const auto mine = std::find_if(votes.begin(), votes.end(), [&](const ServicePollVote& v) { return v.uid == uid; });
  // Must be worked out before the erase, which invalidates `mine`. With a stored vote for 1, a new
  // vote for 1 only removes it, while a vote for 2 removes it and adds one for 2.
  const bool same = mine != votes.end() && mine->choice == choice;
  if (mine != votes.end()) votes.erase(mine);
  if (!same) votes.push_back({choice, uid});
  out.changed = true;
  post_to_room(model, *m, false, out);
}

// Looks among the temporary invitations first and then among the permanent codes. False means the
// code leads to no space here and nothing was changed, so the request stays unhandled; true covers
// refusals too.
bool join_by_code(ServiceModel& model, std::int64_t uid, const std::string& code, std::int64_t now,
                  CommunityOutcome& out) {
  ServiceCommunity& community = model.community;
  std::int64_t space = 0;
  ServiceInvite* invite = nullptr;
  // An empty code matches nothing, as a stored code may itself be empty, for instance after
  // from_document read an entry without one.
  for (auto& i : community.invites)
    if (!code.empty() && i.code == code) invite = &i;
  if (invite) {
    space = invite->space;
  } else {
    for (const auto& [id, permanent] : community.codes)
      if (!code.empty() && permanent == code) space = id;
    if (space == 0) return false;
  }
  ServiceSpace* target = nullptr;
  for (auto& s : model.spaces)
    if (s.id == space) target = &s;
  if (!target) return false;
  // A ban shuts every way in, the permanent code and each invitation.
  if (model.moderation.bans.count({space, uid})) {
    out.refuse(BANNED);
    return true;
  }
  // Comes before the expiry and quota check, so a member who follows an old link still gets the
  // space opened, and no use is spent.
  if (model.is_member(uid, space)) {
    out.to_sender.push_back({{"t", "open"}, {"space", space}});
    return true;
  }
  // With a quota of 1 the first join raises "uses" to 1, and the next person is refused because 1
  // >= 1. Permanent codes have neither limit.
  if (invite && (invite->expires <= now || invite->uses >= invite->quota)) {
    out.refuse(INVITE_INVALID);
    return true;
  }
  if (target->members.size() >= service_limits::SPACE_MEMBERS) {
    out.refuse("На сервере нет свободных мест");
    return true;
  }
  // From here on the user is in members_of, so the state, the owner's list and the greetings below
  // already count them in.
  target->members.push_back(uid);
  give_joining_roles(model, space, uid, invite ? invite->role_id : 0);
  if (invite) {
    ++invite->uses;
    // Remembers which role the invitation handed out, per space and user; a plain invitation
    // leaves no entry.
    if (invite->role_id > 0) community.badges[{space, uid}] = invite->role_id;
    // The owner's open list shows the use.
    out.to_user.push_back({target->owner, invitations(model, space, now)});
  }
  out.changed = true;
  state_to_members(model, space, out);
  out.to_sender.push_back({{"t", "open"}, {"space", space}});
  // The newcomer is among the recipients, having been added above.
  for (const json& greeting : greet_new_member(model, space, uid))
    for (std::int64_t member : members_of(model, space)) out.to_user.push_back({member, greeting});
  return true;
}
}  // namespace

// Makes the code on first request and keeps it, so later calls return the same one. The map is
// written through a const model, and the returned reference points into it: a later change of this
// code shows through.
const std::string& space_invite_code(const ServiceModel& model, std::int64_t space) {
  std::string& code = model.community.codes[space];
  if (code.empty()) code = new_code(8);
  return code;
}

// Extends a state that already exists: space records get their code, and a server's owner has
// "role" set to 2 over whatever the record held. Without a "spaces" array only the calendar and
// the emotes are added.
void add_community_state(const ServiceModel& model, std::int64_t uid, json& state) {
  if (auto spaces = state.find("spaces"); spaces != state.end() && spaces->is_array())
    for (auto& record : *spaces) {
      const std::int64_t id = int_of(record, "id");
      record["code"] = space_invite_code(model, id);
      if (model.owns_server(uid, id)) record["role"] = 2;
    }
  state["calendar"] = calendar_of(model, uid);
  json emotes = json::array();
  for (const auto& e : model.community.emotes)
    if (model.is_member(uid, e.space)) emotes.push_back({{"gid", e.space}, {"name", e.name}, {"image", e.image}});
  state["emotes"] = emotes;
}

// Counts replies by going through all messages for each record, so the cost grows with the whole
// history. Deleted replies and those from other rooms do not count. The poll fields are added only
// when the message has a poll, so their presence marks one.
void add_community_record(const ServiceModel& model, const ServiceMessage& m, json& record) {
  std::int64_t replies = 0;
  for (const auto& other : model.messages)
    if (other.reply == m.id && other.room == m.room && !other.deleted) ++replies;
  record["replies"] = replies;
  auto poll = model.community.polls.find(m.id);
  if (poll == model.community.polls.end()) return;
  json votes = json::array();
  for (const auto& v : poll->second.votes) votes.push_back({{"choice", v.choice}, {"uid", v.uid}});
  record["choices"] = poll->second.choices;
  record["votes"] = std::move(votes);
  record["closed"] = model.community.closed_polls.count(m.id) > 0;
}

// Takes a bare code or a whole link. Everything up to and including the marker is cut, then the
// slashes at the end: "#join/Ab3d//" gives "Ab3d". Text without a marker is used as it is.
std::string invite_code_of(const std::string& pasted) {
  std::string code = trim_spaces(pasted);
  for (const std::string_view marker : {std::string_view("#join/"), std::string_view("kestrune://join/")})
    if (const auto at = code.rfind(marker); at != std::string::npos) {
      code.erase(0, at + marker.size());
      break;
    }
  // The client's own links may end in any number of "/".
  while (!code.empty() && code.back() == '/') code.pop_back();
  return code;
}

// True means the request type belongs here, even when it was refused or quietly ignored; false
// passes it on to other handlers. out.changed is set where the stored community was written to, so
// a new branch that writes has to set it too.
bool handle_community_request(ServiceModel& model, std::int64_t uid, const json& message, std::int64_t now,
                              CommunityOutcome& out) {
  ServiceCommunity& community = model.community;
  const std::string t = text_of(message, "t");
  const std::int64_t space = int_of(message, "space");
  const std::int64_t room = int_of(message, "room");
  const std::int64_t id = int_of(message, "id");

  // ---- Invitations ----
  if (t == "invite_list" || t == "invite_add" || t == "invite_revoke" || t == "invite") {
    // Whoever may invite lists and adds plain invitations; an invitation that
    // hands out a role, revoking and a new permanent code stay the owner's.
    const bool plain = t == "invite_list" || (t == "invite_add" && int_of(message, "role_id") <= 0);
    const bool may_invite = (space_rights(model, uid, space, now) & service_rights::INVITES) != 0;
    // The owner passes for all four types, others only for the plain ones and only with the invite
    // right in this space.
    if (!model.owns_server(uid, space) && !(plain && may_invite)) {
      out.refuse(NO_RIGHTS);
      return true;
    }
    if (t == "invite_add") {
      ServiceInvite invite;
      invite.code = new_code(10);
      invite.space = space;
      // A request for 60 seconds gives an invitation of 600, and a quota of 0 becomes 1.
      invite.expires = now + std::clamp(int_of(message, "seconds"), INVITE_SECONDS_MIN, INVITE_SECONDS_MAX);
      invite.quota = std::clamp(int_of(message, "quota"), INVITE_QUOTA_MIN, INVITE_QUOTA_MAX);
      invite.role_id = std::max<std::int64_t>(int_of(message, "role_id"), 0);
      community.invites.push_back(invite);
      out.changed = true;
      out.to_sender.push_back({{"t", "invite_created"}, {"space", space}, {"code", invite.code}});
    } else if (t == "invite_revoke") {
      const std::string code = text_of(message, "code");
      // The space must match too, because ownership was checked for that space only.
      std::erase_if(community.invites, [&](const ServiceInvite& i) { return i.space == space && i.code == code; });
      out.changed = true;
    } else if (t == "invite") {
      // A space has one permanent code, so overwriting it ends the old one at once. Members get a
      // fresh state because the code is part of it.
      community.codes[space] = new_code(8);
      out.changed = true;
      state_to_members(model, space, out);
      return true;
    }
    // Listing, adding and revoking all end with the current list, so the sender's view follows the
    // change.
    out.to_sender.push_back(invitations(model, space, now));
    return true;
  }
  if (t == "join") return join_by_code(model, uid, invite_code_of(text_of(message, "code")), now, out);

  // ---- Events ----
  if (t == "event_save" || t == "event_drop") {
    if (!model.owns_server(uid, space)) {
      out.refuse(NO_RIGHTS);
      return true;
    }
    if (t == "event_drop") {
      // The owner check covers `space` alone, so the event must belong to it as well as carry the
      // id.
      std::erase_if(community.events, [&](const ServiceEvent& e) { return e.id == id && e.space == space; });
    } else {
      const ServiceRoom* r = model.room(room);
      // Keeps an event from pointing at a room of another space.
      if (!r || r->space != space) {
        out.refuse("Канал не найден");
        return true;
      }
      for (const auto& [key, max, what] : {std::tuple{"name", service_limits::NAME_CHARS, "Название события"},
                                           std::tuple{"topic", service_limits::TOPIC_CHARS, "Описание события"}})
        if (auto refusal = length_refusal(text_of(message, key), max, what); !refusal.empty()) {
          out.refuse(refusal.c_str());
          return true;
        }
      ServiceEvent* event = nullptr;
      // Id 0 asks for a new event. An id that is not found in this space also creates one, under a
      // fresh id and not the one sent.
      for (auto& e : community.events)
        if (id != 0 && e.id == id && e.space == space) event = &e;
      // The limit holds only for new events, so existing ones can still be edited when the space
      // is full.
      if (!event && std::count_if(community.events.begin(), community.events.end(), [&](const ServiceEvent& e) {
                      return e.space == space;
                    }) >= static_cast<std::ptrdiff_t>(service_limits::SPACE_EVENTS)) {
        out.refuse(("На сервере уже " + std::to_string(service_limits::SPACE_EVENTS) + " событий").c_str());
        return true;
      }
      if (!event) {
        community.events.push_back({});
        // Taken after push_back, which may move the whole vector and would leave an earlier
        // pointer dangling.
        event = &community.events.back();
        event->id = community.next_event++;
        event->space = space;
      }
      // An edit overwrites these fields and leaves `going` alone, so the people who said they
      // would come stay on the list.
      event->room = room;
      event->name = text_of(message, "name");
      event->topic = text_of(message, "topic");
      event->at = int_of(message, "at");
      event->minutes = std::clamp(int_of(message, "minutes"), EVENT_MINUTES_MIN, EVENT_MINUTES_MAX);
    }
    out.changed = true;
    calendar_to_members(model, space, out);
    return true;
  }
  if (t == "attend") {
    // An unknown event or a user outside the space changes nothing and gets no answer. Otherwise
    // all members get the calendar, since the total has changed for them too.
    for (auto& e : community.events)
      if (e.id == id && e.space == space && model.is_member(uid, space)) {
        if (flag_of(message, "going")) e.going.insert(uid);
        else e.going.erase(uid);
        out.changed = true;
        calendar_to_members(model, space, out);
      }
    return true;
  }

  // ---- Bookmarks ----
  if (t == "saved") {
    out.to_sender.push_back(saved_posts(model, uid));
    return true;
  }
  if (t == "save_post") {
    std::vector<std::int64_t>& list = community.saved[uid];
    // Removing needs no access check, so a bookmark on a post that has since been deleted or
    // hidden can still be dropped. It sends no reply, unlike saving.
    if (flag_of(message, "remove")) {
      std::erase(list, id);
    } else {
      const ServiceMessage* m = model.message(id);
      if (!m || m->deleted || !model.can_see_room(uid, m->room)) {
        out.refuse("Сообщение не найдено");
        return true;
      }
      // Saving the same post again keeps one entry at its old place, but still gets the
      // "saved_post" answer.
      if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
      out.to_sender.push_back({{"t", "saved_post"}, {"id", id}});
    }
    out.changed = true;
    return true;
  }

  // ---- Custom emoji ----
  if (t == "emote") {
    if (!model.owns_server(uid, space)) {
      out.refuse(NO_RIGHTS);
      return true;
    }
    const std::string name = text_of(message, "name");
    // Removing needs only the name; an image is required just for adding.
    if (!flag_of(message, "remove") && (name.empty() || text_of(message, "image").empty())) {
      out.refuse("Укажите имя и картинку");
      return true;
    }
    if (!flag_of(message, "remove")) {
      // The checks overwrite one another, so when several fail the last one is reported.
      std::string refusal = length_refusal(name, service_limits::EMOJI_NAME_CHARS, "Имя эмодзи");
      if (text_of(message, "image").size() > service_limits::ICON_CHARS) refusal = "Изображение слишком большое";
      // Leaves out an emoji of the same name, since that one will be replaced: a full space can
      // still change the picture of an emoji it has.
      const auto others = std::count_if(community.emotes.begin(), community.emotes.end(),
                                        [&](const ServiceEmote& e) { return e.space == space && e.name != name; });
      if (others >= static_cast<std::ptrdiff_t>(service_limits::SPACE_EMOJI))
        refusal = "На сервере уже " + std::to_string(service_limits::SPACE_EMOJI) + " эмодзи";
      if (!refusal.empty()) {
        out.refuse(refusal.c_str());
        return true;
      }
    }
    // Adding is erase and append, which keeps names unique within a space and moves a replaced
    // emoji to the end of the list.
    std::erase_if(community.emotes, [&](const ServiceEmote& e) { return e.space == space && e.name == name; });
    if (!flag_of(message, "remove")) community.emotes.push_back({space, name, text_of(message, "image")});
    out.changed = true;
    state_to_members(model, space, out);
    return true;
  }

  // ---- Messages: threads, located messages, polls ----
  if (t == "thread" || t == "locate") {
    const ServiceMessage* target = room_message(model, uid, room, id);
    // A message that is missing, deleted or out of sight gets no reply at all.
    if (!target) return true;
    const std::int64_t before = int_of(message, "before");
    std::vector<const ServiceMessage*> page;
    // Walks from the newest message back and stops when the page is full, so the page holds the
    // latest matches.
    for (auto it = model.messages.rbegin(); it != model.messages.rend(); ++it) {
      if (it->room != room || it->deleted) continue;
      // A thread is the root message plus its direct replies. With "before" at 90 only ids below
      // 90 match, which gives the next older page; 0 or less starts from the newest. "locate"
      // takes the target and what came before it in the room.
      const bool wanted = t == "thread" ? (it->id == id || it->reply == id) && (before <= 0 || it->id < before)
                                        : it->id <= id;
      if (wanted) page.push_back(&*it);
      if (page.size() == (t == "thread" ? THREAD_PAGE : LOCATE_PAGE)) break;
    }
    json list = json::array();
    // The page was gathered newest first; reading it backwards sends it oldest first.
    for (auto it = page.rbegin(); it != page.rend(); ++it) list.push_back(model.message_record(**it));
    out.to_sender.push_back({{"t", t}, {"room", room}, {"id", id}, {"list", list}, {"before", t == "thread" ? before : 0}});
    return true;
  }
  // Only a "send" with choices is a poll. An ordinary one falls through to the final false and is
  // left to other handlers.
  if (t == "send" && message.contains("choices")) {
    post_poll(model, uid, message, out);
    return true;
  }
  if (t == "vote") {
    vote(model, uid, message, now, out);
    return true;
  }
  if (t == "end_poll") {
    const ServiceMessage* target = room_message(model, uid, room, id);
    if (!target || !community.polls.count(id)) {
      out.refuse("Опрос не найден");
      return true;
    }
    // The author may close their own poll; anyone else needs the right to moderate messages in
    // this room.
    if (target->uid != uid && (room_rights(model, uid, room, now) & service_rights::MODERATE_MESSAGES) == 0) {
      out.refuse(NO_RIGHTS);
      return true;
    }
    // The votes stay stored. A closed id makes vote refuse and add_community_record report
    // "closed", and no request here opens the poll again.
    community.closed_polls.insert(id);
    out.changed = true;
    post_to_room(model, *target, false, out);
    return true;
  }
  return false;
}

// Integer and pair keys are written as fields of array entries, because keys of a JSON object have
// to be strings: a badge becomes an object with "space", "user" and "role".
json ServiceCommunity::to_document() const {
  json doc{{"next_event", next_event}};
  json& cs = doc["codes"] = json::array();
  for (const auto& [space, code] : codes) cs.push_back({{"space", space}, {"code", code}});
  json& is = doc["invites"] = json::array();
  for (const auto& i : invites)
    is.push_back({{"code", i.code},
                  {"space", i.space},
                  {"expires", i.expires},
                  {"uses", i.uses},
                  {"quota", i.quota},
                  {"role_id", i.role_id}});
  json& es = doc["events"] = json::array();
  for (const auto& e : events)
    es.push_back({{"id", e.id},
                  {"space", e.space},
                  {"room", e.room},
                  {"at", e.at},
                  {"minutes", e.minutes},
                  {"name", e.name},
                  {"topic", e.topic},
                  {"going", e.going}});
  json& ss = doc["saved"] = json::array();
  for (const auto& [user, ids] : saved) ss.push_back({{"user", user}, {"ids", ids}});
  json& ms = doc["emotes"] = json::array();
  for (const auto& e : emotes) ms.push_back({{"space", e.space}, {"name", e.name}, {"image", e.image}});
  doc["closed_polls"] = closed_polls;
  json& ps = doc["polls"] = json::array();
  for (const auto& [message, poll] : polls) {
    json votes = json::array();
    for (const auto& v : poll.votes) votes.push_back({{"choice", v.choice}, {"uid", v.uid}});
    ps.push_back({{"id", message}, {"choices", poll.choices}, {"votes", votes}});
  }
  json& bs = doc["badges"] = json::array();
  for (const auto& [key, role] : badges) bs.push_back({{"space", key.first}, {"user", key.second}, {"role", role}});
  return doc;
}

// Replaces the whole community, so what was in memory is gone even when the document is not an
// object and the result is empty. Entries of the wrong type are skipped one by one, which lets the
// rest still load.
void ServiceCommunity::from_document(const json& doc) {
  *this = ServiceCommunity{};
  if (!doc.is_object()) return;
  // Gives an empty list for a value that is not an array and drops elements that are not integers.
  auto ids = [](const json& value) {
    std::vector<std::int64_t> out;
    if (value.is_array())
      for (const auto& v : value)
        if (v.is_number_integer()) out.push_back(v.get<std::int64_t>());
    return out;
  };
  // New event ids start at 500 or above, even when the stored counter is missing or lower.
  next_event = std::max<std::int64_t>(int_of(doc, "next_event"), 500);
  for (const auto& o : list_of(doc, "codes"))
    if (o.is_object()) codes[int_of(o, "space")] = text_of(o, "code");
  for (const auto& o : list_of(doc, "invites"))
    if (o.is_object())
      invites.push_back({text_of(o, "code"), int_of(o, "space"), int_of(o, "expires"), int_of(o, "uses"),
                         int_of(o, "quota"), int_of(o, "role_id")});
  for (const auto& o : list_of(doc, "events")) {
    // Needed before value("going") further down, which throws on JSON that is not an object.
    if (!o.is_object()) continue;
    ServiceEvent e;
    e.id = int_of(o, "id");
    e.space = int_of(o, "space");
    e.room = int_of(o, "room");
    e.at = int_of(o, "at");
    e.minutes = int_of(o, "minutes");
    e.name = text_of(o, "name");
    e.topic = text_of(o, "topic");
    for (std::int64_t u : ids(o.value("going", json()))) e.going.insert(u);
    // Keeps the counter above the loaded ids: after an event with id 640 the next one is at least
    // 641, so a new event cannot take over an existing id.
    next_event = std::max(next_event, e.id + 1);
    events.push_back(std::move(e));
  }
  for (const auto& o : list_of(doc, "saved"))
    if (o.is_object()) saved[int_of(o, "user")] = ids(o.value("ids", json()));
  for (const auto& o : list_of(doc, "emotes"))
    if (o.is_object()) emotes.push_back({int_of(o, "space"), text_of(o, "name"), text_of(o, "image")});
  for (std::int64_t id : ids(doc.value("closed_polls", json()))) closed_polls.insert(id);
  for (const auto& o : list_of(doc, "polls")) {
    if (!o.is_object()) continue;
    // Creates the poll under its message's id, the key that vote and add_community_record look it
    // up by. A vote refers to its choice by position, so the order of "choices" has to survive
    // saving and loading.
    ServicePoll& poll = polls[int_of(o, "id")];
    for (const auto& c : list_of(o, "choices"))
      if (c.is_string()) poll.choices.push_back(c.get<std::string>());
    for (const auto& v : list_of(o, "votes"))
      if (v.is_object()) poll.votes.push_back({int_of(v, "choice"), int_of(v, "uid")});
  }
  for (const auto& o : list_of(doc, "badges"))
    if (o.is_object()) badges[{int_of(o, "space"), int_of(o, "user")}] = int_of(o, "role");
}
