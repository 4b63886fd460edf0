#pragma once
// Independent per-file work of a batch on the cores, its results handed back strictly in input
// order. The batch stays on the window's thread and consumes result 0, 1, 2, ... as it does
// today, so everything the user sees (progress text, questions, messages, the order of writes,
// the summary) keeps its order; only the work in between runs ahead on a thread pool of the
// batches' own.
//
// Work items must be independent of each other and of the window's thread: they read a file,
// decode, encode, hash, and return what the batch needs. Nothing that draws from the cipher or
// the random generator belongs in a work item, because those draws must stay in the batch's order.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TOrderedWorkCore;

// The scheduling half, shared with the pool's tasks so a task that starts after its batch has
// gone finds the batch cancelled and returns.
class TOrderedWorkScheduler {
public:
    // Default number of items in flight: twice the pool's threads, so the pool stays busy while
    // the batch writes one result.
    static int DefaultInFlight();

    TOrderedWorkScheduler(int count, int maxInFlight, std::function<void(int)> run,
                          std::function<void(int)> drop);
    ~TOrderedWorkScheduler();
    TOrderedWorkScheduler(const TOrderedWorkScheduler&) = delete;
    TOrderedWorkScheduler& operator=(const TOrderedWorkScheduler&) = delete;

    // Blocks until item `index` has run; an item no pool thread has started yet runs here, so a
    // busy pool never stalls the batch. False when the work was cancelled.
    bool WaitFor(int index);
    // The batch has taken item `index`: its place is free for the next item.
    void Consumed(int index);
    // The batch does not need item `index`: it is not started, or its result is freed as soon as
    // it has one; its place is free for the next item at once.
    void Skipped(int index);
    void Cancel();
    bool Cancelled() const;
    int MaxInFlight() const { return maxInFlight_; }

private:
    std::shared_ptr<TOrderedWorkCore> core_;
    int maxInFlight_;
};

// Runs work(i) for i in [0, count) with at most `maxInFlight` items started and not yet taken,
// and hands the results back in order through Next(). Cancel (or destruction) stops at the next
// item boundary: no new item starts, results not yet taken are freed at once (those still
// running free theirs when they end), and the destructor waits for the running ones.
// `work` is called from several threads at once.
template <typename TResult> class TOrderedWork {
public:
    using TWork = std::function<TResult(int)>;

    TOrderedWork(int count, TWork work, int maxInFlight = TOrderedWorkScheduler::DefaultInFlight())
        : work_(std::move(work)), slots_(size_t(count > 0 ? count : 0)),
          scheduler_(
              count, maxInFlight, [this](int index) { RunItem(index); },
              [this](int index) { slots_[size_t(index)] = TSlot(); }) {}
    TOrderedWork(const TOrderedWork&) = delete;
    TOrderedWork& operator=(const TOrderedWork&) = delete;

    // The next item's result, in input order. Rethrows the exception a work item threw, at that
    // item's position; the items after it are still available. Empty once every item was taken or
    // after Cancel.
    std::optional<TResult> Next() {
        if (next_ >= int(slots_.size()) || !scheduler_.WaitFor(next_)) {
            return std::nullopt;
        }
        const int index = next_++;
        TSlot slot = std::move(slots_[size_t(index)]);
        slots_[size_t(index)] = TSlot();
        scheduler_.Consumed(index);
        if (slot.Error) {
            std::rethrow_exception(slot.Error);
        }
        return std::move(slot.Value);
    }

    // Passes over the next item without waiting for it: the batch skipped that file. An item not
    // started yet never runs; a result is freed when it comes.
    void Skip() {
        if (next_ < int(slots_.size())) {
            scheduler_.Skipped(next_++);
        }
    }

    // Stops at the next item boundary; see the class comment.
    void Cancel() { scheduler_.Cancel(); }
    // How many items Next() and Skip() have passed so far.
    int Taken() const { return next_; }

private:
    struct TSlot {
        std::optional<TResult> Value;
        std::exception_ptr Error;
    };

    void RunItem(int index) {
        TSlot& slot = slots_[size_t(index)];
        try {
            slot.Value.emplace(work_(index));
        } catch (...) {
            slot.Error = std::current_exception();
        }
    }

    TWork work_;
    std::vector<TSlot> slots_;
    int next_ = 0;
    // Last, so it is destroyed first: its destructor waits for the running items, which still
    // use the slots and the work.
    TOrderedWorkScheduler scheduler_;
};
