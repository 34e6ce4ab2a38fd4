# Dear ImGui from the fetched Debian source, with 32-bit characters and FreeType.
set(IMGUI_DIR "${KESTRUNE_THIRD_PARTY}/imgui")
if(NOT EXISTS "${IMGUI_DIR}/imgui.h")
  message(FATAL_ERROR "Dear ImGui sources are missing: run scripts/setup.sh")
endif()
add_library(kestrune_imgui STATIC
  ${IMGUI_DIR}/imgui.cpp ${IMGUI_DIR}/imgui_draw.cpp ${IMGUI_DIR}/imgui_tables.cpp
  ${IMGUI_DIR}/imgui_widgets.cpp ${IMGUI_DIR}/misc/freetype/imgui_freetype.cpp ${IMGUI_DIR}/misc/cpp/imgui_stdlib.cpp
  ${IMGUI_DIR}/backends/imgui_impl_sdl2.cpp ${IMGUI_DIR}/backends/imgui_impl_opengl3.cpp)
target_include_directories(kestrune_imgui SYSTEM PUBLIC ${IMGUI_DIR} ${IMGUI_DIR}/backends ${IMGUI_DIR}/misc/freetype ${IMGUI_DIR}/misc/cpp)
target_compile_definitions(kestrune_imgui PUBLIC IMGUI_USE_WCHAR32 IMGUI_ENABLE_FREETYPE IMGUI_DEFINE_MATH_OPERATORS)
target_compile_options(kestrune_imgui PRIVATE -w)
target_link_libraries(kestrune_imgui PUBLIC PkgConfig::SDL2 Freetype::Freetype OpenGL::GL ${CMAKE_DL_LIBS})
