# quelm_embed(<target> <symbol> <file> [ALIGN <bytes>])
# Puts the bytes of <file> into <target>'s read-only data as they are, with
# no copy at start: <symbol>_begin and <symbol>_end (extern "C" const char[])
# bound them, and a zero byte follows, so a text file is also a C string.
function(quelm_embed target symbol file)
  cmake_parse_arguments(E "" "ALIGN" "" ${ARGN})
  if(NOT E_ALIGN)
    set(E_ALIGN 16)
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp)
  file(CONFIGURE OUTPUT ${source} @ONLY CONTENT [[
// Generated: embeds @file@.
__asm__(".section .rodata\n"
        ".balign @E_ALIGN@\n"
        ".global @symbol@_begin\n"
        ".hidden @symbol@_begin\n"
        "@symbol@_begin:\n"
        ".incbin \"@file@\"\n"
        ".global @symbol@_end\n"
        ".hidden @symbol@_end\n"
        "@symbol@_end:\n"
        ".byte 0\n"
        ".previous\n");
]])
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${file})
  target_sources(${target} PRIVATE ${source})
endfunction()
