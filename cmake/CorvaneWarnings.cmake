# Warnings and sanitizers for our own targets. Call corvane_target_defaults(t) on every target we own;
# third-party headers come in as SYSTEM includes, so their warnings stay out of our build output.
#
# CORVANE_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer. Every undefined-behaviour check
# stops the program, except alignment: OpenNI's metadata classes bind references to members of its
# packed structs inside inline header code that we compile, and a report that only prints can be
# suppressed by that header's name (tests/sanitizer/ubsan.supp). Run with UBSAN_OPTIONS=halt_on_error=1
# so that every alignment report not suppressed stops the program too (scripts/test does).
#
# CORVANE_FUZZ: clang's libFuzzer. Our libraries get its coverage instrumentation with the same
# sanitizers; only the fuzz targets link the fuzzer's main.
if(CORVANE_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "CORVANE_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
endif()

function(corvane_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(CORVANE_SANITIZE OR CORVANE_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined -fsanitize-recover=alignment)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(CORVANE_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()
