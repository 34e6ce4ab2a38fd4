/*
 * Works out what a voice move, a call request or a media frame means for a call and leaves the
 * sending to the caller. voice_changed and handle edit two shared stores, the flags per user and
 * the open rings, and return a ServiceCallResult with the messages and the people to take out of
 * voice. Where others are is not stored here: it is asked through voice_room_of. The floor check
 * joins both halves, since the presenter flag set by a "stage" request decides what may_send lets
 * through and which rights voice_perms reports.
 */
#include "service_calls.h"

#include <algorithm>
#include <ctime>

#include "json_fields.h"

namespace {
using json = nlohmann::json;
using namespace service_rights;

// For the checks that get no time from their caller; handle works with the time it is given.
std::int64_t unix_now() { return static_cast<std::int64_t>(std::time(nullptr)); }
}  // namespace

// Looks the user up without inserting, so someone with no stored flags is reported with the
// defaults: all off, hand 0.
void ServiceCalls::add_presence(std::int64_t user, json& entry) const {
  auto it = flags_.find(user);
  const ServiceCallFlags f = it == flags_.end() ? ServiceCallFlags{} : it->second;
  entry["mute"] = f.mute;
  entry["deaf"] = f.deaf;
  entry["camera"] = f.camera;
  entry["hand"] = f.hand;
  entry["presenter"] = f.presenter;
}

// Stores the flags first, then treats a real change of room as leaving one call and entering
// another: the old call is wound up before the new one rings. Rings go out only for rooms of a
// conversation; other voice rooms stop at the space check.
ServiceCallResult ServiceCalls::voice_changed(const ServiceModel& model, std::int64_t user, std::int64_t before,
                                              std::int64_t after, const json& request,
                                              const VoiceRoomOf& voice_room_of) {
  ServiceCallResult result;
  result.handled = true;
  result.presence_changed = true;
  ServiceCallFlags& f = flags_[user];
  f.mute = flag_of(request, "mute");
  f.deaf = flag_of(request, "deaf");
  // With `after` 0 the user is in no room, so the camera goes off whatever the request says.
  f.camera = after != 0 && flag_of(request, "camera");
  // The same room again only updates mute, deaf and camera: the raised hand and the floor stay,
  // and nobody is rung twice.
  if (before == after) return result;
  f.hand = 0;
  f.presenter = false;
  hang_up_alone(model, user, before, voice_room_of, result);
  // A ring ends when either side leaves or the callee comes in.
  std::erase_if(rings_, [&](const ServiceRing& ring) {
    return (ring.caller == user && ring.room == before) || (ring.callee == user && ring.room == after);
  });
  const ServiceRoom* room = model.room(after);
  const ServiceSpace* space = room ? model.space(room->space) : nullptr;
  if (!space || !space->conversation) return result;
  // A video call is placed with "video" on the join; the camera itself
  // starts only once the join is confirmed, so "camera" is still off here.
  const bool video_call = flag_of(request, "video") || flag_of(request, "camera");
  for (std::int64_t other : space->members) {
    // Whoever is already in the room is not rung. When A joins first, B is rung as "call-1"; when
    // B then joins, that ring is erased above and A is skipped here, so no ring goes back.
    if (other == user || voice_room_of(other) == after) continue;
    ServiceRing ring{"call-" + std::to_string(next_call_++), user, other, after};
    rings_.push_back(ring);
    result.out.push_back({{other},
                          {{"t", "ring"},
                           {"user", user},
                           {"space", space->id},
                           {"room", after},
                           {"call", ring.call},
                           {"video", video_call}}});
    result.out.push_back({{user}, {{"t", "ringing"}, {"room", after}, {"call", ring.call}, {"user", other}}});
  }
  return result;
}

// Clears the other person's camera, hand and floor but keeps their mute and deaf. It only names
// them in hung_up; taking them out of the room is left to the caller.
void ServiceCalls::hang_up_alone(const ServiceModel& model, std::int64_t user, std::int64_t left_room,
                                 const VoiceRoomOf& voice_room_of, ServiceCallResult& result) {
  const ServiceRoom* room = model.room(left_room);
  const ServiceSpace* space = room ? model.space(room->space) : nullptr;
  // Only a call between two people ends when one of them hangs up; a group
  // conversation's call goes on with whoever stays.
  if (!space || !space->conversation || space->group || space->members.size() != 2) return;
  for (std::int64_t other : space->members) {
    // Someone who never came in, or has moved to another room, is left alone.
    if (other == user || voice_room_of(other) != left_room) continue;
    ServiceCallFlags& f = flags_[other];
    f.camera = false;
    f.hand = 0;
    f.presenter = false;
    result.hung_up.push_back(other);
    result.out.push_back({{other}, {{"t", "left"}}});
  }
}

// A request of a known type counts as handled even when it is ignored, so a refused one returns
// with no message and no error.
ServiceCallResult ServiceCalls::handle(const ServiceModel& model, std::int64_t user, const json& request,
                                       std::int64_t now_unix, const VoiceRoomOf& voice_room_of) {
  ServiceCallResult result;
  const std::string type = text_of(request, "t");
  if (type == "decline_call") {
    result.handled = true;
    const std::string call = text_of(request, "call");
    // The callee must match as well as the call id, so nobody else's request can end the ring.
    auto ring = std::find_if(rings_.begin(), rings_.end(),
                             [&](const ServiceRing& r) { return r.call == call && r.callee == user; });
    if (ring == rings_.end()) return result;
    // Built before the erase, which invalidates `ring`.
    result.out.push_back(
        {{ring->caller}, {{"t", "call_declined"}, {"room", ring->room}, {"call", ring->call}, {"user", user}}});
    rings_.erase(ring);
    return result;
  }
  if (type == "call_reaction") {
    result.handled = true;
    // Only from inside the call, and only a short text such as one emoji.
    const std::int64_t room_id = int_of(request, "room");
    const std::string emoji = text_of(request, "emoji");
    if (room_id == 0 || voice_room_of(user) != room_id || emoji.empty() || emoji.size() > CALL_REACTION_BYTES)
      return result;
    ServiceDelivery delivery{{}, {{"t", "call_reaction"}, {"room", room_id}, {"user", user}, {"emoji", emoji}}};
    for (std::int64_t member : model.room_audience(room_id))
      if (voice_room_of(member) == room_id) delivery.to.push_back(member);
    result.out.push_back(std::move(delivery));
    return result;
  }
  if (type != "stage") return result;
  result.handled = true;
  const std::int64_t room_id = int_of(request, "room");
  const ServiceRoom* room = model.room(room_id);
  if (!room || !room->stage || voice_room_of(user) != room_id) return result;
  const std::string action = text_of(request, "action");
  if (action == "ask" && (room_rights(model, user, room_id, now_unix) & SPEAK) == 0) return result;
  if (action == "ask" || action == "leave") {
    ServiceCallFlags& f = flags_[user];
    // A hand of 0 means down, so a raised one is stored as at least 1.
    f.hand = action == "ask" ? std::max<std::int64_t>(now_unix, 1) : 0;
    // Cleared before voice_perms runs below, so the answer already lacks the floor's rights.
    if (action == "leave") f.presenter = false;
    result.presence_changed = true;
    if (action == "leave")
      result.out.push_back({{user}, {{"t", "voice"}, {"room", room_id}, {"perms", voice_perms(model, user, room_id)}}});
    return result;
  }
  // Whoever moderates voice in this room gives and takes the floor.
  if ((action != "allow" && action != "decline") ||
      (room_rights(model, user, room_id, now_unix) & MODERATE_VOICE) == 0)
    return result;
  const std::int64_t target = int_of(request, "user");
  // The floor goes only to someone in the room now. No raised hand is needed, and "decline" also
  // takes the floor from a current presenter.
  if (voice_room_of(target) != room_id) return result;
  ServiceCallFlags& f = flags_[target];
  f.hand = 0;
  f.presenter = action == "allow";
  result.presence_changed = true;
  result.out.push_back({{target}, {{"t", "voice"}, {"room", room_id}, {"perms", voice_perms(model, target, room_id)}}});
  return result;
}

// Outside a stage room, and for voice moderators, there is no floor to hold, so the answer is
// true. A stage listener with no stored flags gets false.
bool ServiceCalls::holds_floor(const ServiceModel& model, std::int64_t user, std::int64_t room_id,
                              std::int64_t rights) const {
  const ServiceRoom* room = model.room(room_id);
  if (!room || !room->stage || (rights & MODERATE_VOICE)) return true;
  auto it = flags_.find(user);
  return it != flags_.end() && it->second.presenter;
}

bool ServiceCalls::may_send(const ServiceModel& model, std::int64_t user, std::int64_t room, std::uint8_t kind) const {
  const std::int64_t rights = room_rights(model, user, room, unix_now());
  // A kind outside 1 to 4 needs 0, which the next line turns into a refusal: kind 5 is dropped
  // whatever the rights are.
  const std::int64_t needed = kind == 1 ? SPEAK : kind >= 2 && kind <= 4 ? VIDEO : 0;
  return needed != 0 && (rights & needed) && holds_floor(model, user, room, rights);
}

bool ServiceCalls::may_speak(const ServiceModel& model, std::int64_t user, std::int64_t room_id) const {
  return may_send(model, user, room_id, 1);
}

// Removes just the floor's bits from the room's rights, so a listener keeps the others.
std::int64_t ServiceCalls::voice_perms(const ServiceModel& model, std::int64_t user, std::int64_t room) const {
  std::int64_t rights = room_rights(model, user, room, unix_now());
  if (!holds_floor(model, user, room, rights)) rights &= ~mask(STAGE_FLOOR_MASK);
  return rights;
}
