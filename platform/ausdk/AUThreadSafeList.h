// AUThreadSafeList: a small list that one thread may walk while another changes it.
//
// Readers (ForEach) take no lock and allocate nothing, so the render thread can walk it: they
// count themselves in and out with two atomic operations. Writers take a mutex, build a new copy
// and publish it; the copies it replaced are freed by a later write that finds no reader inside,
// so churn does not pile them up. Meant for short lists (listeners, render notifications).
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
        // Counted in before the snapshot is read (both sequentially consistent): a writer that
        // then sees no reader knows that every later reader sees its new snapshot.
        readers_.fetch_add(1, std::memory_order_seq_cst);
        const Snapshot* snapshot = current_.load(std::memory_order_seq_cst);
        if (snapshot != nullptr)
        {
            for (const T& item : snapshot->items)
            {
                f(item);
            }
        }
        readers_.fetch_sub(1, std::memory_order_release);
    }

    // Appends an item; with `unique`, an item equal to one in the list is not added twice.
    void Add(const T& item, bool unique = true)
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        const Snapshot* current = current_.load(std::memory_order_relaxed);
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
        std::lock_guard<std::mutex> lock(writeMutex_);
        const Snapshot* current = current_.load(std::memory_order_relaxed);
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
        size_t size = 0;
        ForEach([&](const T&) { ++size; });
        return size;
    }

    // Copies published and not yet freed, the current one included (for tests).
    size_t RetainedCopies()
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        return retired_.size();
    }

private:
    struct Snapshot
    {
        std::vector<T> items;
    };

    // Under writeMutex_.
    void Publish(std::unique_ptr<Snapshot> next)
    {
        current_.store(next.get(), std::memory_order_seq_cst);
        retired_.push_back(std::move(next));
        // No reader inside now: none holds an older copy, and every later one reads the new.
        // (A reader inside, even this thread's own from a callback, postpones the freeing.)
        if (readers_.load(std::memory_order_seq_cst) == 0)
        {
            retired_.erase(retired_.begin(), retired_.end() - 1);
        }
    }

    std::mutex writeMutex_;
    std::atomic<const Snapshot*> current_{nullptr};
    mutable std::atomic<int> readers_{0};
    std::vector<std::unique_ptr<Snapshot>> retired_; // copies not yet freed, the current last
};
