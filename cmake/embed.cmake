# kestrune_embed(<target> <symbol> <file>): links the file's bytes into <target>
# as `extern const unsigned char <symbol>[]` and `<symbol>_size`.
function(kestrune_embed target symbol file)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S")
  file(WRITE "${asm}.in"
    "    .section .rodata\n    .global ${symbol}\n    .global ${symbol}_size\n    .balign 16\n"
    "${symbol}:\n    .incbin \"@EMBED_FILE@\"\n${symbol}_end:\n    .byte 0\n    .balign 8\n"
    "${symbol}_size:\n    .quad ${symbol}_end - ${symbol}\n    .section .note.GNU-stack,\"\",@progbits\n")
  set(EMBED_FILE "${file}")
  configure_file("${asm}.in" "${asm}" @ONLY)
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${file}")
  target_sources(${target} PRIVATE "${asm}")
endfunction()
