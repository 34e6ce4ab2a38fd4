// The words the network layer shows the user. It has none of its own: the
// interface hands them in with the session's configuration, and the network
// layer only picks which one applies.
#pragma once

#include <string>

struct NetTexts {
  // Notices of the session.
  std::string expired;           // the service ended the session
  std::string replaced;          // the account was opened elsewhere
  std::string password_changed;  // the password changed elsewhere
  std::string job_failed;        // put before the reason a transfer failed
  std::string job_crashed;       // a transfer ended without a result
  std::string not_sent;          // a message or edit that could not go out
  std::string no_connection;     // "{}" stands for the service's host name
  std::string network_failed;    // the network code failed; the session starts again
  // Reasons a transfer or media job failed.
  std::string file_changed;
  std::string no_send_right;
  std::string storage_full;
  std::string bad_answer;
  std::string bad_file;
  std::string no_target_folder;
  std::string too_long;
  std::string too_short;
  std::string bad_recording_size;
  std::string recording_too_long;
  std::string image_too_large;
  std::string file_unreadable;
};
