#pragma once

// Whether the test program runs under AddressSanitizer or ThreadSanitizer,
// where it runs many times slower: long sound tests render a shorter
// stretch there, or leave the measuring to the default build. GCC names the
// sanitizer in a macro, Clang answers __has_feature.
#if defined(__has_feature)
#define MIRANDEL_TEST_HAS_FEATURE(name) __has_feature(name)
#else
#define MIRANDEL_TEST_HAS_FEATURE(name) 0
#endif

#if defined(__SANITIZE_THREAD__) || MIRANDEL_TEST_HAS_FEATURE(thread_sanitizer)
// A memory test that the thread build compiles for the threads it starts
// leaves its work to the address build.
inline constexpr bool ThreadSanitizedBuild = true;
#else
inline constexpr bool ThreadSanitizedBuild = false;
#endif

#if defined(__SANITIZE_ADDRESS__) || MIRANDEL_TEST_HAS_FEATURE(address_sanitizer)
inline constexpr bool SanitizedBuild = true;
#else
inline constexpr bool SanitizedBuild = ThreadSanitizedBuild;
#endif

#if defined(__SANITIZE_ADDRESS__) || MIRANDEL_TEST_HAS_FEATURE(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#endif

// What this thread allocates while the object lives is never reported as a
// leak: a library the test unloads on purpose loses the data it keeps for
// the life of the process.
class LeaksIgnoredOnThisThread {
public:
#if defined(__SANITIZE_ADDRESS__) || MIRANDEL_TEST_HAS_FEATURE(address_sanitizer)
    LeaksIgnoredOnThisThread() { __lsan_disable(); }
    ~LeaksIgnoredOnThisThread() { __lsan_enable(); }
#else
    LeaksIgnoredOnThisThread() = default;
#endif
    LeaksIgnoredOnThisThread(const LeaksIgnoredOnThisThread&) = delete;
    LeaksIgnoredOnThisThread& operator=(const LeaksIgnoredOnThisThread&) = delete;
};
