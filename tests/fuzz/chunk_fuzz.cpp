// setChunk with a program record or a bank made from the input: every parameter stays inside
// 0..1, the Audio Unit's storage holds what the effect reads, a block renders to finite samples,
// and the record written afterwards loads into another effect and writes the same bytes.
//
// Input: the first byte's bit 0 chooses the bank form (else a record), bit 1 lays the rest over
// a whole record or bank of a new effect (else the rest is the chunk, of whatever size it has).
#include "fuzzTarget.h"

#include "bwKQ.h"

#include <Platform/PlatformTest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{

struct Fixture
{
    Fixture()
    {
        effect = std::make_unique<bwKQ>(nullptr);
        other = std::make_unique<bwKQ>(nullptr);
        void* chunk = nullptr;
        const VstInt32 size = effect->getChunk(&chunk, false);
        bank.assign(static_cast<std::uint8_t*>(chunk), static_cast<std::uint8_t*>(chunk) + size);
    }
    PlatformScopedPreferencesFolder preferences; // never the user's own "Init" preset
    std::unique_ptr<bwKQ> effect;
    std::unique_ptr<bwKQ> other;
    std::vector<std::uint8_t> bank;
};

Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

std::vector<std::uint8_t> recordOf(bwKQ& fx)
{
    void* data = nullptr;
    const VstInt32 size = fx.getChunk(&data, true);
    fuzzCheck(size == kProgramRecordSize && data != nullptr, "a record is handed out");
    return std::vector<std::uint8_t>(static_cast<std::uint8_t*>(data),
                                     static_cast<std::uint8_t*>(data) + size);
}

void checkValues(bwKQ& fx)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const float x = fx.getParameter(i);
        fuzzCheck(x >= 0.0f && x <= 1.0f, "every loaded value is inside 0..1");
        AudioUnitParameterValue stored = -1;
        fx.Globals()->GetParameterIfExists(static_cast<AudioUnitParameterID>(i), stored);
        fuzzCheck(isAbsentParam(i) || stored == fx.toHostValue(i, x),
                  "the storage holds what the effect reads");
    }
}

void checkRender(bwKQ& fx)
{
    constexpr int kFrames = 64;
    float left[kFrames], right[kFrames];
    for (int n = 0; n < kFrames; ++n)
    {
        left[n] = n == 0 ? 1.0f : 0.25f * std::sin(0.3f * static_cast<float>(n));
        right[n] = -left[n];
    }
    float* channels[2] = {left, right};
    fx.processReplacing(channels, channels, kFrames);
    for (int n = 0; n < kFrames; ++n)
        fuzzCheck(std::isfinite(left[n]) && std::isfinite(right[n]), "every sample is finite");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fixture& f = fixture();
    FuzzReader in(data, size);
    const std::uint8_t flags = in.byte();
    const bool isPreset = (flags & 1) == 0;
    std::vector<std::uint8_t> chunk = in.rest();
    if (flags & 2)
    {
        std::vector<std::uint8_t> whole(
            f.bank.begin(), f.bank.begin() + (isPreset ? kProgramRecordSize : kBankChunkSize));
        std::copy(chunk.begin(), chunk.begin() + std::min(chunk.size(), whole.size()),
                  whole.begin());
        chunk.swap(whole);
    }
    fuzzCheck(f.effect->setChunk(chunk.empty() ? nullptr : chunk.data(),
                                 static_cast<VstInt32>(chunk.size()), isPreset) == 0,
              "setChunk answers 0");
    checkValues(*f.effect);
    checkRender(*f.effect);

    const std::vector<std::uint8_t> written = recordOf(*f.effect);
    std::vector<std::uint8_t> copy = written;
    f.other->setChunk(copy.data(), kProgramRecordSize, true);
    fuzzCheck(recordOf(*f.other) == written, "a written record loads and writes the same bytes");
    return 0;
}
