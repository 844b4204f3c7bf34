#pragma once

// QEL_ASAN: AddressSanitizer instruments this compile. g++ says so with a macro of its own, clang through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_ASAN 1
#endif
#endif
