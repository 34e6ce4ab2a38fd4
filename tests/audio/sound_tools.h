// Running the independent sound tools (opusinfo, opusdec, sox) on files the
// tests write, and reading what they make.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace sound_tools {

struct ToolRun {
  int status = -1;     // exit code, -1 when it could not run
  std::string output;  // stdout and stderr together
};

inline std::filesystem::path temp_dir() {
  auto dir = std::filesystem::temp_directory_path() / ("kestrune-sounds-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

inline ToolRun run(const std::vector<std::string>& args) {
  ToolRun result;
  const auto log = temp_dir() / "tool-output.txt";
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return result;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream f(log, std::ios::binary);
  result.output.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return result;
}

inline bool have(const char* tool) { return run({tool, "--version"}).status >= 0; }

inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Raw 32-bit float mono samples at 48 kHz of a sound file, through sox.
inline std::vector<float> decode_with_sox(const std::filesystem::path& in) {
  const auto raw = temp_dir() / "decoded.f32";
  if (run({"sox", in.string(), "-t", "raw", "-e", "floating-point", "-b", "32", "-c", "1", "-r", "48000", raw.string()})
          .status != 0)
    return {};
  auto bytes = read_file(raw);
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

// The number reported after `label` in a tool's output (sox's "stat").
inline double number_after(const std::string& text, const std::string& label) {
  auto at = text.find(label);
  if (at == std::string::npos) return NAN;
  at = text.find_first_of("-0123456789.", at + label.size());
  return at == std::string::npos ? NAN : std::strtod(text.c_str() + at, nullptr);
}

// The frequency of a steady tone from its upward zero crossings, with the
// crossing instants interpolated between samples.
inline double tone_frequency(const std::vector<float>& s, std::size_t from, std::size_t to, double rate = 48000.0) {
  double first = -1, last = -1;
  int cycles = -1;
  for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, s.size()); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      double at = (i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0) first = at;
      last = at;
      ++cycles;
    }
  }
  return cycles > 0 ? cycles * rate / (last - first) : 0.0;
}

}  // namespace sound_tools
