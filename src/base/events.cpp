#include "base/events.h"

void post_media_event(const UiEventSink& sink, UiEvent event) {
  if (sink.tx.try_send(std::move(event)) == SendError::none && sink.repaint) sink.repaint();
}

void post_ui_event(const UiEventSink& sink, nlohmann::json value) {
  post_media_event(sink, UiEvent(std::move(value)));
}

void post_ui_error(const UiEventSink& sink, std::string_view text) {
  post_ui_event(sink, nlohmann::json{{"t", "error"}, {"message", std::string(text)}});
}

SendError try_send_command(CommandSender& sender, NetCommand&& command) {
  return sender.try_send(std::move(command));
}
