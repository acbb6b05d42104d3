// An allocator that never hands out glibc's memory, loaded with LD_PRELOAD in front of a program: it stands in for
// jemalloc or a heap profiler. Blocks come one after another from one large reservation and are never reused, so a
// block given to glibc's free by mistake aborts the program.

#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kReserve = size_t{4} << 30;
constexpr size_t kHeader = 16; // the block's size, kept just before it

std::atomic<char*> g_base{nullptr};
std::atomic<size_t> g_used{0};

char* base() {
    char* seen = g_base.load();
    if (seen != nullptr) {
        return seen;
    }
    void* mapped =
        ::mmap(nullptr, kReserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    char* fresh = mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
    if (!g_base.compare_exchange_strong(seen, fresh)) {
        ::munmap(mapped, kReserve);
        return seen;
    }
    return fresh;
}

void* take(size_t size, size_t alignment) {
    if (alignment < kHeader) {
        alignment = kHeader;
    }
    if (size > kReserve || (alignment & (alignment - 1)) != 0) {
        errno = ENOMEM;
        return nullptr;
    }
    const size_t span = ((size + kHeader - 1) & ~(kHeader - 1)) + kHeader + alignment;
    char* start = base();
    const size_t at = g_used.fetch_add(span);
    if (start == nullptr || at + span > kReserve) {
        errno = ENOMEM;
        return nullptr;
    }
    const auto raw = reinterpret_cast<uintptr_t>(start + at + kHeader);
    auto* block = reinterpret_cast<char*>((raw + alignment - 1) & ~(alignment - 1));
    reinterpret_cast<size_t*>(block)[-1] = size;
    return block; // fresh pages of the reservation read as zero
}

size_t sizeOf(void* block) {
    return static_cast<size_t*>(block)[-1];
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t size) {
    return take(size, kHeader);
}

__attribute__((visibility("default"))) void free(void*) {}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return take(bytes, kHeader);
}

__attribute__((visibility("default"))) void* realloc(void* block, size_t size) {
    void* moved = take(size, kHeader);
    if (moved != nullptr && block != nullptr) {
        std::memcpy(moved, block, sizeOf(block) < size ? sizeOf(block) : size);
    }
    return moved;
}

__attribute__((visibility("default"))) void* reallocarray(void* block, size_t count, size_t size) {
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, bytes);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
    return take(size, alignment);
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
    return take(size, alignment);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment, size_t size) {
    void* block = take(size, alignment);
    if (block == nullptr) {
        return ENOMEM;
    }
    *out = block;
    return 0;
}

__attribute__((visibility("default"))) void* valloc(size_t size) {
    return take(size, 4096);
}

__attribute__((visibility("default"))) void* pvalloc(size_t size) {
    return take((size + 4095) & ~size_t{4095}, 4096);
}

__attribute__((visibility("default"))) size_t malloc_usable_size(void* block) {
    return block == nullptr ? 0 : sizeOf(block);
}

} // extern "C"
