#include "service_store.h"

#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/app_data.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
constexpr const char* COMMUNITY_FILE = "community.json";
constexpr const char* MEDIA_FOLDER = "media";

bool write_into(const fs::path& dir, const fs::path& file, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  return write_file_atomically(dir / file, bytes);
}
}  // namespace

LoadResult load_community(const fs::path& dir, ServiceModel& model) {
  const fs::path file = dir / COMMUNITY_FILE;
  std::error_code ec;
  if (!fs::exists(file, ec)) return LoadResult::missing;
  std::ifstream in(file, std::ios::binary);
  if (!in) return LoadResult::unreadable;
  std::stringstream text;
  text << in.rdbuf();
  const json doc = json::parse(text.str(), nullptr, false);
  if (doc.is_discarded() || !model.from_document(doc)) return LoadResult::unreadable;
  return LoadResult::loaded;
}

bool save_community(const fs::path& dir, const ServiceModel& model) {
  return write_into(dir, COMMUNITY_FILE, model.to_document().dump(1, ' ', false, json::error_handler_t::replace));
}

fs::path set_aside_community(const fs::path& dir) {
  const fs::path aside = dir / (std::string(COMMUNITY_FILE) + ".unreadable-" + std::to_string(std::time(nullptr)));
  std::error_code ec;
  fs::rename(dir / COMMUNITY_FILE, aside, ec);
  return ec ? fs::path() : aside;
}

bool is_upload_id(std::string_view id) {
  if (id.size() != 40) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

bool save_upload(const fs::path& dir, const std::string& id, std::string_view bytes) {
  if (!is_upload_id(id)) return false;
  return write_into(dir / MEDIA_FOLDER, id, bytes);
}

std::optional<std::string> load_upload(const fs::path& dir, const std::string& id) {
  if (!is_upload_id(id)) return std::nullopt;
  std::ifstream in(dir / MEDIA_FOLDER / id, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}
