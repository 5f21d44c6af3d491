/*
 * Keeps recorded samples in two parallel arrays allocated once and reused. Appending, restarting
 * and withdrawing run under one mutex and change the recording mainly by moving count_; old slots
 * are overwritten later, not cleared. Readers take no lock and rely on the release store of count_
 * that follows the slot writes.
 */
#include "core/sample_store.h"

#include <new>
#include <type_traits>

namespace {

// Zeroed memory for `count` objects; a zero-filled LocalTime is its default value.
template <typename T> T* zeroed(std::size_t count)
{
    // calloc runs no constructor and Free runs no destructor, so T must need neither.
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    void* memory = std::calloc(count, sizeof(T));
    if (!memory)
        throw std::bad_alloc();
    return static_cast<T*>(memory);
}

} // namespace

SampleStore::SampleStore() : values(zeroed<double>(capacity)), times(zeroed<LocalTime>(capacity)) {}

void SampleStore::appendSample(double value, const LocalTime& time)
{
    std::lock_guard lock(mutex_);
    // Relaxed is enough here: count_ is stored only under mutex_, which this thread holds.
    std::uint16_t index = count_.load(std::memory_order_relaxed);
    if (index >= capacity) {
        index = 0;
        count_.store(0, std::memory_order_release);
        modeStart_.store(0, std::memory_order_release);
        // The hook runs with mutex_ held, so it must not call appendSample, restart or
        // withdrawNewest, which would lock it again.
        if (wrapHook_)
            wrapHook_();
    }
    values[index] = value;
    times[index] = time;
    count_.store(static_cast<std::uint16_t>(index + 1), std::memory_order_release);
}

void SampleStore::restart(bool keepNewest)
{
    std::lock_guard lock(mutex_);
    const std::uint16_t count = count_.load(std::memory_order_relaxed);
    std::uint16_t kept = 0;
    if (keepNewest && count > 0) {
        values[0] = values[count - 1];
        times[0] = times[count - 1];
        kept = 1;
    }
    count_.store(kept, std::memory_order_release);
    modeStart_.store(0, std::memory_order_release);
}

void SampleStore::withdrawNewest()
{
    std::lock_guard lock(mutex_);
    const std::uint16_t count = count_.load(std::memory_order_relaxed);
    if (count == 0)
        return;
    count_.store(static_cast<std::uint16_t>(count - 1), std::memory_order_release);
    // Keeps modeStart_ within the count: with 5 samples and a mode start of 5, both become 4.
    if (modeStart_.load(std::memory_order_relaxed) > count - 1)
        modeStart_.store(static_cast<std::uint16_t>(count - 1), std::memory_order_release);
}
