#pragma once

#include <cstddef>

// Gives the memory of a text the program has let go of back to the system. The C library
// keeps freed blocks below its mapping threshold for reuse, and that threshold grows with
// every large block freed: after a long text is gone the process would stay that much
// larger until something happened to reuse the room.
//
// Called where a block of at least `bytes` was just freed; cheap for small ones, which it
// leaves alone.
void ReturnFreedMemory(std::size_t bytes);
