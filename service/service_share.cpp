/*
 * Keeps, under one mutex, each user's voice flags and two maps, from watcher to sharers and from
 * subscriber to camera owners. Requests replace a user's whole list, and the answers are worked
 * out from the maps afterwards and handed back as (user, message) pairs for the caller to send.
 * The same maps decide in `relays_to` whether a video frame goes to a given user. `forget` removes
 * a user's own entries.
 */
#include "service_share.h"

#include <algorithm>

#include "json_fields.h"

namespace {
// Duplicates, non-integers and ids below 1 are dropped: [5, "x", 5, -1, 7] gives {5, 7}. Anything
// but an array gives an empty set.
std::set<std::int64_t> ids(const nlohmann::json& value) {
  std::set<std::int64_t> out;
  if (value.is_array())
    for (const auto& item : value)
      if (item.is_number_integer() && item.get<std::int64_t>() > 0) out.insert(item.get<std::int64_t>());
  return out;
}
}  // namespace

ShareRelay::Delivery ShareRelay::note_voice(std::int64_t user, const nlohmann::json& request) {
  std::lock_guard held(lock_);
  Flags& f = flags_[user];
  // With room 0 the four flags become false whatever the request says.
  const bool in_room = int_of(request, "room") != 0;
  f.share = in_room && flag_of(request, "share");
  f.camera = in_room && flag_of(request, "camera");
  f.paused = in_room && flag_of(request, "paused");
  f.quiet = in_room && flag_of(request, "quiet");
  // A sharer who switches to another source starts a new share that knows
  // of no viewers yet, while the watchers stay: every voice state of a share
  // tells it again who watches, so the new share sends to them at once.
  if (!f.share) return {};
  const bool watched = std::any_of(watching_.begin(), watching_.end(),
                                   [&](const auto& entry) { return entry.second.count(user) != 0; });
  return watched ? viewers_of({user}) : Delivery{};
}

void ShareRelay::add_presence(std::int64_t user, nlohmann::json& person) const {
  std::lock_guard held(lock_);
  auto it = flags_.find(user);
  // A user without an entry is reported with four false flags, and no entry is made for them.
  const Flags f = it == flags_.end() ? Flags{} : it->second;
  person["share"] = f.share;
  person["camera"] = f.camera;
  person["paused"] = f.paused;
  person["quiet"] = f.quiet;
}

// `lock_` must already be held: the mutex is not recursive, so locking here would deadlock the
// callers. A sharer nobody watches still gets a message, with an empty list.
ShareRelay::Delivery ShareRelay::viewers_of(const std::set<std::int64_t>& sharers) const {
  Delivery out;
  for (std::int64_t sharer : sharers) {
    nlohmann::json users = nlohmann::json::array();
    for (const auto& [watcher, watched] : watching_)
      if (watched.count(sharer)) users.push_back(watcher);
    out.emplace_back(sharer, nlohmann::json{{"t", "viewers"}, {"users", users}});
  }
  return out;
}

ShareRelay::Delivery ShareRelay::camera_counts(const std::set<std::int64_t>& owners) const {
  Delivery out;
  for (std::int64_t owner : owners) {
    std::int64_t count = 0;
    for (const auto& [subscriber, list] : cameras_) count += list.count(owner) ? 1 : 0;
    out.emplace_back(owner, nlohmann::json{{"t", "camera_viewers"}, {"count", count}});
  }
  return out;
}

ShareRelay::Delivery ShareRelay::handle(std::int64_t user, std::string_view type, const nlohmann::json& request) {
  std::lock_guard held(lock_);
  Delivery out;
  if (type == "watch") {
    std::set<std::int64_t> wanted;
    auto main = request.find("user");
    // Without a valid main user the extras are ignored and the list becomes empty, which is how
    // watching stops.
    if (main != request.end() && main->is_number_integer() && main->get<std::int64_t>() > 0) {
      wanted.insert(main->get<std::int64_t>());
      if (auto extras = request.find("extras"); extras != request.end())
        for (std::int64_t id : ids(*extras)) wanted.insert(id);
    }
    wanted.erase(user);
    std::set<std::int64_t> before = watching_[user];
    watching_[user] = wanted;
    // Old and new sharers are both told. Going from {2, 3} to {3, 4} sends "viewers" to 2, 3 and
    // 4, but "video_key" only to 4.
    std::set<std::int64_t> touched = before;
    touched.insert(wanted.begin(), wanted.end());
    out = viewers_of(touched);
    // A new viewer needs a key frame to start from.
    for (std::int64_t sharer : wanted)
      if (!before.count(sharer)) out.emplace_back(sharer, nlohmann::json{{"t", "video_key"}});
  } else if (type == "cameras") {
    std::set<std::int64_t> wanted;
    if (auto users = request.find("users"); users != request.end()) wanted = ids(*users);
    wanted.erase(user);
    std::set<std::int64_t> before = cameras_[user];
    cameras_[user] = wanted;
    std::set<std::int64_t> touched = before;
    touched.insert(wanted.begin(), wanted.end());
    out = camera_counts(touched);
    for (std::int64_t owner : wanted)
      if (!before.count(owner)) out.emplace_back(owner, nlohmann::json{{"t", "camera_key"}});
  }
  return out;
}

ShareRelay::Delivery ShareRelay::forget(std::int64_t user) {
  std::lock_guard held(lock_);
  // Copied before the erasures, since they name who must be told; the messages are built after
  // them, so the user no longer counts.
  std::set<std::int64_t> sharers = watching_[user], owners = cameras_[user];
  watching_.erase(user);
  cameras_.erase(user);
  flags_.erase(user);
  Delivery out = viewers_of(sharers);
  Delivery counts = camera_counts(owners);
  out.insert(out.end(), counts.begin(), counts.end());
  return out;
}

bool ShareRelay::relays_to(std::uint8_t kind, std::int64_t from, std::int64_t to) const {
  std::lock_guard held(lock_);
  // Both maps are keyed by the receiver, so the lookup starts from `to`.
  const auto& table = kind == 2 ? watching_ : cameras_;
  auto it = table.find(to);
  return it != table.end() && it->second.count(from);
}

void ShareRelay::set_record(RecordLimits limits) {
  std::lock_guard held(lock_);
  relayed_.set_limits(limits);
}

bool ShareRelay::recording() const {
  std::lock_guard held(lock_);
  return relayed_.on();
}

void ShareRelay::record(std::int64_t from, std::int64_t to, const std::string& data) {
  std::lock_guard held(lock_);
  // Tested before the entry is built, so a frame is not copied while the record is off.
  if (relayed_.on()) relayed_.add({from, to, data, std::chrono::steady_clock::now()}, data.size());
}

std::vector<RelayedVideo> ShareRelay::relayed() const {
  std::lock_guard held(lock_);
  return relayed_.items();
}
