// Slabs of body blocks: a thread takes blocks from its current slab; frees from any thread go
// back to their slab, which is released once empty and no longer current.
#include "BodySlab.hpp"

#include <atomic>
#include <cstdint>
#include <new>

#include "teldra/ArrayImpl.hpp"

namespace brevant::orvanedata::impl::storage {

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define TELDRA_PLAIN_BODY_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TELDRA_PLAIN_BODY_BLOCKS 1
#endif
#endif

constexpr size_t kSlabBytes = size_t{1} << 16;  // a slab is found from a block by its alignment
constexpr size_t kBlockBytes = (sizeof(ArrayImpl) + 15) & ~size_t{15};

struct FreeBlock {
    FreeBlock* next;
};

// The slab's header, at its start; the blocks follow. The thread whose current slab it is takes
// and gives back blocks without atomic operations; other threads (and every thread once the slab
// is retired) give theirs back through `returned` and `balance`.
struct Slab {
    // While current: one, less two for every block given back by another thread. From its
    // retirement on: two for every block still in use. Whoever brings it to zero releases it.
    std::atomic<int64_t> balance{1};
    // Blocks given back by other threads since the owner last looked; only the owner takes them.
    std::atomic<FreeBlock*> returned{nullptr};
    // The owner's own: blocks in use less those it gave back, blocks to hand out again, and the
    // part not carved yet.
    int64_t live = 0;
    FreeBlock* ready = nullptr;
    unsigned char* next = nullptr;
    unsigned char* end = nullptr;

    static Slab* make() {
        void* memory = ::operator new(kSlabBytes, std::align_val_t{kSlabBytes});
        auto* slab = new (memory) Slab();
        const size_t header = (sizeof(Slab) + 15) & ~size_t{15};
        slab->next = static_cast<unsigned char*>(memory) + header;
        slab->end = static_cast<unsigned char*>(memory) + kSlabBytes;
        return slab;
    }
    static Slab* of(void* block) noexcept {
        return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~(uintptr_t{kSlabBytes} - 1));
    }
    void release() noexcept {
        this->~Slab();
        ::operator delete(static_cast<void*>(this), std::align_val_t{kSlabBytes});
    }
    // Owner only, while current. Null when the slab has no block left.
    void* take() noexcept {
        if (ready == nullptr) ready = returned.exchange(nullptr, std::memory_order_acquire);
        void* block = nullptr;
        if (ready != nullptr) {
            block = ready;
            ready = ready->next;
        } else if (static_cast<size_t>(end - next) >= kBlockBytes) {
            block = next;
            next += kBlockBytes;
        } else {
            return nullptr;
        }
        ++live;
        return block;
    }
    // Owner only, while current.
    void giveOwn(void* block) noexcept {
        auto* freed = static_cast<FreeBlock*>(block);
        freed->next = ready;
        ready = freed;
        --live;
    }
    // Any thread; the slab is not touched after the last block of a retired slab comes back.
    void give(void* block) noexcept {
        auto* freed = static_cast<FreeBlock*>(block);
        freed->next = returned.load(std::memory_order_relaxed);
        while (!returned.compare_exchange_weak(freed->next, freed, std::memory_order_release,
                                               std::memory_order_relaxed)) {
        }
        if (balance.fetch_sub(2, std::memory_order_acq_rel) == 2) release();
    }
    // The owner moves on (a full slab, or the thread's end): the blocks it still counts in use are
    // handed to the balance, with which every later return is counted.
    void retire() noexcept {
        if (balance.fetch_add(2 * live - 1, std::memory_order_acq_rel) + 2 * live - 1 == 0) release();
    }
};

static_assert(kSlabBytes / kBlockBytes >= 64, "a slab holds many bodies");

// The thread's current slab, retired when the thread ends.
struct CurrentSlab {
    Slab* slab = nullptr;
    ~CurrentSlab() {
        if (slab != nullptr) slab->retire();
        // A body made later in the thread's end gets a slab of its own, never this one.
        slab = nullptr;
    }
};

thread_local CurrentSlab current;

}  // namespace

void* BodySlab::allocate(size_t size) {
#if defined(TELDRA_PLAIN_BODY_BLOCKS)
    return ::operator new(size);
#else
    if (size > kBlockBytes) return ::operator new(size);
    if (current.slab != nullptr) {
        if (void* block = current.slab->take()) return block;
        current.slab->retire();
        current.slab = nullptr;
    }
    current.slab = Slab::make();
    return current.slab->take();
#endif
}

void BodySlab::free(void* block, size_t size) noexcept {
#if defined(TELDRA_PLAIN_BODY_BLOCKS)
    (void)size;
    ::operator delete(block);
#else
    if (size > kBlockBytes) {
        ::operator delete(block);
        return;
    }
    Slab* slab = Slab::of(block);
    if (slab == current.slab) {
        slab->giveOwn(block);
    } else {
        slab->give(block);
    }
#endif
}

}  // namespace brevant::orvanedata::impl::storage
