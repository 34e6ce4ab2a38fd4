#!/usr/bin/env bash
# Installs what the build and the tests need when it is missing, then fetches
# the Dear ImGui sources and the fonts into the build tree. Safe to run again.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTRUNE_BUILD:-$here/build}"
third="$build/third_party"
mkdir -p "$third"

# The machine's apt source files, ours aside.
apt_source_files() {
  [ -f /etc/apt/sources.list ] && echo /etc/apt/sources.list
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$(basename "$f")" != kestrune-imgui-src.sources ] && echo "$f"
  done
  return 0
}

# Prints "URIS|KEYRING" of the first enabled binary entry for the release `$1`
# itself (not -updates or -security) in the apt source files that follow, one-
# line (sources.list, *.list) or deb822 (*.sources) style; URIS space-separated,
# KEYRING empty when the entry names none. Prints nothing when there is none.
own_apt_mirror() {
  local codename="$1"
  shift
  [ -n "$codename" ] && [ $# -gt 0 ] || return 0
  awk -v want="$codename" '
    function has_word(list, word,   n, i, w) {
      n = split(list, w, /[ \t]+/)
      for (i = 1; i <= n; i++) if (w[i] == word) return 1
      return 0
    }
    function finish() {
      if (!found && has_word(types, "deb") && has_word(suites, want) && uris != "" && tolower(enabled) != "no") {
        print uris "|" key; found = 1
      }
      types = ""; uris = ""; suites = ""; key = ""; enabled = ""
    }
    FNR == 1 { finish(); deb822 = (FILENAME ~ /\.sources$/) }
    deb822 {
      line = $0
      sub(/^[ \t]+/, "", line)
      if (line == "") { finish(); next }
      if (line ~ /^#/) next
      field = tolower(line); sub(/:.*/, "", field)
      value = line; sub(/^[^:]*:[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
      if (field == "types") types = value
      else if (field == "uris") uris = value
      else if (field == "suites") suites = value
      else if (field == "signed-by" && value ~ /^\//) key = value
      else if (field == "enabled") enabled = value
      next
    }
    !deb822 {
      line = $0
      sub(/#.*/, "", line)
      n = split(line, w, /[ \t]+/)
      i = 1; if (w[1] == "") i = 2
      if (w[i] != "deb") next
      i++
      opts = ""
      if (w[i] ~ /^\[/) {
        while (i <= n) { opts = opts " " w[i]; if (w[i] ~ /\]$/) { i++; break } i++ }
      }
      if (w[i + 1] != want) next
      k = ""
      if (match(opts, /signed-by=[^] ]+/)) k = substr(opts, RSTART + 10, RLENGTH - 10)
      if (!found) { print w[i] "|" k; found = 1 }
    }
    END { finish() }
  ' "$@"
}

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

packages=(
  build-essential cmake pkg-config git patch ca-certificates curl dpkg-dev
  libsdl2-dev libfreetype-dev libgl-dev libglx-dev
  libboost-dev libssl-dev libcurl4-openssl-dev nlohmann-json3-dev
  libstb-dev libwebp-dev libgif-dev libqrencode-dev libutfcpp-dev
  libopus-dev libogg-dev libopenh264-dev libsodium-dev
  meson ninja-build libabsl-dev
  libicu-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev libx11-xcb-dev libxext-dev libxcomposite-dev libxfixes-dev libxrandr-dev libxi-dev libxtst-dev libxres-dev
  libpulse-dev libdbus-1-dev
  liboath-dev libsndfile1-dev libyuv-dev libv4l-dev
  xvfb xauth xdotool xclip openbox x11-utils x11-xkb-utils imagemagick
  dbus dbus-daemon python3 python3-dbusmock pulseaudio pulseaudio-utils zenity xdg-utils
  fonts-manrope fonts-dejavu-core openssl oathtool ffmpeg sox opus-tools stress-ng ccache
  espeak-ng zbar-tools xcompmgr
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 nsis
)
# One query for the whole list: a package dpkg does not know is simply absent
# from the answer.
installed="$( (dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true) | awk '/install ok installed/ {print $1}')"
missing=()
for p in "${packages[@]}"; do
  grep -qx "$p" <<<"$installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Every program the build, the tests and these scripts run, from the packages above.
commands=(
  cmake pkg-config git curl tar dpkg-source apt-get meson ninja
  Xvfb xauth xdotool xclip openbox xdpyinfo xwininfo xprop setxkbmap import
  dbus-run-session dbus-daemon python3 pulseaudio pactl zenity xdg-open
  openssl oathtool ffmpeg ffprobe sox opusenc opusdec opusinfo stress-ng clang++ espeak-ng zbarimg xcompmgr
  x86_64-w64-mingw32-g++-posix makensis
)
absent=()
for c in "${commands[@]}"; do command -v "$c" >/dev/null 2>&1 || absent+=("$c"); done
/usr/bin/python3 -c 'import dbusmock' 2>/dev/null || absent+=("python3-dbusmock")
if [ ${#absent[@]} -gt 0 ]; then
  echo "setup: still missing after the install: ${absent[*]}" >&2
  exit 1
fi

# npm comes with Node.js on some machines (and conflicts with Debian's npm there).
if ! command -v npm >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nodejs npm
fi

# Adds the deb-src entry of trixie that Dear ImGui and the audio processing
# library come from. The source entry uses the mirror this machine already
# installs from: the URIs (and key) of its own entry for the release itself.
add_trixie_sources() {
  src_list=/etc/apt/sources.list.d/kestrune-imgui-src.sources
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  mapfile -t source_files < <(apt_source_files)
  mirror="$(own_apt_mirror "$codename" "${source_files[@]}")"
  if [ -z "$mirror" ]; then
    echo "setup: no apt entry for ${codename:-this release} in /etc/apt/sources.list(.d); cannot add the Dear ImGui source entry" >&2
    exit 1
  fi
  uris="${mirror%%|*}"
  keyring="${mirror#*|}"
  [ -n "$keyring" ] || keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  wanted="$(printf 'Types: deb-src\nURIs: %s\nSuites: trixie\nComponents: main\nSigned-By: %s\n' "$uris" "$keyring")"
  if [ "$(cat "$src_list" 2>/dev/null)" != "$wanted" ]; then
    printf '%s\n' "$wanted" | $SUDO tee "$src_list" >/dev/null
    $SUDO apt-get update -qq
  fi
}

# Dear ImGui 1.90.1 is built from Debian's source package (trixie); the packaged
# libimgui-dev of bookworm has 16-bit characters and no emoji above U+FFFF.
IMGUI_VERSION="1.90.1"
if [ ! -f "$third/imgui/imgui.h" ]; then
  add_trixie_sources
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

# webrtc-audio-processing 1.3 (its AEC3 echo canceller and newer noise
# suppressor) from Debian's trixie source package with its Debian patches,
# built with meson against bookworm's abseil (20220623) and installed as a
# static library into the build tree; bookworm packages only 0.3.
APM_VERSION="1.3"
APM_DEBIAN_VERSION="1.3-3"
apm="$third/webrtc-audio-processing"
apm_pc="$apm/lib/pkgconfig/webrtc-audio-processing-1.pc"
apm_vad="$apm/include/webrtc-audio-processing-1/modules/audio_processing/agc2/vad_with_level.h"
if ! grep -qx "Version: ${APM_VERSION}" "$apm_pc" 2>/dev/null || [ ! -f "$apm_vad" ]; then
  add_trixie_sources
  tmp="$(mktemp -d)"
  # apt-get source unpacks the orig tarball and applies the Debian patches.
  (cd "$tmp" && { apt-get source -qq "webrtc-audio-processing=${APM_DEBIAN_VERSION}" >/dev/null 2>&1 \
      || apt-get source -qq webrtc-audio-processing >/dev/null; })
  src="$(ls -d "$tmp"/webrtc-audio-processing-*/ | head -n1)"
  grep -q "version : '${APM_VERSION}'" "$src/meson.build" \
    || { echo "setup: expected webrtc-audio-processing ${APM_VERSION}" >&2; exit 1; }
  rm -rf "$apm"
  meson setup "$tmp/build" "$src" --prefix="$apm" --libdir=lib --buildtype=release \
    -Ddefault_library=static >/dev/null
  ninja -C "$tmp/build" >/dev/null
  meson install -C "$tmp/build" >/dev/null
  # The speech probability comes from the library's neural voice detector,
  # whose two headers the library does not install.
  inc="$apm/include/webrtc-audio-processing-1/modules/audio_processing"
  mkdir -p "$inc/agc2"
  cp "$src/webrtc/modules/audio_processing/include/audio_frame_view.h" "$inc/include/"
  cp "$src/webrtc/modules/audio_processing/agc2/vad_with_level.h" "$inc/agc2/"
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
# Copied only when the bytes differ: a fresh time stamp would make the build
# embed the fonts again and relink the client on every run.
copy_if_changed() { cmp -s "$1" "$2" || cp "$1" "$2"; }
copy_if_changed /usr/share/fonts/truetype/manrope/Manrope-Medium.ttf "$fonts/manrope-medium.ttf"
copy_if_changed /usr/share/fonts/truetype/manrope/Manrope-ExtraBold.ttf "$fonts/manrope-extrabold.ttf"
# DejaVu Sans draws the symbols that Manrope and the emoji font lack.
copy_if_changed /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$fonts/dejavu-sans.ttf"
# A desktop entry and icon for this user: the name and icon notifications are
# shown under, and the handler of kestrune:// join links (the built client).
apps="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$apps/applications" "$apps/icons/hicolor/256x256/apps"
copy_if_changed "$here/assets/logo.png" "$apps/icons/hicolor/256x256/apps/kestrune.png"
entry="$(mktemp)"
cat > "$entry" <<ENTRY
[Desktop Entry]
Type=Application
Name=Kestrune
Comment=Сообщества, чаты и голосовые каналы
Icon=kestrune
Exec="$build/kestrune" %u
Terminal=false
Categories=Network;Chat;InstantMessaging;
MimeType=x-scheme-handler/kestrune;
StartupWMClass=Kestrune
ENTRY
copy_if_changed "$entry" "$apps/applications/kestrune.desktop"
rm -f "$entry"
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default kestrune.desktop x-scheme-handler/kestrune 2>/dev/null || true
fi
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$apps/applications" 2>/dev/null || true
fi
echo "setup: ready"
