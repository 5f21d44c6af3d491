#pragma once

// Which queued readings are with the broker and not yet answered (QoS 1). A
// reading is sent once the window has room, named by its queue number and the
// message id the client library gave it. The queue's front moves only as far as
// every reading before it is answered, so that after a reconnect what may not
// have arrived is sent again, in order, and nothing that did is skipped. A
// reading the queue dropped (full) while in flight still holds its place in
// the window until its answer comes.
// Not thread-safe: its owner keeps it on one thread, and reads the queue's
// numbers under the queue's lock.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

class AcknowledgementWindow {
public:
    // Enough to keep a loopback or LAN link busy; few enough that a reconnect
    // resends little.
    static constexpr std::size_t DefaultLimit = 64;

    // The queue numbers [from, to).
    struct Range {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        std::uint64_t size() const { return to - from; }
        bool empty() const { return from == to; }
    };

    explicit AcknowledgementWindow(std::size_t limit = DefaultLimit);

    // A new connection, its message ids new: nothing is in flight, and sending
    // starts again at `first`, the queue's front (what is still unanswered).
    void restart(std::uint64_t first);

    // The readings to send now while the queue holds [first, end): from the
    // next one not yet sent (or the front, if that was dropped) up to the room
    // left. They count as outstanding at once; name each with sent().
    Range take(std::uint64_t first, std::uint64_t end);
    // Reading `number`, taken, went out as message `messageId`.
    void sent(std::uint64_t number, int messageId);

    // The broker answered message `messageId` (taken or refused: either way the
    // reading is not sent again). Not a reading's message: nothing. Otherwise
    // the number the queue's front may now move up to (every reading before it
    // answered; `first`, the present front, when none is released).
    std::optional<std::uint64_t> acknowledged(int messageId, std::uint64_t first);

    // The queue number of the reading sent as message `messageId`, while it is
    // in flight; none for another message.
    std::optional<std::uint64_t> numberOf(int messageId) const
    {
        const auto found = inFlight_.find(messageId);
        return found == inFlight_.end() ? std::nullopt : std::optional(found->second);
    }

    // Readings sent or taken, not yet answered.
    std::size_t outstanding() const { return inFlight_.size() + unnamed_; }
    std::size_t limit() const { return limit_; }

private:
    std::size_t limit_;
    std::uint64_t next_ = 0;
    std::size_t unnamed_ = 0;                // taken, not yet sent()
    std::map<int, std::uint64_t> inFlight_;  // message id -> reading's number
    std::set<std::uint64_t> answeredBehind_; // answered, behind an unanswered one
};
