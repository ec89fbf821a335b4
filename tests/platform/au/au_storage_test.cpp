// The parameter storage of an element: ids added in any order stay readable, and the index
// copies an addition supersedes are freed, so the storage's memory follows the number of ids.
#include "AUScopeElement.h"

#include <gtest/gtest.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator keeps its own count (their runtimes export it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace
{

// Bytes the process has allocated now.
size_t heapBytes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

TEST(AUParameterStorage, SupersededIndexCopiesAreFreed)
{
    // Descending ids make a new index for every addition: kept, 3000 of them would hold about
    // 3000^2 x 16 bytes (144 MB).
    constexpr AudioUnitParameterID kIds = 3000;
    AUElement element(nullptr);
    const size_t before = heapBytes();
    for (AudioUnitParameterID id = kIds; id-- > 0;)
        element.SetParameter(id + 1000, static_cast<float>(id));
    const size_t grown = heapBytes() - before;
    EXPECT_LT(grown, size_t{4} << 20) << "bytes for " << kIds << " ids";
    EXPECT_EQ(element.GetNumberOfParameters(), kIds);
    for (AudioUnitParameterID id = 0; id < kIds; ++id)
        ASSERT_EQ(element.GetParameter(id + 1000), static_cast<float>(id));
    AudioUnitParameterValue value = -1;
    EXPECT_FALSE(element.GetParameterIfExists(999, value));
}

} // namespace
