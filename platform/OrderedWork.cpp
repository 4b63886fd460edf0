#include "platform/OrderedWork.h"

#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

enum class TItemState : unsigned char {
    Waiting, // not started: beyond the in-flight bound
    Queued,  // handed to the pool, no thread has taken it yet
    Running,
    Done,    // its result waits for the batch
    Skipped, // running, and the batch has passed over it: its result is dropped when it ends
    Gone,    // taken by the batch, or dropped
};

// The batches' own pool, apart from Qt's global one: Qt draws and converts images on the global
// pool, and a child made by fork() must not find that pool holding threads that exist only in
// the parent.
QThreadPool& BatchPool() {
    static QThreadPool pool;
    return pool;
}

} // namespace

class TOrderedWorkCore : public std::enable_shared_from_this<TOrderedWorkCore> {
public:
    TOrderedWorkCore(int count, int maxInFlight, std::function<void(int)> run,
                     std::function<void(int)> drop)
        : states_(size_t(count > 0 ? count : 0), TItemState::Waiting), maxInFlight_(maxInFlight),
          run_(std::move(run)), drop_(std::move(drop)) {}

    void Fill() {
        std::vector<int> start;
        {
            std::lock_guard lock(mutex_);
            while (!cancelled_ && nextStart_ < int(states_.size()) && inFlight_ < maxInFlight_) {
                states_[size_t(nextStart_)] = TItemState::Queued;
                start.push_back(nextStart_++);
                ++inFlight_;
            }
        }
        // Tasks hold the core, not the batch: one that starts after the batch has gone sees the
        // cancel flag and returns without touching the batch's slots.
        for (const int index : start) {
            BatchPool().start([core = shared_from_this(), index] { core->RunFromPool(index); });
        }
    }

    bool WaitFor(int index) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (cancelled_) {
                return false;
            }
            TItemState& state = states_[size_t(index)];
            if (state == TItemState::Done) {
                return true;
            }
            if (state == TItemState::Queued) {
                // No pool thread has it yet: run it here rather than wait for the pool.
                state = TItemState::Running;
                ++running_;
                lock.unlock();
                run_(index);
                lock.lock();
                Finished(index, lock);
                continue;
            }
            changed_.wait(lock);
        }
    }

    void Consumed(int index) {
        {
            std::lock_guard lock(mutex_);
            states_[size_t(index)] = TItemState::Gone;
            --inFlight_;
        }
        Fill();
    }

    void Skipped(int index) {
        bool drop = false;
        {
            std::lock_guard lock(mutex_);
            if (cancelled_) {
                return;
            }
            TItemState& state = states_[size_t(index)];
            if (state == TItemState::Running) {
                state = TItemState::Skipped;
            } else {
                drop = state == TItemState::Done;
                state = TItemState::Gone;
            }
            --inFlight_;
        }
        if (drop) {
            drop_(index);
        }
        Fill();
    }

    void Cancel() {
        std::vector<int> drop;
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            for (size_t i = 0; i < states_.size(); ++i) {
                if (states_[i] == TItemState::Queued) {
                    states_[i] = TItemState::Gone;
                } else if (states_[i] == TItemState::Done) {
                    states_[i] = TItemState::Gone;
                    drop.push_back(int(i));
                }
            }
        }
        // No thread touches a finished item but the batch, so its result is freed here.
        for (const int index : drop) {
            drop_(index);
        }
    }

    bool Cancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

    // Cancels and waits until no item runs, so the batch's slots and work may go.
    void Shutdown() {
        Cancel();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return running_ == 0; });
    }

private:
    void RunFromPool(int index) {
        std::unique_lock lock(mutex_);
        if (cancelled_ || states_[size_t(index)] != TItemState::Queued) {
            return;
        }
        states_[size_t(index)] = TItemState::Running;
        ++running_;
        lock.unlock();
        run_(index);
        lock.lock();
        Finished(index, lock);
    }

    // Called with the lock held, after run_(index) returned.
    void Finished(int index, std::unique_lock<std::mutex>& lock) {
        if (cancelled_ || states_[size_t(index)] == TItemState::Skipped) {
            // Nobody will take it: free the result now, while it still counts as running so the
            // batch waits for this before its slots go.
            lock.unlock();
            drop_(index);
            lock.lock();
            states_[size_t(index)] = TItemState::Gone;
        } else {
            states_[size_t(index)] = TItemState::Done;
        }
        --running_;
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TItemState> states_;
    int maxInFlight_;
    int nextStart_ = 0;
    int inFlight_ = 0; // queued, running or done: started and not yet taken
    int running_ = 0;
    bool cancelled_ = false;
    std::function<void(int)> run_;
    std::function<void(int)> drop_;
};

int TOrderedWorkScheduler::DefaultInFlight() {
    return 2 * std::max(1, BatchPool().maxThreadCount());
}

TOrderedWorkScheduler::TOrderedWorkScheduler(int count, int maxInFlight,
                                             std::function<void(int)> run,
                                             std::function<void(int)> drop)
    : core_(std::make_shared<TOrderedWorkCore>(count, std::max(1, maxInFlight), std::move(run),
                                               std::move(drop))),
      maxInFlight_(std::max(1, maxInFlight)) {
    core_->Fill();
}

TOrderedWorkScheduler::~TOrderedWorkScheduler() {
    core_->Shutdown();
}

bool TOrderedWorkScheduler::WaitFor(int index) {
    return core_->WaitFor(index);
}

void TOrderedWorkScheduler::Consumed(int index) {
    core_->Consumed(index);
}

void TOrderedWorkScheduler::Skipped(int index) {
    core_->Skipped(index);
}

void TOrderedWorkScheduler::Cancel() {
    core_->Cancel();
}

bool TOrderedWorkScheduler::Cancelled() const {
    return core_->Cancelled();
}
