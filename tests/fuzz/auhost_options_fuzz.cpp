// auhost's option parser: the input, cut at its NUL bytes, is the argument list. Any list gives
// a complete set of options or a one-line error, and a set of options keeps its own limits.
#include "fuzzTarget.h"

#include "auhostOptions.h"

#include <cmath>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> words{"auhost"};
    std::string word;
    for (std::size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
        {
            words.push_back(word);
            word.clear();
        }
        else
        {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);

    AuhostOptions options;
    std::string error;
    if (!parseAuhostOptions(static_cast<int>(words.size()), argv.data(), options, error))
    {
        fuzzCheck(!error.empty() && error.find('\n') == std::string::npos,
                  "a refusal comes with a one-line message");
        return 0;
    }
    fuzzCheck(!options.blockSizes.empty(), "there is a block size");
    for (unsigned n : options.blockSizes)
        fuzzCheck(n >= 1 && n <= kMaxAuhostBlock, "block sizes stay in range");
    if (options.tailSeconds)
        fuzzCheck(*options.tailSeconds >= 0.0 && *options.tailSeconds <= 3600.0,
                  "the tail stays in range");
    for (const ParameterSetting& s : options.settings)
        fuzzCheck(!s.value.empty() && (s.id || !s.name.empty()),
                  "a setting names its parameter and value");
    return 0;
}
