/*
 * Stores values and times in two parallel arrays, where one index names one sample and count_ is
 * the next free slot. At the limit the counters return to 0 and older samples are overwritten one
 * by one.
 */
#include "core/record/sample_store.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace {

// Zeroed memory for `count` objects; a zero-filled LocalTime is its default value.
template <typename T> T* zeroed(std::size_t count)
{
    // calloc runs no constructor and free no destructor, so T must need neither.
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
    std::uint16_t index = count_;
    // The counters are reset before the hook runs, so the hook sees an empty store; the new sample
    // then goes into slot 0. With a limit of 3, the fourth sample wraps.
    if (index >= wrapAfter_) {
        index = 0;
        count_ = 0;
        modeStart_ = 0;
        if (wrapHook_)
            wrapHook_();
    }
    values[index] = value;
    times[index] = time;
    count_ = static_cast<std::uint16_t>(index + 1);
}

void SampleStore::restart()
{
    count_ = 0;
    modeStart_ = 0;
}

void SampleStore::wrapAfter(std::uint16_t count)
{
    // A limit of 0 becomes 1, and no limit exceeds the arrays. If count_ is already past the new
    // limit, the next append wraps.
    wrapAfter_ = std::clamp<std::uint16_t>(count, 1, capacity);
}
