/*
 * Assembles the session configuration the client runs with: the default one, completed with the
 * interface texts and a reader for the availability setting. The texts are a single static table,
 * handed out by reference or through a shared pointer that does not own it. The availability is
 * passed as a function, not a value, so a later change of the file is seen at the next call.
 */
#include "state/network_config.h"

#include "net/protocol.h"
#include "platform/local_files.h"
#include "state/settings.h"

const NetTexts& network_texts() {
  // Designated initialisers must follow the order in which NetTexts declares its fields, so a new
  // text goes in at its field's place.
  static const NetTexts texts{
      .expired = "Сеанс завершён",
      .replaced = "Аккаунт открыт на другом устройстве",
      .password_changed = "Пароль изменён. Войдите заново.",
      .job_failed = "Не удалось передать файл: ",
      .job_crashed = "Передача прервана",
      .not_sent = "Нет связи с сервером. Сообщение не отправлено.",
      .no_connection = "Нет связи с {}. Проверьте подключение.",
      .network_failed = "Сбой сетевого соединения. Подключаемся заново.",
      .file_changed = "Файл изменился. Выберите его заново.",
      .no_send_right = "Нет права на отправку в этот канал",
      .storage_full = "Лимит хранения исчерпан",
      .bad_answer = "Неверный ответ сервера",
      .bad_file = "Неверный файл",
      .no_target_folder = "Нет папки назначения",
      .too_long = "Превышен размер файла",
      .too_short = "Получена только часть файла",
      .bad_recording_size = "Недопустимый размер записи",
      .recording_too_long = "Слишком длинная запись",
      .image_too_large = "Изображение слишком большое",
      .file_unreadable = "Не удалось прочитать файл",
  };
  return texts;
}

// The empty deleter is essential: the default one would call delete on a static object once the
// last holder lets go.
std::shared_ptr<const NetTexts> shared_network_texts() {
  // The texts live as long as the program; the pointer only lends them.
  return std::shared_ptr<const NetTexts>(&network_texts(), [](const NetTexts*) {});
}

std::function<std::optional<std::int64_t>()> availability_from_settings_file(std::filesystem::path path) {
  // The function keeps its own path, so it can outlive the caller's.
  return [path = std::move(path)]() -> std::optional<std::int64_t> {
    LocalRead read = read_small_file(path, SETTINGS_FILE_MAX_BYTES);
    if (read.status != LocalReadStatus::read) return std::nullopt;
    return availability_mode(read.bytes);
  };
}

SessionConfig client_session_config() {
  SessionConfig config = default_session_config();
  config.texts = shared_network_texts();
  config.availability = availability_from_settings_file(settings_path());
  return config;
}
