/*
 * Runs one blocking HTTPS request through libcurl and sorts its end into an HttpResult.
 * perform_http keeps a Call on its stack and gives its address to the curl callbacks, which pull
 * the upload from read_body, push the answer into on_body and poll should_stop. A callback can
 * only tell curl to break off, not why, so the reason is first noted in the Call. perform_http
 * reads those notes before curl's own result code, and their order decides which outcome wins.
 */
#include "net/transfer_http.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace {

void init_curl_once() {
  // Requests may start on several threads at once; the later ones wait here until the first has
  // finished curl's global setup.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Call {
  const HttpRequest* request = nullptr;
  CURL* curl = nullptr;
  std::uint64_t sent = 0;
  bool stopped = false;      // the caller's should_stop or on_body said stop
  bool bad_status = false;   // the answer is not 2xx: its body is ignored
  bool body_failed = false;  // read_body produced nothing
};

// Once true, the answer sticks: should_stop is not asked again, and the outcome stays `stopped`
// even if the caller's flag were to change. An empty should_stop means no stop.
bool stop_requested(Call& call) {
  if (!call.stopped && call.request->should_stop && call.request->should_stop()) call.stopped = true;
  return call.stopped;
}

std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& call = *static_cast<Call*>(user);
  if (stop_requested(call)) return CURL_READFUNC_ABORT;
  // Limits the request to what is left of the announced body. For 100,000 bytes and a 65,536-byte
  // buffer, `want` is 65,536, then 34,464, then 0, which tells curl that the body is complete.
  std::size_t want = std::min<std::uint64_t>(size * count, call.request->body_size - call.sent);
  if (want == 0) return 0;
  std::size_t got = call.request->read_body(reinterpret_cast<std::uint8_t*>(buffer), want);
  // Bytes are still owed here, so 0 is a failure and not the end. A count above `want` cannot be
  // true of the buffer and is refused as well.
  if (got == 0 || got > want) {
    call.body_failed = true;
    return CURL_READFUNC_ABORT;
  }
  call.sent += got;
  return got;
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto& call = *static_cast<Call*>(user);
  const std::size_t n = size * count;
  // Returning a count other than `n` makes curl end the transfer with a write error.
  if (stop_requested(call)) return 0;
  long status = 0;
  // The status line precedes the body, so the code is known by now. Checking it here keeps the
  // text of an error page out of a downloaded file.
  curl_easy_getinfo(call.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    call.bad_status = true;
    return 0;
  }
  if (call.request->on_body && !call.request->on_body({reinterpret_cast<const std::uint8_t*>(data), n})) {
    call.stopped = true;
    return 0;
  }
  return n;
}

// curl calls this even while no bytes move, so a cancel is noticed during a stall or a slow
// connect; a non-zero return aborts.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return stop_requested(*static_cast<Call*>(user)) ? 1 : 0;
}

}  // namespace

std::string http_status_error(long status) { return "HTTP " + std::to_string(status); }

HttpResult perform_http(const HttpRequest& request) {
  init_curl_once();
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return {HttpResult::Kind::failed, 0, "libcurl unavailable"};
  Call call{&request, curl.get()};
  CURL* c = curl.get();
  char error[CURL_ERROR_SIZE] = {};

  curl_slist* headers = nullptr;
  for (const auto& h : request.headers) headers = curl_slist_append(headers, h.c_str());
  if (request.post) {
    // An empty Expect stops curl from waiting for "100 Continue"; the empty
    // Content-Type keeps its form encoding off a raw file body.
    headers = curl_slist_append(headers, "Expect:");
    headers = curl_slist_append(headers, "Content-Type:");
  }
  // curl keeps the pointer and does not copy the list, so this owner must live until the request
  // is over.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> header_list(headers, curl_slist_free_all);

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // Keeps curl from using signals for its time-outs, which does not go together with requests on
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.connect_timeout_s);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, request.total_timeout_s);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, request.low_speed_bytes);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, request.low_speed_time_s);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl reads the Windows certificate store's roots itself (built with
  // OpenSSL for Windows); elsewhere the flag changes nothing.
  curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  if (!request.extra_ca_file.empty()) {
    // CAINFO replaces the bundle; the hashed system folder keeps the roots.
    curl_easy_setopt(c, CURLOPT_CAINFO, request.extra_ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &call);
  // Without this curl would not call on_progress at all.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &call);
  if (request.post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // Announces the length up front, so read_body has to deliver exactly that many bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body_size));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, on_read);
    curl_easy_setopt(c, CURLOPT_READDATA, &call);
    curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 65536L);
  }

  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // A stop wins over everything else, because the error curl reports after it is just the result
  // of breaking off.
  if (call.stopped) return {HttpResult::Kind::stopped, status, {}};
  // A refused upload may be answered before its body was sent; the status
  // counts then, not the broken-off send.
  if (call.bad_status || (status != 0 && (status < 200 || status > 299)))
    return {HttpResult::Kind::status, status, http_status_error(status)};
  // Looked at before `rc`, which would only say that a callback aborted.
  if (call.body_failed) return {HttpResult::Kind::unreadable_body, status, {}};
  if (rc != CURLE_OK) {
    // The buffer holds the more precise text but may be left empty; the general text for the code
    // then stands in.
    std::string text = error[0] ? error : curl_easy_strerror(rc);
    return {HttpResult::Kind::failed, status, text};
  }
  return {HttpResult::Kind::ok, status, {}};
}
