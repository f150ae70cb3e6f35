#pragma once

// Reports that keep coming while a test takes a Redis master away: writer
// threads, each with devices of its own, raise every device's amount by one
// a pass, and keep what was acknowledged. A report that fails is counted,
// never sent again.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/store.h"
#include "tests/server/redis_processes.h"

namespace qb::lbsvc {

class SteadyReports {
public:
    static constexpr int WRITERS = 4;
    static constexpr int DEVICES = 12;  // each writer's

    explicit SteadyReports(LeaderboardStore& store) {
        for (int w = 0; w < WRITERS; ++w) {
            writers_.emplace_back([this, &store, w] { Write(store, w); });
        }
    }
    ~SteadyReports() { Stop(); }
    SteadyReports(const SteadyReports&) = delete;
    SteadyReports& operator=(const SteadyReports&) = delete;

    // Whether `more` further reports were acknowledged within 20 s.
    bool AwaitStored(int more) {
        const int until = stored_ + more;
        return WaitUntil([&] { return stored_ >= until; });
    }

    void Stop() {
        stop_ = true;
        for (std::thread& writer : writers_) {
            if (writer.joinable()) {
                writer.join();
            }
        }
    }

    int failures() const { return failures_; }

    // After Stop: reader's board holds every device, each at what was last
    // acknowledged for it or higher.
    void ExpectEveryAcknowledgedReportIn(LeaderboardStore& reader) {
        EXPECT_EQ(reader.Size(DEFAULT_SEASON), WRITERS * DEVICES);
        for (const auto& [device, earned] : acknowledged_) {
            Page page = reader.Around(DEFAULT_SEASON, device, 0);
            ASSERT_EQ(page.rows.size(), 1u) << device;
            EXPECT_GE(page.rows[0].earned, earned) << device;
        }
    }

private:
    void Write(LeaderboardStore& store, int writer) {
        for (int64_t pass = 1; !stop_; ++pass) {
            for (int d = 0; d < DEVICES && !stop_; ++d) {
                Report report;
                report.deviceId = "w" + std::to_string(writer) + "-d" + std::to_string(d);
                report.name = "W";
                report.earned = static_cast<double>(pass);
                report.nowMs = 1'800'000'000'000 + pass * 1000;
                try {
                    Standing standing = store.Submit(report, RiseBound(1e9), 3);
                    if (standing.status == SubmitStatus::ACCEPTED) {
                        std::lock_guard lock(mutex_);
                        acknowledged_[report.deviceId] = report.earned;
                        ++stored_;
                    }
                } catch (const StoreError&) {
                    ++failures_;
                }
            }
        }
    }

    std::mutex mutex_;
    std::map<std::string, double> acknowledged_;
    std::atomic<int> failures_{0};
    std::atomic<int> stored_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> writers_;  // last: they stop before the rest goes
};

}  // namespace qb::lbsvc
