/*
 * Checks soundboard requests against the model and keeps the accepted sounds in one list for all
 * spaces. `add` and `drop` answer with an error text, while `play` refuses silently by returning
 * nothing. The sound's data is left out of `records` and travels only with a play.
 */
#include "service_sounds.h"

#include <algorithm>

#include "json_fields.h"

namespace {
// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "Звук" is 4 characters in
// 8 bytes.
std::size_t utf8_chars(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}
}  // namespace

nlohmann::json ServiceSoundboard::records() const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& s : sounds) list.push_back({{"id", s.id}, {"gid", s.space}, {"name", s.name}});
  return list;
}

std::optional<std::string> ServiceSoundboard::add(const ServiceModel& model, std::int64_t uid,
                                                  const nlohmann::json& request) {
  const std::int64_t space = int_of(request, "space");
  const std::string name = text_of(request, "name"), data = text_of(request, "data");
  if (!model.owns_server(uid, space)) return "Нет прав на звуки сервера";
  if (name.empty() || utf8_chars(name) > NAME_MAX_CHARS) return "Название звука — от 1 до 22 символов";
  if (data.empty() || data.size() > DATA_MAX_CHARS) return "Звук не принят";
  // Only this space's sounds count: with 23 the next is accepted, with 24 it is refused.
  auto count = std::count_if(sounds.begin(), sounds.end(), [&](const ServiceSound& s) { return s.space == space; });
  if (static_cast<std::size_t>(count) >= SPACE_MAX_SOUNDS) return "На сервере слишком много звуков";
  sounds.push_back({next_id++, space, name, data});
  return std::nullopt;
}

std::optional<std::string> ServiceSoundboard::drop(const ServiceModel& model, std::int64_t uid,
                                                   const nlohmann::json& request) {
  const std::int64_t space = int_of(request, "space"), id = int_of(request, "id");
  if (!model.owns_server(uid, space)) return "Нет прав на звуки сервера";
  // The space must match too, or the owner of one space could drop another's sound by its id.
  auto it =
      std::find_if(sounds.begin(), sounds.end(), [&](const ServiceSound& s) { return s.id == id && s.space == space; });
  if (it == sounds.end()) return "Звук не найден";
  sounds.erase(it);
  return std::nullopt;
}

std::optional<nlohmann::json> ServiceSoundboard::play(const ServiceModel& model, std::int64_t uid,
                                                      std::int64_t voice_room, const nlohmann::json& request,
                                                      std::chrono::steady_clock::time_point now) {
  const std::int64_t room = int_of(request, "room");
  if (room == 0 || room != voice_room) return std::nullopt;
  const ServiceRoom* r = model.room(room);
  if (!r || !r->voice) return std::nullopt;
  const std::int64_t sound = int_of(request, "sound");
  nlohmann::json message{{"t", "sound"}, {"room", room}, {"uid", uid}, {"sound", sound}};
  // Ids from -6 to -1 skip the lookup and are sent without "data"; any other id must belong to the
  // room's space.
  if (sound > -1 || sound < -6) {
    auto it = std::find_if(sounds.begin(), sounds.end(),
                           [&](const ServiceSound& s) { return s.id == sound && s.space == r->space; });
    if (it == sounds.end()) return std::nullopt;
    message["data"] = it->data;
  }
  // Checked last, so a refused play does not restart the interval: after a play at 0 s, one at 2 s
  // is refused and one at 3 s passes.
  auto last = last_play.find(uid);
  if (last != last_play.end() && now - last->second < PLAY_INTERVAL) return std::nullopt;
  last_play[uid] = now;
  return message;
}
