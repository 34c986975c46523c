// AddressSanitizer's leak check stops the process's threads and walks each
// one's dynamic thread-local blocks. The product bundle is loaded with
// dlopen and keeps thread-local state; this toolchain's interception of
// __tls_get_addr then records a block the walk cannot read, and the leak
// check dies with "Tracer caught signal 11" after every test has passed.
// Without the interception the check still runs and still reports leaks;
// only those dynamic blocks go unscanned, and nothing in them owns memory.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
