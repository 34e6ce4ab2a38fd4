// The loopback service's community features: invitations (the permanent
// code of each space and temporary links with uses, expiry and a role),
// events with attendance, bookmarks, custom emoji, threads, located
// messages and closed polls. The data sits in the model; the requests are
// answered by `handle_community_request` under the service's lock.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

struct ServiceModel;
struct ServiceMessage;

struct ServiceInvite {
  std::string code;
  std::int64_t space = 0, expires = 0, uses = 0, quota = 1, role_id = 0;
};

struct ServiceEvent {
  std::int64_t id = 0, space = 0, room = 0, at = 0, minutes = 0;
  std::string name, topic;
  std::set<std::int64_t> going;
};

struct ServiceEmote {
  std::int64_t space = 0;
  std::string name, image;
};

// A poll is a message with choices; each person holds at most one vote.
struct ServicePollVote {
  std::int64_t choice = 0, uid = 0;
};
struct ServicePoll {
  std::vector<std::string> choices;
  std::vector<ServicePollVote> votes;  // in the order they were cast
};

// What the service takes for a poll: 2 to 8 choices of at most 100
// characters, a question of at most 300.
inline constexpr std::size_t POLL_CHOICES_MIN = 2, POLL_CHOICES_MAX = 8;
inline constexpr std::size_t POLL_CHOICE_CHARS = 100, POLL_QUESTION_CHARS = 300;
// A page of a thread, as long as a page of history.
inline constexpr std::size_t THREAD_PAGE = 60;

struct ServiceCommunity {
  // Permanent code by space; a space without one gets it when a state is built.
  mutable std::map<std::int64_t, std::string> codes;
  std::vector<ServiceInvite> invites;
  std::vector<ServiceEvent> events;
  std::map<std::int64_t, std::vector<std::int64_t>> saved;  // message ids by user, oldest first
  std::vector<ServiceEmote> emotes;
  std::set<std::int64_t> closed_polls;
  std::map<std::int64_t, ServicePoll> polls;  // by message id
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> badges;  // (space, user) -> role given on joining
  std::int64_t next_event = 500;

  nlohmann::json to_document() const;
  // Reads what to_document wrote; anything unreadable is left out.
  void from_document(const nlohmann::json& document);
};

// What one request asks the service to send.
struct CommunityOutcome {
  std::vector<nlohmann::json> to_sender;
  std::vector<std::pair<std::int64_t, nlohmann::json>> to_user;  // (user, message)
  std::set<std::int64_t> fresh_state;                            // users sent their whole state again
  bool changed = false;                                          // the model must be stored
  // A moderator changed a member's voice in a space: a server mute or
  // deafening to pass to their call, or the end of it.
  struct VoiceAction {
    std::int64_t space = 0, user = 0;
    bool disconnect = false;
  };
  std::vector<VoiceAction> voice_actions;

  // Answers the sender with an "error" that carries `text`.
  void refuse(const char* text) { to_sender.push_back({{"t", "error"}, {"message", text}}); }
};

// The permanent code of a space, made on first use.
const std::string& space_invite_code(const ServiceModel& model, std::int64_t space);
// Adds the community keys to the "state" of `uid`: each space's "code" and
// the owner's "role", "calendar" and "emotes".
void add_community_state(const ServiceModel& model, std::int64_t uid, nlohmann::json& state);
// Adds what this file keeps of a message to its record: the number of
// replies in its thread, and a poll's "choices", "votes" and "closed".
void add_community_record(const ServiceModel& model, const ServiceMessage& m, nlohmann::json& record);
// The invite code in what someone pasted: the code itself, the client's
// "kestrune://join/CODE" or the copied web link ".../download#join/CODE".
std::string invite_code_of(const std::string& pasted);
// Answers the community requests; false for a request that is not one of
// them (a "join" with a code nobody gave out included), which the service
// then handles as before.
bool handle_community_request(ServiceModel& model, std::int64_t uid, const nlohmann::json& message, std::int64_t now,
                              CommunityOutcome& out);
