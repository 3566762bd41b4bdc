// Blocks of items handed from one thread that makes them to one that uses them, in order,
// a few blocks in flight: the maker waits while the user is behind. Emptied blocks go back
// to the maker, so a long stream reuses the same few buffers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace support {

template <class T> class TBlockQueue {
  public:
    explicit TBlockQueue(std::size_t inFlight) : inFlight_(inFlight) {}

    // Hands a full block on and returns an empty one to fill next. False once the user has
    // stopped: nothing more is wanted.
    bool Push(std::vector<T> &block) {
        std::unique_lock lock(m_);
        changed_.wait(lock, [&] { return full_.size() < inFlight_ || stopped_; });
        if (stopped_)
            return false;
        full_.push_back(std::move(block));
        block.clear();
        if (!empty_.empty()) {
            block = std::move(empty_.back());
            empty_.pop_back();
        }
        changed_.notify_all();
        return true;
    }
    // Gives back the block used last (emptied) and takes the next one. False when the maker
    // has closed the queue and every block is taken.
    bool Pop(std::vector<T> &block) {
        std::unique_lock lock(m_);
        block.clear();
        if (block.capacity() > 0)
            empty_.push_back(std::move(block));
        changed_.wait(lock, [&] { return !full_.empty() || closed_; });
        if (full_.empty())
            return false;
        block = std::move(full_.front());
        full_.pop_front();
        changed_.notify_all();
        return true;
    }
    // The maker is done (also when it failed): the user takes what is left, then stops.
    void Close() {
        std::lock_guard lock(m_);
        closed_ = true;
        changed_.notify_all();
    }
    // The user is done (also when it failed): the maker's next Push returns false.
    void Stop() {
        std::lock_guard lock(m_);
        stopped_ = true;
        changed_.notify_all();
    }

  private:
    const std::size_t inFlight_;
    std::mutex m_;
    std::condition_variable changed_;
    std::deque<std::vector<T>> full_;
    std::vector<std::vector<T>> empty_;
    bool closed_ = false, stopped_ = false;
};

} // namespace support
