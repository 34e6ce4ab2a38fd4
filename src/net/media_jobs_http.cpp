/*
 * Builds the jobs that upload a recorded voice message and fetch a voice message or image over
 * HTTP. Each run() fills an HttpRequest whose callbacks work on local variables, calls
 * perform_http, then judges the outcome. Success is posted to the context's sink, and failures
 * come back as a JobError.
 */
#include "net/media_jobs_http.h"

#include "net/transfer.h"
#include "net/transfer_http.h"

namespace {

// Uploads one recording to a room and reports the id the service answers with, together with the
// room and reply it was made for.
class VoiceUploadJob final : public MediaJob {
 public:
  VoiceUploadJob(std::vector<std::uint8_t> recording, std::int64_t room, std::int64_t reply)
      : recording_(std::move(recording)), room_(room), reply_(reply) {}

  JobOutcome run(const MediaJobContext& context) override {
    // An empty or oversized recording is refused before any request is made.
    if (recording_.empty() || recording_.size() > VOICE_MESSAGE_MAX_BYTES)
      return JobError{context.texts->bad_recording_size};
    HttpRequest http;
    http.post = true;
    http.url = context.base_url + "/files/" + std::to_string(room_);
    http.extra_ca_file = context.extra_ca_file;
    http.headers = {"Authorization: Bearer " + context.token,
                    "x-filename: " + filename_header_value(VOICE_MESSAGE_FILE_NAME)};
    http.should_stop = [&] { return context.aborted(); };
    http.body_size = recording_.size();
    std::size_t offset = 0;
    // Hands out the body in pieces and moves offset along: with a capacity of 1000, a recording of
    // 2500 bytes goes out as 1000, 1000 and 500, and a further call gets 0.
    http.read_body = [&](std::uint8_t* buffer, std::size_t capacity) {
      std::size_t n = std::min(capacity, recording_.size() - offset);
      std::copy_n(recording_.data() + offset, n, buffer);
      offset += n;
      return n;
    };
    std::string answer;
    http.on_body = [&](std::span<const std::uint8_t> piece) {
      // The answer should be a short id, so anything beyond 4096 bytes ends the transfer.
      if (answer.size() + piece.size() > 4096) return false;
      answer.append(reinterpret_cast<const char*>(piece.data()), piece.size());
      return true;
    };
    HttpResult result = perform_http(http);
    // Checked first, because an abort also ends the request early and is not an error to show.
    if (context.aborted()) return std::monostate{};
    // With an abort ruled out, a stop means on_body refused an overlong answer.
    if (result.kind == HttpResult::Kind::stopped) return JobError{context.texts->bad_answer};
    if (result.kind != HttpResult::Kind::ok) return JobError{result.error};
    // Whatever comes back goes into a message as its file: it must be an id.
    if (!is_media_id(answer)) return JobError{context.texts->bad_answer};
    post_ui_event(context.sink,
                  nlohmann::json{{"t", "upload_note"}, {"file", answer}, {"reply", reply_}, {"room", room_}});
    return std::monostate{};
  }

 private:
  std::vector<std::uint8_t> recording_;
  std::int64_t room_, reply_;
};

// Fetches one media file into memory; voice_ selects the size limit, the error text and the event
// posted.
class FetchJob final : public MediaJob {
 public:
  FetchJob(std::string media_id, bool voice) : media_id_(std::move(media_id)), voice_(voice) {}

  JobOutcome run(const MediaJobContext& context) override {
    // The id becomes part of the URL path, so it is checked before the request is built.
    if (!is_media_id(media_id_)) return JobError{context.texts->bad_file};
    const std::size_t limit = voice_ ? VOICE_MESSAGE_MAX_BYTES : IMAGE_MAX_BYTES;
    HttpRequest http;
    http.url = context.base_url + "/media/" + media_id_;
    http.extra_ca_file = context.extra_ca_file;
    http.headers = {"Authorization: Bearer " + context.token};
    http.should_stop = [&] { return context.aborted(); };
    std::vector<std::uint8_t> bytes;
    bool too_large = false;
    http.on_body = [&](std::span<const std::uint8_t> piece) {
      // Tested before the piece is added, so bytes never grows past the limit; a total of exactly
      // the limit is accepted.
      if (bytes.size() + piece.size() > limit) {
        too_large = true;
        return false;
      }
      bytes.insert(bytes.end(), piece.begin(), piece.end());
      return true;
    };
    HttpResult result = perform_http(http);
    if (context.aborted()) return std::monostate{};
    // Comes before the general check: refusing a piece also ends the request, and the user should
    // see the size as the reason.
    if (too_large) return JobError{voice_ ? context.texts->recording_too_long : context.texts->image_too_large};
    if (result.kind != HttpResult::Kind::ok) return JobError{result.error};
    if (voice_) post_media_event(context.sink, VoiceMessageEvent{media_id_, std::move(bytes)});
    else post_media_event(context.sink, ImageEvent{media_id_, std::move(bytes)});
    return std::monostate{};
  }

 private:
  std::string media_id_;
  bool voice_;
};

}  // namespace

std::shared_ptr<MediaJob> make_voice_upload_job(std::vector<std::uint8_t> recording, std::int64_t room,
                                                std::int64_t reply) {
  return std::make_shared<VoiceUploadJob>(std::move(recording), room, reply);
}
std::shared_ptr<MediaJob> make_voice_fetch_job(std::string media_id) {
  return std::make_shared<FetchJob>(std::move(media_id), true);
}
std::shared_ptr<MediaJob> make_image_fetch_job(std::string media_id) {
  return std::make_shared<FetchJob>(std::move(media_id), false);
}
