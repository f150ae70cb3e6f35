// The embedded store: one SQLite file in WAL mode for durability, and the
// whole board in memory in an order-statistics tree, so a rank is a lookup
// and not a count over the table. The file is opened exclusively: one
// service process per file (several processes share a Redis store instead).
//
// Reports are answered from memory and written behind by one writer thread
// that commits whatever has gathered in one transaction every few
// milliseconds, so disk writes and WAL checkpoints stay off the request path.
// A stop writes everything still pending; a crash loses at most the last
// few milliseconds of reports, which the game sends again a minute later.

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include <spdlog/spdlog.h>

#include <sqlite3.h>

#include "server/store.h"

namespace qb::lbsvc {

namespace {

struct RankKey {
    double earned;
    std::string deviceId;
};

// Orders by amount, highest first, then by device id, also descending: (500, b), (500, a), (300,
// z). The tie-break matters because the tree holds no two equal keys, and without it a second
// player with the same amount would not be inserted.
struct BetterFirst {
    bool operator()(const RankKey& a, const RankKey& b) const {
        if (a.earned != b.earned) {
            return a.earned > b.earned;
        }
        return a.deviceId > b.deviceId;
    }
};

using RankTree = __gnu_pbds::tree<RankKey, __gnu_pbds::null_type, BetterFirst, __gnu_pbds::rb_tree_tag,
                                  __gnu_pbds::tree_order_statistics_node_update>;

// earned must match the device's key in ranks_, since Submit rebuilds the old key from it to erase
// it.
struct Entry {
    std::string name;
    double earned = 0.0;
    int64_t reportedMs = 0;
};

// Owns one prepared statement. It has to be destroyed before the connection is closed, as
// sqlite3_close refuses while statements are still open.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
            throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Request threads touch only the maps, under mutex_. Once the constructor is done, the connection
// belongs to the writer thread until the destructor has joined it, which is why it can be opened
// with SQLITE_OPEN_NOMUTEX.
class SqliteStore final : public LeaderboardStore {
public:
    explicit SqliteStore(const std::string& path) : path_(path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite usually hands out a connection even when opening fails, to carry the message,
            // and it must still be closed. It is null only when memory ran out, and closing null
            // does nothing.
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError("cannot open SQLite store " + path + ": " + message);
        }
        try {
            // Set before WAL mode is first used, so SQLite keeps the WAL index in its own memory
            // and holds the file lock until the connection closes.
            Exec("PRAGMA locking_mode=EXCLUSIVE");
            Exec("PRAGMA journal_mode=WAL");
            // In WAL mode this syncs at checkpoints and not at each commit: a power cut can lose
            // the latest commits but does not corrupt the file.
            Exec("PRAGMA synchronous=NORMAL");
            // Take the write lock now, so a second process fails at start.
            Exec("BEGIN IMMEDIATE");
            Exec("COMMIT");
            Exec(
                "CREATE TABLE IF NOT EXISTS players ("
                " device_id TEXT PRIMARY KEY,"
                " name TEXT NOT NULL,"
                " earned REAL NOT NULL,"
                " reported_ms INTEGER NOT NULL) WITHOUT ROWID");
            // Needs the table to exist, and runs before the writer thread starts, so it takes no
            // lock.
            Load();
            begin_ = std::make_unique<Statement>(db_, "BEGIN");
            commit_ = std::make_unique<Statement>(db_, "COMMIT");
            upsert_ = std::make_unique<Statement>(
                db_,
                "INSERT INTO players (device_id, name, earned, reported_ms) VALUES (?1, ?2, ?3, ?4)"
                " ON CONFLICT(device_id) DO UPDATE SET name = ?2, earned = ?3, reported_ms = ?4");
        } catch (const StoreError& e) {
            // The destructor does not run when a constructor throws, so the statements and then
            // the connection are released here.
            upsert_.reset();
            begin_.reset();
            commit_.reset();
            sqlite3_close(db_);
            std::string message = e.what();
            if (message.find("locked") != std::string::npos) {
                message += " (another service process holds this file)";
            }
            throw StoreError("SQLite store " + path + ": " + message);
        }
        // Started last, when the board is loaded and the statements are ready, and outside the try
        // block, so the cleanup above never meets a running thread.
        writer_ = std::thread([this] { WriteBehind(); });
    }

    ~SqliteStore() override {
        {
            // Changed under the mutex, so the writer cannot test its condition, miss the change
            // and then sleep through the wake-up.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        // The writer uses the statements and the connection, so it must have ended before they are
        // released.
        writer_.join();
        upsert_.reset();
        begin_.reset();
        commit_.reset();
        sqlite3_close(db_);
    }

    // Holds the lock throughout, so rank and best list describe the same moment. Both refusals
    // come before the first change and leave the board as it was.
    Standing Submit(const Report& report, double maxRisePerMinute, size_t topCount) override {
        std::lock_guard lock(mutex_);
        Standing standing;
        auto found = entries_.find(report.deviceId);
        // A device's first report has no earlier amount to compare with and skips the rise check.
        if (found != entries_.end() &&
            !RiseAllowed(found->second.earned, found->second.reportedMs, report.earned, report.nowMs,
                         maxRisePerMinute)) {
            standing.status = SubmitStatus::RISE_TOO_FAST;
            standing.lastEarned = found->second.earned;
            return standing;
        }
        if (writeFailed_) {
            throw StoreError("SQLite store " + path_ + " cannot be written");
        }
        // Replaces an unsaved report of the same device, so three reports within one batch cost
        // one row write.
        pending_[report.deviceId] = Entry{report.name, report.earned, report.nowMs};
        // Only the first pending entry needs a wake-up; later ones join the batch the writer is
        // already waiting to collect.
        if (pending_.size() == 1) {
            wake_.notify_one();
        }
        if (found != entries_.end()) {
            // The old key must go before the entry is overwritten, because its amount is needed to
            // find it. Otherwise the device would stand on the board twice.
            ranks_.erase(RankKey{found->second.earned, report.deviceId});
            found->second = Entry{report.name, report.earned, report.nowMs};
        } else {
            entries_.emplace(report.deviceId, Entry{report.name, report.earned, report.nowMs});
        }
        RankKey key{report.earned, report.deviceId};
        ranks_.insert(key);
        // order_of_key counts the keys that sort before this one: among 500, 400 and 300, the key
        // for 300 gives 2 and so rank 3.
        standing.rank = static_cast<int64_t>(ranks_.order_of_key(key)) + 1;
        standing.top.reserve(topCount);
        // Walks from the best player down, so the cost grows with topCount and not with the board;
        // a topCount of 0 gives an empty list.
        for (auto it = ranks_.begin(); it != ranks_.end() && standing.top.size() < topCount; ++it) {
            standing.top.push_back(RankedPlayer{entries_.at(it->deviceId).name, it->earned});
        }
        return standing;
    }

    std::string Describe() const override { return "sqlite:" + path_; }

private:
    void Exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : sqlite3_errmsg(db_);
            // SQLite allocated this text, so it is freed with sqlite3_free once copied; null is
            // allowed.
            sqlite3_free(error);
            throw StoreError(message);
        }
    }

    void Load() {
        Statement select(db_, "SELECT device_id, name, earned, reported_ms FROM players");
        int rc;
        while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
            // Asks for the text before its byte count, as the count then fits the converted text.
            // Using the count also keeps zero bytes inside a name.
            auto text = [&](int column) {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), column));
                return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(select.get(), column)));
            };
            std::string deviceId = text(0);
            Entry entry{text(1), sqlite3_column_double(select.get(), 2), sqlite3_column_int64(select.get(), 3)};
            // Must come before the next line, which moves deviceId away.
            ranks_.insert(RankKey{entry.earned, deviceId});
            entries_.emplace(std::move(deviceId), std::move(entry));
        }
        // Any end other than SQLITE_DONE is an error; ignoring it would start the service with
        // part of the board.
        if (rc != SQLITE_DONE) {
            throw StoreError(sqlite3_errmsg(db_));
        }
    }

    // The mutex is released while sleeping and writing, so Submit does not wait for the disk.
    void WriteBehind() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            if (!stopping_) {
                // Let a batch gather.
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(BATCH_MS));
                lock.lock();
            }
            std::unordered_map<std::string, Entry> batch;
            // Leaves pending_ empty, so the next report brings its size to 1 and wakes the writer
            // again.
            batch.swap(pending_);
            // Read under the lock together with the swap: a stop that arrives during the write is
            // seen in the next round, which also takes the reports that came in meanwhile.
            const bool last = stopping_;
            lock.unlock();
            std::string error = WriteBatch(batch);
            lock.lock();
            if (!error.empty()) {
                spdlog::error("SQLite store {}: {}", path_, error);
                // Keep what was not superseded meanwhile, and refuse new
                // reports until a write succeeds again.
                for (auto& [device, entry] : batch) {
                    // try_emplace keeps a newer entry: if 100 failed to be written and the device
                    // has since reported 150, 150 stays.
                    pending_.try_emplace(device, std::move(entry));
                }
                writeFailed_ = true;
                if (last) {
                    return;
                }
                lock.unlock();
                // The kept entries make the next wait return at once, so this pause spaces out the
                // retries. The retry is also what clears writeFailed_, as Submit adds nothing
                // while it is set.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                lock.lock();
                continue;
            }
            writeFailed_ = false;
            if (last && pending_.empty()) {
                return;
            }
        }
    }

    // Writes the batch in one transaction, all or nothing, so after a failure the caller can put
    // the whole batch back. Returns an empty text on success, and for the empty batch of a stop
    // with nothing left to save.
    std::string WriteBatch(const std::unordered_map<std::string, Entry>& batch) {
        if (batch.empty()) {
            return std::string();
        }
        if (!Step(begin_->get())) {
            return sqlite3_errmsg(db_);
        }
        sqlite3_stmt* stmt = upsert_->get();
        for (const auto& [device, entry] : batch) {
            // SQLITE_STATIC makes SQLite read the batch's own memory without a copy; the strings
            // stay unchanged until the step is done and the bindings are cleared.
            sqlite3_bind_text(stmt, 1, device.data(), static_cast<int>(device.size()), SQLITE_STATIC);
            sqlite3_bind_text(stmt, 2, entry.name.data(), static_cast<int>(entry.name.size()), SQLITE_STATIC);
            sqlite3_bind_double(stmt, 3, entry.earned);
            sqlite3_bind_int64(stmt, 4, entry.reportedMs);
            bool ok = Step(stmt);
            sqlite3_clear_bindings(stmt);
            if (!ok) {
                // Copied before the rollback, whose own result would replace the message.
                std::string error = sqlite3_errmsg(db_);
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                return error;
            }
        }
        if (!Step(commit_->get())) {
            std::string error = sqlite3_errmsg(db_);
            // A failed commit can leave the transaction open, and the next BEGIN would then fail.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return error;
        }
        return std::string();
    }

    // The reset makes the statement ready for its next use. The result is taken from the step, and
    // sqlite3_errmsg still describes that failure afterwards.
    static bool Step(sqlite3_stmt* stmt) {
        int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE;
    }

    // A longer wait means fewer transactions but more reports lost in a crash.
    static constexpr int BATCH_MS = 5;

    std::string path_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statement> upsert_;
    std::unique_ptr<Statement> begin_;
    std::unique_ptr<Statement> commit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Only what is not yet saved; entries_ holds the newest accepted report of each device, saved
    // or not. Both are guarded by mutex_, as are ranks_ and the two flags.
    std::unordered_map<std::string, Entry> pending_;
    bool stopping_ = false;
    bool writeFailed_ = false;
    std::thread writer_;
    std::unordered_map<std::string, Entry> entries_;
    RankTree ranks_;
};

}  // namespace

// Throws StoreError when the file cannot be opened, locked or read.
std::unique_ptr<LeaderboardStore> OpenSqliteStore(const std::string& path) {
    return std::make_unique<SqliteStore>(path);
}

}  // namespace qb::lbsvc
