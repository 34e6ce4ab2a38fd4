// A picture on the Windows clipboard: the "PNG" format that browsers and
// image programs put there, else the device-independent bitmap (CF_DIB),
// handed on as the bytes of a BMP file. The decoder above reads both.
#include "platform/clipboard_image.h"

#include <windows.h>

#include <cstring>
#include <thread>

namespace {
// The clipboard may be held by another program for a moment: try again until the time is up.
bool open_clipboard(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!OpenClipboard(nullptr)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> global_bytes(HANDLE data, std::size_t prefix) {
  if (!data) return std::nullopt;
  const SIZE_T size = GlobalSize(data);
  if (size == 0 || size > CLIPBOARD_MAX_BYTES - prefix) return std::nullopt;
  const void* bytes = GlobalLock(data);
  if (!bytes) return std::nullopt;
  std::vector<std::uint8_t> out(prefix + size);
  std::memcpy(out.data() + prefix, bytes, size);
  GlobalUnlock(data);
  return out;
}

// A BMP file header before the bitmap's own header and pixels.
std::optional<std::vector<std::uint8_t>> bmp_from_dib(HANDLE data) {
  constexpr std::size_t FILE_HEADER = 14;
  auto bytes = global_bytes(data, FILE_HEADER);
  if (!bytes || bytes->size() < FILE_HEADER + sizeof(BITMAPINFOHEADER)) return std::nullopt;
  BITMAPINFOHEADER info;
  std::memcpy(&info, bytes->data() + FILE_HEADER, sizeof info);
  std::size_t palette = info.biClrUsed ? info.biClrUsed : (info.biBitCount <= 8 ? (1u << info.biBitCount) : 0);
  std::size_t masks = info.biCompression == BI_BITFIELDS && info.biSize == sizeof(BITMAPINFOHEADER) ? 12 : 0;
  const std::size_t offset = FILE_HEADER + info.biSize + masks + palette * 4;
  if (offset >= bytes->size()) return std::nullopt;
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  (*bytes)[0] = 'B';
  (*bytes)[1] = 'M';
  put32(2, static_cast<std::uint32_t>(bytes->size()));
  put32(6, 0);
  put32(10, static_cast<std::uint32_t>(offset));
  return bytes;
}
}  // namespace

std::optional<std::vector<std::uint8_t>> read_clipboard_png(std::chrono::milliseconds timeout) {
  const UINT png = RegisterClipboardFormatW(L"PNG");
  if (!IsClipboardFormatAvailable(png) && !IsClipboardFormatAvailable(CF_DIB)) return std::nullopt;
  if (!open_clipboard(timeout)) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> out;
  if (png && IsClipboardFormatAvailable(png)) out = global_bytes(GetClipboardData(png), 0);
  if (!out && IsClipboardFormatAvailable(CF_DIB)) out = bmp_from_dib(GetClipboardData(CF_DIB));
  CloseClipboard();
  return out;
}
