#pragma once

// Finds a family's frames in a byte stream by their content, a byte at a time:
// USB adapters deliver in batches of any size, so arrival times say nothing.
// Bytes that begin no frame are dropped one by one; a frame is handed on whole.

#include "core/meter/protocol_family.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

class FamilyFramer {
public:
    explicit FamilyFramer(const ProtocolFamily& family) : family_(&family) {}

    const ProtocolFamily& family() const { return *family_; }

    // Takes `bytes` in arrival order; calls onFrame(span) for every whole frame.
    // Returns the number of bytes dropped as beginning no frame.
    template <typename OnFrame>
    std::size_t push(std::span<const std::uint8_t> bytes, OnFrame&& onFrame)
    {
        std::size_t dropped = 0;
        while (!bytes.empty()) {
            const std::size_t n = std::min(bytes.size(), buffer_.size() - held_);
            std::memcpy(buffer_.data() + held_, bytes.data(), n);
            held_ += n;
            bytes = bytes.subspan(n);
            dropped += drain(onFrame);
        }
        return dropped;
    }

    // Bytes held towards a frame not yet whole.
    std::size_t held() const { return held_; }
    // A frame is under way: the bytes held may begin one.
    bool synced() const { return held_ > 0; }
    void reset() { held_ = 0; }

private:
    template <typename OnFrame> std::size_t drain(OnFrame& onFrame)
    {
        std::size_t start = 0;
        std::size_t dropped = 0;
        while (start < held_) {
            const ScanResult r = family_->scan({buffer_.data() + start, held_ - start});
            if (r.scan == FrameScan::NeedMore && held_ - start < MaxFrameSize)
                break;
            if (r.scan == FrameScan::Frame && r.size > 0 && r.size <= held_ - start) {
                onFrame(std::span<const std::uint8_t>(buffer_.data() + start, r.size));
                start += r.size;
                continue;
            }
            ++start; // begins no frame (or claims more than a frame can hold)
            ++dropped;
        }
        std::memmove(buffer_.data(), buffer_.data() + start, held_ - start);
        held_ -= start;
        return dropped;
    }

    const ProtocolFamily* family_;
    std::array<std::uint8_t, 2 * MaxFrameSize> buffer_{};
    std::size_t held_ = 0;
};
