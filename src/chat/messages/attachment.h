// Files attached to messages: what kind an attachment is, the player row of a
// voice message, the preview of an image and the save button of every file;
// the checks on files the user picks or drops, and the start of a transfer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/app_state.h"
#include "imgui.h"
#include "net/transfer.h"

constexpr std::size_t MAX_PICKED_FILES = 5;
constexpr std::size_t MAX_PICKED_NAME_BYTES = 249;
constexpr std::size_t MAX_TRANSFERS = 5;  // entries in the transfers list
constexpr float VOICE_ROW_WIDTH = 325;
constexpr float VOICE_ROW_HEIGHT = 46;
constexpr float IMAGE_PREVIEW_MAX_WIDTH = 430;
constexpr float IMAGE_PREVIEW_MAX_HEIGHT = 245;

inline constexpr const char* NOTICE_PICK_COUNT = "Выберите от одного до пяти файлов";
inline constexpr const char* NOTICE_PICK_UNREADABLE = "Выберите доступный файл";
inline constexpr const char* NOTICE_PICK_NAME = "Слишком длинное имя файла";
inline constexpr const char* NOTICE_NO_ATTACH = "Канал недоступен для вложений";
inline constexpr const char* NOTICE_NO_TRANSFER = "Сейчас передача недоступна";
// Titles of the file dialogs for attaching files and saving one.
inline constexpr const char* ATTACH_FILES_DIALOG_TITLE = "Прикрепить файлы";
inline constexpr const char* SAVE_FILE_DIALOG_TITLE = "Сохранить файл";
inline constexpr const char* ATTACH_TOOLTIP = "Прикрепить файлы до 500 МиБ · Ctrl+Shift+V для снимка из буфера";

enum class AttachmentKind { voice_message, image, file };

// From the extension of "filename" (the whole name when it has no dot) and "size".
AttachmentKind attachment_kind(std::string_view filename, std::uint64_t size);
// "{name}   ·   {size}" with the size as byte_size_text writes it, the name
// shortened to 32 characters.
std::string attachment_label(std::string_view filename, std::uint64_t size);
// The drawn size of an image preview: never enlarged, at most 430 wide (or the
// available width) and 245 high.
ImVec2 image_preview_size(float texture_width, float texture_height, float available_width);
// A saved file's name fits one name of the file system.
constexpr std::size_t MAX_SAVED_NAME_BYTES = 255;
// An extension up to this long (dot included) survives the cut of a long name.
constexpr std::size_t MAX_KEPT_EXTENSION_BYTES = 16;
// A name the service gave, safe to offer in a save dialog: only its last
// component, no control or format characters, no leading dot, at most
// MAX_SAVED_NAME_BYTES cut on a character boundary.
std::string safe_file_name(std::string_view name);

// The checks on picked or dropped paths: the files, or the one notice to show.
std::variant<std::vector<PickedFile>, std::string> check_attachment_paths(const std::vector<std::string>& paths);

// Checks the paths and opens the upload dialog with them; one notice on failure.
void pick_attachments(AppState& app, const std::vector<std::string>& paths);
// Files dropped onto the room view in one frame: taken only while online,
// with no dialog open and with the send and attach rights in the open room;
// otherwise they are ignored without a notice.
void drop_attachments(AppState& app, const std::vector<std::string>& paths);
// The composer's attach button: the multi-file dialog, then the checks above.
// A cancelled dialog does nothing.
void pick_attachments_from_dialog(AppState& app);
// Opens "upload" for the open room (or the notice that it takes no files).
void open_upload_dialog(AppState& app, std::vector<PickedFile> files);
// Starts one transfer and lists it; one notice when that is not possible.
void start_transfer(AppState& app, std::int64_t room, std::string name, std::uint64_t size, TransferRequest request);

// The playing voice message: the record's `sound_clip_progress` service when
// set, else what the shared engine plays.
std::optional<ClipProgress> playing_clip(AppState& app);
// Empties the engine's clip slot: the voice message stops at once.
void stop_sound_clip(AppState& app);

// The attachment of one message record (drawn inside its layout).
void draw_attachment(AppState& app, const nlohmann::json& message);
