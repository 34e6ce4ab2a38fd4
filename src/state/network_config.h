// The client's session configuration: the build's service address and the
// app-data folder, with what the network layer shows the user in the
// interface's language and the availability from the settings file.
#pragma once

#include "net/net_texts.h"
#include "net/session.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

const NetTexts& network_texts();
// The same texts for a configuration or a job context to hold.
std::shared_ptr<const NetTexts> shared_network_texts();

// The "availability" of the settings file at `path`, read each time it is
// asked for (the network thread may not touch the interface's copy).
std::function<std::optional<std::int64_t>()> availability_from_settings_file(std::filesystem::path path);

// default_session_config() with the texts and the settings' availability.
SessionConfig client_session_config();
