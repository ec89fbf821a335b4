// Launch Services: opening an address is recorded, and handed to xdg-open (started directly with
// an argument vector, never through a shell) only when PLATFORM_OPEN_URLS=1 and the scheme is
// http, https or file.
#include "cf/cfObject.h"

#include <CoreServices/LaunchServices.h>
#include <Platform/PlatformTest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{

std::mutex gMutex;
std::vector<std::string>& opened()
{
    static auto* all = new std::vector<std::string>;
    return *all;
}

bool openingEnabled()
{
    const char* value = std::getenv("PLATFORM_OPEN_URLS");
    return value && std::strcmp(value, "1") == 0;
}

bool isOpenedScheme(CFURLRef url)
{
    CFStringRef scheme = CFURLCopyScheme(url);
    if (!scheme)
        return false;
    std::string s = cf::utf8OrEmpty(scheme);
    CFRelease(scheme);
    for (char& c : s)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s == "http" || s == "https" || s == "file";
}

} // namespace

OSStatus LSOpenCFURLRef(CFURLRef inURL, CFURLRef* outLaunchedURL)
{
    if (outLaunchedURL)
        *outLaunchedURL = nullptr;
    if (!inURL)
        return paramErr;
    CFURLRef absolute = CFURLCopyAbsoluteURL(inURL);
    if (!absolute)
        return paramErr;
    std::string text = cf::utf8OrEmpty(CFURLGetString(absolute));
    const bool openable = isOpenedScheme(absolute);
    CFRelease(absolute);
    {
        std::lock_guard<std::mutex> lock(gMutex);
        opened().push_back(text);
    }
    if (!openingEnabled())
        return noErr;
    if (!openable)
        return kLSApplicationNotFoundErr;
    std::string program = "xdg-open";
    std::vector<char*> argv = {program.data(), text.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0)
        return kLSApplicationNotFoundErr;
    // Reap the opener when it ends, without holding up the caller.
    std::thread(
        [pid]
        {
            int status = 0;
            waitpid(pid, &status, 0);
        })
        .detach();
    return noErr;
}

std::vector<std::string> PlatformOpenedURLs()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return opened();
}

void PlatformClearOpenedURLs()
{
    std::lock_guard<std::mutex> lock(gMutex);
    opened().clear();
}
