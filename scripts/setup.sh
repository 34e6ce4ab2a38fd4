#!/usr/bin/env bash
# Installs what the build and the tests need when it is missing, then fetches
# the Dear ImGui sources and the fonts into the build tree. Safe to run again.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTRUNE_BUILD:-$here/build}"
third="$build/third_party"
mkdir -p "$third"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

packages=(
  build-essential cmake pkg-config git patch ca-certificates curl dpkg-dev
  libsdl2-dev libfreetype-dev libgl-dev libglx-dev
  libboost-dev libssl-dev libcurl4-openssl-dev nlohmann-json3-dev
  libstb-dev libwebp-dev libgif-dev libqrencode-dev
  libopus-dev libogg-dev libopenh264-dev libwebrtc-audio-processing-dev libsodium-dev
  libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev libxext-dev libxcomposite-dev libxfixes-dev libxrandr-dev libxi-dev libxtst-dev
  libpulse-dev libdbus-1-dev
  xvfb xauth xdotool xclip openbox x11-utils imagemagick
  dbus python3-dbusmock pulseaudio zenity xdg-utils
  fonts-manrope fonts-dejavu-core openssl
  clang libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm comes with Node.js on some machines (and conflicts with Debian's npm there).
if ! command -v npm >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nodejs npm
fi

# Dear ImGui 1.90.1 is built from Debian's source package (trixie); the packaged
# libimgui-dev of bookworm has 16-bit characters and no emoji above U+FFFF.
IMGUI_VERSION="1.90.1"
if [ ! -f "$third/imgui/imgui.h" ]; then
  src_list=/etc/apt/sources.list.d/kestrune-imgui-src.sources
  if [ ! -f "$src_list" ]; then
    $SUDO tee "$src_list" >/dev/null <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    $SUDO apt-get update -qq
  fi
  tmp="$(mktemp -d)"
  (cd "$tmp" && apt-get source --download-only -qq "imgui=${IMGUI_VERSION}+ds-1" 2>/dev/null \
      || apt-get source --download-only -qq imgui)
  tarball="$(ls "$tmp"/imgui_*.orig.tar.* | head -n1)"
  rm -rf "$third/imgui" && mkdir -p "$third/imgui"
  tar -xf "$tarball" -C "$third/imgui" --strip-components=1
  grep -q "IMGUI_VERSION  *\"${IMGUI_VERSION}\"" "$third/imgui/imgui.h" \
    || { echo "setup: expected Dear ImGui ${IMGUI_VERSION}" >&2; exit 1; }
  rm -rf "$tmp"
fi

# Fonts and the icon map: Manrope from Debian, Lucide and Noto Emoji from npm at pinned versions.
LUCIDE_VERSION="1.94.0"
NOTO_EMOJI_VERSION="5.1.1"
fonts="$build/fonts"
mkdir -p "$fonts"
if ! grep -q '"volcano": 59609' "$fonts/lucide-codepoints.json" 2>/dev/null || [ ! -f "$fonts/noto-emoji.woff" ]; then
  tmp="$(mktemp -d)"
  (cd "$tmp" && npm pack --silent "lucide-static@${LUCIDE_VERSION}" "@fontsource/noto-emoji@${NOTO_EMOJI_VERSION}" >/dev/null)
  tar -xzf "$tmp"/lucide-static-*.tgz -C "$tmp"
  cp "$tmp/package/font/lucide.ttf" "$fonts/lucide.ttf"
  cp "$tmp/package/font/codepoints.json" "$fonts/lucide-codepoints.json"
  rm -rf "$tmp/package"
  tar -xzf "$tmp"/fontsource-noto-emoji-*.tgz -C "$tmp"
  cp "$tmp/package/files/noto-emoji-emoji-400-normal.woff" "$fonts/noto-emoji.woff"
  rm -rf "$tmp"
fi
# Manrope: Medium is weight 500; ExtraBold (800) stands in for the 760 instance.
cp /usr/share/fonts/truetype/manrope/Manrope-Medium.ttf "$fonts/manrope-medium.ttf"
cp /usr/share/fonts/truetype/manrope/Manrope-ExtraBold.ttf "$fonts/manrope-extrabold.ttf"
# DejaVu Sans draws the symbols that Manrope and the emoji font lack.
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$fonts/dejavu-sans.ttf"
echo "setup: ready"
