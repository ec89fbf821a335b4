// Preferences: one XML file per domain, sanitised domain names, values shared with a second
// process at once, a writer killed before its rename, unreadable files set aside.
#include <CoreFoundation/CoreFoundation.h>
#include <Platform/PlatformTest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Drives the preferences calls of this process against a folder made for each test, and starts
// cf_prefs_probe on that same folder whenever a second process is needed. The fixture's set and
// get work on data values in memory or on disk, while probe does the same from outside and hands
// back exit status and output. Changes reach the disk only through CFPreferencesAppSynchronize, so
// a test synchronises before it looks at the file or asks the probe. Tests that must bypass what
// this process remembers call PlatformResetPreferencesCache first.
extern char** environ;

namespace
{

namespace fs = std::filesystem;

// Reads in binary so that contents can be compared byte for byte. A file that cannot be opened
// gives an empty string, not an error.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The caller owns the returned string and must release it.
CFStringRef str(const std::string& s)
{
    return CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8);
}

// A status of -1 means that the process never started.
struct ProbeResult
{
    int status = -1; // exit status, or 128 + signal
    std::string output;
};

class CFPreferencesTest : public ::testing::Test
{
protected:
    void TearDown() override { PlatformSetPreferencesWriteHook(nullptr); }

    // Runs cf_prefs_probe with the preference folder as its XDG_CONFIG_HOME.
    ProbeResult probe(std::vector<std::string> args)
    {
        std::string program = std::string(CF_PROBE_DIR) + "/cf_prefs_probe";
        // The program path becomes argv[0], so {"get", domain, key} arrives as argc 4, the least
        // the probe accepts.
        args.insert(args.begin(), program);
        // These pointers lead into the strings of args, which must stay unchanged until the spawn
        // call. The list ends with a null pointer, as posix_spawn expects.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The inherited XDG_CONFIG_HOME is left out below, so the child finds exactly one entry,
        // the one for the test folder. rfind with position 0 matches only at the start of the
        // entry.
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + folder_.path()};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0)
                env.push_back(*e);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only standard output goes into the pipe; error messages of the child still appear in the
        // test's own stderr.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid_t pid = 0;
        ProbeResult result;
        int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its write end before reading. Otherwise the pipe would still
        // have a writer after the child exits, and the read loop would never see the end.
        close(out[1]);
        // posix_spawn returns the error number itself. Without a child there is nothing to wait
        // for, so only the read end is left to close.
        if (rc != 0)
        {
            close(out[0]);
            ADD_FAILURE() << "cannot start " << program;
            return result;
        }
        char buffer[4096];
        ssize_t n;
        // Drains the pipe before waiting: a child blocked on a full pipe would never exit, and
        // waitpid would hang.
        while ((n = read(out[0], buffer, sizeof buffer)) > 0)
            result.output.append(buffer, static_cast<size_t>(n));
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by SIGKILL (9) gives 128 + 9 = 137, the convention shells use, so it
        // can't be mistaken for the probe's own codes 0, 1 and 2.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Removes the one newline the probe prints after a value, so output compares directly with
        // the stored text.
        if (!result.output.empty() && result.output.back() == '\n')
            result.output.pop_back();
        return result;
    }

    // Stores the text as data, the same type the probe writes and reads. The change stays pending
    // until the caller synchronises.
    void set(CFStringRef domain, const char* key, const std::string& text)
    {
        CFStringRef k = str(key);
        CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                      static_cast<CFIndex>(text.size()));
        CFPreferencesSetAppValue(k, data, domain);
        CFRelease(data);
        CFRelease(k);
    }
    // Uses the probe's "(absent)" for a missing key, but tells a value of another type apart as
    // "(not data)".
    std::string get(CFStringRef domain, const char* key)
    {
        CFStringRef k = str(key);
        CFPropertyListRef v = CFPreferencesCopyAppValue(k, domain);
        CFRelease(k);
        // This check has to come first, because CFGetTypeID must not be given null.
        if (!v)
            return "(absent)";
        std::string text = "(not data)";
        if (CFGetTypeID(v) == CFDataGetTypeID())
            text.assign(reinterpret_cast<const char*>(CFDataGetBytePtr(static_cast<CFDataRef>(v))),
                        static_cast<size_t>(CFDataGetLength(static_cast<CFDataRef>(v))));
        CFRelease(v);
        return text;
    }

    PlatformScopedPreferencesFolder folder_;
    CFStringRef domain_ = CFSTR("com.brimwell.bwKQ");
};

TEST_F(CFPreferencesTest, OneXmlFilePerDomainWrittenOnSynchronize)
{
    set(domain_, "Init", "record");
    fs::path file = fs::path(folder_.path()) / "com.brimwell.bwKQ.plist";
    EXPECT_FALSE(fs::exists(file)); // not before synchronising
    // The pending value is already visible to this process, although no file exists yet.
    EXPECT_EQ(get(domain_, "Init"), "record");
    ASSERT_TRUE(CFPreferencesAppSynchronize(domain_));
    std::string text = readFile(file);
    EXPECT_NE(text.find("<key>Init</key>"), std::string::npos);
    EXPECT_NE(text.find("cmVjb3Jk"), std::string::npos); // base64 of "record"
    EXPECT_EQ(PlatformPreferencesPath(domain_), file.string());
    // The temporary file must be gone, since a finished save renames it over the real one.
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

    // A null value removes the key.
    CFPreferencesSetAppValue(CFSTR("Init"), nullptr, domain_);
    ASSERT_TRUE(CFPreferencesAppSynchronize(domain_));
    // Forgets what is in memory, so the next read shows what the file really holds.
    PlatformResetPreferencesCache();
    EXPECT_EQ(get(domain_, "Init"), "(absent)");
}

TEST_F(CFPreferencesTest, AnotherProcessSeesANewValueAtOnce)
{
    set(domain_, "Init", "mine");
    ASSERT_TRUE(CFPreferencesAppSynchronize(domain_));
    EXPECT_EQ(probe({"get", "com.brimwell.bwKQ", "Init"}).output, "mine");
    ASSERT_EQ(probe({"set", "com.brimwell.bwKQ", "Init", "theirs"}).status, 0);
    EXPECT_EQ(get(domain_, "Init"), "theirs"); // no synchronise needed to see it

    // Changes of both processes to different keys merge.
    set(domain_, "Mine", "a");
    ASSERT_EQ(probe({"set", "com.brimwell.bwKQ", "Theirs", "b"}).status, 0);
    EXPECT_EQ(get(domain_, "Mine"), "a"); // a pending change survives the reread
    // The file now holds "Theirs", written while "Mine" was pending here. Saving must add to that
    // file and not overwrite it with an older view, which the next two checks confirm from both
    // sides.
    ASSERT_TRUE(CFPreferencesAppSynchronize(domain_));
    EXPECT_EQ(probe({"get", "com.brimwell.bwKQ", "Mine"}).output, "a");
    EXPECT_EQ(get(domain_, "Theirs"), "b");
}

TEST_F(CFPreferencesTest, WriterKilledBeforeRenameLeavesTheOldFile)
{
    set(domain_, "Init", "old");
    ASSERT_TRUE(CFPreferencesAppSynchronize(domain_));
    fs::path file = fs::path(folder_.path()) / "com.brimwell.bwKQ.plist";
    std::string before = readFile(file);
    // With the program name this makes six arguments, the count at which the probe looks for
    // "die".
    ProbeResult killed = probe({"set", "com.brimwell.bwKQ", "Init", "new", "die"});
    EXPECT_EQ(killed.status, 128 + SIGKILL);
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(get(domain_, "Init"), "old");
    EXPECT_EQ(probe({"get", "com.brimwell.bwKQ", "Init"}).output, "old");
    // The dead writer's lock went with it.
    ASSERT_EQ(probe({"set", "com.brimwell.bwKQ", "Init", "newer"}).status, 0);
    EXPECT_EQ(get(domain_, "Init"), "newer");
}

TEST_F(CFPreferencesTest, DomainNamesStayInsideTheFolder)
{
    // Each byte outside the accepted set becomes one underscore: the space in "sp ace\xC3\xA9"
    // gives one and the two-byte letter gives two, hence "sp_ace__.plist". Dots are kept, so ".."
    // plus ".plist" reads "...plist".
    struct Case
    {
        const char* domain;
        const char* file; // "" when the domain names no file
    } cases[] = {
        {"com.brimwell.bwKQ", "com.brimwell.bwKQ.plist"},
        {"../../evil", ".._.._evil.plist"},
        {"a/b", "a_b.plist"},
        {"/etc/passwd", "_etc_passwd.plist"},
        {"..", "...plist"},
        {"sp ace\xC3\xA9", "sp_ace__.plist"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        CFStringRef d = str(c.domain);
        std::string path = PlatformPreferencesPath(d);
        if (!*c.file)
        {
            EXPECT_EQ(path, "") << c.domain;
            EXPECT_FALSE(CFPreferencesAppSynchronize(d));
        }
        else
        {
            EXPECT_EQ(path, folder_.path() + "/" + c.file) << c.domain;
            set(d, "k", "v");
            EXPECT_TRUE(CFPreferencesAppSynchronize(d)) << c.domain;
            EXPECT_TRUE(fs::exists(path)) << c.domain;
        }
        CFRelease(d);
    }
    // Joined to the folder as it stands, "../../evil" would land two levels up, so both levels are
    // searched for a stray file.
    fs::path parent = fs::path(folder_.path()).parent_path();
    EXPECT_FALSE(fs::exists(parent / "evil.plist"));
    EXPECT_FALSE(fs::exists(parent.parent_path() / "evil.plist"));
    EXPECT_FALSE(fs::exists("/etc/passwd.plist"));
}

TEST_F(CFPreferencesTest, UnreadableFileIsSetAsideAndCountsAsEmpty)
{
    fs::path file = fs::path(folder_.path()) / "com.brimwell.bwKQ.plist";
    // The unnamed stream is destroyed at the end of the statement, so the text is on disk before
    // the next line reads it. The same idiom is used in the later tests.
    std::ofstream(file) << "<plist><dict><key>Init</key>"; // truncated
    // This read alone sets the file aside; no save is needed.
    EXPECT_EQ(get(domain_, "Init"), "(absent)");
    EXPECT_TRUE(fs::exists(file.string() + ".bad"));
    EXPECT_FALSE(fs::exists(file));
    set(domain_, "Init", "fresh");
    ASSERT_TRUE(CFPreferencesAppSynchronize(domain_));
    EXPECT_EQ(probe({"get", "com.brimwell.bwKQ", "Init"}).output, "fresh");
}

TEST_F(CFPreferencesTest, AFifoInPlaceOfTheFileIsNeverWaitedOn)
{
    // Opening a FIFO for reading would block until a writer comes: it counts as unreadable at once,
    // and is neither set aside nor replaced.
    fs::path file = fs::path(folder_.path()) / "com.brimwell.bwKQ.plist";
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    // Code that waited for a writer would hang here instead of failing.
    EXPECT_EQ(get(domain_, "Init"), "(absent)");
    set(domain_, "Init", "value");
    EXPECT_FALSE(CFPreferencesAppSynchronize(domain_));
    EXPECT_TRUE(fs::is_fifo(file));
    EXPECT_FALSE(fs::exists(file.string() + ".bad"));
}

TEST_F(CFPreferencesTest, FolderFollowsXdgConfigHomeThenHome)
{
    // With the override emptied, the folder is worked out from the environment.
    PlatformSetPreferencesFolder("");
    // Copies are needed because setenv and unsetenv may invalidate the pointers getenv returns.
    std::string savedXdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-here", 1);
    EXPECT_EQ(PlatformPreferencesFolder(), "/tmp/xdg-here");
    // A relative path is passed over as if the variable were unset, so HOME decides.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(PlatformPreferencesFolder(), "/home/someone/.config");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(PlatformPreferencesFolder(), "/home/someone/.config");
    if (savedXdg.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    setenv("HOME", savedHome.c_str(), 1);
    // Puts back the fixture's folder, which the override above had displaced.
    PlatformSetPreferencesFolder(folder_.path());
}

TEST_F(CFPreferencesTest, ValuesAreCopiedAndInvalidValuesIgnored)
{
    CFMutableArrayRef list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(list, CFSTR("one"));
    CFPreferencesSetAppValue(CFSTR("List"), list, domain_);
    CFArrayAppendValue(list, CFSTR("two")); // later changes of the caller's object do not leak in
    auto stored = static_cast<CFArrayRef>(CFPreferencesCopyAppValue(CFSTR("List"), domain_));
    ASSERT_NE(stored, nullptr);
    // The caller's list has two elements by now; a count of one proves that a copy was stored.
    EXPECT_EQ(CFArrayGetCount(stored), 1);
    CFRelease(stored);
    CFRelease(list);
    // A URL is not a property-list type, so setting it must leave the key absent.
    CFURLRef url = CFURLCreateWithString(nullptr, CFSTR("http://x/"), nullptr);
    CFPreferencesSetAppValue(CFSTR("Url"), url, domain_);
    EXPECT_EQ(CFPreferencesCopyAppValue(CFSTR("Url"), domain_), nullptr);
    CFRelease(url);
}

TEST_F(CFPreferencesTest, AFileWithADateLosesNothing)
{
    // A date is a property-list value like any other: the file is read, and a later save keeps
    // the date and every other key beside the new value.
    fs::path file = fs::path(folder_.path()) / "com.brimwell.bwKQ.plist";
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<plist version=\"1.0\"><dict>"
                           "<key>LastCheck</key><date>2024-02-03T04:05:06Z</date>"
                           "<key>Other</key><data>b3RoZXI=</data>"
                           "</dict></plist>\n";
    // "b3RoZXI=" is base64 for "other". Getting it back shows that the date did not make the whole
    // file unreadable.
    EXPECT_EQ(get(domain_, "Other"), "other");
    set(domain_, "Init", "record");
    ASSERT_TRUE(CFPreferencesAppSynchronize(domain_));
    EXPECT_FALSE(fs::exists(file.string() + ".bad"));
    const std::string text = readFile(file);
    EXPECT_NE(text.find("<date>2024-02-03T04:05:06Z</date>"), std::string::npos) << text;
    EXPECT_EQ(probe({"get", "com.brimwell.bwKQ", "Other"}).output, "other");
    EXPECT_EQ(probe({"get", "com.brimwell.bwKQ", "Init"}).output, "record");
}

TEST_F(CFPreferencesTest, EachUnreadableFileIsKeptAsideUnderANameOfItsOwn)
{
    fs::path file = fs::path(folder_.path()) / "com.brimwell.bwKQ.plist";
    const std::string contents[] = {"first broken file", "second broken file", "third broken file"};
    for (const std::string& broken : contents)
    {
        // Drops the state left by the previous round, so that the broken text written next is read
        // afresh.
        PlatformResetPreferencesCache();
        std::ofstream(file) << broken;
        set(domain_, "Init", "fresh");
        ASSERT_TRUE(CFPreferencesAppSynchronize(domain_));
    }
    // Every broken file is still there, byte for byte, each under its own name.
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(folder_.path()))
        if (entry.path().filename().string().find(".bad") != std::string::npos)
            kept.push_back(readFile(entry.path()));
    // Directory order is unspecified. Sorted, the texts fall into the order of contents, since
    // "first" < "second" < "third".
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{contents[0], contents[1], contents[2]}));
    // The earliest broken file keeps the plain ".bad" name; later ones must take other names
    // rather than replace it.
    EXPECT_EQ(readFile(file.string() + ".bad"), contents[0]);
    EXPECT_EQ(get(domain_, "Init"), "fresh");
}

TEST_F(CFPreferencesTest, AFailingSaveNamesTheFileAndTheReasonOnOneLine)
{
    // The folder cannot be made: a regular file stands where it should be.
    const fs::path blocker = fs::path(folder_.path()) / "blocker";
    std::ofstream(blocker) << "a file, not a folder";
    PlatformSetPreferencesFolder((blocker / "prefs").string());
    set(domain_, "Init", "record");
    // Captures only the output of the failing save, so that the newline count below is exact.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CFPreferencesAppSynchronize(domain_));
    const std::string said = testing::internal::GetCapturedStderr();
    PlatformSetPreferencesFolder(folder_.path());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find((blocker / "prefs" / "com.brimwell.bwKQ.plist").string()),
              std::string::npos)
        << said;
    // This is the system's text for ENOTDIR, the error for a path that runs through a regular
    // file.
    EXPECT_NE(said.find("Not a directory"), std::string::npos) << said;
}

} // namespace
