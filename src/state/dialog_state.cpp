/*
 * Opens, replaces and closes the one dialog kept in the record, and overwrites the secrets it
 * leaves behind. An empty dialog_kind means no dialog is open; dialog_kind_seen is the kind last
 * cleaned up after, and a difference between the two triggers the next clean-up. Replacing a
 * dialog wipes its data and texts before the new ones are stored, while closing clears the kind
 * and leaves the wiping to the sync.
 */
#include "state/dialog_state.h"

#include "base/json_access.h"
#include "base/secret_wipe.h"
#include "net/protocol.h"
#include "platform/audio_host.h"
#include "state/actions.h"
#include "state/controls.h"
#include "ui/secret_fields.h"

namespace {
// Expects watched_user to be set already, since the focus is taken from it. The closing call at
// the end also ends a dialog that was open before, because open_dialog returns without storing
// "watch" as the kind.
void open_watch(AppState& app) {
  app.watched_extras.clear();
  app.watched_fps = WatchedFps{};
  app.popped_out = false;
  app.controls.call->watch_stream(app);
  app.controls.call->open_call_view(app);
  app.call_focus = CallFocus{CALL_TILE_SCREEN, app.watched_user};
  close_dialog(app);
}
}  // namespace

bool is_account_dialog(std::string_view kind) {
  return kind == "recover" || kind == "password" || kind == "factor_setup" || kind == "factor_codes" ||
         kind == "factor_check";
}

void wipe_dialog_token(Json& data) {
  if (!data.is_object()) return;
  const auto it = data.find("token");
  // get_ref throws on a value of another type, so a missing or non-string token is left alone.
  if (it == data.end() || !it->is_string()) return;
  wipe_secret(it->get_ref<std::string&>());
}

void wipe_dialog_data(Json& data, std::string_view kind) {
  if (is_account_dialog(kind)) wipe_json_strings(data);
  else if (kind == "bot_key") wipe_dialog_token(data);
}

void forget_dialog_secrets(AppState& app, std::string_view closed) {
  const bool secrets = is_account_dialog(closed);
  if (secrets) {
    app.textures.remove("qr");
    wipe_secret(app.sign_in_code);
    wipe_secret(app.recovery_key_text);
    wipe_text_field_copies();
  }
  if (closed == "upload") {
    // The pasted picture's preview lives as long as the dialog that shows it.
    app.textures.remove(UPLOAD_PREVIEW_TEXTURE);
    app.upload_preview.reset();
  }
  // After a replacement the data and texts already belong to the new dialog, so they are wiped
  // only when no kind is left.
  if (app.dialog_kind.empty()) {
    // Closed for good: its data (backup codes, a bot token) and typed texts go.
    wipe_dialog_data(app.dialog_data, closed);
    app.dialog_data = nullptr;
    wipe_secret(app.dialog_texts[0]);
    wipe_secret(app.dialog_texts[1]);
  }
}

bool sync_dialog_kind(AppState& app) {
  if (app.dialog_kind == app.dialog_kind_seen) return false;
  std::string left = std::move(app.dialog_kind_seen);
  app.dialog_kind_seen = app.dialog_kind;
  forget_dialog_secrets(app, left);
  return true;
}

Json room_editor_data(Json record) {
  if (!record.is_object()) record = Json::object();
  auto on = [&](const char* key) {
    const Json& value = json_at(record, key);
    return value.is_number_integer() && value.get<std::int64_t>() == 1;
  };
  // An integer "rules_locked" wins even when 0: with "rules_locked" 0 and "locked" 1 the switch is
  // off. A second pass would turn "private", "forum" and "stage" off, since the booleans stored
  // below are not integers.
  const bool locked = json_at(record, "rules_locked").is_number_integer() ? on("rules_locked") : on("locked");
  const bool is_private = on("private"), forum = on("forum"), stage = on("stage");
  record["private"] = is_private;
  record["locked"] = locked;
  record["forum"] = forum;
  record["stage"] = stage;
  return record;
}

void open_dialog(AppState& app, std::string_view kind, Json data) {
  // Settles a kind change made directly on the record first; setting dialog_kind_seen further down
  // would otherwise hide it and skip its clean-up.
  sync_dialog_kind(app);
  if (kind == "share") app.controls.share->list_capture_sources(app);
  if (kind == "watch") {
    open_watch(app);
    return;
  }
  if (kind == "invite") send_request(app, space_action_request("invite_list", app.current_space));

  std::string previous = app.dialog_kind;
  // The data of the dialog left (a secret, backup codes, a bot token) is overwritten, not just dropped.
  wipe_dialog_data(app.dialog_data, previous);
  wipe_secret(app.dialog_texts[0]);
  wipe_secret(app.dialog_texts[1]);
  app.dialog_kind = std::string(kind);
  // Both texts are read here because data is moved from just below.
  app.dialog_texts[0] = json_text(data, "name");
  app.dialog_texts[1] = json_text(data, kind == "profile" || kind == "guild_profile" ? "bio" : "topic");
  app.dialog_data = kind == "rename" ? room_editor_data(std::move(data)) : std::move(data);
  if (kind == "settings") {
    if (!app.dialog_data.is_object()) app.dialog_data = Json::object();
    app.dialog_data["initial_input"] = json_at(app.settings, "input");
    app.dialog_data["initial_output"] = json_at(app.settings, "output");
    app.controls.audio->refresh_audio_devices(app);
  }
  // The dialog that was replaced leaves its secrets behind here, whoever opened the new one.
  if (previous != app.dialog_kind) {
    // Marked as seen here, so the next sync does not repeat the clean-up for the replaced kind.
    app.dialog_kind_seen = app.dialog_kind;
    forget_dialog_secrets(app, previous);
  }
}

void refresh_audio_device_names(AppState& app, AudioHost& host) {
  auto names = [&](AudioDirection direction) {
    std::vector<AudioDevice> devices;
    std::string error;
    std::vector<std::string> out;
    if (!host.list_devices(direction, devices, error)) return out;
    for (const auto& device : devices)
      if (device.name) out.push_back(*device.name);
    return out;
  };
  app.input_devices = names(AudioDirection::capture);
  app.output_devices = names(AudioDirection::playback);
}

void close_dialog(AppState& app) {
  // When both kinds are already empty, the sync finds no change and nothing is wiped.
  app.dialog_kind.clear();
  sync_dialog_kind(app);
}

void send_and_close_dialog(AppState& app, Json request) {
  send_request(app, std::move(request));
  close_dialog(app);
}

void ask_confirm(AppState& app, Json request, std::string_view question) {
  // The request waits under "cmd" in the dialog's data, so closing the confirmation drops it
  // unsent.
  open_dialog(app, "confirm", Json{{"cmd", std::move(request)}, {"what", std::string(question)}});
}
