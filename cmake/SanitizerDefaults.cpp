// Linked into every executable of a sanitized build (VERGLAS_SANITIZE):
// the runtime options and the leak suppressions travel with the binary.
//
// The suppressions cover only memory that the GL driver allocates and never
// frees; they never name a function or file of this project.

extern "C" {

// The GL dispatch library loads the driver with dlopen and unloads it when
// the display closes, before the leak check runs at exit; the driver's
// allocations would then be reported from "<unknown module>" frames that no
// suppression can name, hiding who made them. Sanitized builds therefore
// keep every library loaded until the process ends.
int dlclose(void*)
{
    return 0;
}

const char* __asan_default_options()
{
    // verify_asan_link_order=0: the tests preload an interposer library
    // (LD_PRELOAD) in front of the sanitizer runtime.
    return "verify_asan_link_order=0:detect_leaks=1:strict_string_checks=1:"
           "detect_stack_use_after_return=1:check_initialization_order=1:"
           // Allocation failures are handled (nothrow new, null checks) and
           // tested; they must return null here too instead of aborting.
           "allocator_may_return_null=1";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

const char* __lsan_default_options()
{
    // Leaks are reported in full; the table of suppressions used is not, so
    // that a clean run writes nothing to standard error.
    return "print_suppressions=0";
}

const char* __lsan_default_suppressions()
{
    // Mesa's software driver keeps blocks of each context it made (its
    // shader cache and JIT among them) past the process's end.
    return "leak:swrast_dri.so\n";
}

} // extern "C"
