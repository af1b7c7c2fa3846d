// A library for the module tests: one export of its own, and it uses the C library, whose
// exports must not be found through it.
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int rv_test_module_answer() { return 42; }
extern "C" __attribute__((visibility("default"))) int rv_test_module_uses_libc(const char* s) { return std::atoi(s); }
