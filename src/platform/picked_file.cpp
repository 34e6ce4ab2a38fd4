/*
 * Checks the size before allocating anything, then reads in a bounded loop, so both a large file
 * and a growing one end as too_large with `bytes` empty.
 */
#include "platform/picked_file.h"

#include <system_error>

#include "platform/stream_file.h"

PickedFileRead read_picked_file(const std::string& path, std::size_t max_bytes) {
  PickedFileRead result;
  // Every failure leaves through here: partial bytes are dropped, and an empty error text is
  // replaced by the message for `otherwise`.
  auto fail = [&](std::string error, std::errc otherwise) {
    result.status = PickedFileRead::Status::failed;
    result.error = error.empty() ? std::make_error_code(otherwise).message() : std::move(error);
    result.bytes.clear();
    return result;
  };
  // Opened without waiting: a pipe must not wait for a writer.
  std::string error;
  StreamFile file = StreamFile::open_read(path, error);
  if (!file.is_open()) return fail(error, std::errc::io_error);
  const auto size = file.regular_size(error);
  if (!size) return fail(error, std::errc::invalid_argument);
  if (*size > max_bytes) {
    result.status = PickedFileRead::Status::too_large;
    return result;
  }
  // One byte beyond the limit tells a file that grew since its size was read.
  result.bytes.resize(max_bytes + 1);
  std::size_t got = 0;
  // With a limit of 10 the buffer holds 11 bytes: a file of 4 stops at the zero read with got 4,
  // while got 11 means it outgrew the limit.
  while (got < result.bytes.size()) {
    const std::int64_t n = file.read(result.bytes.data() + got, result.bytes.size() - got);
    if (n < 0) return fail({}, std::errc::io_error);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > max_bytes) {
    result.bytes.clear();
    result.status = PickedFileRead::Status::too_large;
    return result;
  }
  result.bytes.resize(got);
  result.status = PickedFileRead::Status::read;
  return result;
}
