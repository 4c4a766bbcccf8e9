# Compiler flags shared by every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12's flow-based buffer warnings misfire inside the standard library at -O2/-O3
  # (std::basic_string concatenation: bug 105329; std::vector::insert of a span into an
  # empty vector: bug 106199). Real overflows are caught by the sanitizer and fuzz builds.
  add_compile_options(-Wno-restrict -Wno-stringop-overflow)
endif()
if(VILKORA_WERROR)
  add_compile_options(-Werror)
endif()

if(VILKORA_SANITIZE OR VILKORA_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VILKORA_TSAN)
  if(VILKORA_SANITIZE OR VILKORA_FUZZ)
    message(FATAL_ERROR "VILKORA_TSAN cannot be combined with VILKORA_SANITIZE or VILKORA_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(VILKORA_FUZZ)
  # Every library is instrumented for coverage; only fuzz executables link the fuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
