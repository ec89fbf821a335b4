// URLs (validation, parts, file paths) and bundles (Info.plist, resources, uniquing, the main
// bundle's identity set by tests).
#include <CoreFoundation/CoreFoundation.h>
#include <Platform/PlatformTest.h>

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

std::string utf8(CFStringRef s)
{
    if (!s)
        return "(null)";
    char buffer[1024];
    if (!CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8))
        return "<none>";
    return buffer;
}

// The caller owns the result, which is null when the text is no valid URL.
CFURLRef url(const char* text)
{
    CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    CFURLRef u = CFURLCreateWithString(nullptr, s, nullptr);
    CFRelease(s);
    return u;
}

TEST(CFURLs, TextsThatFormNoURLGiveNull)
{
    // The list covers unescaped spaces and tabs, characters a URL may not contain, a raw non-ASCII
    // letter, and percent escapes that are not hexadecimal (%zz) or are cut short (%4).
    for (const char* bad :
         {"", "has space", "file:/Applications/My Manual.pdf", "http://x/%zz", "http://x/%4",
          "quote\"", "<tag>", "caf\xC3\xA9", "back\\slash", "tab\t"})
    {
        CFURLRef u = url(bad);
        EXPECT_EQ(u, nullptr) << bad;
        // CFRelease must not be given null, which is the expected result here.
        if (u)
            CFRelease(u);
    }
}

TEST(CFURLs, PartsAndFilePaths)
{
    CFURLRef web = url("https://www.brimwell.example/bwkq/updatecheck.php?version=66306#top");
    ASSERT_NE(web, nullptr);
    CFStringRef scheme = CFURLCopyScheme(web), host = CFURLCopyHostName(web),
                path = CFURLCopyPath(web);
    EXPECT_EQ(utf8(scheme), "https");
    EXPECT_EQ(utf8(host), "www.brimwell.example");
    // The path stops before the query and the fragment.
    EXPECT_EQ(utf8(path), "/bwkq/updatecheck.php");
    // Only a file URL has a file system path, so this web URL gives null and there is nothing to
    // release.
    EXPECT_EQ(CFURLCopyFileSystemPath(web, kCFURLPOSIXPathStyle), nullptr);
    for (CFTypeRef r : {static_cast<CFTypeRef>(scheme), static_cast<CFTypeRef>(host),
                        static_cast<CFTypeRef>(path), static_cast<CFTypeRef>(web)})
        CFRelease(r);

    // A file URL with a single slash has no host part, and its path must still be read in full.
    CFURLRef manual = url("file:/Applications/Brimwell/bwKQ/bwKQ.pdf");
    ASSERT_NE(manual, nullptr);
    CFStringRef fs = CFURLCopyFileSystemPath(manual, kCFURLPOSIXPathStyle);
    EXPECT_EQ(utf8(fs), "/Applications/Brimwell/bwKQ/bwKQ.pdf");
    CFRelease(fs);
    CFRelease(manual);

    // A CFSTR constant is not owned by the test, so it is missing from the releases below.
    CFStringRef spaced = CFSTR("/tmp/a b/\xC3\xA9.so");
    CFURLRef file = CFURLCreateWithFileSystemPath(nullptr, spaced, kCFURLPOSIXPathStyle, false);
    // The space becomes %20, and é, two bytes in UTF-8, becomes two escapes. The `false` above
    // says the path is no folder, so no slash is added at the end.
    EXPECT_EQ(utf8(CFURLGetString(file)), "file:///tmp/a%20b/%C3%A9.so");
    CFStringRef back = CFURLCopyFileSystemPath(file, kCFURLPOSIXPathStyle);
    EXPECT_TRUE(CFEqual(back, spaced));
    CFRelease(back);
    // Removing three components of an executable's path gives its bundle folder.
    CFURLRef exe = url("file:///build/bwKQ.component/Contents/x86_64-linux/bwKQ.so");
    CFURLRef a = CFURLCreateCopyDeletingLastPathComponent(nullptr, exe);
    CFURLRef b = CFURLCreateCopyDeletingLastPathComponent(nullptr, a);
    CFURLRef c = CFURLCreateCopyDeletingLastPathComponent(nullptr, b);
    // The steps remove bwKQ.so, then x86_64-linux, then Contents. What remains ends in a slash, as
    // a folder does, so a component can be appended to it directly.
    EXPECT_EQ(utf8(CFURLGetString(c)), "file:///build/bwKQ.component/");
    CFURLRef icon =
        CFURLCreateCopyAppendingPathComponent(nullptr, c, CFSTR("Icon file.icns"), false);
    EXPECT_EQ(utf8(CFURLGetString(icon)), "file:///build/bwKQ.component/Icon%20file.icns");
    CFStringRef last = CFURLCopyLastPathComponent(icon);
    // The component comes back unescaped, although the URL text holds %20.
    EXPECT_EQ(utf8(last), "Icon file.icns");
    for (CFTypeRef r :
         {static_cast<CFTypeRef>(file), static_cast<CFTypeRef>(exe), static_cast<CFTypeRef>(a),
          static_cast<CFTypeRef>(b), static_cast<CFTypeRef>(c), static_cast<CFTypeRef>(icon),
          static_cast<CFTypeRef>(last)})
        CFRelease(r);
}

TEST(CFURLs, RelativeURLsResolveAgainstTheirBase)
{
    CFURLRef base = url("http://a/b/c/d;p?q");
    // The base path is /b/c/d;p, and its last segment is replaced by a plain name. "../g" also
    // drops c, "?y" keeps the path and changes only the query, "../../../g" climbs past the root
    // and loses the surplus steps, and "//h/x" keeps only the scheme.
    struct Case
    {
        const char* relative;
        const char* absolute;
    } cases[] = {{"g", "http://a/b/c/g"},      {"../g", "http://a/b/g"},
                 {"/g", "http://a/g"},         {"?y", "http://a/b/c/d;p?y"},
                 {"../../../g", "http://a/g"}, {"//h/x", "http://h/x"}};
    for (const Case& c : cases)
    {
        CFStringRef s = CFStringCreateWithCString(nullptr, c.relative, kCFStringEncodingUTF8);
        CFURLRef rel = CFURLCreateWithString(nullptr, s, base);
        // `rel` still holds the relative text together with its base; this call combines the two.
        CFURLRef abs = CFURLCopyAbsoluteURL(rel);
        EXPECT_EQ(utf8(CFURLGetString(abs)), c.absolute) << c.relative;
        CFRelease(abs);
        CFRelease(rel);
        CFRelease(s);
    }
    CFRelease(base);
}

class CFBundles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run at the same time in separate
        // folders. Removing the folder first clears what an aborted run with the same id may have
        // left.
        root_ = std::filesystem::temp_directory_path() /
                ("cf-bundle-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
    }
    void TearDown() override
    {
        // The main bundle's identity is shared by the whole process, so it is reset here, where it
        // also happens after a failed ASSERT.
        PlatformResetMainBundleInfo();
        std::filesystem::remove_all(root_);
    }
    // A bundle folder with the given Info.plist text (none when empty).
    std::string makeBundle(const std::string& name, const std::string& info)
    {
        auto dir = root_ / name;
        std::filesystem::create_directories(dir / "Contents/Resources");
        std::filesystem::create_directories(dir / "Contents/x86_64-linux");
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete on disk before a bundle is opened.
        if (!info.empty())
            std::ofstream(dir / "Contents/Info.plist") << info;
        std::ofstream(dir / "Contents/Resources/Icon.icns") << "icon";
        // The content is not real machine code; this file is only looked up by name and must not
        // be loaded.
        std::ofstream(dir / "Contents/x86_64-linux/bwKQ.so") << "elf";
        return dir.string();
    }
    // The caller owns the returned reference, which is null when the folder does not exist.
    CFBundleRef create(const std::string& path)
    {
        CFStringRef s = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
        CFURLRef u = CFURLCreateWithFileSystemPath(nullptr, s, kCFURLPOSIXPathStyle, true);
        CFBundleRef b = CFBundleCreate(nullptr, u);
        CFRelease(u);
        CFRelease(s);
        return b;
    }
    std::filesystem::path root_;
};

const char* kInfo =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
    "<key>CFBundleIdentifier</key><string>com.brimwell.bwKQ</string>"
    "<key>CFBundleVersion</key><string>1.3.2</string>"
    "<key>CFBundleExecutable</key><string>bwKQ</string>"
    "<key>AudioComponents</key><array><dict><key>type</key><string>aufx</string></dict></array>"
    "</dict></plist>";

TEST_F(CFBundles, ReadInfoResourcesAndExecutable)
{
    CFBundleRef b = create(makeBundle("bwKQ.component", kInfo));
    ASSERT_NE(b, nullptr);
    // Values from the Get functions belong to the bundle and are not released; those from the Copy
    // functions below are.
    EXPECT_EQ(utf8(CFBundleGetIdentifier(b)), "com.brimwell.bwKQ");
    EXPECT_EQ(utf8(static_cast<CFStringRef>(
                  CFBundleGetValueForInfoDictionaryKey(b, kCFBundleVersionKey))),
              "1.3.2");
    // The version is packed as hexadecimal digits: 01 for the major number, 3 and 2 for the minor
    // and bug-fix numbers, 80 for a final release and 00 for its stage.
    EXPECT_EQ(CFBundleGetVersionNumber(b), 0x01328000u);
    auto components =
        static_cast<CFArrayRef>(CFBundleGetValueForInfoDictionaryKey(b, CFSTR("AudioComponents")));
    ASSERT_NE(components, nullptr);
    EXPECT_EQ(CFArrayGetCount(components), 1);

    CFURLRef icon = CFBundleCopyResourceURL(b, CFSTR("Icon"), CFSTR("icns"), CFSTR(""));
    ASSERT_NE(icon, nullptr);
    CFStringRef iconPath = CFURLCopyFileSystemPath(icon, kCFURLPOSIXPathStyle);
    EXPECT_EQ(utf8(iconPath), (root_ / "bwKQ.component/Contents/Resources/Icon.icns").string());
    EXPECT_EQ(CFBundleCopyResourceURL(b, CFSTR("Missing"), CFSTR("icns"), nullptr), nullptr);
    CFURLRef exe = CFBundleCopyExecutableURL(b); // "bwKQ" found as bwKQ.so
    ASSERT_NE(exe, nullptr);
    CFStringRef last = CFURLCopyLastPathComponent(exe);
    EXPECT_EQ(utf8(last), "bwKQ.so");

    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.brimwell.bwKQ")), b);
    // The path differs in text by its final slash but names the same folder. The result is the
    // same object with one more reference, so it needs its own release.
    CFBundleRef again = create(root_.string() + "/bwKQ.component/");
    EXPECT_EQ(again, b); // uniqued by folder
    CFRelease(again);
    for (CFTypeRef r : {static_cast<CFTypeRef>(icon), static_cast<CFTypeRef>(iconPath),
                        static_cast<CFTypeRef>(exe), static_cast<CFTypeRef>(last)})
        CFRelease(r);
    CFRelease(b);
    // The last reference was just released, so finding a bundle by identifier must not have kept
    // it alive.
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.brimwell.bwKQ")), nullptr);
}

TEST_F(CFBundles, MissingFolderGivesNullAndBadInfoGivesEmptyDictionary)
{
    EXPECT_EQ(create((root_ / "absent").string()), nullptr);
    // The key has no value and the plist is never closed, so parsing fails. The folder exists,
    // however, so a bundle is still created.
    CFBundleRef b = create(makeBundle("broken.component", "<plist><dict><key>x</key></dict>"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(CFDictionaryGetCount(CFBundleGetInfoDictionary(b)), 0);
    EXPECT_EQ(CFBundleGetIdentifier(b), nullptr);
    CFRelease(b);
}

TEST_F(CFBundles, MainBundleIdentityCanBeSetForTests)
{
    CFBundleRef main = CFBundleGetMainBundle();
    ASSERT_NE(main, nullptr);
    PlatformSetMainBundleInfo("com.motu.DigitalPerformer", "4.1.2");
    EXPECT_EQ(utf8(CFBundleGetIdentifier(main)), "com.motu.DigitalPerformer");
    // Held on purpose across the identity change below, without a retain, to check that the string
    // outlives its replacement.
    CFTypeRef version = CFBundleGetValueForInfoDictionaryKey(main, kCFBundleVersionKey);
    EXPECT_EQ(utf8(static_cast<CFStringRef>(version)), "4.1.2");
    // A null version removes the key rather than keeping the earlier 4.1.2.
    PlatformSetMainBundleInfo("com.apple.logic.pro", nullptr);
    EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(main, kCFBundleVersionKey), nullptr);
    EXPECT_EQ(utf8(static_cast<CFStringRef>(version)), "4.1.2"); // earlier values stay valid
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.apple.logic.pro")), main);
    PlatformResetMainBundleInfo();
    EXPECT_EQ(CFBundleGetIdentifier(main), nullptr); // a test executable has no bundle
}

TEST_F(CFBundles, BundlesOfLoadedCodeAreFoundByIdentifier)
{
    // A copy of the maths library stands in for a plug-in's code.
    double (*cosine)(double) = &::cos;
    // The declared pointer type picks the `double` overload, and dladdr then turns the function's
    // address into the path of the library that holds it.
    Dl_info where{};
    if (!dladdr(reinterpret_cast<void*>(cosine), &where) || !where.dli_fname ||
        !std::filesystem::exists(where.dli_fname))
        GTEST_SKIP() << "no shared library to copy";
    std::string library = where.dli_fname;
    std::string info = std::string(kInfo);
    // 17 is the length of the old identifier. The new one keeps this bundle apart from those of
    // the other tests.
    info.replace(info.find("com.brimwell.bwKQ"), 17, "com.brimwell.loaded");
    std::string folder = makeBundle("loaded.component", info);
    std::string code = folder + "/Contents/x86_64-linux/loaded.so";
    // The library has to lie inside a bundle folder, because the lookup below can reach the bundle
    // only through the path of loaded code: this test never creates a bundle for the folder.
    std::filesystem::copy_file(library, code);
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call, and RTLD_LOCAL keeps
    // the copy's symbols from serving other libraries.
    void* handle = dlopen(code.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    CFBundleRef b = CFBundleGetBundleWithIdentifier(CFSTR("com.brimwell.loaded"));
    ASSERT_NE(b, nullptr);
    CFURLRef u = CFBundleCopyBundleURL(b);
    CFStringRef path = CFURLCopyFileSystemPath(u, kCFURLPOSIXPathStyle);
    EXPECT_EQ(utf8(path), folder);
    CFRelease(path);
    CFRelease(u);
    // Closed only after the checks, since the bundle is found while its code is loaded; TearDown
    // then deletes the folder.
    dlclose(handle);
}

} // namespace
