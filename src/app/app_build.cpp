#include <algorithm>
#include <cctype>
#include <span>
#include <string_view>

#include "state/app_state.h"
#include "app/dialog_kinds.h"
#include "app/private_storage.h"
#include "state/actions.h"
#include "media/video_frame_store.h"
#include "media/embedded_images.h"
#include "state/picture_decoder.h"
#include "state/settings.h"
#include "base/civil_time.h"
#include "assets/embedded.h"
#include "platform/app_data.h"
#include "ui/fonts.h"
#include "imgui.h"

namespace {
// "person_volume" keys are decimal user ids: an optional sign, then digits.
std::optional<std::int64_t> parse_user_key(std::string_view key) {
  std::size_t i = (!key.empty() && (key[0] == '+' || key[0] == '-')) ? 1 : 0;
  // Rejects an empty key and a lone sign, which also means key[0] exists when the sign is read at
  // the end.
  if (i == key.size()) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t k = i; k < key.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(key[k]))) return std::nullopt;
    int digit = key[k] - '0';
    // Tested before multiplying, since signed overflow is undefined. With 922337203685477580 so
    // far, a next digit of 7 still fits INT64_MAX, while 8 is rejected.
    if (value > (INT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return key[0] == '-' ? -value : value;
}

void load_embedded_texture(AppState& app, const std::string& name, std::span<const std::uint8_t> png) {
  // A picture that fails to decode is left out without an error, so its name is then missing from
  // the textures.
  if (auto image = decode_embedded_png(png)) app.textures.put(name, image->rgba.data(), image->width, image->height);
}
}  // namespace

void apply_person_volumes(AppState& app) {
  auto it = app.settings.find("person_volume");
  if (it == app.settings.end() || !it->is_object()) return;
  for (const auto& [key, value] : it->items()) {
    auto uid = parse_user_key(key);
    // One bad entry is skipped without losing the others. Ids must be positive, although the
    // parser accepts a minus sign.
    if (!uid || *uid <= 0 || !value.is_number()) continue;
    // Settings and person_volumes hold percent, the engine a factor: 150 is stored as 150 and
    // passed on as 1.5, while 250 is first cut to 200.
    double percent = std::clamp(value.get<double>(), 0.0, 200.0);
    if (app.voice_engine) set_person_volume(*app.voice_engine, *uid, static_cast<float>(percent / 100.0));
    app.person_volumes[*uid] = static_cast<float>(percent);
  }
}

std::unique_ptr<AppState> build_app(BuildContext context) {
  if (context.install_fonts) install_fonts(ImGui::GetCurrentContext());
  const FolderCheck folder = prepare_private_folder(app_data_folder());

  auto app = std::make_unique<AppState>();
  register_dialog_kinds(*app);
  if (context.clock) app->clock = context.clock;
  app->unix_clock = context.unix_clock ? context.unix_clock : [] { return unix_now_seconds(); };
  app->controls = std::move(context.controls);
  // Copied rather than moved, because request_repaint is read from context.gui again when the
  // event sink is built.
  app->gui = context.gui;
  // A refused folder is never read (a real start stops before this point).
  if (folder == FolderCheck::ready) app->settings = read_settings_file(settings_path());
  else app->settings = Json::object();

  auto [tx, rx] = make_ui_event_channel();
  app->events = UiEventSink{std::move(tx), std::make_shared<VideoFrameStore>(), context.gui.request_repaint};
  app->event_rx = std::move(rx);
  app->voice_engine = new_shared_voice_engine();
  // Runs once the engine exists and before the network starts, so the stored volumes are already
  // set when start_network receives the engine.
  apply_person_volumes(*app);
  if (context.start_network) app->requests = context.start_network(app->events, app->voice_engine);

  Instant start = app->now();
  app->typing_sent_at = start - std::chrono::seconds(5);
  app->handoff_due = start;
  // The host is chosen before the embedded pictures are put into the textures below.
  app->textures.host = context.texture_host ? context.texture_host : std::make_shared<HeadlessTextureHost>();
  if (context.decode_pictures_off_thread) app->picture_decoder = std::make_shared<PictureDecoder>(app->events);

  const auto& assets = embedded_assets();
  load_embedded_texture(*app, "logo", assets.logo);
  for (int i = 0; i < 8; ++i) load_embedded_texture(*app, "pet" + std::to_string(i), assets.pets[i]);
  load_embedded_texture(*app, "sky", assets.sky);
  // At most one notice is set here, and the folder's comes first: the secret key's state is asked
  // for only when the folder gave none.
  if (auto notice = app_data_folder_notice(folder, app_data_folder())) set_notice(*app, *notice);
  else if (auto key = secret_key_notice(secret_key_state(), secret_key_path())) set_notice(*app, *key);
  return app;
}
