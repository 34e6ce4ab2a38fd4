// The typed, indexed model of what the service told this client: its spaces,
// rooms, people and their looks, memberships, roles, presence and calls. The
// dispatcher builds it from each "state" and patches it with every message
// that changes part of it; screens ask its queries instead of walking the
// service's documents. Interface thread only.
//
// Records keep the service's values as received: an integer that was not a
// JSON integer reads 0, a 0/1 flag is set only by the integer 1, a presence
// flag only by JSON true. Pointers and spans into the model stay valid
// until the next rebuild or patch of the part they point into: use them
// within the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

using ModelId = std::int64_t;
using ModelIds = std::vector<ModelId>;
using ModelIdSet = std::unordered_set<ModelId>;

// A space: a server, or a conversation when `other` is set (the other
// person's id; -1 for a group conversation).
struct ModelSpace {
  ModelId id = 0;
  std::string name, icon;
  ModelId other = 0;
  ModelId owner = 0;
  // The own rights here as the service resolved them (absent, or not a
  // signed integer: none sent), the own role (1 moderator, 2 owner) and rank.
  std::optional<std::int64_t> perms;
  std::int64_t role = 0, position = 0;
  bool is_conversation() const { return other != 0; }
};

struct ModelRoom {
  ModelId id = 0;
  ModelId space = 0;
  std::string name, topic, category;
  bool voice = false, is_private = false, locked = false, forum = false, stage = false;
  std::int64_t slow = 0, capacity = 0;
  std::int64_t latest = 0, seen = 0;
  // The own permission mask in the room; absent (or not a signed integer)
  // grants everything, like the missing key does.
  std::optional<std::int64_t> perms;
  bool server_deaf = false;
  bool unread() const { return latest > seen; }
};

// How a person looks: their own record, or their profile in one space.
struct ModelLook {
  std::string name, bio, status, avatar, banner;
  std::int64_t color = 0, decor = 0;
};

struct ModelPerson {
  ModelId id = 0;
  std::string login;
  ModelLook look;
};

struct ModelProfile {
  ModelId space = 0, user = 0;
  ModelLook look;
};

struct ModelMember {
  ModelId space = 0, user = 0;
  std::int64_t timeout = 0;  // Unix seconds until which the member is timed out
  std::int64_t rank = 0;     // 2 the owner, any other positive value a moderator
  bool server_mute = false, server_deaf = false;
};

struct ModelRole {
  ModelId id = 0;
  ModelId space = 0;
  std::string name;
  std::int64_t color = 0, priority = 0, perms = 0;
  bool hoist = false, open = false, automatic = false;
};

// What a person does right now, from the last "online".
struct ModelPresence {
  ModelId id = 0;
  ModelId voice = 0;  // the voice room they are in, 0 = none
  bool mute = false, deaf = false, share = false, paused = false, camera = false, presenter = false;
  bool hand = false;             // raised (a flag or a time)
  std::int64_t hand_order = 0;   // the queue order of a raised hand, 0 when down
  std::string game;
  std::int64_t mode = 0;  // the chosen availability: 1 away, 2 busy, 3 invisible
};

struct ModelContact {
  ModelId sender = 0, target = 0;
  bool accepted = false;
};

struct ModelSound {
  ModelId id = 0, space = 0;
  std::string name;
  // The id exactly as the service sent it (of whatever JSON type): plays and
  // deletions hand it back unchanged.
  nlohmann::json key;
};

struct ModelEvent {
  ModelId id = 0, space = 0, room = 0;
  std::string name, topic;
  std::int64_t at = 0, minutes = 0;
  std::int64_t total = 0;  // how many go
  bool going = false;      // the own user goes
};
// The event as the editor's draft starts from it (the keys of a calendar record).
nlohmann::json event_document(const ModelEvent& event);

struct ModelEmote {
  std::string name, image;
};

struct ModelCommand {
  ModelId room = 0;
  std::string command, name;
};

// [member sections]
// The member column of a space: its hoisted roles (in document order), then
// everybody else online, then everybody offline. Each row is a membership of
// the space in document order; an online member goes under the top hoisted
// role they hold, an offline one under the offline section.
inline constexpr std::size_t MODEL_NO_POSITION = static_cast<std::size_t>(-1);
inline constexpr ModelId MODEL_ONLINE_SECTION = 0;
inline constexpr ModelId MODEL_OFFLINE_SECTION = -1;
struct ModelMemberRow {
  std::size_t member = 0;                    // position in members()
  ModelId user = 0;
  std::size_t top_role = MODEL_NO_POSITION;  // position in roles() of the top role, which colours the name
};
struct ModelMemberSection {
  ModelId id = 0;                        // the role's id, MODEL_ONLINE_SECTION or MODEL_OFFLINE_SECTION
  std::size_t role = MODEL_NO_POSITION;  // position in roles() for a role's section
  std::vector<ModelMemberRow> rows;
};

class StateModel {
 public:
  // [building and patching]: model_from_state.cpp
  // Replaces everything with what a "state" document holds; anything missing
  // or of another shape is empty.
  void rebuild(const nlohmann::json& state);
  // Replaces the presence with the "people" of an "online" message.
  void apply_presence(const nlohmann::json& online);
  // Replaces the community events with the "list" of a "calendar" message.
  void apply_calendar(const nlohmann::json& list);
  // Forgets everything (signed out, or a new session before its "state").
  void clear();

  // A new message in `room` moves its newest id; reading it moves the read mark.
  void set_room_latest(ModelId room, std::int64_t latest);
  void mark_room_read(ModelId room);

  bool has_state() const { return has_state_; }

  // [records and look-ups by id]
  std::span<const ModelSpace> spaces() const { return spaces_; }
  std::span<const ModelRoom> rooms() const { return rooms_; }
  std::span<const ModelPerson> people() const { return people_; }
  std::span<const ModelProfile> profiles() const { return profiles_; }
  std::span<const ModelMember> members() const { return members_; }
  std::span<const ModelRole> roles() const { return roles_; }
  std::span<const ModelPresence> presence() const { return presence_; }
  std::span<const ModelContact> contacts() const { return contacts_; }
  std::span<const ModelSound> sounds() const { return sounds_; }
  std::span<const ModelEvent> calendar() const { return calendar_; }
  std::span<const ModelEmote> emotes() const { return emotes_; }
  std::span<const ModelCommand> commands() const { return commands_; }
  std::span<const ModelId> blocked() const { return blocked_; }

  const ModelSpace* space(ModelId id) const;
  const ModelRoom* room(ModelId id) const;
  const ModelPerson* person(ModelId id) const;
  const ModelRole* role(ModelId id) const;
  const ModelPresence* presence_of(ModelId user) const;
  const ModelMember* member(ModelId space, ModelId user) const;
  const ModelProfile* profile(ModelId space, ModelId user) const;
  bool is_blocked(ModelId user) const { return blocked_set_.count(user) != 0; }
  bool is_online(ModelId user) const { return presence_of(user) != nullptr; }

  // The person's look in `space`: their profile there when they have one
  // (it stands for all of the look), else their own; null when neither.
  const ModelLook* look(ModelId user, ModelId space) const;
  // The login of a person, empty when unknown.
  const std::string& login(ModelId user) const;

  // [by space]
  // Positions into rooms(), members() and roles() in document order.
  std::span<const std::size_t> rooms_of(ModelId space) const;
  std::span<const std::size_t> members_of(ModelId space) const;
  std::span<const std::size_t> roles_of(ModelId space) const;
  // The roles `user` holds in `space` (role ids, in document order).
  std::span<const ModelId> roles_of_member(ModelId space, ModelId user) const;
  // The first room of `space` that is (or is not) a voice room, 0 when none.
  ModelId first_room(ModelId space, bool voice) const;
  // Some room of `space` is unread.
  bool space_unread(ModelId space) const { return unread_rooms_.count(space) != 0; }

  // [voice]
  // The presence entries of the people in voice room `room`, in presence order.
  std::span<const std::size_t> occupants_of(ModelId room) const;

  // [member column]
  // The sections of `space` in order; the headings are the hoisted roles'
  // names. Kept between calls; a change of presence moves only the rows of
  // whoever came or went.
  const std::vector<ModelMemberSection>& member_sections(ModelId space) const;

  // [lists]
  // Some conversation (direct or group) has an unread room.
  bool conversation_unread() const;
  // The community events of `space` that have not ended at `now_unix`
  // (now < at + minutes * 60), in document order.
  std::vector<const ModelEvent*> coming_events(ModelId space, std::int64_t now_unix) const;
  std::vector<const ModelSound*> sounds_of(ModelId space) const;
  // Presence entries whose hand is raised, and of the people on a stage, in presence order.
  std::vector<const ModelPresence*> raised_hands() const;
  std::vector<const ModelPresence*> presenters() const;
  // The people in voice room `room` with their camera on, except `own` and the blocked.
  ModelIds visible_cameras(ModelId room, ModelId own) const;
  // The people in voice room `room` who share their screen, except `skip`.
  ModelIds sharers_in(ModelId room, ModelId skip) const;
  // The members of `space` except `own`, with their look's name and their login.
  struct Mention {
    ModelId user = 0;
    std::string name, login;
  };
  std::vector<Mention> member_mentions(ModelId space, ModelId own) const;

  // [titles of text rooms]
  // Every text room as lists of rooms across spaces name it: a direct
  // conversation by the other person ("{name}  @{login}", "Личные
  // сообщения"), a group by its name ("Групповая беседа"), a server's room as
  // "# {name}" with the server's name; and both lower-cased for matching.
  // Kept until the next state.
  struct RoomTitle {
    std::size_t room = 0;  // position in rooms()
    std::string label, place;
    std::string haystack;  // "{label} {place}", lower case
  };
  const std::vector<RoomTitle>& room_titles() const;

 private:
  void index_rooms();
  void recount_unread(ModelId space);

  bool has_state_ = false;
  std::vector<ModelSpace> spaces_;
  std::vector<ModelRoom> rooms_;
  std::vector<ModelPerson> people_;
  std::vector<ModelProfile> profiles_;
  std::vector<ModelMember> members_;
  std::vector<ModelRole> roles_;
  std::vector<ModelPresence> presence_;
  std::vector<ModelContact> contacts_;
  std::vector<ModelSound> sounds_;
  std::vector<ModelEvent> calendar_;
  std::vector<ModelEmote> emotes_;
  std::vector<ModelCommand> commands_;
  std::vector<ModelId> blocked_;

  struct PairHash {
    std::size_t operator()(const std::pair<ModelId, ModelId>& p) const noexcept {
      return std::hash<ModelId>()(p.first) * 0x9E3779B97F4A7C15ull ^ std::hash<ModelId>()(p.second);
    }
  };
  using PairKey = std::pair<ModelId, ModelId>;

  std::unordered_map<ModelId, std::size_t> space_at_, room_at_, person_at_, role_at_, presence_at_;
  std::unordered_map<PairKey, std::size_t, PairHash> member_at_, profile_at_;
  std::unordered_map<ModelId, std::vector<std::size_t>> rooms_by_space_, members_by_space_, roles_by_space_;
  std::unordered_map<PairKey, ModelIds, PairHash> member_roles_;
  std::unordered_map<ModelId, std::vector<std::size_t>> occupants_;
  std::unordered_set<ModelId> blocked_set_;
  // Spaces with at least one unread room, and how many.
  std::unordered_map<ModelId, std::size_t> unread_rooms_;

  struct Placement {
    ModelMemberRow row;
    std::size_t online_section = MODEL_NO_POSITION;  // index into sections while online
    bool online = false;
  };
  struct MemberColumn {
    std::vector<ModelMemberSection> sections;
    std::vector<Placement> placements;
    std::unordered_map<ModelId, std::vector<std::size_t>> placements_of_user;
    std::size_t offline_section = 0;
  };
  MemberColumn build_member_column(ModelId space) const;
  // Moves the rows of the users whose presence came or went.
  void move_member_rows(const std::vector<ModelId>& changed);
  // Built on first use for each space; dropped with a new state.
  mutable std::unordered_map<ModelId, MemberColumn> member_columns_;
  mutable std::optional<std::vector<RoomTitle>> room_titles_;
};
