/*
 * Answers look-ups by id, by space and by pairs of the two, through maps that hold positions into
 * the record vectors or, for a member's roles, ids. A key that is not in a map gives null, an
 * empty span, an empty text or 0, so callers test the result. The two methods that patch a room
 * change it in place, which leaves the positions valid, and then recount its space, because
 * space_unread looks only at unread_rooms_.
 */
#include "state/model/model.h"

namespace {
template <typename Map, typename Key, typename Records>
auto lookup(const Map& map, const Key& key, const Records& records) -> decltype(&records[0]) {
  auto it = map.find(key);
  // The position is used without a bounds check, so a map must be rebuilt whenever its vector is.
  return it == map.end() ? nullptr : &records[it->second];
}

template <typename Map, typename Key>
auto positions(const Map& map, const Key& key) -> std::span<const typename Map::mapped_type::value_type> {
  auto it = map.find(key);
  if (it == map.end()) return {};
  return it->second;
}

// login returns a reference, so the text for an unknown person has to outlive the call.
const std::string EMPTY_TEXT;
}  // namespace

const ModelSpace* StateModel::space(ModelId id) const { return lookup(space_at_, id, spaces_); }
const ModelRoom* StateModel::room(ModelId id) const { return lookup(room_at_, id, rooms_); }
const ModelPerson* StateModel::person(ModelId id) const { return lookup(person_at_, id, people_); }
const ModelRole* StateModel::role(ModelId id) const { return lookup(role_at_, id, roles_); }
const ModelPresence* StateModel::presence_of(ModelId user) const { return lookup(presence_at_, user, presence_); }
const ModelMember* StateModel::member(ModelId space, ModelId user) const {
  return lookup(member_at_, PairKey{space, user}, members_);
}
const ModelProfile* StateModel::profile(ModelId space, ModelId user) const {
  return lookup(profile_at_, PairKey{space, user}, profiles_);
}

const ModelLook* StateModel::look(ModelId user, ModelId space) const {
  // A space of 0 or below skips the profiles and asks for the person's own look.
  if (space > 0)
    if (const ModelProfile* own = profile(space, user)) return &own->look;
  const ModelPerson* found = person(user);
  return found ? &found->look : nullptr;
}

const std::string& StateModel::login(ModelId user) const {
  const ModelPerson* found = person(user);
  return found ? found->login : EMPTY_TEXT;
}

std::span<const std::size_t> StateModel::rooms_of(ModelId space) const { return positions(rooms_by_space_, space); }
std::span<const std::size_t> StateModel::members_of(ModelId space) const {
  return positions(members_by_space_, space);
}
std::span<const std::size_t> StateModel::roles_of(ModelId space) const { return positions(roles_by_space_, space); }
std::span<const ModelId> StateModel::roles_of_member(ModelId space, ModelId user) const {
  return positions(member_roles_, PairKey{space, user});
}
std::span<const std::size_t> StateModel::occupants_of(ModelId room) const { return positions(occupants_, room); }

ModelId StateModel::first_room(ModelId space, bool voice) const {
  for (std::size_t at : rooms_of(space))
    if (rooms_[at].voice == voice) return rooms_[at].id;
  return 0;
}

void StateModel::recount_unread(ModelId space) {
  std::size_t count = 0;
  for (std::size_t at : rooms_of(space))
    if (rooms_[at].unread()) ++count;
  // An entry exists only while its count is above 0: space_unread tests for the key, so a stored 0
  // would read as unread.
  if (count) unread_rooms_[space] = count;
  else unread_rooms_.erase(space);
}

void StateModel::set_room_latest(ModelId id, std::int64_t latest) {
  auto it = room_at_.find(id);
  if (it == room_at_.end()) return;
  // Every record with that id, as an edit of the document would reach them.
  for (std::size_t at : rooms_of(rooms_[it->second].space))
    if (rooms_[at].id == id) rooms_[at].latest = latest;
  recount_unread(rooms_[it->second].space);
}

void StateModel::mark_room_read(ModelId id) {
  auto it = room_at_.find(id);
  if (it == room_at_.end()) return;
  // With latest 12 and seen 10 the room is unread; seen becomes 12, and 12 > 12 no longer holds.
  for (std::size_t at : rooms_of(rooms_[it->second].space))
    if (rooms_[at].id == id) rooms_[at].seen = rooms_[at].latest;
  recount_unread(rooms_[it->second].space);
}
