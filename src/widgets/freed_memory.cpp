#include "widgets/freed_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Below this, what is freed is reused soon enough, and trimming a big heap costs more than
// it brings back.
constexpr std::size_t kWorthReturning = 4u << 20;

} // namespace

void ReturnFreedMemory(std::size_t bytes)
{
    if (bytes < kWorthReturning)
        return;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
