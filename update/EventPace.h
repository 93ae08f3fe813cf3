// How often a run without the window lets the application's events in (a
// signal asking it to stop arrives as one). Letting them in after every row
// done polled the event sources 20,000 times in a 20,000-row run, some 5 %
// of its time; a stop is looked at between batches anyway, and a batch's
// rows are reported together after its exchanges, so once every few
// milliseconds loses nothing.
#pragma once

#include <chrono>

namespace update {

class EventPace {
public:
    explicit EventPace(std::chrono::milliseconds every = std::chrono::milliseconds(20)) : every_(every) {}

    // Whether the events are due now; if so, the next are due `every` later.
    bool due()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < every_)
            return false;
        last_ = now;
        return true;
    }

private:
    std::chrono::steady_clock::duration every_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace update
