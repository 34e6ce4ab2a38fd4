#!/usr/bin/env bash
# Builds one fuzz target with clang's libFuzzer and AddressSanitizer and runs
# it for a bounded time. Fails loudly when clang is missing or on a finding
# (the input that failed is left in the work folder as crash-*, leak-* or
# timeout-*). The dispatcher target links the project's own libraries from
# the build folder; the others compile what they test from source.
#   run_fuzz.sh <clang++> <source root> <work dir> <seconds> [<target> [<build dir>]]
set -euo pipefail
clangxx="$1"; root="$2"; work="$3"; seconds="$4"; target="${5:-net_parsers}"; build="${6:-}"
if [ -z "$clangxx" ] || ! command -v "$clangxx" >/dev/null 2>&1; then
  echo "fuzz: clang++ not found; install clang and libclang-rt-14-dev (scripts/setup.sh)" >&2
  exit 1
fi
clang_c="${clangxx/clang++/clang}"
work="$work/$target"
mkdir -p "$work/corpus" "$work/seeds"
bin="$work/${target}_fuzz"
sanitize=(-g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
cxxflags=(-std=c++20 "${sanitize[@]}" -I"$root/src" -I"$root/assets" -I"$root/tests")
sources=(); csources=(); libs=(); links=()
max_len=1048576  # inputs up to 1 MB: deep or long documents are what breaks readers
seed() { printf '%b' "$2" > "$work/seeds/$1"; }

case "$target" in
  net_parsers)
    sources=(tests/fuzz/net_parsers_fuzz.cpp src/net/protocol.cpp src/net/media_frames.cpp)
    seed ready '{"t":"ready","uid":5,"token":"abc","media_key":"k"}'
    seed error '{"t":"error","message":"x","restore":{"room":1,"body":"b"}}'
    seed pong '{"t":"pong"}  '
    seed settings '{"availability":2}'
    seed voice '\x01\x07\x00\x00\x00\x00\x00\x00\x00\xf8'
    seed camera '\x04\xff\xff\xff\xff\xff\xff\xff\xff\x01\x02'
    seed screen '\x02\x05\x00\x00\x00\x00\x00\x00\x00\x01\x02\x03'
    ;;
  video_chunks)
    sources=(tests/fuzz/video_chunks_fuzz.cpp src/video/video_chunk.cpp src/video/h264_codec.cpp src/video/h264_sps.cpp
             src/video/video_reassembly.cpp)
    libs=(-lopenh264 -lyuv)
    # A key frame of one chunk, then a frame id gap, a wrong version and a two-chunk frame.
    seed one_frame '\x02\x15\x00KS\x03\x01\x00\x01\x01\x00\x00\x00\x00\x00\x00\x01\x67\x42\xc0\x1e\x8c\x8d\x40'
    seed gap '\x00\x0f\x00KS\x03\x01\x00\x01\x07\x00\x00\x00\x00\x00\x00\x01\x65\x00\x0f\x00KS\x03\x00\x00\x01\x09\x00\x00\x00\x00\x00\x00\x01\x41'
    seed version '\x03\x0f\x00KS\x02\x01\x00\x01\x01\x00\x00\x00\x00\x00\x00\x01\x65'
    seed two '\x02\x0f\x00KS\x03\x01\x00\x02\x02\x00\x00\x00\x00\x00\x00\x01\x65\x02\x0c\x00KS\x03\x01\x01\x02\x02\x00\x00\x00\x88\x84'
    seed jpeg '\x02\x04\x00\xff\xd8\xff\xe0'
    ;;
  image_decode)
    sources=(tests/fuzz/image_decode_fuzz.cpp src/media/image_decode.cpp src/media/image_gif.cpp src/media/image_webp.cpp src/media/jpeg_tables.cpp)
    csources=(tests/fuzz/stb_image_impl.c)
    libs=(-lwebpdemux -lwebp -lgif -lz)
    max_len=4194304
    for png in "$root"/assets/pet0.png "$root"/assets/logo.png; do
      { printf '\x01'; cat "$png"; } > "$work/seeds/$(basename "$png")"
    done
    if command -v convert >/dev/null 2>&1; then
      for ext in jpg gif bmp webp png; do
        convert "$root/assets/pet0.png" -resize 12x9 "$work/small.$ext" 2>/dev/null &&
          { printf '\x09'; cat "$work/small.$ext"; } > "$work/seeds/small-$ext" || true
      done
      convert -size 3x2 -depth 16 xc:'#ff8000' "$work/deep.png" 2>/dev/null &&
        { printf '\x02'; cat "$work/deep.png"; } > "$work/seeds/deep-png" || true
    fi
    ;;
  voice_note)
    sources=(tests/fuzz/voice_note_fuzz.cpp src/audio/voice_note.cpp)
    libs=(-lopus -logg -lsndfile)
    cxxflags+=(-I/usr/include/opus)
    max_len=262144
    # Real files from independent tools: a WAV from sox and its Ogg Opus from opusenc.
    if command -v sox >/dev/null 2>&1 && command -v opusenc >/dev/null 2>&1; then
      sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 0.3 sine 440 2>/dev/null &&
        { printf '\x01'; cat "$work/tone.wav"; } > "$work/seeds/tone-wav" || true
      sox -n -r 48000 -c 1 -b 16 "$work/mono.wav" synth 0.5 sine 300 2>/dev/null &&
        opusenc --quiet --serial 1 "$work/mono.wav" "$work/mono.opus" 2>/dev/null &&
        { printf '\x00'; cat "$work/mono.opus"; } > "$work/seeds/mono-opus" || true
    fi
    ;;
  settings)
    sources=(tests/fuzz/settings_fuzz.cpp src/state/settings.cpp src/platform/local_files_posix.cpp
             src/platform/app_data_linux.cpp)
    seed plain '{"availability":2,"buffer":40,"lead":60,"space":5,"room":10,"theme":1}'
    seed volumes '{"person_volume":{"7":150,"-3":10,"x":5},"favorites":["1-10"],"notifications":{"1-10":2}}'
    seed odd '{"buffer":"40","lead":1e308,"space":-1}\n'
    ;;
  base64_handoff)
    sources=(tests/fuzz/base64_handoff_fuzz.cpp src/app/single_instance.cpp
             src/platform/local_files_posix.cpp src/platform/app_data_linux.cpp src/platform/instance_lock_linux.cpp)
    seed code 'abcDEF123456'
    seed long_code 'abcdefghij0123456789XY'
    seed focus 'focus'
    seed base64 'aGVsbG8gd29ybGQ='
    seed unpadded 'aGk'
    ;;
  search_query)
    sources=(tests/fuzz/search_query_fuzz.cpp src/chat/search/search_query.cpp)
    seed chips 'from:me  has:file кот\xc2\xa0is:pinned'
    seed spaces '\xe2\x80\x8a\xe3\x80\x80 mentions:me\xe2\x80\xa9'
    seed plain 'привет мир'
    ;;
  dispatcher_draw)
    if [ -z "$build" ] || [ ! -f "$build/CMakeFiles/kestrune.dir/link.txt" ]; then
      echo "fuzz: the dispatcher target needs the project's build folder" >&2
      exit 1
    fi
    sources=(tests/fuzz/dispatcher_draw_fuzz.cpp)
    flags="$build/tests/CMakeFiles/test_app.dir/flags.make"
    # The same toolkit configuration as the libraries it links (the character
    # width changes the layout of the toolkit's types).
    read -r -a defines <<< "$(sed -n 's/^CXX_DEFINES = //p' "$flags")"
    read -r -a includes <<< "$(sed -n 's/^CXX_INCLUDES = //p' "$flags")"
    cxxflags+=("${defines[@]}" "${includes[@]}")
    # Everything the client links, less its entry point; the toolkit frames of
    # the tests come from the test support library.
    read -r -a link_line <<< "$(sed 's/.* -o kestrune //' "$build/CMakeFiles/kestrune.dir/link.txt")"
    links=("$build/tests/libkestrune_test_support.a")
    for item in "${link_line[@]}"; do
      case "$item" in
        /*|-*) links+=("$item") ;;
        *) links+=("$build/$item") ;;
      esac
    done
    # The test support library names the running test when it records frames.
    links=(-Wl,--start-group "${links[@]}" -lgtest -Wl,--end-group)
    max_len=262144
    seed state '{"t":"state","spaces":[{"id":5,"name":"Клуб","icon":""},{"id":6,"name":"","other":2}],"rooms":[{"id":12,"gid":5,"name":"Голос","voice":1},{"id":10,"gid":5,"name":"общий","latest":40,"seen":30},{"id":11,"gid":5,"name":"флуд","latest":0,"forum":1}],"people":[{"id":1,"login":"me","name":"Я"},{"id":2,"login":"ann","name":"Аня","avatar":"a0000000000000000000000000000000000000000000000000000000000000000"}],"blocked":[3],"emotes":[{"name":"кот","image":"a1111111111111111111111111111111111111111111111111111111111111111"}]}\n{"t":"online","people":[{"id":2,"voice":12,"share":true,"hand":true},{"id":1,"voice":12}]}\n{"t":"history","room":10,"list":[{"id":1,"uid":2,"rid":10,"body":"**привет** @me :кот: https://a.example","reply":0,"at":1700000000},{"id":2,"uid":1,"rid":10,"body":"> цитата\\n`код`","reply":1,"file":"0123456789012345678901234567890123456789","filename":"отчёт.pdf","size":1234}],"before":0}\n'
    seed call '{"t":"state","spaces":[{"id":5,"name":"Клуб"}],"rooms":[{"id":12,"gid":5,"name":"Голос","voice":1,"stage":1}],"people":[{"id":1,"name":"Я"},{"id":2,"name":"Аня"}]}\n{"t":"voice","room":12,"perms":255}\n{"t":"online","people":[{"id":2,"voice":12,"mute":true,"camera":true},{"id":1,"voice":12,"presenter":true}]}\n{"t":"call_reaction","room":12,"user":2,"emoji":"🔥"}\n!{"t":"hotkey","id":68}\n'
    seed dialogs '{"t":"state","spaces":[{"id":5,"name":"Клуб"}],"rooms":[{"id":10,"gid":5,"name":"общий"}],"people":[{"id":1,"name":"Я","login":"me"}]}\n{"t":"factor_setup","secret":"JBSWY3DPEHPK3PXP","security":{"mfa":false}}\n{"t":"audit","space":5,"list":[{"event":1,"login":"a","detail":"d","at":0}]}\n{"t":"error","message":"Введите код","restore":{"room":10,"body":"текст"}}\n!{"t":"reset"}\n'
    ;;
  *)
    echo "fuzz: unknown target $target" >&2
    exit 1
    ;;
esac

stale() {
  [ ! -x "$bin" ] && return 0
  [ -n "$(find "$root/src" "$root/tests/fuzz" -newer "$bin" -name '*.[ch]*' 2>/dev/null | head -1)" ] && return 0
  [ -n "$build" ] && [ "$target" = dispatcher_draw ] &&
    [ -n "$(find "$build/src" "$build/tests" -maxdepth 1 -newer "$bin" -name '*.a' 2>/dev/null | head -1)" ] && return 0
  return 1
}
if stale; then
  # The base layer is small and below everything: every target compiled from
  # source takes all of it, so a new helper there needs no edit here.
  if [ "$target" != dispatcher_draw ]; then
    for b in "$root"/src/base/*.cpp; do
      case "$b" in *_win32.cpp) continue ;; esac  # the Windows build's files
      sources+=("src/base/$(basename "$b")")
    done
    libs+=(-licuuc -licudata)
  fi
  objects=()
  for c in "${csources[@]}"; do
    "$clang_c" "${sanitize[@]}" -c "$root/$c" -o "$work/$(basename "$c").o"
    objects+=("$work/$(basename "$c").o")
  done
  full=()
  for s in "${sources[@]}"; do full+=("$root/$s"); done
  "$clangxx" "${cxxflags[@]}" "${full[@]}" "${objects[@]}" "${links[@]}" "${libs[@]}" -pthread -o "$bin"
fi

cd "$work"
start=$(date +%s)
status=0
# A fixed seed by default, so that a bounded run in CI tries the same
# mutations every time; KESTRUNE_FUZZ_SEED=0 picks a fresh one (longer runs).
"$bin" -seed="${KESTRUNE_FUZZ_SEED:-1}" -max_total_time="$seconds" -rss_limit_mb=2560 -max_len="$max_len" -timeout=25 -print_final_stats=1 \
  corpus seeds || status=$?
echo "fuzz: $target ran $(( $(date +%s) - start )) s, exit status $status"
exit "$status"
