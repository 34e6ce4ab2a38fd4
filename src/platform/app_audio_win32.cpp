// A program's own sound on Windows needs WASAPI process loopback, which is
// not built yet: the share goes on without it, with its warning.
#include "platform/app_audio.h"

#include <windows.h>
#include <tlhelp32.h>

#include <unordered_map>

#include "platform/win32_text.h"

std::uint32_t own_process_id() { return GetCurrentProcessId(); }

bool in_process_tree(std::uint32_t pid, std::uint32_t root) {
  if (root == 0) return false;
  if (pid == root) return true;
  OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return false;
  std::unordered_map<std::uint32_t, std::uint32_t> parent;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
    parent[entry.th32ProcessID] = entry.th32ParentProcessID;
  // Parent ids may be reused by now: the walk is bounded.
  for (int depth = 0; depth < 64; ++depth) {
    auto it = parent.find(pid);
    if (it == parent.end() || it->second == 0 || it->second == pid) return false;
    pid = it->second;
    if (pid == root) return true;
  }
  return false;
}

std::unique_ptr<AppAudioCapture> open_app_audio_capture(const AppAudioTarget&, std::string& error) {
  error = "Звук приложения в Windows-сборке недоступен";
  return nullptr;
}
