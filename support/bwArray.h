// bwArray: a growable buffer of numbers or small plain records, on the C allocator.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// Holds count elements (at least 1) in one malloc'ed buffer. Elements are copied bytewise on
// reallocation, so T must be trivially copyable. New elements are zeroed. Not copyable: the
// owner keeps it for its whole life.
template <typename T> class bwArray
{
    static_assert(std::is_trivially_copyable_v<T>, "bwArray moves its elements with realloc");

public:
    // A buffer of max(initialCount, 1) zeroed elements. Throws std::bad_alloc when out of memory.
    explicit bwArray(int32_t initialCount = 1) : data_(nullptr), count_(0) { resize(initialCount); }
    ~bwArray() { std::free(data_); }
    bwArray(const bwArray&) = delete;
    bwArray& operator=(const bwArray&) = delete;

    // Sets count to max(n, 1), keeping the first min(old, new) elements and zeroing the rest.
    // Throws std::bad_alloc when out of memory, leaving the buffer as it was.
    void resize(int32_t n)
    {
        const int32_t newCount = n < 1 ? 1 : n;
        void* p = std::realloc(data_, sizeof(T) * static_cast<size_t>(newCount));
        if (p == nullptr)
            throw std::bad_alloc();
        data_ = static_cast<T*>(p);
        if (newCount > count_)
            std::memset(static_cast<void*>(data_ + count_), 0,
                        sizeof(T) * static_cast<size_t>(newCount - count_));
        count_ = newCount;
    }

    // Grows the buffer to at least n elements; never shrinks it.
    void grow(int32_t n)
    {
        if (n > count_)
            resize(n);
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    int32_t count() const { return count_; }
    T& operator[](int32_t i) { return data_[i]; }
    const T& operator[](int32_t i) const { return data_[i]; }

private:
    T* data_;
    int32_t count_;
};
