// The service program's data on disk, in its state folder: the community in
// the SQLite database community.db and each upload's bytes in media/{id}.
//
// How a change reaches the disk: the in-memory ServiceModel stays the working
// copy, and at the end of every request that changed it the service calls
// ServiceStore::save, which writes in one transaction only what differs from
// what it wrote before:
//  - messages, by far the largest table, row by row for the ids the model
//    marked changed (every mutable lookup and every new message marks one),
//    plus any row a change of the message count shows was added or removed
//    without a mark (a room dropped with its messages);
//  - every other kind of record (people, spaces and their members, rooms,
//    roles, invitations, moderation, ...) from the model's small document:
//    each record's serialised form is compared with the one last written and
//    only differing rows are written or deleted.
// Each table keeps the record whole in a JSON `data` column beside the
// indexed columns it is found by, so a field added to a record is stored
// without a change of schema. The database runs in WAL mode; a killed
// service loses at most the request it was answering. A community.json from
// an earlier version is read on the first start and then kept aside.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "service_model.h"

enum class LoadResult { loaded, missing, unreadable };

// Reads community.json, the store of earlier versions, of `dir` into `model`
// (left untouched unless loaded).
LoadResult load_community(const std::filesystem::path& dir, ServiceModel& model);
// Moves an unreadable community.json aside (community.json.unreadable-{time})
// so that it is never written over; returns the new name.
std::filesystem::path set_aside_community(const std::filesystem::path& dir);
// Moves a community.json that has been read into the database aside
// (community.json.imported-{time}): kept, never read again.
std::filesystem::path keep_imported_community(const std::filesystem::path& dir);

// The digest a session token is kept under: the token itself is never stored.
std::string session_digest(const std::string& token);

class Db;

class ServiceStore {
 public:
  ServiceStore();
  ~ServiceStore();
  ServiceStore(const ServiceStore&) = delete;
  ServiceStore& operator=(const ServiceStore&) = delete;

  // The schema version this program writes; older databases are migrated.
  static constexpr int SCHEMA_VERSION = 2;
  static constexpr const char* FILE_NAME = "community.db";

  // Opens (creating and migrating) community.db in `dir`. False, with the
  // reason in `error`, when it cannot be opened or was written by a newer
  // version; nothing in it is changed then.
  bool open(const std::filesystem::path& dir, std::string& error);
  bool is_open() const;
  // Moves an unreadable database aside (community.db.unreadable-{time},
  // with its journal files); returns the new name.
  static std::filesystem::path set_aside(const std::filesystem::path& dir);

  // A community was written here before.
  bool has_community();
  // Reads the stored community into `model`; false (model untouched) when
  // it does not read whole.
  bool load(ServiceModel& model);
  // The stored sessions: user by token digest.
  std::map<std::string, std::int64_t> load_sessions();

  // Writes what changed since the last save (see the top of this file) in
  // one transaction: the sessions always, the model when one is given. On
  // success the model's message marks are cleared; on failure nothing is
  // written and the marks stay for the next save.
  bool save(ServiceModel* model, const std::map<std::string, std::int64_t>& sessions);
  // Rows the last successful save wrote or deleted.
  std::size_t rows_written() const { return rows_written_; }

  struct Tables;

 private:
  std::unique_ptr<Db> db_;
  std::unique_ptr<Tables> tables_;
  std::size_t rows_written_ = 0;
};

// File ids are 40 letters and digits; anything else is never a path.
bool is_upload_id(std::string_view id);
bool save_upload(const std::filesystem::path& dir, const std::string& id, std::string_view bytes);
std::optional<std::string> load_upload(const std::filesystem::path& dir, const std::string& id);
