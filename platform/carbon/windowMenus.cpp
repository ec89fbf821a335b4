// Popup menus: recorded and answered by the test responder, never shown.
#include <Carbon/Carbon.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// Keeps menus in a process-wide table keyed by a running number, which callers hold as an opaque
// MenuRef, and simulates popping one up. Calls that reach the table take its mutex and look the
// handle up again, so a released handle is simply not found. PopUpMenuSelect copies the menu and
// the responder under the lock, asks the responder for a choice, checks it, and files the result
// among the records that PlatformMenus returns. The responder has to be set before the pop-up, or
// the answer is 0.
struct Menu
{
    MenuID id = 0;
    std::vector<PlatformMenuItem> items;
};

struct Menus
{
    std::mutex lock;
    // Starts at 1 so that no handle equals a null MenuRef. The number only grows, so a stale
    // handle cannot come to name a newer menu.
    uintptr_t next = 1;
    std::map<uintptr_t, Menu> menus;
    PlatformMenuResponder responder;
    std::vector<PlatformMenu> records;
};

Menus& menus()
{
    // Allocated once and never deleted, so calls made while static objects are destroyed at exit
    // still find a live table.
    static Menus* m = new Menus;
    return *m;
}

// The result may be used only while m.lock is held, since ReleaseMenu can erase the entry.
Menu* find(Menus& m, MenuRef menu)
{
    auto it = m.menus.find(reinterpret_cast<uintptr_t>(menu));
    return it == m.menus.end() ? nullptr : &it->second;
}

std::string utf8(CFStringRef text)
{
    if (text == nullptr)
        return std::string();
    const CFIndex size =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8) + 1;
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 1));
    if (!CFStringGetCString(text, buffer.data(), static_cast<CFIndex>(buffer.size()),
                            kCFStringEncodingUTF8))
        return std::string();
    return buffer.data();
}

// Maps the 1-based menu index to its slot: index 1 is items[0], and with three items both 0 and 4
// give null. An append can move the items, so the pointer must not outlive the lock.
PlatformMenuItem* item(Menus& m, MenuRef menu, MenuItemIndex index)
{
    Menu* mm = find(m, menu);
    if (mm == nullptr || index < 1 || index > mm->items.size())
        return nullptr;
    return &mm->items[index - 1u];
}

} // namespace

extern "C"
{

    OSStatus CreateNewMenu(MenuID menuID, MenuAttributes, MenuRef* outMenu)
    {
        if (outMenu == nullptr)
            return paramErr;
        Menus& m = menus();
        std::lock_guard<std::mutex> guard(m.lock);
        const uintptr_t id = m.next++;
        m.menus[id].id = menuID;
        *outMenu = reinterpret_cast<MenuRef>(id);
        return noErr;
    }

    OSStatus ReleaseMenu(MenuRef menu)
    {
        Menus& m = menus();
        std::lock_guard<std::mutex> guard(m.lock);
        return m.menus.erase(reinterpret_cast<uintptr_t>(menu)) ? OSStatus(noErr)
                                                                : OSStatus(menuInvalidErr);
    }

    void DisposeMenu(MenuRef menu)
    {
        ReleaseMenu(menu);
    }

    MenuID GetMenuID(MenuRef menu)
    {
        Menus& m = menus();
        std::lock_guard<std::mutex> guard(m.lock);
        Menu* mm = find(m, menu);
        return mm ? mm->id : 0;
    }

    OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text,
                                            MenuItemAttributes attributes, MenuCommand,
                                            MenuItemIndex* outItem)
    {
        const std::string title = utf8(text);
        Menus& m = menus();
        std::lock_guard<std::mutex> guard(m.lock);
        Menu* mm = find(m, menu);
        if (mm == nullptr)
            return menuInvalidErr;
        // Item numbers and counts are reported in 16 bits, so 65535 items is the most that can be
        // returned without wrapping.
        if (mm->items.size() >= 0xFFFF)
            return paramErr;
        PlatformMenuItem i;
        i.text = title;
        i.separator = (attributes & kMenuItemAttrSeparator) != 0;
        i.enabled = (attributes & kMenuItemAttrDisabled) == 0;
        mm->items.push_back(i);
        if (outItem)
            *outItem = static_cast<MenuItemIndex>(mm->items.size());
        return noErr;
    }

    UInt16 CountMenuItems(MenuRef menu)
    {
        Menus& m = menus();
        std::lock_guard<std::mutex> guard(m.lock);
        Menu* mm = find(m, menu);
        return mm ? static_cast<UInt16>(mm->items.size()) : 0;
    }

    void EnableMenuItem(MenuRef menu, MenuItemIndex index)
    {
        Menus& m = menus();
        std::lock_guard<std::mutex> guard(m.lock);
        if (PlatformMenuItem* i = item(m, menu, index))
            i->enabled = true;
    }

    void DisableMenuItem(MenuRef menu, MenuItemIndex index)
    {
        Menus& m = menus();
        std::lock_guard<std::mutex> guard(m.lock);
        if (PlatformMenuItem* i = item(m, menu, index))
            i->enabled = false;
    }

    void CheckMenuItem(MenuRef menu, MenuItemIndex index, Boolean checked)
    {
        Menus& m = menus();
        std::lock_guard<std::mutex> guard(m.lock);
        if (PlatformMenuItem* i = item(m, menu, index))
            i->checked = checked != 0;
    }

    SInt32 PopUpMenuSelect(MenuRef menu, short top, short left, short popUpItem)
    {
        PlatformMenu record;
        PlatformMenuResponder responder;
        {
            Menus& m = menus();
            std::lock_guard<std::mutex> guard(m.lock);
            Menu* mm = find(m, menu);
            if (mm == nullptr)
                return 0;
            record.menuID = mm->id;
            // A snapshot: changes to the menu, or its release, while the responder runs do not
            // alter the record.
            record.items = mm->items;
            record.top = top;
            record.left = left;
            record.popUpItem = popUpItem;
            responder = m.responder;
        }
        // Called after the lock is released. The mutex is not recursive, so a responder that
        // called back into these menu functions would otherwise deadlock.
        int answer = responder ? responder(record) : 0;
        // The range test comes first because it guards the index answer - 1. A separator or
        // disabled item counts as no choice.
        if (answer < 1 || answer > static_cast<int>(record.items.size()) ||
            record.items[static_cast<size_t>(answer - 1)].separator ||
            !record.items[static_cast<size_t>(answer - 1)].enabled)
            answer = 0;
        record.answer = answer;
        {
            Menus& m = menus();
            std::lock_guard<std::mutex> guard(m.lock);
            m.records.push_back(record);
        }
        // The menu ID goes in the high 16 bits and the item in the low ones: ID 128 with item 3
        // gives 0x00800003.
        return answer ? static_cast<SInt32>(
                            (static_cast<UInt32>(static_cast<UInt16>(record.menuID)) << 16) |
                            static_cast<UInt32>(answer))
                      : 0;
    }

} // extern "C"

void PlatformSetMenuResponder(PlatformMenuResponder responder)
{
    Menus& m = menus();
    std::lock_guard<std::mutex> guard(m.lock);
    m.responder = std::move(responder);
}

std::vector<PlatformMenu> PlatformMenus()
{
    Menus& m = menus();
    std::lock_guard<std::mutex> guard(m.lock);
    return m.records;
}

void PlatformClearMenus()
{
    Menus& m = menus();
    std::lock_guard<std::mutex> guard(m.lock);
    // The menus themselves and the responder stay in place.
    m.records.clear();
}
