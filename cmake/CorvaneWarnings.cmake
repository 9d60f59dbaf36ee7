# Warnings and sanitizers for our own targets. Call corvane_target_defaults(t) on every target we own;
# third-party headers come in as SYSTEM includes, so their warnings stay out of our build output.
#
# CORVANE_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer; every undefined-behaviour report
# stops the program. Files that use OpenNI's headers go without the alignment check (the OpenNI::OpenNI
# target says why). Run the tests with tests/sanitizer/options.sh (scripts/test does).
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
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    # With ASan's instrumentation GCC reports values as maybe used uninitialised that are not (the
    # std::function inside std::regex, for one); the normal build keeps that warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
  endif()
  if(CORVANE_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()
