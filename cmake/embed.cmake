# kestrune_embed(<target> <symbol> <file>): links the file's bytes into <target>
# as `extern const unsigned char <symbol>[]` and `<symbol>_size`.
function(kestrune_embed target symbol file)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S")
  # ELF marks the stack as not executable; PE (Windows) has read-only data in .rdata.
  set(data_section ".section .rodata")
  set(stack_note "    .section .note.GNU-stack,\"\",@progbits\n")
  if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set(data_section ".section .rdata,\"dr\"")
    set(stack_note "")
  endif()
  file(WRITE "${asm}.in"
    "    ${data_section}\n    .global ${symbol}\n    .global ${symbol}_size\n    .balign 16\n"
    "${symbol}:\n    .incbin \"@EMBED_FILE@\"\n${symbol}_end:\n    .byte 0\n    .balign 8\n"
    "${symbol}_size:\n    .quad ${symbol}_end - ${symbol}\n${stack_note}")
  set(EMBED_FILE "${file}")
  configure_file("${asm}.in" "${asm}" @ONLY)
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${file}")
  target_sources(${target} PRIVATE "${asm}")
endfunction()
