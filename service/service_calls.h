// The loopback service's calls: each voice connection's flags (muted,
// deafened, camera, raised hand, presenter), the floor of stage rooms, and
// the rings of calls in direct conversations. Plain data behind the
// service's lock; the service turns the results into messages.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service_model.h"

// The longest call reaction passed on; the picker's emoji take at most 8 bytes.
inline constexpr std::size_t CALL_REACTION_BYTES = 32;

struct ServiceCallFlags {
  bool mute = false, deaf = false, camera = false, presenter = false;
  std::int64_t hand = 0;  // Unix time the hand went up, 0 = down
};

struct ServiceRing {
  std::string call;
  std::int64_t caller = 0, callee = 0, room = 0;
};

// A message for some users.
struct ServiceDelivery {
  std::vector<std::int64_t> to;
  nlohmann::json message;
};

struct ServiceCallResult {
  bool handled = false;           // the request was a call request
  bool presence_changed = false;  // "online" goes out again
  std::vector<ServiceDelivery> out;
  // People the service takes out of voice: the other side of a two-person
  // call that was hung up.
  std::vector<std::int64_t> hung_up;
};

class ServiceCalls {
 public:
  // Who is in which voice room, for rings and the floor.
  using VoiceRoomOf = std::function<std::int64_t(std::int64_t user)>;

  // Adds the user's call flags to their presence entry.
  void add_presence(std::int64_t user, nlohmann::json& entry) const;
  // A "voice" request of `user` that moved them from `before` to `after`.
  ServiceCallResult voice_changed(const ServiceModel& model, std::int64_t user, std::int64_t before, std::int64_t after,
                                  const nlohmann::json& request, const VoiceRoomOf& voice_room_of);
  // "decline_call", "stage" and "call_reaction" (to everyone in the caller's
  // call room, the caller included); anything else is not handled.
  ServiceCallResult handle(const ServiceModel& model, std::int64_t user, const nlohmann::json& request,
                           std::int64_t now_unix, const VoiceRoomOf& voice_room_of);
  // Whether media frames of `kind` from `user` in `room` go to the others:
  // voice (1) needs PERM_SPEAK there, screen, stream audio and camera (2 to 4)
  // PERM_VIDEO, and on a stage each needs the floor (a presenter or a voice
  // moderator); any other kind is dropped.
  bool may_send(const ServiceModel& model, std::int64_t user, std::int64_t room, std::uint8_t kind) const;
  bool may_speak(const ServiceModel& model, std::int64_t user, std::int64_t room) const;
  // The rights a user has in a voice room's answer to "voice": the room's,
  // less the floor's while a stage listener.
  std::int64_t voice_perms(const ServiceModel& model, std::int64_t user, std::int64_t room) const;

  const std::vector<ServiceRing>& rings() const { return rings_; }

 private:
  bool holds_floor(const ServiceModel& model, std::int64_t user, std::int64_t room, std::int64_t rights) const;
  // When `user` left a two-person conversation's call, the one still in it
  // is out of the call too.
  void hang_up_alone(const ServiceModel& model, std::int64_t user, std::int64_t left_room,
                     const VoiceRoomOf& voice_room_of, ServiceCallResult& result);

  std::map<std::int64_t, ServiceCallFlags> flags_;
  std::vector<ServiceRing> rings_;
  std::int64_t next_call_ = 1;
};
