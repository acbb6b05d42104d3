// Every block the process frees is overwritten first. Decoded items, passwords typed into a field and the texts
// made from them pass through many owners (Qt's strings, the QML engine, JSON readers), and each leaves its bytes
// behind in freed memory, where a later read of the process's memory would find them long after the vault was
// locked. Clearing at the one place all of them end is the only way to catch every copy. Linked into the programs
// only (never into a library), so the definitions here take the place of the C library's for the whole process.
//
// realloc and reallocarray are taken over as well: the C library's own ones free a moved block inside themselves,
// past this free. Only glibc is supported: its __libc_ entry points and its block header are used.

#include <malloc.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <strings.h>

extern "C" {

void* __libc_malloc(size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

} // extern "C"

namespace {

// A large block has a mapping of its own, which the C library hands back to the kernel when it is freed or moves with
// mremap when it grows: its pages leave the process whole, and the kernel clears them before anyone gets them again.
// Wiping them first would only cost time. glibc marks such a block in the size word just before it.
bool hasOwnMapping(void* block) {
    constexpr size_t kMapped = 0x2;
    return (static_cast<const size_t*>(block)[-1] & kMapped) != 0;
}

} // namespace

extern "C" {

void free(void* block) {
    if (block == nullptr) {
        return;
    }
    if (!hasOwnMapping(block)) {
        ::explicit_bzero(block, ::malloc_usable_size(block));
    }
    __libc_free(block);
}

void* realloc(void* block, size_t size) {
    if (block == nullptr) {
        return __libc_malloc(size);
    }
    if (size == 0) {
        free(block);
        return nullptr;
    }
    if (hasOwnMapping(block)) {
        return __libc_realloc(block, size);
    }
    const size_t held = ::malloc_usable_size(block);
    // Shrinking in place would hand the tail back unwiped: a block stays whole unless most of it would lie idle,
    // and then it moves like a growing one.
    if (size <= held && (held - size < 4096 || size >= held / 2)) {
        return block;
    }
    void* grown = __libc_malloc(size);
    if (grown == nullptr) {
        return nullptr; // the old block stays valid, as realloc promises
    }
    std::memcpy(grown, block, size < held ? size : held);
    free(block);
    return grown;
}

void* reallocarray(void* block, size_t count, size_t size) {
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, bytes);
}

} // extern "C"
