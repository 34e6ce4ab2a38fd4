// The program names behind windows, the same on every system.
#include "platform/foreground_process.h"

#include "base/text_case.h"
#include "base/utf8.h"

namespace {
constexpr std::string_view DELETED_SUFFIX = " (deleted)";

// The last component of a path written with either kind of separator.
std::string_view last_component(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}
}  // namespace

std::optional<std::string> executable_file_name(std::string_view path) {
  if (path.size() > DELETED_SUFFIX.size() && path.substr(path.size() - DELETED_SUFFIX.size()) == DELETED_SUFFIX)
    path.remove_suffix(DELETED_SUFFIX.size());
  const std::string_view name = last_component(path);
  if (name.empty() || !utf8_is_valid(name)) return std::nullopt;
  return utf8_lower(name);
}

bool is_program_loader(std::string_view file_name) {
  // Wine's launcher and its preloaders, for both word sizes.
  constexpr std::string_view wide = "wine64";
  for (std::string_view loader :
       {wide, wide.substr(0, 4), std::string_view("wine-preloader"), std::string_view("wine64-preloader")})
    if (file_name == loader) return true;
  return false;
}
