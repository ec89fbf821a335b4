// The parameter storage of an element: ids added in any order stay readable, are listed and
// saved in ascending order, and the index copies an addition supersedes are freed, so the
// storage's memory follows the number of ids.
#include "AUScopeElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <random>
#include <string>
#include <vector>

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

// Orders of 5000 ids (id = 3 x k + 7 unless said): whatever the order, every id reads back its
// own value, unknown ids in between are absent, and the list and the saved state run in
// ascending id order.
TEST(AUParameterStorage, IdsInAnyOrderAreFoundListedAndSavedAscending)
{
    constexpr size_t kIds = 5000;
    std::vector<AudioUnitParameterID> ascending(kIds);
    for (size_t k = 0; k < kIds; ++k)
        ascending[k] = static_cast<AudioUnitParameterID>(3 * k + 7);
    const std::vector<AudioUnitParameterID> descending(ascending.rbegin(), ascending.rend());
    std::vector<AudioUnitParameterID> shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    std::vector<AudioUnitParameterID> fromBothEnds;
    for (size_t k = 0; k < kIds / 2; ++k)
    {
        fromBothEnds.push_back(ascending[k]);
        fromBothEnds.push_back(ascending[kIds - 1 - k]);
    }
    // Upper half descending, then the lower half ascending.
    std::vector<AudioUnitParameterID> downThenUp(ascending.rbegin(), ascending.rbegin() + kIds / 2);
    downThenUp.insert(downThenUp.end(), ascending.begin(), ascending.begin() + kIds / 2);
    std::vector<AudioUnitParameterID> dense(kIds);
    std::iota(dense.begin(), dense.end(), 0u);
    std::shuffle(dense.begin(), dense.end(), std::mt19937(9));
    struct Case
    {
        const char* name;
        const std::vector<AudioUnitParameterID>& ids;
    };
    for (const Case& c : {Case{"ascending", ascending}, Case{"descending", descending},
                          Case{"shuffled", shuffled}, Case{"from both ends", fromBothEnds},
                          Case{"down then up", downThenUp}, Case{"0 .. N - 1 shuffled", dense}})
    {
        SCOPED_TRACE(c.name);
        const std::vector<AudioUnitParameterID>& order = c.ids;
        AUElement element(nullptr);
        for (const AudioUnitParameterID id : order)
            element.SetParameter(id, static_cast<float>(id) * 0.5f);
        ASSERT_EQ(element.GetNumberOfParameters(), kIds);
        std::vector<AudioUnitParameterID> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (const AudioUnitParameterID id : sorted)
        {
            AudioUnitParameterValue value = -1;
            ASSERT_TRUE(element.GetParameterIfExists(id, value)) << id;
            ASSERT_EQ(value, static_cast<float>(id) * 0.5f) << id;
            const bool next = std::binary_search(sorted.begin(), sorted.end(), id + 1);
            ASSERT_EQ(element.HasParameterID(id + 1), next) << id + 1;
        }
        std::vector<AudioUnitParameterID> list(kIds + 1);
        ASSERT_EQ(element.GetParameterList(list.data(), kIds + 1), kIds);
        list.resize(kIds);
        EXPECT_EQ(list, sorted);
        std::vector<unsigned char> state;
        element.SaveState(state);
        ASSERT_EQ(state.size(), 4 + 8 * kIds);
        for (size_t k = 0; k < kIds; ++k)
        {
            const unsigned char* at = state.data() + 4 + 8 * k;
            const AudioUnitParameterID id = (UInt32{at[0]} << 24) | (UInt32{at[1]} << 16) |
                                            (UInt32{at[2]} << 8) | UInt32{at[3]};
            ASSERT_EQ(id, sorted[k]) << k;
        }
    }
}

} // namespace
