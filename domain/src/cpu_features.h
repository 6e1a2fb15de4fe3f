#pragma once

namespace veldorn::cpu {

// Whether this processor (and the system) can run AVX2 code; read once.
bool hasAvx2();

} // namespace veldorn::cpu
