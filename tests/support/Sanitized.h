#pragma once

// Whether the test program runs under AddressSanitizer or ThreadSanitizer,
// where it runs many times slower: long sound tests render a shorter
// stretch there, or leave the measuring to the default build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool SanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool SanitizedBuild = true;
#else
inline constexpr bool SanitizedBuild = false;
#endif
#else
inline constexpr bool SanitizedBuild = false;
#endif

// Whether it runs under ThreadSanitizer alone: a memory test that the
// thread build compiles for the threads it starts leaves its work to the
// address build.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool ThreadSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool ThreadSanitizedBuild = true;
#else
inline constexpr bool ThreadSanitizedBuild = false;
#endif
#else
inline constexpr bool ThreadSanitizedBuild = false;
#endif
