#pragma once
// Shares rows of image work out over the cores: the resampler and the image operations use it.
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Runs body(first, end) over the rows [0, count) in chunks, on the calling thread and on helpers
// from Qt's global pool when the work is large enough to pay for them. The caller takes chunks
// too, so it never waits for a helper that has not started; one that starts late finds nothing
// left and returns.
template <typename TBody> void ForRowChunks(int count, uint64_t work, const TBody& body) {
    constexpr uint64_t kWorkPerHelper = 512 * 1024; // values computed; below this one thread
    const int threads = std::min({QThreadPool::globalInstance()->maxThreadCount(), 8,
                                  int(std::min<uint64_t>(work / kWorkPerHelper, 64)) + 1});
    if (threads <= 1 || count < 2 * threads) {
        body(0, count);
        return;
    }
    struct TShared {
        std::atomic<int> next{0};
        std::atomic<int> remaining{0};
        int count = 0;
        int chunk = 0;
        std::function<void(int, int)> body;
        void Run() {
            for (;;) {
                const int first = next.fetch_add(chunk);
                if (first >= count) {
                    return;
                }
                const int end = std::min(count, first + chunk);
                body(first, end);
                if (remaining.fetch_sub(end - first) == end - first) {
                    remaining.notify_all();
                }
            }
        }
    };
    auto shared = std::make_shared<TShared>();
    shared->count = count;
    shared->remaining = count;
    shared->chunk = std::max(1, count / (threads * 4));
    shared->body = [&body](int first, int end) { body(first, end); };
    for (int i = 1; i < threads; ++i) {
        QThreadPool::globalInstance()->start([shared] { shared->Run(); });
    }
    shared->Run();
    for (int left = shared->remaining.load(); left != 0; left = shared->remaining.load()) {
        shared->remaining.wait(left);
    }
}
