// The service program's data on disk, in its state folder: the community
// (people, spaces, rooms, messages, uploads' names) in community.json and each
// upload's bytes in media/{id}. Every file is replaced whole through a
// temporary file in the same folder (write_file_atomically), so a crash or a
// kill mid-write leaves the previous version readable.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "service_model.h"

enum class LoadResult { loaded, missing, unreadable };

// Reads community.json of `dir` into `model` (left untouched unless loaded).
LoadResult load_community(const std::filesystem::path& dir, ServiceModel& model);
bool save_community(const std::filesystem::path& dir, const ServiceModel& model);
// Moves an unreadable community.json aside (community.json.unreadable-{time})
// so that saving the fresh community does not destroy it; returns the new name.
std::filesystem::path set_aside_community(const std::filesystem::path& dir);

// File ids are 40 letters and digits; anything else is never a path.
bool is_upload_id(std::string_view id);
bool save_upload(const std::filesystem::path& dir, const std::string& id, std::string_view bytes);
std::optional<std::string> load_upload(const std::filesystem::path& dir, const std::string& id);
