// Reads the service's "state", "online" and "calendar" documents into the
// typed model. This is the one place outside the network layer that knows
// their key names; every other reader asks the model.
#include <algorithm>

#include "base/json_access.h"
#include "base/presence_hand.h"
#include "state/model/model.h"

namespace {
using Json = nlohmann::json;

// Flags the service sends as 0/1: set only by the integer 1 (true, "1" or
// 1.0 are not the service's values and leave it clear).
bool flag(const Json& record, std::string_view key) { return json_as_i64(json_at(record, key)) == 1; }

bool boolean(const Json& record, std::string_view key) { return json_bool_or(record, key, false); }

const Json& array_at(const Json& document, std::string_view key) {
  // Static because a reference to it is returned; callers can loop over a missing or misshapen
  // list without a test of their own.
  static const Json empty = Json::array();
  const Json& list = json_at(document, key);
  return list.is_array() ? list : empty;
}

// Replaces the whole of the output, so a list that is missing empties it. Items that are not
// objects are skipped and take no position: an object, a number and an object become records 0 and
// 1. Indexes therefore have to be made from the finished vector, not from the document's array.
template <typename Record, typename Read>
void read_list(const Json& document, std::string_view key, std::vector<Record>& out, Read read) {
  out.clear();
  const Json& list = array_at(document, key);
  out.reserve(list.size());
  for (const Json& item : list)
    if (item.is_object()) out.push_back(read(item));
}

ModelLook read_look(const Json& r) {
  ModelLook look;
  look.name = json_text(r, "name");
  look.bio = json_text(r, "bio");
  look.status = json_text(r, "status");
  look.avatar = json_text(r, "avatar");
  look.banner = json_text(r, "banner");
  look.color = json_i64(r, "color");
  look.decor = json_i64(r, "decor");
  return look;
}

// An "online" message lists everybody online: one pass over each entry's own
// keys (a handful) costs far less than a look-up per field.
ModelPresence read_presence(const Json& r) {
  ModelPresence p;
  const auto as_flag = [](const Json& value) { return value.is_boolean() && value.get<bool>(); };
  const auto as_int = [](const Json& value) { return json_as_i64(value).value_or(0); };
  // Keys may come in any order, and those not named below are ignored. A key that is absent leaves
  // the field at its default.
  for (auto it = r.begin(); it != r.end(); ++it) {
    const std::string& key = it.key();
    const Json& value = it.value();
    if (key == "id") p.id = as_int(value);
    else if (key == "voice") p.voice = as_int(value);
    else if (key == "mute") p.mute = as_flag(value);
    else if (key == "deaf") p.deaf = as_flag(value);
    else if (key == "share") p.share = as_flag(value);
    else if (key == "paused") p.paused = as_flag(value);
    else if (key == "camera") p.camera = as_flag(value);
    else if (key == "presenter") p.presenter = as_flag(value);
    else if (key == "game" && value.is_string()) p.game = value.get<std::string>();
    else if (key == "mode") p.mode = as_int(value);
  }
  // The hand is worked out from the whole record, so it has no branch in the loop. The flag
  // follows from the order, which keeps the two in agreement.
  p.hand_order = presence_hand_order(r);
  p.hand = p.hand_order > 0;
  return p;
}

// Shared by rebuild and apply_calendar, so an event reads the same whether it came with a state or
// in a calendar message.
ModelEvent read_event(const Json& r) {
  ModelEvent event;
  event.id = json_i64(r, "id");
  event.space = json_i64(r, "gid");
  event.room = json_i64(r, "rid");
  event.name = json_text(r, "name");
  event.topic = json_text(r, "topic");
  event.at = json_i64(r, "at");
  event.minutes = json_i64(r, "minutes");
  event.total = json_i64(r, "total");
  event.going = flag(r, "going");
  return event;
}

// First occurrence wins, as a search from the front would find it.
template <typename Key, typename Map>
void index_first(Map& map, const Key& key, std::size_t at) {
  // emplace leaves an existing key alone: if records 2 and 5 share an id, the map keeps 2.
  map.emplace(key, at);
}
}  // namespace

// The reverse of read_event, with the same keys. The going flag is written as 1 or 0 and not as a
// JSON boolean, since flag accepts only the integer 1 when the document is read back.
Json event_document(const ModelEvent& e) {
  return Json{{"id", e.id},           {"gid", e.space},       {"rid", e.room},   {"name", e.name},
              {"topic", e.topic},     {"at", e.at},           {"minutes", e.minutes},
              {"total", e.total},     {"going", e.going ? 1 : 0}};
}

// Assigning a fresh model resets the records, indexes, caches and has_state_ together, so a field
// added later is covered as well. Every pointer and span taken before ends here.
void StateModel::clear() { *this = StateModel(); }

void StateModel::rebuild(const Json& state) {
  // The presence comes with "online" and outlives a new state.
  auto presence = std::move(presence_);
  // The index and the occupants hold positions into presence_, so all three are carried over
  // together.
  auto presence_at = std::move(presence_at_);
  auto occupants = std::move(occupants_);
  // This also drops the kept member columns and room titles, whose positions refer to the old
  // records.
  clear();
  presence_ = std::move(presence);
  presence_at_ = std::move(presence_at);
  occupants_ = std::move(occupants);
  // Without an object the model stays empty and has_state_ stays false, but the presence has
  // already been put back.
  if (!state.is_object()) return;
  has_state_ = true;

  read_list(state, "spaces", spaces_, [](const Json& r) {
    ModelSpace space{json_i64(r, "id"), json_text(r, "name"), json_text(r, "icon"), json_i64(r, "other"),
                     json_i64(r, "owner")};
    // Kept optional so that rights which were not sent stay distinct from a mask of 0.
    space.perms = json_as_i64(json_at(r, "perms"));
    space.role = json_i64(r, "role");
    space.position = json_i64(r, "position");
    return space;
  });
  read_list(state, "rooms", rooms_, [](const Json& r) {
    ModelRoom room;
    room.id = json_i64(r, "id");
    room.space = json_i64(r, "gid");
    room.name = json_text(r, "name");
    room.topic = json_text(r, "topic");
    room.category = json_text(r, "category");
    room.voice = flag(r, "voice");
    room.is_private = flag(r, "private");
    room.locked = flag(r, "locked");
    room.forum = flag(r, "forum");
    room.stage = flag(r, "stage");
    room.slow = json_i64(r, "slow");
    room.capacity = json_i64(r, "capacity");
    room.latest = json_i64(r, "latest");
    room.seen = json_i64(r, "seen");
    room.perms = json_as_i64(json_at(r, "perms"));
    room.server_deaf = flag(r, "server_deaf");
    return room;
  });
  read_list(state, "people", people_,
            [](const Json& r) { return ModelPerson{json_i64(r, "id"), json_text(r, "login"), read_look(r)}; });
  read_list(state, "profiles", profiles_,
            [](const Json& r) { return ModelProfile{json_i64(r, "gid"), json_i64(r, "uid"), read_look(r)}; });
  read_list(state, "members", members_, [](const Json& r) {
    return ModelMember{json_i64(r, "gid"),           json_i64(r, "uid"),      json_i64(r, "timeout"),
                       json_i64(r, "role"),          flag(r, "server_mute"), flag(r, "server_deaf")};
  });
  read_list(state, "roles", roles_, [](const Json& r) {
    ModelRole role;
    role.id = json_i64(r, "id");
    role.space = json_i64(r, "gid");
    role.name = json_text(r, "name");
    role.color = json_i64(r, "color");
    role.priority = json_i64(r, "priority");
    role.perms = json_i64(r, "perms");
    role.hoist = flag(r, "hoist");
    role.open = flag(r, "open");
    role.automatic = flag(r, "auto");
    return role;
  });
  read_list(state, "contacts", contacts_, [](const Json& r) {
    return ModelContact{json_i64(r, "sender"), json_i64(r, "target"), flag(r, "accepted")};
  });
  read_list(state, "sounds", sounds_,
            [](const Json& r) {
              // The id is read twice: as a number for look-ups, where a non-integer gives 0, and
              // as the raw JSON value for handing back.
              return ModelSound{json_i64(r, "id"), json_i64(r, "gid"), json_text(r, "name"), json_at(r, "id")};
            });
  read_list(state, "calendar", calendar_, read_event);
  read_list(state, "emotes", emotes_,
            [](const Json& r) { return ModelEmote{json_text(r, "name"), json_text(r, "image")}; });
  read_list(state, "commands", commands_, [](const Json& r) {
    return ModelCommand{json_i64(r, "rid"), json_text(r, "command"), json_text(r, "name")};
  });
  // Entries that are not integers are dropped. The vector keeps the order and any repeats, while
  // the set serves is_blocked.
  for (const Json& id : array_at(state, "blocked"))
    if (auto value = json_as_i64(id)) {
      blocked_.push_back(*value);
      blocked_set_.insert(*value);
    }

  // The indexes are made once the lists are complete. They rely on clear having emptied the maps,
  // as index_first would otherwise keep old positions.
  for (std::size_t i = 0; i < spaces_.size(); ++i) index_first(space_at_, spaces_[i].id, i);
  index_rooms();
  person_at_.reserve(people_.size());
  for (std::size_t i = 0; i < people_.size(); ++i) index_first(person_at_, people_[i].id, i);
  profile_at_.reserve(profiles_.size());
  for (std::size_t i = 0; i < profiles_.size(); ++i)
    index_first(profile_at_, PairKey{profiles_[i].space, profiles_[i].user}, i);
  member_at_.reserve(members_.size());
  for (std::size_t i = 0; i < members_.size(); ++i) {
    index_first(member_at_, PairKey{members_[i].space, members_[i].user}, i);
    // Every membership record is listed here, even one whose pair repeats, while member_at_ knows
    // only the first.
    members_by_space_[members_[i].space].push_back(i);
  }
  for (std::size_t i = 0; i < roles_.size(); ++i) {
    index_first(role_at_, roles_[i].id, i);
    roles_by_space_[roles_[i].space].push_back(i);
  }
  for (const Json& badge : array_at(state, "badges")) {
    if (!badge.is_object()) continue;
    // Role ids are stored as they come, without checking that such a role exists;
    // build_member_column skips the ones it cannot find. The order of the badges is the order
    // roles_of_member returns.
    member_roles_[PairKey{json_i64(badge, "gid"), json_i64(badge, "uid")}].push_back(json_i64(badge, "role_id"));
  }
}

// Clears its three maps first, so it gives the same result however often it runs on the same
// rooms_.
void StateModel::index_rooms() {
  room_at_.clear();
  rooms_by_space_.clear();
  unread_rooms_.clear();
  for (std::size_t i = 0; i < rooms_.size(); ++i) {
    index_first(room_at_, rooms_[i].id, i);
    rooms_by_space_[rooms_[i].space].push_back(i);
    // The entry is created only for an unread room, which keeps the rule of recount_unread that no
    // count of 0 is stored.
    if (rooms_[i].unread()) ++unread_rooms_[rooms_[i].space];
  }
}

// Swaps in the new presence, then brings the kept member columns up to date. The old index is set
// aside first, because telling who came or went needs both the old and the new one.
void StateModel::apply_presence(const Json& online) {
  std::unordered_map<ModelId, std::size_t> before = std::move(presence_at_);
  read_list(online, "people", presence_, read_presence);
  // A map that was moved from has unspecified contents, so it is given a known empty value before
  // it is filled.
  presence_at_ = {};
  occupants_.clear();
  presence_at_.reserve(presence_.size());
  for (std::size_t i = 0; i < presence_.size(); ++i) {
    index_first(presence_at_, presence_[i].id, i);
    // Voice 0 means no room and is not indexed, so occupants_of(0) is empty.
    if (presence_[i].voice != 0) occupants_[presence_[i].voice].push_back(i);
  }
  // With no column built there are no rows to move; a column built later reads the new presence
  // itself.
  if (member_columns_.empty()) return;
  std::vector<ModelId> changed;
  // Collects the ids found in only one of the two indexes. With 1 and 2 before and 2 and 3 now, 1
  // and 3 are changed; 2 is not, even if their voice room or game differs, since a section depends
  // only on being online.
  for (const auto& [id, at] : before)
    if (!presence_at_.count(id)) changed.push_back(id);
  for (const auto& [id, at] : presence_at_)
    if (!before.count(id)) changed.push_back(id);
  // Has to come after presence_at_ is filled, because move_member_rows asks is_online for the new
  // state of each user.
  move_member_rows(changed);
}

// Takes the array itself rather than a document with a key, so read_list does not fit. Anything
// but an array leaves the calendar empty.
void StateModel::apply_calendar(const Json& list) {
  calendar_.clear();
  if (!list.is_array()) return;
  for (const Json& item : list)
    if (item.is_object()) calendar_.push_back(read_event(item));
}
