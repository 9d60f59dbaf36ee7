# Sourced before a sanitized run (scripts/test): the options of every sanitized process, children
# included, as they inherit the environment. Only reports from OpenNI's and Mesa's code are let through:
# - new_delete_type_mismatch=0, alloc_dealloc_mismatch=0: libOpenNI deletes its events with the wrong
#   size and frees with free() what xnInit made with new. ASan cannot suppress these two kinds by
#   frame, so they are off.
# - leaks: checked, OpenNI's own suppressed in lsan.supp. malloc_context_size=2 keeps an allocation's
#   stack to the allocator and its direct caller, so that suppression by library name matches only
#   what that library allocated itself. For the full allocation stacks of a report, rerun the one
#   test with malloc_context_size=30 added to ASAN_OPTIONS.
# - programs/<name>.asan: extra options of the one program of that name (the format has no comments).
#   detect_leaks=0 for the programs that end through exit() with a GL window open, the tracker and the
#   toolkit's probe (the toolkit's frame loop never returns): freeglut then closes the display, and
#   Mesa unloads its GL driver and leaves the driver's state behind. The driver is gone when the leak
#   check runs, so no suppression can name it. Every other check stays on in them, and our modules'
#   leaks are checked in the modules' own tests.
# - undefined behaviour: every report stops the program (the build makes every check fatal).
_supp="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export ASAN_OPTIONS="detect_leaks=1:malloc_context_size=2:new_delete_type_mismatch=0:alloc_dealloc_mismatch=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:include_if_exists=${_supp}/programs/%b.asan"
export LSAN_OPTIONS="suppressions=${_supp}/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
unset _supp
