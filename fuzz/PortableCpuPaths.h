#pragma once
// Forced into the primitives of fuzz builds: clang 14 rejects some feature names of
// __builtin_cpu_supports, and fuzzing needs no processor-specific path.
#define __builtin_cpu_supports(feature) 0
