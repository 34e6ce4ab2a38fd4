/*
 * Builds the interface queue and posts to it. Errors become local events, local events go through
 * post_media_event, and that one function makes the single send attempt, so a change there affects
 * all three posters.
 */
#include "base/events.h"

#include "base/json_parse.h"

std::size_t ui_event_weight(const UiEvent& event) {
  if (const auto* json = std::get_if<nlohmann::json>(&event)) return json_memory_estimate(*json);
  if (const auto* local = std::get_if<LocalEvent>(&event)) return json_memory_estimate(local->value);
  if (const auto* image = std::get_if<ImageEvent>(&event)) return image->bytes.size() + image->media_id.size();
  if (const auto* voice = std::get_if<VoiceMessageEvent>(&event)) return voice->bytes.size() + voice->media_id.size();
  // The frames of an animation are small and bounded by their decoder.
  if (const auto* picture = std::get_if<DecodedPictureEvent>(&event))
    return picture->rgba.size() + picture->name.size();
  // Reached only by a variant left without a value, as the five alternatives are handled above.
  return 0;
}

std::pair<Sender<UiEvent>, Receiver<UiEvent>> make_ui_event_channel() {
  // try_send calls the weigher on the posting thread before it takes the queue's lock, so
  // measuring a large JSON tree does not hold up the receiver.
  return make_weighed_channel<UiEvent>(UI_EVENT_QUEUE_CAPACITY, UI_EVENT_QUEUE_BYTES, ui_event_weight);
}

void post_media_event(const UiEventSink& sink, UiEvent event) {
  // The event must be queued before the repaint is requested, or the new frame could find nothing
  // to take.
  if (sink.tx.try_send(std::move(event)) == SendError::none && sink.repaint) sink.repaint();
}

void post_ui_event(const UiEventSink& sink, nlohmann::json value) {
  post_media_event(sink, UiEvent(LocalEvent{std::move(value)}));
}

void post_ui_error(const UiEventSink& sink, std::string_view text) {
  post_ui_event(sink, nlohmann::json{{"t", "error"}, {"message", std::string(text)}});
}

SendError try_send_command(CommandSender& sender, NetCommand&& command) { return sender.try_send(std::move(command)); }

const nlohmann::json* event_json(const UiEvent& event) {
  if (const auto* server = std::get_if<nlohmann::json>(&event)) return server;
  if (const auto* local = std::get_if<LocalEvent>(&event)) return &local->value;
  return nullptr;
}
