#include "OpenSslMemory.h"

#include <openssl/crypto.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace certservice {

namespace {

// The whole block, as the C library sized it: what OpenSSL asked for and
// whatever the block holds beyond it.
void Wipe(void* block) {
    if (block != nullptr) {
        explicit_bzero(block, malloc_usable_size(block));
    }
}

// As OpenSSL's own functions behave: nothing for a request of zero bytes,
// realloc of null allocates, realloc to zero frees.
void* Allocate(std::size_t size, const char*, int) {
    return size == 0 ? nullptr : std::malloc(size);
}

void Release(void* block, const char*, int) {
    Wipe(block);
    std::free(block);
}

// A block that must grow is moved by hand, so the old one is wiped too
// (realloc would free it as it is); one that still fits stays.
void* Reallocate(void* block, std::size_t size, const char* file, int line) {
    if (block == nullptr) {
        return Allocate(size, file, line);
    }
    if (size == 0) {
        Release(block, file, line);
        return nullptr;
    }
    const std::size_t usable = malloc_usable_size(block);
    if (size <= usable) {
        return block;
    }
    void* moved = std::malloc(size);
    if (moved == nullptr) {
        return nullptr;  // the old block stays the caller's, as with realloc
    }
    std::memcpy(moved, block, usable);
    Release(block, file, line);
    return moved;
}

bool installed = false;

// Before every ordinary static constructor of the program (priority 101 is
// the first one a program may use): OpenSSL accepts new memory functions
// only while it has allocated nothing.
__attribute__((constructor(101))) void InstallWipingAllocator() {
    installed = CRYPTO_set_mem_functions(Allocate, Reallocate, Release) == 1;
}

}  // namespace

bool OpenSslFreesAreWiped() {
    return installed;
}

}  // namespace certservice
