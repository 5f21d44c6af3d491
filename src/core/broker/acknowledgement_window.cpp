#include "core/broker/acknowledgement_window.h"

#include <algorithm>

AcknowledgementWindow::AcknowledgementWindow(std::size_t limit)
    : limit_(std::max<std::size_t>(1, limit))
{
}

void AcknowledgementWindow::restart(std::uint64_t first)
{
    next_ = first;
    unnamed_ = 0;
    inFlight_.clear();
    answeredBehind_.clear();
}

AcknowledgementWindow::Range AcknowledgementWindow::take(std::uint64_t first, std::uint64_t end)
{
    if (next_ < first)
        next_ = first; // dropped while they waited
    Range range{next_, next_};
    if (outstanding() < limit_ && next_ < end)
        range.to = std::min<std::uint64_t>(end, next_ + (limit_ - outstanding()));
    unnamed_ += std::size_t(range.size());
    next_ = range.to;
    return range;
}

void AcknowledgementWindow::sent(std::uint64_t number, int messageId)
{
    if (unnamed_ > 0)
        --unnamed_;
    inFlight_[messageId] = number;
}

std::optional<std::uint64_t> AcknowledgementWindow::acknowledged(int messageId, std::uint64_t first)
{
    const auto found = inFlight_.find(messageId);
    if (found == inFlight_.end())
        return std::nullopt;
    answeredBehind_.insert(found->second);
    inFlight_.erase(found);
    while (!answeredBehind_.empty() && *answeredBehind_.begin() < first)
        answeredBehind_.erase(answeredBehind_.begin()); // dropped meanwhile
    while (!answeredBehind_.empty() && *answeredBehind_.begin() == first) {
        answeredBehind_.erase(answeredBehind_.begin());
        ++first;
    }
    return first;
}
