#!/usr/bin/env bash
# Builds the parser fuzz target with clang's libFuzzer and AddressSanitizer
# and runs it for a bounded time. Fails loudly when clang is missing.
#   run_fuzz.sh <clang++> <source root> <work dir> <seconds>
set -euo pipefail
clangxx="$1"; root="$2"; work="$3"; seconds="$4"
if [ -z "$clangxx" ] || ! command -v "$clangxx" >/dev/null 2>&1; then
  echo "fuzz: clang++ not found; install clang and libclang-rt-14-dev (scripts/setup.sh)" >&2
  exit 1
fi
mkdir -p "$work/corpus" "$work/seeds"
bin="$work/net_parsers_fuzz"
sources=("$root/tests/fuzz/net_parsers_fuzz.cpp" "$root/src/net/protocol.cpp"
         "$root/src/net/media_frames.cpp" "$root/src/base/json_access.cpp" "$root/src/base/json_parse.cpp"
         "$root/src/base/civil_time.cpp" "$root/src/base/events.cpp")
if [ ! -x "$bin" ] || [ -n "$(find "${sources[@]}" "$root/src/net" "$root/src/base" -newer "$bin" -name '*.[ch]*' 2>/dev/null | head -1)" ]; then
  "$clangxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/src" "${sources[@]}" -o "$bin"
fi
printf '%s' '{"t":"ready","uid":5,"token":"abc","media_key":"k"}' > "$work/seeds/ready"
printf '%s' '{"t":"error","message":"x","restore":{"room":1,"body":"b"}}' > "$work/seeds/error"
printf '%s' '{"t":"pong"}  ' > "$work/seeds/pong"
printf '%s' '{"availability":2}' > "$work/seeds/settings"
printf '\x01\x07\x00\x00\x00\x00\x00\x00\x00\xf8' > "$work/seeds/voice"
printf '\x04\xff\xff\xff\xff\xff\xff\xff\xff\x01\x02' > "$work/seeds/camera"
printf '\x02\x05\x00\x00\x00\x00\x00\x00\x00\x01\x02\x03' > "$work/seeds/screen"
cd "$work"
exec "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 corpus seeds
