#include "cpu_features.h"

namespace veldorn::cpu {

bool hasAvx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx2 = [] {
        __builtin_cpu_init(); // may run before the runtime has read the processor's features
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
#else
    return false;
#endif
}

} // namespace veldorn::cpu
