#pragma once
// Whether the tests run under AddressSanitizer: the sanitizer pass checks memory, not the
// spread of a table or a sweep, so the longest checks take a few cases of each kind there.

namespace test_support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace test_support
