/*
 * Answers the requests about a room's messages by changing the model and filling a MessageOutcome;
 * nothing is sent from here. handle_message_request works out the member's rights in the room
 * first, then passes posting, editing and deleting to the helpers and does the rest itself.
 * Replies and refusals go to the sender, while a changed message goes to the room's whole audience
 * as a "post". Whatever alters the model also sets `changed`.
 */
#include "service_messages.h"

#include <algorithm>
#include <string>

#include "json_fields.h"
#include "service_limits.h"
#include "service_model.h"

using nlohmann::json;

namespace {
constexpr const char* NO_ACCESS = "Нет доступа к каналу";
constexpr const char* NO_MESSAGE = "Сообщение не найдено";
constexpr const char* NO_RIGHTS = "Недостаточно прав";

json refusal(const char* text) { return {{"t", "error"}, {"message", text}}; }

// Carries the message's full record, so edits, reactions and pins use the same form as a new
// message; only `fresh` tells them apart.
json post_of(const ServiceModel& model, std::int64_t room, const ServiceMessage& m, bool fresh) {
  return {{"t", "post"}, {"room", room}, {"id", m.id}, {"post", model.message_record(m)}, {"new", fresh}};
}

// Finds a message only under the room it belongs to. The caller's rights were worked out for that
// room, so an id from another room must not pass with them.
ServiceMessage* live_message(ServiceModel& model, std::int64_t room, std::int64_t id) {
  ServiceMessage* m = model.message(id);
  return m && m->room == room && !m->deleted ? m : nullptr;
}

void post_message(ServiceModel& model, std::int64_t uid, std::int64_t room, std::int64_t rights, const json& request,
                  MessageOutcome& out) {
  // Checked before add_message, so a refused attachment leaves no message behind.
  const std::string file = text_of(request, "file");
  if (!file.empty() && !(rights & service_rights::ATTACH)) {
    out.to_sender.push_back(refusal(NO_RIGHTS));
    return;
  }
  auto& m = model.add_message(room, uid, text_of(request, "body"));
  m.reply = int_of(request, "reply");
  // An id with no upload behind it is dropped and the message posted without a file. The count()
  // also keeps operator[] from inserting an empty upload.
  if (!file.empty() && model.uploads.count(file)) {
    const ServiceUpload& upload = model.uploads[file];
    m.file = file;
    m.filename = upload.name.empty() ? "file" : upload.name;
    m.size = upload.size;
  }
  m.emote = text_of(request, "emote");
  m.large = flag_of(request, "large");
  out.changed = true;
  const std::vector<std::int64_t> audience = model.room_audience(room);
  // Queued ahead of the bots' answers, so people get the command before the replies to it.
  out.to_users.emplace_back(audience, post_of(model, room, m, true));
  for (json& answer : answer_bot_commands(model, m)) out.to_users.emplace_back(audience, std::move(answer));
}

// An edit is the author's own; a deletion the author's or a message moderator's.
void change_message(ServiceModel& model, std::int64_t uid, std::int64_t room, std::int64_t rights, const std::string& t,
                    const json& request, MessageOutcome& out) {
  ServiceMessage* target = live_message(model, room, int_of(request, "id"));
  // Moderation rights count for deleting only, never for editing someone else's words. A missing
  // message and a forbidden one get the same refusal, so the answer doesn't tell which it was.
  const bool allowed =
      target && (target->uid == uid || (t == "delete" && (rights & service_rights::MODERATE_MESSAGES)));
  if (!allowed) {
    json error = refusal(NO_MESSAGE);
    // Hands the refused text back with its room; a deletion has no text to return.
    if (t == "edit") error["restore"] = {{"room", room}, {"body", text_of(request, "body")}};
    out.to_sender.push_back(std::move(error));
    return;
  }
  out.changed = true;
  if (t == "edit") {
    target->body = text_of(request, "body");
    target->edited = true;
    out.to_users.emplace_back(model.room_audience(room), post_of(model, room, *target, false));
    return;
  }
  // The message stays in the model, marked as deleted, and live_message no longer finds it:
  // deleting it twice gets NO_MESSAGE. The audience receives a null "post" under its id.
  target->deleted = true;
  out.to_users.emplace_back(model.room_audience(room),
                            json{{"t", "post"}, {"room", room}, {"id", target->id}, {"post", nullptr}, {"new", false}});
}
}  // namespace

bool is_message_request(std::string_view t) {
  return t == "history" || t == "find_posts" || t == "pins" || t == "read" || t == "send" || t == "edit" ||
         t == "delete" || t == "react" || t == "pin" || t == "typing";
}

MessageOutcome handle_message_request(ServiceModel& model, std::int64_t uid, const json& request, std::int64_t now) {
  MessageOutcome out;
  const std::string t = text_of(request, "t");
  const std::int64_t room = int_of(request, "room");
  if (t == "find_posts") {
    // The search itself keeps to the rooms the member may view.
    out.to_sender.push_back(
        model.search(uid, room, flag_of(request, "all"), text_of(request, "query"), int_of(request, "before")));
    return out;
  }
  const std::int64_t rights = room_rights(model, uid, room, now);
  const bool viewer = (rights & service_rights::VIEW) != 0;
  if (t == "send" || t == "edit" || t == "delete") {
    if (!viewer) {
      json error = refusal(NO_ACCESS);
      if (t != "delete") error["restore"] = {{"room", room}, {"body", text_of(request, "body")}};
      out.to_sender.push_back(std::move(error));
    } else if (t != "delete" && utf8_length(text_of(request, "body")) > service_limits::MESSAGE_CHARS) {
      // The limit counts characters, not bytes: 8000 Cyrillic letters pass although they take
      // 16000 bytes.
      json error = refusal("Сообщение длиннее 8000 символов");
      error["restore"] = {{"room", room}, {"body", text_of(request, "body")}};
      out.to_sender.push_back(std::move(error));
    } else if (t == "send") {
      post_message(model, uid, room, rights, request, out);
    } else {
      change_message(model, uid, room, rights, t, request, out);
    }
    return out;
  }
  // Reading, reacting, pinning and typing stay silent towards someone who
  // may not view the room, so its messages are not even confirmed.
  if (!viewer) return out;
  if (t == "history") {
    out.to_sender.push_back(model.history(room, int_of(request, "before")));
  } else if (t == "pins") {
    out.to_sender.push_back(model.pins(room));
  } else if (t == "read") {
    // The read mark is the highest id among the room's live messages. With 4, 7 and a deleted 9 it
    // becomes 7; in an empty room it is 0.
    std::int64_t latest = 0;
    for (const auto& m : model.messages)
      if (m.room == room && !m.deleted) latest = std::max(latest, m.id);
    model.seen[{uid, room}] = latest;
    out.changed = true;
  } else if (t == "typing") {
    // Someone who may not write here is not shown as typing, and gets no error either.
    if (!(rights & service_rights::SEND)) return out;
    std::vector<std::int64_t> others = model.room_audience(room);
    // The typist is left out of their own notice.
    std::erase(others, uid);
    out.to_users.emplace_back(std::move(others), json{{"t", "typing"}, {"room", room}, {"user", uid}});
  } else if (ServiceMessage* target = live_message(model, room, int_of(request, "id"))) {
    // Of the types is_message_request accepts, only "react" and "pin" get this far, so whatever
    // isn't a reaction needs the PIN right. An id with no live message in this room gets no
    // answer.
    const std::int64_t needed = t == "react" ? service_rights::REACT : service_rights::PIN;
    if (!(rights & needed)) {
      out.to_sender.push_back(refusal(NO_RIGHTS));
      return out;
    }
    if (t == "react") {
      if (!text_of(request, "emoji").empty()) model.toggle_reaction(*target, uid, text_of(request, "emoji"));
    } else {
      // One request both pins and unpins, so sending it twice restores the earlier state.
      target->pinned = !target->pinned;
    }
    out.changed = true;
    out.to_users.emplace_back(model.room_audience(room), post_of(model, room, *target, false));
  }
  return out;
}
