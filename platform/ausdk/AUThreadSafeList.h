// AUThreadSafeList: a small list that one thread may walk while another changes it.
//
// Readers (ForEach) take no lock and allocate nothing, so the render thread can walk it. Writers
// take a mutex, build a new copy and publish it; copies that readers may still hold are kept
// until the list is destroyed. Meant for short lists that change rarely (listeners, render
// notifications, input sources).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

template <typename T> class AUThreadSafeList
{
public:
    AUThreadSafeList() = default;
    AUThreadSafeList(const AUThreadSafeList&) = delete;
    AUThreadSafeList& operator=(const AUThreadSafeList&) = delete;

    // Calls f(const T&) for every item of the current list, in insertion order.
    template <class F> void ForEach(F&& f) const
    {
        const Snapshot* snapshot = mCurrent.load(std::memory_order_acquire);
        if (snapshot == nullptr)
        {
            return;
        }
        for (const T& item : snapshot->items)
        {
            f(item);
        }
    }

    // Appends an item; with `unique`, an item equal to one in the list is not added twice.
    void Add(const T& item, bool unique = true)
    {
        std::lock_guard<std::mutex> lock(mWriteMutex);
        const Snapshot* current = mCurrent.load(std::memory_order_relaxed);
        auto next = std::make_unique<Snapshot>();
        if (current != nullptr)
        {
            next->items = current->items;
            if (unique)
            {
                for (const T& existing : current->items)
                {
                    if (existing == item)
                    {
                        return;
                    }
                }
            }
        }
        next->items.push_back(item);
        Publish(std::move(next));
    }

    // Removes every item for which pred(item) is true; returns how many were removed.
    template <class Pred> size_t RemoveIf(Pred pred)
    {
        std::lock_guard<std::mutex> lock(mWriteMutex);
        const Snapshot* current = mCurrent.load(std::memory_order_relaxed);
        if (current == nullptr)
        {
            return 0;
        }
        auto next = std::make_unique<Snapshot>();
        for (const T& item : current->items)
        {
            if (!pred(item))
            {
                next->items.push_back(item);
            }
        }
        const size_t removed = current->items.size() - next->items.size();
        if (removed > 0)
        {
            Publish(std::move(next));
        }
        return removed;
    }

    size_t Size() const
    {
        const Snapshot* snapshot = mCurrent.load(std::memory_order_acquire);
        return snapshot == nullptr ? 0 : snapshot->items.size();
    }

private:
    struct Snapshot
    {
        std::vector<T> items;
    };

    void Publish(std::unique_ptr<Snapshot> next)
    {
        mCurrent.store(next.get(), std::memory_order_release);
        mRetired.push_back(std::move(next));
    }

    std::mutex mWriteMutex;
    std::atomic<const Snapshot*> mCurrent{nullptr};
    std::vector<std::unique_ptr<Snapshot>> mRetired; // every published copy, the current included
};
