// Every block the process frees is overwritten first. Decoded items, passwords typed into a field and the texts
// made from them pass through many owners (Qt's strings, the QML engine, JSON readers), and each leaves its bytes
// behind in freed memory, where a later read of the process's memory would find them long after the vault was
// locked. Clearing at the one place all of them end is the only way to catch every copy. Linked into the programs
// only (never into a library), so the definitions here take the place of the C library's for the whole process.
//
// realloc and reallocarray are taken over as well: the C library's own ones free a moved block inside themselves,
// past this free. Only glibc on 64-bit Linux is supported: its __libc_ entry points and its block header are used.
// Nothing here may be written to a block before glibc would have accepted it: glibc's own checks of a freed pointer
// (double free, a pointer it never handed out) are what turn heap corruption into a clean abort, and they read the
// very words a wipe would clear.

#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <strings.h>

#ifndef __GLIBC__
#error "WipeOnFree.cpp reads glibc's block header; link orvi_wipe_on_free only against glibc"
#endif

extern "C" {

void* __libc_malloc(size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

} // extern "C"

namespace {

static_assert(sizeof(void*) == 8, "the block header read below is glibc's on 64-bit systems");

// glibc's block header: the word before a block holds its chunk's size and three flags; the chunk starts two words
// before the block.
constexpr size_t kPrevInUse = 0x1;
constexpr size_t kMapped = 0x2;
constexpr size_t kOtherArena = 0x4;
constexpr size_t kFlags = 0x7;
constexpr size_t kAlignment = 16; // MALLOC_ALIGNMENT
constexpr size_t kMinChunk = 32;  // MINSIZE
constexpr size_t kHeader = 16;    // from a chunk to its block

size_t* words(void* block) {
    return static_cast<size_t*>(block);
}

size_t sizeWord(void* block) {
    return words(block)[-1];
}

uintptr_t chunkOf(void* block) {
    return reinterpret_cast<uintptr_t>(block) - kHeader;
}

size_t sizeAt(uintptr_t chunk) {
    return reinterpret_cast<const size_t*>(chunk)[1];
}

// What _int_free checks before anything else. A pointer that fails is not a block glibc handed out: it goes to glibc
// untouched, which aborts with its own message, where a wipe would have written over whatever it points into.
bool passesGlibcFirstChecks(void* block) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    if (address % kAlignment != 0) {
        return false;
    }
    const size_t size = sizeWord(block) & ~kFlags;
    return size >= kMinChunk && size % kAlignment == 0 && chunkOf(block) <= UINTPTR_MAX - size;
}

// The end of the main arena's heap. Its chunks lie below it, so a neighbour's header is only read when it lies below
// too: a block whose size word points past it is not one glibc handed out (or the main arena has fallen back to
// mappings, which glibc does when the heap cannot grow), and such a block is left to glibc.
uintptr_t heapEnd() {
    return reinterpret_cast<uintptr_t>(::sbrk(0));
}

// How many bytes of a block that passed the checks above the caller may clear; 0 when it must not be touched. A chunk
// is in use while the chunk after it says so; a freed one that is not cached has that flag clear, and wiping it would
// write over the links of glibc's free lists before glibc has found the double free. The tcache and the fast bins keep
// the flag set: those are caught by the key (see below) or by glibc's check of the fast bin's top.
size_t wipeableSize(void* block) {
    const size_t size = sizeWord(block) & ~kFlags;
    if ((sizeWord(block) & kOtherArena) != 0) {
        // A thread's arena lies in a heap of its own whose end is not known here; glibc reads the same neighbour.
        return ::malloc_usable_size(block);
    }
    const uintptr_t next = chunkOf(block) + size;
    if (next + kHeader > heapEnd()) {
        return 0;
    }
    if ((sizeAt(next) & kPrevInUse) == 0) {
        return 0;
    }
    return size - sizeof(size_t); // the block also owns the first word of the next chunk
}

// glibc marks a block in the thread's cache by writing a random key of the process into its second word, and a free
// that finds the key there looks through the cache for the block: that is its double-free check. The key is learned
// once, from a block freed for the purpose and read just after (a deliberate read of a freed block, which then sits in
// this thread's cache, untouched by anyone else). 0 means the cache is turned off (GLIBC_TUNABLES) and nothing is
// marked. A block still in use holds the key only by a one in 2^64 chance, or when its owner never wrote that word
// since glibc let it go; such a block is freed unwiped, which is the price of never hiding a double free.
size_t learnCacheKey() {
    auto* probe = static_cast<size_t*>(__libc_malloc(24));
    if (probe == nullptr) {
        return 0;
    }
    probe[1] = 0;
    __libc_free(probe);
    return probe[1];
}

// Whose heap the process uses. Another allocator put before glibc (LD_PRELOAD of jemalloc, or of a heap profiler such
// as heaptrack) hands out the blocks, yet every free still reaches this one, which the program itself defines and so
// comes first: each would be a block glibc never saw. Then free and realloc go on to that allocator's own, untouched,
// and nothing is wiped.
enum Heap : int { kUnknown, kResolving, kGlibc, kOther };
std::atomic<int> g_heap{kUnknown};
thread_local bool t_resolving = false;
size_t g_cacheKey = 0;
void (*g_nextFree)(void*) = nullptr;
void* (*g_nextRealloc)(void*, size_t) = nullptr;

const void* objectOf(const void* address) {
    Dl_info info{};
    if (address == nullptr || ::dladdr(address, &info) == 0) {
        return nullptr;
    }
    return info.dli_fbase;
}

// The C library is found by a function no allocator replaces. jemalloc also defines __libc_malloc and __libc_free,
// so the names alone do not tell; the object they are defined in does.
Heap findHeap() {
    const void* libc = objectOf(reinterpret_cast<const void*>(&::gnu_get_libc_version));
    const void* mallocFrom = objectOf(::dlsym(RTLD_DEFAULT, "malloc"));
    const void* libcFreeFrom = objectOf(reinterpret_cast<const void*>(&__libc_free));
    if (libc != nullptr && mallocFrom == libc && libcFreeFrom == libc) {
        g_cacheKey = learnCacheKey();
        return kGlibc;
    }
    g_nextFree = reinterpret_cast<void (*)(void*)>(::dlsym(RTLD_NEXT, "free"));
    g_nextRealloc = reinterpret_cast<void* (*)(void*, size_t)>(::dlsym(RTLD_NEXT, "realloc"));
    return kOther;
}

// Decided at the first free or realloc, which can come before any constructor of this program runs. The look-up may
// allocate and free in turn: those calls, made while the answer is not known, see kResolving.
Heap heap() {
    int seen = g_heap.load(std::memory_order_acquire);
    if (seen == kGlibc || seen == kOther) {
        return static_cast<Heap>(seen);
    }
    if (t_resolving) {
        return kResolving;
    }
    int expected = kUnknown;
    if (g_heap.compare_exchange_strong(expected, kResolving, std::memory_order_acq_rel)) {
        t_resolving = true;
        const Heap found = findHeap();
        t_resolving = false;
        g_heap.store(found, std::memory_order_release);
        return found;
    }
    while ((seen = g_heap.load(std::memory_order_acquire)) == kResolving) {
        ::sched_yield(); // another thread is deciding; it takes a few look-ups
    }
    return static_cast<Heap>(seen);
}

// Most often the first free comes sooner, but a program that frees nothing before its first thread would otherwise
// decide with other threads about, which may wait on the loader's lock that dladdr takes.
[[gnu::constructor]] void decideBeforeMain() {
    heap();
}

void wipeAndFree(void* block) {
    if (!passesGlibcFirstChecks(block) || (sizeWord(block) & kMapped) != 0) {
        // A block with a mapping of its own goes back to the kernel whole, which clears its pages before anyone gets
        // them again: wiping it would only cost time.
        __libc_free(block);
        return;
    }
    if (g_cacheKey != 0 && words(block)[1] == g_cacheKey) {
        __libc_free(block); // glibc looks for it in the cache and aborts if it is there
        return;
    }
    ::explicit_bzero(block, wipeableSize(block));
    __libc_free(block);
}

// Whether glibc's realloc will grow the block where it lies rather than move it (it frees a moved block inside
// itself, unwiped): the same tests _int_realloc makes, for the main arena's heap, whose end is known. Another thread
// may change the neighbour before glibc takes its lock; then glibc decides otherwise and one copy stays unwiped.
bool growsInPlace(void* block, size_t size) {
    const size_t header = sizeWord(block);
    if ((header & kOtherArena) != 0 || size > PTRDIFF_MAX - kMinChunk) {
        return false;
    }
    const size_t needed = std::max(kMinChunk, (size + sizeof(size_t) + kAlignment - 1) & ~(kAlignment - 1));
    const size_t own = header & ~kFlags;
    const uintptr_t end = heapEnd();
    const uintptr_t next = chunkOf(block) + own;
    if (next + kHeader > end) {
        return false;
    }
    const size_t nextSize = sizeAt(next) & ~kFlags;
    if (next + nextSize == end) {
        return own + nextSize >= needed + kMinChunk; // the heap's top chunk, which always keeps a header of its own
    }
    // Whether next is free is written in the chunk after it, the one read here that this block does not keep alive:
    // another thread may free what lies between and glibc may hand the heap's end back to the kernel meanwhile. A trim
    // keeps M_TOP_PAD (128 KiB unless changed) past the top's start, so a free neighbour of at most half that is read
    // safely even then; a larger one is not looked at, and the block moves by hand.
    constexpr size_t kReadableAfterTrim = 64 * 1024;
    if (nextSize > kReadableAfterTrim || next + nextSize + kHeader > end) {
        return false;
    }
    const bool nextIsFree = (sizeAt(next + nextSize) & kPrevInUse) == 0;
    return nextIsFree && own + nextSize >= needed;
}

void* reallocGlibc(void* block, size_t size) {
    if (!passesGlibcFirstChecks(block) || (sizeWord(block) & kMapped) != 0) {
        // An own mapping grows with mremap: its pages move whole, nothing stays behind.
        return __libc_realloc(block, size);
    }
    const size_t held = wipeableSize(block);
    if (held == 0) {
        return __libc_realloc(block, size); // not a block in use: glibc says what it thinks of it
    }
    // Shrinking in place would hand the tail back unwiped: a block stays whole unless most of it would lie idle,
    // and then it moves like a growing one.
    if (size <= held && (held - size < 4096 || size >= held / 2)) {
        return block;
    }
    if (size > held && growsInPlace(block, size)) {
        return __libc_realloc(block, size);
    }
    void* moved = __libc_malloc(size);
    if (moved == nullptr) {
        return nullptr; // the old block stays valid, as realloc promises
    }
    std::memcpy(moved, block, size < held ? size : held);
    wipeAndFree(block);
    return moved;
}

} // namespace

extern "C" {

void free(void* block) {
    if (block == nullptr) {
        return;
    }
    switch (heap()) {
    case kGlibc:
        wipeAndFree(block);
        return;
    case kOther:
        g_nextFree(block);
        return;
    default:
        // Freed by the look-up itself, before it is known whose block this is: kept rather than handed to the wrong
        // allocator. Only the few blocks of that one look-up can end here.
        return;
    }
}

void* realloc(void* block, size_t size) {
    switch (heap()) {
    case kGlibc:
        if (block == nullptr) {
            return __libc_malloc(size);
        }
        if (size == 0) {
            wipeAndFree(block);
            return nullptr;
        }
        return reallocGlibc(block, size);
    case kOther:
        return g_nextRealloc(block, size);
    default:
        errno = ENOMEM; // as above; a failed realloc leaves the block as it was
        return nullptr;
    }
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
