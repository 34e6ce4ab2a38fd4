# The tests of the Windows cross build: the layers it builds, the tests that
# need no X server, no D-Bus and no loopback service. Each program is one
# test, run under wine64 (the build's emulator).
find_package(GTest REQUIRED CONFIG)

# kestrune_windows_test(<folder> <source patterns...> [SKIP <gtest patterns...>])
function(kestrune_windows_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SKIP")
  set(sources)
  foreach(pattern ${arg_UNPARSED_ARGUMENTS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    list(APPEND sources ${found})
  endforeach()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE GTest::gtest_main GTest::gmock kestrune_${name})
  target_include_directories(test_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${name}
    ${CMAKE_CURRENT_SOURCE_DIR}/windows_include)
  target_link_libraries(test_${name} PRIVATE psapi)
  target_compile_options(test_${name} PRIVATE -include ${CMAKE_CURRENT_SOURCE_DIR}/windows_compat.h)
  # Wine shows the machine's root as drive Z:.
  target_compile_definitions(test_${name} PRIVATE
    KESTRUNE_TEST_DATA="Z:${CMAKE_CURRENT_SOURCE_DIR}/data"
    KESTRUNE_BINARY_DIR="Z:${CMAKE_BINARY_DIR}"
    KESTRUNE_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}")
  set(filter)
  if(arg_SKIP)
    list(JOIN arg_SKIP ":" skipped)
    set(filter "--gtest_filter=-${skipped}")
  endif()
  add_test(NAME windows.${name} COMMAND test_${name} ${filter})
  set_tests_properties(windows.${name} PROPERTIES TIMEOUT 600)
endfunction()

# The Berlin tests name their zone with TZ=Europe/Berlin, which the Windows C
# runtime does not read (it takes only "CET-1CEST", with US summer-time rules).
kestrune_windows_test(base base/*_test.cpp
  SKIP BerlinTime.* JsonAccess.TimestampsBecomeLocalDateAndTime)
kestrune_windows_test(platform platform/*_win32_test.cpp platform/camera_test.cpp)
kestrune_windows_test(media media/animation_test.cpp media/jpeg_tables_test.cpp media/image_decode_test.cpp)
# The other tests of the network layer need the loopback service or the voice engine.
kestrune_windows_test(net net/*_win32_test.cpp)
# The voice engine on a fake audio host and on sound files: the microphone
# chain with its echo canceller and noise suppressor, Opus, the receive
# buffers and the mixer. The tests of sound clips and voice notes start the
# machine's sound tools (POSIX processes), and SDL's disk driver is given its
# files by narrow paths: those run on Linux only.
kestrune_windows_test(audio audio/capture_chain_test.cpp audio/calibration_test.cpp
  audio/sound_file_pipeline_test.cpp audio/voice_streams_test.cpp audio/voice_senders_test.cpp
  audio/voice_settings_test.cpp audio/mixer_test.cpp audio/receive_buffers_test.cpp audio/jitter_patterns_test.cpp
  audio/ringtone_test.cpp audio/robustness_test.cpp)
