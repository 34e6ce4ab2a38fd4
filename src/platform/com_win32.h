// COM for the *_win32 files that use it (capture, camera, application
// sound): the thread's apartment joined for as long as a scope lives, and
// HRESULTs as text for error messages.
#pragma once

#include <objbase.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>

#include "platform/win32_text.h"

using Microsoft::WRL::ComPtr;

// Joins the multi-threaded apartment for the life of the scope. A thread that
// already belongs to an apartment (a single-threaded one: the window thread,
// a file dialog's) keeps it: COM works there as it is, and the scope leaves
// it as it found it.
class ComScope {
 public:
  ComScope() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    joined_ = SUCCEEDED(hr);  // S_OK or S_FALSE: each needs its CoUninitialize
    usable_ = joined_ || hr == RPC_E_CHANGED_MODE;
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (joined_) CoUninitialize();
  }
  bool usable() const { return usable_; }

 private:
  bool joined_ = false;
  bool usable_ = false;
};

// "0x887A0022: <the system's text>", or the number alone when the system has no text.
inline std::string hresult_text(HRESULT hr) {
  char number[16];
  std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(hr));
  wchar_t* message = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text = number;
  if (n > 0 && message) {
    std::wstring wide(message, n);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) wide.pop_back();
    if (!wide.empty()) text += ": " + wide_to_utf8(wide);
  }
  if (message) LocalFree(message);
  return text;
}
