// The render thread allocates nothing once a block length has been seen: every call into the
// allocator (operator new here, malloc/realloc/calloc of the product's libraries through the
// linker's --wrap) is counted while the counter is armed on this thread.
#include "coreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;

void count()
{
    if (counting)
        ++allocations;
}

struct Counted
{
    Counted()
    {
        allocations = 0;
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

} // namespace
