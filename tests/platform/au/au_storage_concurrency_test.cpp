// Readers of an element's parameter storage while another thread adds ids out of order, so that
// every addition replaces the index the readers may be using and frees the one before
// (AddressSanitizer and ThreadSanitizer run this test).
#include "AUScopeElement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(AUParameterStorageConcurrency, LookupsStayValidWhileIdsAreAdded)
{
    AUElement element(nullptr);
    constexpr AudioUnitParameterID kFirstRead = 100000;
    constexpr AudioUnitParameterID kReadIds = 64;
    for (AudioUnitParameterID k = 0; k < kReadIds; ++k)
        element.SetParameter(kFirstRead + k, static_cast<float>(k));

    std::atomic<bool> adding{true};
    std::atomic<int> badReads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
    {
        readers.emplace_back(
            [&, r]
            {
                AudioUnitParameterID k = static_cast<AudioUnitParameterID>(r);
                while (adding.load())
                {
                    AudioUnitParameterValue value = -1;
                    if (!element.GetParameterIfExists(kFirstRead + k, value) ||
                        value != static_cast<float>(k))
                        badReads.fetch_add(1);
                    element.SetParameterIfExists(kFirstRead + k, static_cast<float>(k));
                    AudioUnitParameterID list[8];
                    element.GetParameterList(list, 8);
                    k = (k + 7) % kReadIds;
                }
            });
    }
    for (AudioUnitParameterID id = 2000; id-- > 0;)
        element.SetParameter(id, 0.5f);
    adding.store(false);
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(element.GetNumberOfParameters(), 2000u + kReadIds);
}
