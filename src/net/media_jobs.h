// Media jobs: pieces of HTTP work (file transfers, voice-message upload and
// fetch, image fetch) that the interface queues as a NetCommand and the
// session runs while its connection is ready.
//
// A job is a subclass of MediaJob. Its run() is called on a blocking pool of
// MEDIA_JOB_PERMITS threads, so at most four jobs run at once and the rest
// wait in the order they were queued. run() may block (libcurl's easy
// interface is fine); it must return soon after `context.aborted()` turns
// true, which happens when the main connection ends; whatever it returns
// then is thrown away unread. Results for the interface are either posted by
// the job itself (`context.sink`, e.g. a fetched image) or returned as a
// JobOutcome that the session acts on. run() must not throw; if it does, the
// session shows its "job crashed" text.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/events.h"
#include "net/net_texts.h"

constexpr std::size_t MEDIA_JOB_PERMITS = 4;                // jobs running at once
constexpr std::chrono::seconds HTTP_CONNECT_TIMEOUT{10};    // per HTTP request
constexpr std::chrono::seconds HTTP_REQUEST_TIMEOUT{1800};  // a whole request, body included

struct JobError {
  std::string message;  // shown after the "job failed" text
};
// Nothing to report / a JSON value (an "saved" event for the interface, or a
// request such as "send" for the service) / an error to show.
using JobOutcome = std::variant<std::monostate, nlohmann::json, JobError>;

struct MediaJobContext {
  UiEventSink sink;
  std::string base_url;       // "https://host/ks"; uploads go to base_url + "/files/{room}"
  std::string token;          // for the "Authorization: Bearer " header
  std::string extra_ca_file;  // trusted besides the system roots (may be empty)
  std::shared_ptr<const std::atomic<bool>> abort_flag;
  std::shared_ptr<const NetTexts> texts = std::make_shared<NetTexts>();  // the reasons shown to the user

  bool aborted() const { return abort_flag && abort_flag->load(std::memory_order_relaxed); }
};

struct MediaJob {
  virtual ~MediaJob() = default;
  virtual JobOutcome run(const MediaJobContext& context) = 0;
};
