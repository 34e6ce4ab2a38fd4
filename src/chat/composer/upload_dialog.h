// The dialog "upload": the files picked for the open room (or the pasted
// picture), a caption for the first one, the limits explained, and one
// transfer per file when the user sends.
#pragma once

#include <cstdint>
#include <string>

#include "state/app_state.h"

constexpr std::size_t UPLOAD_CAPTION_MAX_CHARS = 8000;
constexpr std::size_t UPLOAD_MAX_FILES_AND_TRANSFERS = 5;  // picked files plus running transfers

inline constexpr const char* UPLOAD_SLOW_MODE_TEXT = "В медленном режиме отправляйте по одному файлу.";
inline constexpr const char* UPLOAD_ALLOWED_TEXT = "Файлы будут доступны участникам этого канала.";
inline constexpr const char* UPLOAD_WAIT_TEXT = "Дождитесь завершения предыдущих передач.";


struct UploadRule {
  const char* text = UPLOAD_ALLOWED_TEXT;
  bool slow_mode_refusal = false;  // shown in red
  bool allowed = false;            // sending may go ahead (while online)
};
UploadRule upload_rule(std::size_t files, std::size_t active_transfers, bool slow_mode);

// One transfer per picked file (the caption with the first), then the dialog
// closes and the reply target is cleared.
void send_picked_files(AppState& app, std::int64_t room, std::int64_t reply, std::string caption);

void draw_upload_dialog(AppState& app, float width);
// Makes "upload" drawable by the dialog layer.
