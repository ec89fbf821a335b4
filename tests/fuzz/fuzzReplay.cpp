// Replays fuzz inputs without libFuzzer: every file named, and every file of every folder named
// (in name order), goes once through the target. Exit status 0 when all ran; a broken property
// aborts, and a sanitizer stops the run at its first report.
#include "fuzzTarget.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

// Targets without an initialiser leave it undefined.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace
{

bool runFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int ran = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path path = argv[i];
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(path))
        {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        }
        else
        {
            files.push_back(path);
        }
        for (const auto& file : files)
        {
            ok = runFile(file) && ok;
            ++ran;
        }
    }
    std::printf("replay: %d inputs\n", ran);
    return ok && ran > 0 ? 0 : 1;
}
