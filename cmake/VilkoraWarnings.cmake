# Compiler flags shared by every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic)
if(VILKORA_WERROR)
  add_compile_options(-Werror)
endif()

if(VILKORA_SANITIZE OR VILKORA_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VILKORA_FUZZ)
  # Every library is instrumented for coverage; only fuzz executables link the fuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
