/*
 * Fills the shadowed cells of a grid stripe by stripe on worker threads, each stripe a run of
 * whole columns. A stripe's values come either from the Shepard interpolator, one column at a
 * time, or from a whole grid made once and copied; both are divided by MaxDepth on the way in.
 * TStripeScheduler hands out the stripes in order and counts the running chains. TStripeRunner
 * keeps the scheduler under a mutex, starts ThreadsRun chains, and each chain asks for the next
 * stripe when its own ends. The chain that takes the running count to zero calls the finished
 * callback.
 */
#include "depth/ShepardThread.h"

#include <algorithm>
#include <utility>

namespace depth {

// Stripes are equal runs of (width - 1) / ThreadsTasks columns, and the last one takes the
// remainder: width 101 and 4 tasks give s = 25 and stripes 0..24, 25..49, 50..74 and 75..100.
TStripe StripeBounds(std::int32_t width, std::int32_t ThreadsTasks, std::int32_t t) {
    const std::int32_t last = width - 1;
    // With no tasks s is 0 rather than a division by zero, and every t then gets the whole range
    // 0..last.
    const std::int32_t s = ThreadsTasks > 0 ? last / ThreadsTasks : 0;
    const std::int32_t xStart = s * (t - 1);
    const std::int32_t xStop = t < ThreadsTasks ? s * t - 1 : last;
    return {xStart, xStop};
}

std::int32_t StripeCount(std::int32_t width, std::uint32_t processors) {
    // Computed in 64 bits so a large processor count cannot overflow: 8 processors and 500 columns
    // give min(256, 499) = 256 stripes, and a grid of one column still gets 1.
    const std::int64_t wanted = 32 * std::int64_t{std::max(processors, 1u)};
    return static_cast<std::int32_t>(
        std::max<std::int64_t>(1, std::min<std::int64_t>(wanted, width - std::int64_t{1})));
}

const TMatSingle &TWholeGrid::Get() const {
    // call_once runs make_ on the first caller only and blocks the others until it returns, so the
    // grid is made once however many workers arrive together.
    std::call_once(once_, [this] {
        try {
            grid_ = make_();
        } catch (...) {
            // The exception is kept rather than let out of a worker thread, where it would end the
            // program; grid_ keeps its empty value, which CopyStripe checks.
            error_ = std::current_exception();
        }
    });
    return grid_;
}

void TWholeGrid::Rethrow() const {
    // Reports only a failure that Get met, so nothing is thrown when the grid was never asked for.
    if (error_)
        std::rethrow_exception(error_);
}

namespace {

// The whole grid's cells of the stripe, scaled as the interpolator's estimates are.
void CopyStripe(const TStripeJob &job, TStripe stripe, const std::function<bool()> &column) {
    const TMatSingle &whole = job.Whole->Get();
    // On failure the stripe returns before any column callback, so these columns are never counted
    // and Complete() stays false.
    if (whole.Empty())
        return;
    const std::int32_t H = job.Values->Height();
    for (std::int32_t x = stripe.xStart; x <= stripe.xStop; ++x) {
        if (column && !column())
            return;
        float *values = (*job.Values)[x];
        const std::uint8_t *shadow = (*job.ShadowArray)[x];
        // Only cells set in the shadow array are written; the rest keep whatever Values held.
        for (std::int32_t y = 0; y < H; ++y)
            if (shadow[y])
                values[y] =
                    static_cast<float>(static_cast<long double>(whole[x][y]) / job.MaxDepth);
    }
}

} // namespace

void ComputeStripe(const TStripeJob &job, TStripe stripe, const std::function<bool()> &column) {
    // A whole grid, when given, takes the place of the interpolator for every stripe.
    if (job.Whole) {
        CopyStripe(job, stripe, column);
        return;
    }
    const std::int32_t H = job.Values->Height();
    // One column's cells to estimate, bottom row first, and their estimates.
    std::vector<std::int32_t> rows;
    // Declared outside the column loop and cleared for each column, so their storage is reused.
    std::vector<float> lats, estimates;
    for (std::int32_t x = stripe.xStart; x <= stripe.xStop; ++x) {
        if (column && !column())
            return;
        float *values = (*job.Values)[x];
        const std::uint8_t *shadow = (*job.ShadowArray)[x];
        // The longitude is the same for every cell of a column, so interpColumn takes it once.
        const float lon = job.View.CellPlaneX(x);
        rows.clear();
        lats.clear();
        for (std::int32_t k = 1; k <= H; ++k) {
            // k from 1 to H visits y = H - 1 down to 0: with H = 3 the rows come as 2, 1, 0.
            const std::int32_t y = H - k;
            if (shadow[y]) {
                rows.push_back(y);
                lats.push_back(job.View.CellPlaneY(y));
            }
        }
        estimates.resize(rows.size());
        // A column without a shadowed cell passes a count of 0.
        job.ShepardInterp->interpColumn(lon, lats.data(), estimates.data(),
                                        static_cast<std::int32_t>(rows.size()));
        // Each estimate goes back to the row it came from, scaled as in CopyStripe: 250 with
        // MaxDepth 1000 becomes 0.25.
        for (std::size_t j = 0; j < rows.size(); ++j)
            values[rows[j]] =
                static_cast<float>(static_cast<long double>(estimates[j]) / job.MaxDepth);
    }
}

// ThreadsRun is held between 1 and the number of stripes, so no chain starts without a stripe:
// threadsRun 16 with threadsTasks 4 gives 4, and threadsRun 0 gives 1.
TStripeScheduler::TStripeScheduler(std::int32_t width, std::int32_t threadsRun,
                                   std::int32_t threadsTasks, support::LogLine log)
    : ThreadsRun(std::max(1, std::min(threadsRun, std::max(threadsTasks, 1)))),
      ThreadsTasks(std::max(threadsTasks, 1)), width_(width), log_(std::move(log)) {
    // An empty log becomes a no-op, so the methods call log_ without checking it.
    if (!log_)
        log_ = [](const std::string &) {};
}

std::vector<TStripe> TStripeScheduler::Start() {
    log_("Interpolate: #Tasks: " + std::to_string(ThreadsTasks));
    // Set to the full count before any chain runs, so Done, which lowers it, always starts from
    // there.
    ThreadsRunning = ThreadsRun;
    std::vector<TStripe> first;
    for (std::int32_t t = 1; t <= ThreadsRun; ++t) {
        // After the loop ThreadsID equals ThreadsRun, so Done hands out stripes from ThreadsRun +
        // 1 onward.
        ThreadsID = t;
        TStripe s = StripeBounds(width_, ThreadsTasks, t);
        log_("Interpolate: Start Thread: " + std::to_string(s.xStart) + "     " +
             std::to_string(s.xStop));
        first.push_back(s);
    }
    return first;
}

std::optional<TStripe> TStripeScheduler::Done() {
    // A finished chain either gets the next stripe and keeps running, leaving the count unchanged,
    // or lowers ThreadsRunning once every stripe is handed out: with 4 chains and 10 stripes the
    // first 6 calls return stripes 5 to 10 and the next 4 bring the count to 0.
    if (ThreadsID < ThreadsTasks) {
        ++ThreadsID;
        TStripe s = StripeBounds(width_, ThreadsTasks, ThreadsID);
        log_("Add Thread: " + std::to_string(s.xStart) + "     " + std::to_string(s.xStop));
        return s;
    }
    --ThreadsRunning;
    return std::nullopt;
}

// The scheduler's log lines go into log_; the scheduler is only called under mutex_, which also
// guards log_.
TStripeRunner::TStripeRunner(const TStripeJob &job, std::int32_t threadsRun,
                             std::int32_t threadsTasks)
    : job_(job), scheduler_(job.Values->Width(), threadsRun, threadsTasks,
                            [this](const std::string &line) { log_.push_back(line); }) {}

TStripeRunner::~TStripeRunner() {
    // Cancel first so the workers stop after their current column, then join them, since each one
    // captures this.
    Cancel();
    Wait();
}

void TStripeRunner::Start(std::function<void()> finished) {
    // finished_ and started_ are set before the threads are created, and creating a thread makes
    // them visible to it.
    finished_ = std::move(finished);
    started_ = true;
    std::vector<TStripe> first;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        first = scheduler_.Start();
        // running_ holds ThreadsRun before any worker can lower it.
        running_.store(scheduler_.ThreadsRunning, std::memory_order_release);
    }
    workers_.reserve(first.size());
    for (TStripe s : first)
        workers_.emplace_back([this, s] { Chain(s); });
}

// One worker chain: its stripe, then the next one the scheduler hands out, until none is
// left. The chain that ends last reports the end of the run.
void TStripeRunner::Chain(TStripe stripe) {
    auto column = [this] {
        // Once cancelled, ComputeStripe stops before the next column; otherwise the column is
        // counted as it begins, so during a run ColumnsDone may lead the finished columns by the
        // number of running chains.
        if (cancelled_.load(std::memory_order_relaxed))
            return false;
        columnsDone_.fetch_add(1, std::memory_order_relaxed);
        return true;
    };
    for (;;) {
        ComputeStripe(job_, stripe, column);
        std::optional<TStripe> next;
        bool last = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // After a cancel no further stripe is handed out; Done is then not called, so the
            // running count is lowered just below instead.
            next = cancelled_.load(std::memory_order_relaxed) ? std::nullopt : scheduler_.Done();
            if (!next) {
                if (cancelled_.load(std::memory_order_relaxed))
                    --scheduler_.ThreadsRunning;
                // Read under the same lock as the decrement, so the chain that brings the count to
                // zero sees it.
                last = scheduler_.Finished();
            }
        }
        if (next) {
            stripe = *next;
            continue;
        }
        // Called outside the lock, so the callback may call TakeLog or other locking methods
        // without deadlock.
        if (last && finished_)
            finished_();
        // Lowered only after finished_ has returned, so Ended() stays false while the callback
        // runs; the release pairs with the acquire in ThreadsRunning().
        running_.fetch_sub(1, std::memory_order_release); // the chain's last act
        return;
    }
}

void TStripeRunner::Run(const support::LogLine &log) {
    // With no callback, the scheduler's lines are passed on only after every worker has been
    // joined, on this thread.
    Start(nullptr);
    Wait();
    for (const std::string &line : TakeLog())
        if (log)
            log(line);
}

void TStripeRunner::Wait() {
    // Joined workers are no longer joinable, so a second Wait, such as the destructor's after Run,
    // does nothing.
    for (std::thread &w : workers_)
        if (w.joinable())
            w.join();
}

std::vector<std::string> TStripeRunner::TakeLog() {
    // exchange leaves log_ empty, so each line is handed out once.
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(log_, {});
}

} // namespace depth
