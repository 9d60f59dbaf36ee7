# Warnings and sanitizers for our own targets. Call corvane_target_defaults(t) on every target we own;
# third-party headers come in as SYSTEM includes, so their warnings stay out of our build output.
function(corvane_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(CORVANE_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
