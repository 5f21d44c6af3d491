#pragma once

// A first-in first-out queue that holds at most `capacity` items: a push into a
// full queue drops the oldest item and counts it. Items are numbered in push
// order (0, 1, ...) and keep their number while they wait, so that a consumer can
// name what it sent and what was acknowledged even while items are dropped.
// Not thread-safe: its owner locks.

#include <cstddef>
#include <cstdint>
#include <deque>

template <typename T> class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

    // True when the oldest item was dropped to make room.
    bool push(T item)
    {
        bool dropped = false;
        if (items_.size() >= capacity_) {
            items_.pop_front();
            ++first_;
            ++dropped_;
            dropped = true;
        }
        items_.push_back(std::move(item));
        return dropped;
    }

    // The oldest item's number; the next pushed is firstNumber() + size().
    std::uint64_t firstNumber() const { return first_; }
    std::uint64_t endNumber() const { return first_ + items_.size(); }
    bool holds(std::uint64_t number) const { return number >= first_ && number < endNumber(); }
    const T& at(std::uint64_t number) const { return items_[std::size_t(number - first_)]; }

    void popFront()
    {
        if (!items_.empty()) {
            items_.pop_front();
            ++first_;
        }
    }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    std::size_t capacity() const { return capacity_; }
    // Items dropped since the start: never sent.
    std::uint64_t dropped() const { return dropped_; }

private:
    std::size_t capacity_;
    std::deque<T> items_;
    std::uint64_t first_ = 0;
    std::uint64_t dropped_ = 0;
};
