#include "app/private_storage.h"

std::optional<std::string> app_data_folder_notice(FolderCheck check, const std::filesystem::path& folder) {
  const std::string where = folder.string();
  switch (check) {
    case FolderCheck::ready:
      return std::nullopt;
    case FolderCheck::foreign:
      return "Папка данных " + where + " принадлежит другому пользователю. Kestrune не будет её использовать.";
    case FolderCheck::exposed:
      return "В папку данных " + where +
             " могут писать другие пользователи. Закройте доступ (chmod 700) и запустите Kestrune снова.";
    case FolderCheck::failed:
      break;
  }
  return "Папка данных " + where + " недоступна: её не удалось создать или открыть.";
}

std::optional<std::string> secret_key_notice(SecretKeyState state, const std::filesystem::path& key) {
  if (state != SecretKeyState::exposed) return std::nullopt;
  return "Файл ключа " + key.string() +
         " доступен другим пользователям, поэтому вход не сохраняется. Удалите его или закройте доступ (chmod 600).";
}
