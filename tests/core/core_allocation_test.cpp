// The render thread allocates nothing once a block length has been seen, and a host's blocks up
// to its maximum allocate nothing and take only the block's own locks: every call into the
// allocator (operator new here, malloc/realloc/calloc of the product's libraries through the
// linker's --wrap) and every mutex or reader-writer lock taken (pthread's, through --wrap) is
// counted while the counter is armed on this thread.
#include "coreTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdlib>
#include <iterator>
#include <new>
#include <vector>

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long locks = 0;

void count()
{
    if (counting)
        ++allocations;
}

void countLock()
{
    if (counting)
        ++locks;
}

struct Counted
{
    Counted()
    {
        allocations = 0;
        locks = 0;
        counting = true;
    }
    ~Counted() { counting = false; }
};
} // namespace

extern "C"
{
    void* __real_malloc(size_t size);
    void* __real_realloc(void* p, size_t size);
    void* __real_calloc(size_t n, size_t size);
    void* __wrap_malloc(size_t size)
    {
        count();
        return __real_malloc(size);
    }
    void* __wrap_realloc(void* p, size_t size)
    {
        count();
        return __real_realloc(p, size);
    }
    void* __wrap_calloc(size_t n, size_t size)
    {
        count();
        return __real_calloc(n, size);
    }

    int __real_pthread_mutex_lock(pthread_mutex_t* m);
    int __real_pthread_rwlock_rdlock(pthread_rwlock_t* l);
    int __real_pthread_rwlock_wrlock(pthread_rwlock_t* l);
    int __wrap_pthread_mutex_lock(pthread_mutex_t* m)
    {
        countLock();
        return __real_pthread_mutex_lock(m);
    }
    int __wrap_pthread_rwlock_rdlock(pthread_rwlock_t* l)
    {
        countLock();
        return __real_pthread_rwlock_rdlock(l);
    }
    int __wrap_pthread_rwlock_wrlock(pthread_rwlock_t* l)
    {
        countLock();
        return __real_pthread_rwlock_wrlock(l);
    }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size)
{
    count();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace
{

TEST(CoreRenderAllocation, NothingIsAllocatedOnceABlockLengthHasBeenSeen)
{
    auto fx = makeEffect();
    fx->setParameter(kEditorOpen, 1.0f);
    setReal(*fx, kNumFilters, 8.0f);
    for (int k = 1; k < 8; ++k)
        setReal(*fx, bandParam(k, kBandType), static_cast<float>(k));
    setReal(*fx, kClipType, 2.0f);
    setReal(*fx, kMatchFftDelay, 1.0f);
    StereoBuffer audio(4096);
    for (int i = 0; i < audio.frames(); ++i)
        audio.left[i] = audio.right[i] = (i % 100) * 0.01f;

    const int blocks[] = {2048, 64, 512, 2048};
    render(*fx, audio, 2048); // the longest block once
    {
        Counted armed;
        for (int view : {0, 1})
        {
            for (int n : blocks)
            {
                float* channels[2] = {audio.left.data(), audio.right.data()};
                fx->processReplacing(channels, channels, n);
            }
            // View and stereo modes switch without allocating on the render thread.
            counting = false;
            setReal(*fx, kViewMode, static_cast<float>(view));
            setReal(*fx, kStereoMode, static_cast<float>(view + 1));
            setReal(*fx, kOversample, 2.0f);
            counting = true;
        }
        EXPECT_EQ(allocations, 0);
    }

    // A longer block grows the buffers once, the next one of that length allocates nothing.
    StereoBuffer longer(4096);
    {
        Counted armed;
        float* channels[2] = {longer.left.data(), longer.right.data()};
        fx->processReplacing(channels, channels, 4096);
        EXPECT_GT(allocations, 0);
        allocations = 0;
        fx->processReplacing(channels, channels, 4096);
        EXPECT_EQ(allocations, 0);
    }
}

// A host prepares the unit for its largest block (MaximumFramesPerSlice, here the default 4096)
// when it initialises it; then blocks of any length up to that, the longest coming late,
// allocate nothing and take only the locks of a block: "processing", "filters" and, with the
// editor open, "analyzer" around the analyser tap.
TEST(CoreRenderAllocation, AHostsBlocksUpToItsMaximumAllocateNothingAndTakeOnlyTheBlocksLocks)
{
    auto fx = makeEffect();
    ASSERT_EQ(fx->DoInitialize(), noErr);
    setReal(*fx, kNumFilters, 8.0f);
    setReal(*fx, kClipType, 2.0f);
    setReal(*fx, kMatchFftDelay, 1.0f);
    setReal(*fx, kFftPosition, kFftOut);
    const UInt32 maximum = fx->GetMaxFramesPerSlice();
    std::vector<float> samples[2] = {std::vector<float>(maximum, 0.25f),
                                     std::vector<float>(maximum, -0.25f)};
    std::vector<unsigned char> storage(AudioBufferListSizeForBuffers(2));
    auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
    list->mNumberBuffers = 2;
    for (UInt32 c = 0; c < 2; ++c)
        list->mBuffers[c] = AudioBuffer{1, maximum * 4, samples[c].data()};

    for (const bool editorOpen : {false, true})
    {
        SCOPED_TRACE(editorOpen ? "editor open" : "editor closed");
        fx->setParameter(kEditorOpen, editorOpen ? 1.0f : 0.0f);
        const UInt32 blocks[] = {64, 64, maximum, 1500, 1, maximum};
        Counted armed;
        for (const UInt32 frames : blocks)
        {
            AudioUnitRenderActionFlags flags = 0;
            ASSERT_EQ(fx->ProcessBufferLists(flags, *list, *list, frames), noErr);
        }
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(locks, static_cast<long>(std::size(blocks)) * (editorOpen ? 3 : 2));
    }
}

} // namespace
