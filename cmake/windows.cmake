# The libraries of the Windows x86-64 cross build, from the prefix that
# scripts/cross_deps_win64.sh fills (static libraries), and the header-only
# ones from the Debian packages of the Linux build (links in include-hdr).
# The tests run under wine64 in a prefix of their own.
if(NOT KESTRUNE_WIN64_PREFIX OR NOT EXISTS "${KESTRUNE_WIN64_PREFIX}/stamps")
  message(FATAL_ERROR "KESTRUNE_WIN64_PREFIX must name the folder scripts/cross_deps_win64.sh printed")
endif()
set(prefix "${KESTRUNE_WIN64_PREFIX}")
set(ENV{PKG_CONFIG_LIBDIR} "${prefix}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
list(PREPEND CMAKE_PREFIX_PATH "${prefix}")

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(OPENSSL_ROOT_DIR "${prefix}")
find_package(OpenSSL REQUIRED)
set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32 bcrypt)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED CONFIG)
pkg_check_modules(OPUS REQUIRED IMPORTED_TARGET opus)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
find_library(STB_LIB stb REQUIRED)
find_library(GIF_LIB gif REQUIRED)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${prefix}/include-hdr")
add_library(Boost::headers INTERFACE IMPORTED)
target_include_directories(Boost::headers SYSTEM INTERFACE "${prefix}/include-hdr")
target_compile_definitions(Boost::headers INTERFACE BOOST_ALL_NO_LIB)
target_link_libraries(Boost::headers INTERFACE ws2_32 mswsock)
add_library(utf8cpp INTERFACE IMPORTED)
target_include_directories(utf8cpp SYSTEM INTERFACE "${prefix}/include-hdr/utf8cpp")
# M_PI and the other constants of <cmath>.
add_compile_definitions(_USE_MATH_DEFINES)
include_directories(SYSTEM "${prefix}/include")
link_directories("${prefix}/lib")

# The layers above these need the windowing, font and codec libraries too:
# KESTRUNE_WINDOWS_CLIENT builds them and the program.
set(KESTRUNE_MODULES base platform media net)
option(KESTRUNE_WINDOWS_CLIENT "build the whole client for Windows, not only the core layers" OFF)
if(KESTRUNE_WINDOWS_CLIENT)
  foreach(lib libsdl2 freetype qrencode libsndfile libyuv openh264 abseil webrtc-audio-processing)
    if(NOT EXISTS "${prefix}/stamps/${lib}")
      message(FATAL_ERROR "${lib} is missing in ${prefix}: run scripts/cross_deps_win64.sh")
    endif()
  endforeach()
  # The program's own main(): SDL's replacement of it is not used.
  add_compile_definitions(SDL_MAIN_HANDLED)
  find_package(SDL2 REQUIRED CONFIG)
  add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
  target_link_libraries(PkgConfig::SDL2 INTERFACE SDL2::SDL2-static)
  find_package(Freetype REQUIRED)
  find_package(OpenGL REQUIRED)
  pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
  pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
  pkg_check_modules(OPENH264 REQUIRED IMPORTED_TARGET openh264)
  # The echo canceller and noise suppressor, with the abseil libraries it needs.
  pkg_check_modules(WEBRTC_APM REQUIRED IMPORTED_TARGET webrtc-audio-processing-1)
  set(KESTRUNE_MODULES base platform media ui audio net admin state chat call video dialogs desktop app)
endif()
set(KESTRUNE_BENCH OFF CACHE BOOL "" FORCE)

# Each test program runs under wine64 with its own Wine prefix in the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/scripts/wine_run.sh;${CMAKE_BINARY_DIR}/wineprefix")
# Some of the libraries were built with fortified string calls, which
# mingw-w64 keeps in libssp; it goes last on every link line.
string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " -lssp")
string(APPEND CMAKE_C_STANDARD_LIBRARIES " -lssp")
