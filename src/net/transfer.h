// File transfers between the user's disk and the service over HTTPS: an
// upload becomes a message with the file in a room, a download lands where
// the user chose through a temporary file in the same folder that replaces
// the target only once exactly the announced number of bytes arrived.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "net/media_jobs.h"
#include "platform/stream_file.h"

constexpr std::size_t MEDIA_ID_LENGTH = 40;                // ids of stored files: ASCII letters and digits
constexpr std::size_t UPLOAD_CHUNK_BYTES = 65'536;         // an upload reads its file in pieces this large
constexpr std::uint64_t MAX_TRANSFER_BYTES = 524'288'000;  // 500 MiB

// Shared by the transfers panel (which shows progress and may cancel) and the
// job that moves the bytes (which alone adds to `done`).
struct TransferJob {
  std::string name;
  std::int64_t room = 0;
  std::uint64_t size = 0;
  bool is_download = false;
  std::atomic<std::uint64_t> done{0};
  std::atomic<bool> cancel_flag{false};

  void cancel() { cancel_flag.store(true); }
  bool cancelled() const { return cancel_flag.load(); }
};

struct UploadRequest {
  std::string name;  // sent in x-filename
  std::string path;  // the file on disk, or empty when `bytes` holds the content
  std::vector<std::uint8_t> bytes;
  std::string body;  // the message text sent with the file
  std::int64_t reply = 0;
};
struct DownloadRequest {
  std::string media_id;
  std::filesystem::path target;
};
using TransferRequest = std::variant<UploadRequest, DownloadRequest>;

// Exactly 40 ASCII letters or digits.
bool is_media_id(std::string_view text);
// The x-filename value: UTF-8 bytes in URL-safe Base64 without padding.
std::string filename_header_value(std::string_view name);

// A new file ".tmp" + 6 random letters and digits in `folder`, created only if
// the name is free; deleted when dropped unless persisted.
class TempDownloadFile {
 public:
  static std::optional<TempDownloadFile> create(const std::filesystem::path& folder, std::string& error);
  TempDownloadFile(TempDownloadFile&& other) noexcept;
  TempDownloadFile& operator=(TempDownloadFile&&) = delete;
  ~TempDownloadFile();

  bool write(const std::uint8_t* data, std::size_t size, std::string& error);
  // Flushes to disk and closes.
  bool finish(std::string& error);
  // Moves the file onto `target`, replacing what is there.
  bool persist(const std::filesystem::path& target, std::string& error);
  const std::filesystem::path& path() const { return path_; }

 private:
  TempDownloadFile(StreamFile file, std::filesystem::path path) : file_(std::move(file)), path_(std::move(path)) {}
  StreamFile file_;
  std::filesystem::path path_;
  bool persisted_ = false;
};

// Runs one transfer to its end. Nothing on cancel or abort; the "send"
// request after an upload; {"t":"saved"} after a download; else the error.
JobOutcome run_transfer(const MediaJobContext& context, TransferRequest request, std::shared_ptr<TransferJob> job);

// The job the interface queues for a transfer.
std::shared_ptr<MediaJob> make_transfer_job(TransferRequest request, std::shared_ptr<TransferJob> job);
