// Lists the screens ask of the model: each a pass over the records of one
// space, room or the presence, not over the whole community.
#include "base/text_case.h"
#include "state/model/model.h"

namespace {
// Where a conversation's room is listed: it belongs to no server.
constexpr const char* DIRECT_CONVERSATION_PLACE = "Личные сообщения";
constexpr const char* GROUP_CONVERSATION_PLACE = "Групповая беседа";
}  // namespace

// An entry in unread_rooms_ counts as unread by being there: its count is not looked at. An id
// whose space has no record is passed over, since space() may return null.
bool StateModel::conversation_unread() const {
  for (const auto& [space_id, count] : unread_rooms_)
    if (const ModelSpace* found = space(space_id); found && found->is_conversation()) return true;
  return false;
}

// An event stays listed while it runs and drops out at the second it ends: with `at` 1000 and 30
// minutes it is listed at 2799 and gone at 2800. The pointers lead into calendar_, so they must
// not be kept across a change of it.
std::vector<const ModelEvent*> StateModel::coming_events(ModelId space, std::int64_t now_unix) const {
  std::vector<const ModelEvent*> out;
  for (const ModelEvent& event : calendar_)
    // Wide arithmetic: a value near the range's end must not wrap into the past.
    if (event.space == space &&
        static_cast<__int128>(now_unix) < static_cast<__int128>(event.at) + static_cast<__int128>(event.minutes) * 60)
      out.push_back(&event);
  return out;
}

std::vector<const ModelSound*> StateModel::sounds_of(ModelId space) const {
  std::vector<const ModelSound*> out;
  for (const ModelSound& sound : sounds_)
    if (sound.space == space) out.push_back(&sound);
  return out;
}

std::vector<const ModelPresence*> StateModel::raised_hands() const {
  std::vector<const ModelPresence*> out;
  for (const ModelPresence& entry : presence_)
    if (entry.hand) out.push_back(&entry);
  return out;
}

std::vector<const ModelPresence*> StateModel::presenters() const {
  std::vector<const ModelPresence*> out;
  for (const ModelPresence& entry : presence_)
    if (entry.presenter) out.push_back(&entry);
  return out;
}

ModelIds StateModel::visible_cameras(ModelId room, ModelId own) const {
  ModelIds out;
  // occupants_of() gives positions in presence_, not user ids, so each is used as an index before
  // the id can be compared.
  for (std::size_t at : occupants_of(room)) {
    const ModelPresence& entry = presence_[at];
    if (entry.camera && entry.id != own && !is_blocked(entry.id)) out.push_back(entry.id);
  }
  return out;
}

ModelIds StateModel::sharers_in(ModelId room, ModelId skip) const {
  ModelIds out;
  for (std::size_t at : occupants_of(room)) {
    const ModelPresence& entry = presence_[at];
    if (entry.share && entry.id != skip) out.push_back(entry.id);
  }
  return out;
}

std::vector<StateModel::Mention> StateModel::member_mentions(ModelId space, ModelId own) const {
  std::vector<Mention> out;
  for (std::size_t at : members_of(space)) {
    const ModelId user = members_[at].user;
    if (user == own) continue;
    // A member without a look is still listed, with an empty name, so that the login can be found.
    const ModelLook* shown = look(user, space);
    out.push_back(Mention{user, shown ? shown->name : std::string(), login(user)});
  }
  return out;
}

// The list is built at the first call and then served from room_titles_ until that is emptied.
// Whatever changes a room, a space or a person's name has to empty it, or old titles stay; doing
// so also ends the life of the returned reference.
const std::vector<StateModel::RoomTitle>& StateModel::room_titles() const {
  if (room_titles_) return *room_titles_;
  std::vector<RoomTitle> titles;
  titles.reserve(rooms_.size());
  for (std::size_t at = 0; at < rooms_.size(); ++at) {
    const ModelRoom& room = rooms_[at];
    if (room.voice) continue;
    RoomTitle title;
    // This is the position in rooms_, not the room's id, so it holds only while rooms_ keeps its
    // order.
    title.room = at;
    const ModelSpace* owner = space(room.space);
    // A positive value is the other person of a direct conversation, a negative one marks a group,
    // and 0 covers a server or a space without a record. A negative value can only come from a
    // found space, so the group branch reads `owner` without a null check.
    const ModelId other = owner ? owner->other : 0;
    if (other >= 1) {
      if (const ModelPerson* person = this->person(other)) title.label = person->look.name + "  @" + person->login;
      else title.label = "  @";
      title.place = DIRECT_CONVERSATION_PLACE;
    } else if (other < 0) {
      title.label = owner->name;
      title.place = GROUP_CONVERSATION_PLACE;
    } else {
      title.label = "# " + room.name;
      if (owner) title.place = owner->name;
    }
    // Label and place are lowered together, so one search covers both: room "General" in "Club"
    // gives "# general club". The searched text must be lowered the same way to match.
    title.haystack = utf8_lower(title.label + " " + title.place);
    titles.push_back(std::move(title));
  }
  room_titles_ = std::move(titles);
  return *room_titles_;
}
