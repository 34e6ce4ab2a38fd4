/*
 * Moves one file between the service and the disk or memory. run_transfer picks upload or
 * download, and both build an HttpRequest whose callbacks stream the bytes through perform_http.
 * The callbacks hold references to locals, which works because perform_http blocks until the
 * request is over. The TransferJob carries the size the bytes are held to, the progress count and
 * the cancel flag, which is looked at before, during and after the request. A download takes its
 * TempDownloadFile through create, write, finish and persist in that order; one that ends early
 * leaves the temporary file to the destructor.
 */
#include "net/transfer.h"

#include <cstring>
#include <random>

#include "base/base64.h"
#include "net/transfer_http.h"

namespace {

std::string random_suffix() {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // One generator per thread, so jobs on different pool threads need no lock here.
  thread_local std::mt19937 rng{std::random_device{}()};
  // The bounds are inclusive and sizeof counts the closing zero: 62 characters make 63, so the
  // last index picked is 61.
  std::uniform_int_distribution<int> pick(0, sizeof alphabet - 2);
  std::string out;
  for (int i = 0; i < 6; ++i) out += alphabet[pick(rng)];
  return out;
}

constexpr int TEMP_NAME_ATTEMPTS = 32;
constexpr std::size_t MAX_UPLOAD_ANSWER_BYTES = 4096;  // an id is 40; more is not an answer

JobOutcome upload(const MediaJobContext& context, UploadRequest& request, TransferJob& job) {
  HttpRequest http;
  http.post = true;
  http.url = context.base_url + "/files/" + std::to_string(job.room);
  http.extra_ca_file = context.extra_ca_file;
  http.headers = {"Authorization: Bearer " + context.token, "x-filename: " + filename_header_value(request.name)};
  http.should_stop = [&] { return job.cancelled() || context.aborted(); };

  StreamFile file;
  std::size_t memory_offset = 0;
  if (!request.path.empty()) {
    // Never waits: a pipe put in the file's place cannot hold the job.
    std::string error;
    file = StreamFile::open_read(request.path, error);
    if (!file.is_open()) return JobError{error};
    // No size and no error is treated like a changed file. The size must match now because
    // body_size is announced to the service before the content is read.
    const std::optional<std::uint64_t> size = file.regular_size(error);
    if (!error.empty()) return JobError{error};
    if (!size || *size != job.size) return JobError{context.texts->file_changed};
    http.body_size = job.size;
    http.read_body = [&job, &file](std::uint8_t* buffer, std::size_t capacity) -> std::size_t {
      const std::int64_t got = file.read(buffer, std::min(capacity, UPLOAD_CHUNK_BYTES));
      // End of file and a read error both become 0, which perform_http reports as unreadable_body.
      // A file that shrinks during the upload ends this way.
      if (got <= 0) return 0;
      job.done.fetch_add(static_cast<std::uint64_t>(got));
      return static_cast<std::size_t>(got);
    };
  } else {
    if (request.bytes.size() != job.size) return JobError{context.texts->file_changed};
    // Progress of an upload from memory stays 0 until it ends.
    http.body_size = request.bytes.size();
    http.read_body = [&](std::uint8_t* buffer, std::size_t capacity) -> std::size_t {
      std::size_t n = std::min(capacity, request.bytes.size() - memory_offset);
      std::memcpy(buffer, request.bytes.data() + memory_offset, n);
      memory_offset += n;
      return n;
    };
  }

  std::string answer;
  bool answer_too_long = false;
  http.on_body = [&](std::span<const std::uint8_t> piece) {
    // Checked before appending, so `answer` stays within the limit. The flag tells this stop from
    // a cancel, since both come back as `stopped`.
    if (answer.size() + piece.size() > MAX_UPLOAD_ANSWER_BYTES) {
      answer_too_long = true;
      return false;
    }
    answer.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return true;
  };

  HttpResult result = perform_http(http);
  // Comes before the result is judged: a cancel usually surfaces as a broken-off request and must
  // not show as an error. It also drops the "send" request if the answer had already arrived.
  if (job.cancelled() || context.aborted()) return std::monostate{};
  if (result.kind == HttpResult::Kind::stopped && answer_too_long) return JobError{context.texts->bad_answer};
  if (result.kind == HttpResult::Kind::status) {
    if (result.status == 403) return JobError{context.texts->no_send_right};
    if (result.status == 507) return JobError{context.texts->storage_full};
    return JobError{result.error};
  }
  if (result.kind == HttpResult::Kind::unreadable_body) return JobError{context.texts->file_unreadable};
  if (result.kind != HttpResult::Kind::ok) return JobError{result.error};
  // A 2xx status alone is not enough, as the answer goes into the message as the file's id. An id
  // followed by a newline is 41 characters and is refused.
  if (!is_media_id(answer)) return JobError{context.texts->bad_answer};
  return nlohmann::json{
      {"t", "send"}, {"file", answer}, {"body", request.body}, {"room", job.room}, {"reply", request.reply}};
}

JobOutcome download(const MediaJobContext& context, const DownloadRequest& request, TransferJob& job) {
  // The id becomes part of the URL below; letters and digits alone cannot add a path step or a
  // query.
  if (!is_media_id(request.media_id)) return JobError{context.texts->bad_file};
  const std::filesystem::path& target = request.target;
  // The user's chosen path decides the folder; its last part is only a name.
  if (!target.has_filename() || target.filename() == "." || target.filename() == "..")
    return JobError{context.texts->no_target_folder};
  // A bare "a.txt" has no parent, so the temporary file goes into the current folder; "out/a.txt"
  // gives "out".
  std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");

  HttpRequest http;
  http.url = context.base_url + "/media/" + request.media_id;
  http.extra_ca_file = context.extra_ca_file;
  http.headers = {"Authorization: Bearer " + context.token};
  http.should_stop = [&] { return job.cancelled() || context.aborted(); };

  std::optional<TempDownloadFile> temp;
  std::optional<std::string> failure;
  // Creates the file on first need, so a refused request or failed connection leaves nothing on
  // disk. Later calls find it in place.
  auto ensure_temp = [&] {
    if (temp) return true;
    std::string error;
    if (auto made = TempDownloadFile::create(folder, error)) temp.emplace(std::move(*made));
    else failure = error;
    return temp.has_value();
  };
  http.on_body = [&](std::span<const std::uint8_t> piece) {
    if (!ensure_temp()) return false;
    // With size 100 and 90 bytes done, a piece of 20 would make 110: the transfer stops and none
    // of that piece is written.
    if (job.done.load() + piece.size() > job.size) {
      failure = context.texts->too_long;
      return false;
    }
    std::string error;
    if (!temp->write(piece.data(), piece.size(), error)) {
      failure = error;
      return false;
    }
    job.done.fetch_add(piece.size());
    return true;
  };

  HttpResult result = perform_http(http);
  if (job.cancelled() || context.aborted()) return std::monostate{};
  // A callback that returned false shows up as `stopped` with an empty error text, so its own
  // reason must be taken first.
  if (failure) return JobError{*failure};
  if (result.kind != HttpResult::Kind::ok) return JobError{result.error};
  // An empty file brings no body piece, so on_body may not have run and the temporary file is made
  // here.
  if (!ensure_temp()) return JobError{*failure};
  std::string error;
  if (!temp->finish(error)) return JobError{error};
  // Too many bytes were caught in on_body, so a mismatch here means the answer ended early.
  // Returning drops `temp`, which deletes the partial file.
  if (job.done.load() != job.size) return JobError{context.texts->too_short};
  // Last chance to cancel: after persist the old target has been replaced.
  if (job.cancelled() || context.aborted()) return std::monostate{};
  if (!temp->persist(target, error)) return JobError{"failed to persist temporary file path: " + error};
  return nlohmann::json{{"t", "saved"}};
}

// Ties a request to its shared job for the queue. run moves both members out, so it does the work
// once; a second run would pass a null job and end with nothing.
class TransferMediaJob final : public MediaJob {
 public:
  TransferMediaJob(TransferRequest request, std::shared_ptr<TransferJob> job)
      : request_(std::move(request)), job_(std::move(job)) {}
  JobOutcome run(const MediaJobContext& context) override {
    return run_transfer(context, std::move(request_), std::move(job_));
  }

 private:
  TransferRequest request_;
  std::shared_ptr<TransferJob> job_;
};

}  // namespace

bool is_media_id(std::string_view text) {
  if (text.size() != MEDIA_ID_LENGTH) return false;
  // Ranges are spelled out, so the locale has no say in what counts as a letter.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// Encoding keeps line breaks and non-ASCII bytes of a name out of the header line.
std::string filename_header_value(std::string_view name) { return base64url_encode_unpadded(name); }

// Tries another name only when the last one was taken; a different failure, such as a folder that
// cannot be written, would meet every name and ends the loop at once.
std::optional<TempDownloadFile> TempDownloadFile::create(const std::filesystem::path& folder, std::string& error) {
  for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
    std::filesystem::path path = folder / (".tmp" + random_suffix());
    bool exists = false;
    StreamFile file = StreamFile::create_new(path, exists, error);
    if (file.is_open()) return TempDownloadFile(std::move(file), std::move(path));
    if (!exists) return std::nullopt;
  }
  return std::nullopt;  // `error` names the last name that was taken
}

// The source is marked persisted so that its destructor does not delete the file the new object
// now owns. A moved-from path need not be empty, so the path check alone would not do.
TempDownloadFile::TempDownloadFile(TempDownloadFile&& other) noexcept
    : file_(std::move(other.file_)), path_(std::move(other.path_)), persisted_(std::exchange(other.persisted_, true)) {}

TempDownloadFile::~TempDownloadFile() {
  // Closed first, because Windows may refuse to delete a file that is still open.
  file_.close();
  if (!persisted_ && !path_.empty()) delete_file(path_);
}

bool TempDownloadFile::write(const std::uint8_t* data, std::size_t size, std::string& error) {
  return file_.write_all(data, size, error);
}

bool TempDownloadFile::finish(std::string& error) {
  // On disk before the rename, so that a crash never leaves a short file at the target.
  return file_.sync_and_close(error);
}

// Closes the file first if finish has not run. The mark is set after the move succeeded, so a
// failed move still leaves the temporary file to be deleted.
bool TempDownloadFile::persist(const std::filesystem::path& target, std::string& error) {
  if (file_.is_open() && !finish(error)) return false;
  if (!move_file_over(path_, target, error)) return false;
  persisted_ = true;
  return true;
}

// Takes the request by value, so an upload's bytes outlive the callbacks that refer to them. A
// null job counts as cancelled.
JobOutcome run_transfer(const MediaJobContext& context, TransferRequest request, std::shared_ptr<TransferJob> job) {
  // A transfer cancelled while it waited for its turn never starts.
  if (!job || job->cancelled() || context.aborted()) return std::monostate{};
  if (auto* up = std::get_if<UploadRequest>(&request)) return upload(context, *up, *job);
  return download(context, std::get<DownloadRequest>(request), *job);
}

std::shared_ptr<MediaJob> make_transfer_job(TransferRequest request, std::shared_ptr<TransferJob> job) {
  return std::make_shared<TransferMediaJob>(std::move(request), std::move(job));
}
