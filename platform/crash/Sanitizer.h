#pragma once
// Whether this build runs under AddressSanitizer, which keeps the fatal
// signals for its own report: gcc says so with __SANITIZE_ADDRESS__, clang
// only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VYLA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VYLA_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef VYLA_ADDRESS_SANITIZER
#define VYLA_ADDRESS_SANITIZER 0
#endif
