// The embedded store: one SQLite file in WAL mode, and every season's board
// in memory in an order-statistics tree, so a rank is a lookup and not a
// count over the table. One service process per file (an advisory lock on
// it says so; several processes share a Redis store instead), while other
// readers, such as an online backup, may open it at any time.
//
// A report is acknowledged only once it is committed. One thread of the
// store's own does every commit: it takes, in one transaction, whatever has
// gathered while its last commit ran (a group commit), and only then are
// those reports answered. Under load a batch holds many reports, so one
// commit's cost is shared by all, and the threads that read and answer
// requests never wait for the file.

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <spdlog/spdlog.h>

#include <sqlite3.h>

#include "server/store.h"

namespace qb::lbsvc {

namespace {

struct Entry {
    std::string name;
    double earned = 0.0;
    int64_t reportedMs = 0;
    bool bodySigned = false;
};

using Item = std::pair<const std::string, Entry>;

// A place in the ranking: the amount, and the device's entry for ties and
// for its name. Small, so a walk down the tree touches one cache line a
// step, and the entry's own text only where amounts are equal.
struct RankKey {
    double earned = 0.0;
    const Item* item = nullptr;
};

struct BetterFirst {
    bool operator()(const RankKey& a, const RankKey& b) const {
        if (a.earned != b.earned) {
            return a.earned > b.earned;
        }
        return a.item->first > b.item->first;
    }
};

using RankTree = __gnu_pbds::tree<RankKey, __gnu_pbds::null_type, BetterFirst, __gnu_pbds::rb_tree_tag,
                                  __gnu_pbds::tree_order_statistics_node_update>;

struct Board {
    Board() = default;
    // The tree points into this board's own map: a copy would point into
    // the other's.
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Entries never move in the map, so the tree points into it; a key
    // leaves the tree before its entry leaves the map.
    std::unordered_map<std::string, Entry> entries;
    RankTree ranks;
    // The best list as last built; most reports change nothing in it.
    TopList top;
    size_t topCount = 0;
    bool topValid = false;
    // The last of the built list: an entry worse than it, before and after
    // a change, leaves the list as it is. One comparison, not a walk down
    // the tree for a rank.
    RankKey cutoff;
    bool topFull = false;

    void Touched(const RankKey& key) {
        if (topValid && topCount > 0 && (!topFull || !BetterFirst{}(cutoff, key))) {
            topValid = false;
        }
    }

    // The entry of deviceId, made or changed.
    const Item& Put(const std::string& deviceId, Entry entry) {
        auto found = entries.find(deviceId);
        if (found != entries.end()) {
            Update(found, std::move(entry));
            return *found;
        }
        auto made = entries.emplace(deviceId, std::move(entry)).first;
        RankKey key{made->second.earned, &*made};
        Touched(key);
        ranks.insert(key);
        return *made;
    }

    void Update(std::unordered_map<std::string, Entry>::iterator found, Entry entry) {
        if (entry.earned != found->second.earned) {
            RankKey old{found->second.earned, &*found};
            Touched(old);
            ranks.erase(old);
            RankKey key{entry.earned, &*found};
            Touched(key);
            ranks.insert(key);
        } else if (entry.name != found->second.name) {
            Touched(RankKey{entry.earned, &*found});  // the list shows names
        }
        found->second = std::move(entry);
    }

    bool Erase(const std::string& deviceId) {
        auto found = entries.find(deviceId);
        if (found == entries.end()) {
            return false;
        }
        RankKey key{found->second.earned, &*found};
        Touched(key);
        ranks.erase(key);
        entries.erase(found);
        return true;
    }

    const TopList& Top(size_t count) {
        if (!topValid || count != topCount) {
            auto list = std::make_shared<std::vector<RankedPlayer>>();
            list->reserve(std::min(count, entries.size()));
            auto it = ranks.begin();
            for (; it != ranks.end() && list->size() < count; ++it) {
                list->push_back(RankedPlayer{it->item->second.name, it->earned});
            }
            // Full: as many as asked for, so an entry worse than the last
            // cannot get in. Otherwise every change may.
            topFull = count > 0 && list->size() == count;
            if (topFull) {
                --it;
                cutoff = *it;
            }
            top = std::move(list);
            topCount = count;
            topValid = true;
        }
        return top;
    }

    BoardRow Row(RankTree::const_iterator it, int64_t rank) const {
        return BoardRow{rank, it->item->first, it->item->second.name, it->earned};
    }
};

// A report waiting for its commit, and its answer as it will stand.
struct PendingReport {
    LeaderboardStore::SubmitDone done;
    Standing standing;
};

// One change for the file, in the order it was made in memory.
struct Change {
    // WAIT writes nothing: it completes once what was queued before it is.
    enum Kind { UPSERT, ERASE, RESET, BAN, UNBAN, WAIT } kind = WAIT;
    std::string season;
    std::string deviceId;
    Entry entry;
    std::function<void(std::exception_ptr)> done;
};

// The board's lock is held for a few walks down a tree, by every event-loop
// thread and the committer: one that finds it taken spins a little before it
// sleeps, as a sleep and its wake-up cost more than the wait.
class AdaptiveMutex {
public:
    AdaptiveMutex() {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&mutex_, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~AdaptiveMutex() { pthread_mutex_destroy(&mutex_); }
    AdaptiveMutex(const AdaptiveMutex&) = delete;
    AdaptiveMutex& operator=(const AdaptiveMutex&) = delete;
    void lock() { pthread_mutex_lock(&mutex_); }
    bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }
    void unlock() { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_;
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

void Bind(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

class SqliteStore final : public LeaderboardStore {
public:
    SqliteStore(const std::string& path, bool fullSync) : path_(path) {
        // One service process per file. flock and SQLite's own fcntl locks
        // do not meet, and this descriptor stays open until SQLite closed.
        lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd_ < 0) {
            throw StoreError("cannot open SQLite store " + path + ": " + std::strerror(errno));
        }
        if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(lockFd_);
            throw StoreError("SQLite store " + path + " is locked (another service process holds this file)");
        }
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            ::close(lockFd_);
            throw StoreError("cannot open SQLite store " + path + ": " + message);
        }
        try {
            sqlite3_busy_timeout(db_, 5000);
            Exec("PRAGMA journal_mode=WAL");
            // In WAL mode NORMAL loses nothing committed when the process
            // dies; FULL also syncs each commit for a power loss.
            Exec(fullSync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
            // Checkpoints (which sync the file) run on a thread of their
            // own, off the commits that answers wait for.
            Exec("PRAGMA wal_autocheckpoint=0");
            Exec("PRAGMA cache_size=-65536");
            Exec(
                "CREATE TABLE IF NOT EXISTS entries ("
                " season TEXT NOT NULL,"
                " device_id TEXT NOT NULL,"
                " name TEXT NOT NULL,"
                " earned REAL NOT NULL,"
                " reported_ms INTEGER NOT NULL,"
                " body_signed INTEGER NOT NULL DEFAULT 0,"
                " PRIMARY KEY (season, device_id)) WITHOUT ROWID");
            Exec("CREATE TABLE IF NOT EXISTS bans (device_id TEXT PRIMARY KEY) WITHOUT ROWID");
            Migrate();
            Load();
            begin_ = std::make_unique<Statement>(db_, "BEGIN IMMEDIATE");
            commit_ = std::make_unique<Statement>(db_, "COMMIT");
            upsert_ = std::make_unique<Statement>(
                db_,
                "INSERT INTO entries (season, device_id, name, earned, reported_ms, body_signed)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(season, device_id) DO UPDATE SET"
                " name = ?3, earned = ?4, reported_ms = ?5, body_signed = ?6");
            erase_ = std::make_unique<Statement>(db_, "DELETE FROM entries WHERE season = ?1 AND device_id = ?2");
            eraseDevice_ = std::make_unique<Statement>(db_, "DELETE FROM entries WHERE device_id = ?2");
            reset_ = std::make_unique<Statement>(db_, "DELETE FROM entries WHERE season = ?1");
            ban_ = std::make_unique<Statement>(db_, "INSERT OR IGNORE INTO bans (device_id) VALUES (?2)");
            unban_ = std::make_unique<Statement>(db_, "DELETE FROM bans WHERE device_id = ?2");
        } catch (const StoreError& e) {
            Close();
            throw StoreError("SQLite store " + path + ": " + e.what());
        }
        committer_ = std::thread([this] { CommitLoop(); });
        checkpointer_ = std::thread([this] { CheckpointLoop(); });
    }

    ~SqliteStore() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        // The committer writes what is still queued (one last try after a
        // failed write) before it ends.
        work_.notify_all();
        committer_.join();
        checkpointWake_.notify_all();
        checkpointer_.join();
        // The last checkpoint folds the WAL back into the file.
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        Close();
    }

    void SubmitAsync(const Report& report, RiseBound bound, size_t topCount, SubmitDone done) override {
        // Made before the lock, so the time under it is the board's alone.
        auto pending = std::make_shared<PendingReport>();
        pending->done = std::move(done);
        Standing& standing = pending->standing;
        Change change;
        change.season = report.season;
        change.deviceId = report.deviceId;
        change.done = [pending](std::exception_ptr error) {
            pending->done(error ? Standing{} : std::move(pending->standing), error);
        };
        bool wake = false;
        bool queued = false;
        {
            std::unique_lock lock(mutex_);
            if (writeFailed_) {
                lock.unlock();
                pending->done({}, std::make_exception_ptr(StoreError("SQLite store " + path_ + " cannot be written")));
                return;
            }
            Board& board = boards_[report.season];
            auto found = board.entries.find(report.deviceId);
            const Item* item = found != board.entries.end() ? &*found : nullptr;
            if (!banned_.empty() && banned_.count(report.deviceId)) {
                standing.status = SubmitStatus::BANNED;
            } else if (found != board.entries.end()) {
                const Entry& last = found->second;
                standing.lastEarned = last.earned;
                standing.name = last.name;
                if (last.bodySigned && !report.bodySigned) {
                    standing.status = SubmitStatus::SIGNATURE_REQUIRED;
                } else if (report.earned < last.earned) {
                    standing.status = SubmitStatus::KEPT_BEST;
                } else if (!RiseAllowed(last.earned, last.reportedMs, report.earned, report.nowMs, bound)) {
                    standing.status = SubmitStatus::RISE_TOO_FAST;
                }
            }
            if (standing.status == SubmitStatus::ACCEPTED) {
                change.kind = Change::UPSERT;
                change.entry = Entry{report.name, report.earned, report.nowMs,
                                     report.bodySigned || (found != board.entries.end() && found->second.bodySigned)};
                if (found != board.entries.end()) {
                    board.Update(found, change.entry);
                } else {
                    item = &board.Put(report.deviceId, change.entry);
                }
                standing.lastEarned = report.earned;
                standing.name = report.name;
            }
            if (standing.status == SubmitStatus::ACCEPTED || standing.status == SubmitStatus::KEPT_BEST) {
                standing.rank =
                    static_cast<int64_t>(board.ranks.order_of_key(RankKey{standing.lastEarned, item})) + 1;
                standing.top = board.Top(topCount);
                // A kept entry is answered as it stands: only once whatever
                // made it so is committed too (a WAIT writes nothing).
                queued = true;
                wake = Enqueue(std::move(change));
            }
        }
        if (wake) {
            work_.notify_one();
        } else if (!queued) {
            pending->done(std::move(standing), nullptr);
        }
    }

    Page Top(const std::string& season, int64_t offset, int64_t limit) override {
        std::lock_guard lock(mutex_);
        Page page;
        auto board = boards_.find(season);
        if (board == boards_.end()) {
            return page;
        }
        const RankTree& ranks = board->second.ranks;
        page.total = static_cast<int64_t>(ranks.size());
        if (offset >= page.total) {
            return page;
        }
        auto it = ranks.find_by_order(static_cast<size_t>(offset));
        for (int64_t rank = offset + 1; it != ranks.end() && static_cast<int64_t>(page.rows.size()) < limit;
             ++it, ++rank) {
            page.rows.push_back(board->second.Row(it, rank));
        }
        return page;
    }

    Page Around(const std::string& season, const std::string& deviceId, int64_t count) override {
        std::lock_guard lock(mutex_);
        Page page;
        auto board = boards_.find(season);
        if (board == boards_.end()) {
            return page;
        }
        const RankTree& ranks = board->second.ranks;
        page.total = static_cast<int64_t>(ranks.size());
        auto found = board->second.entries.find(deviceId);
        if (found == board->second.entries.end()) {
            return page;
        }
        int64_t at = static_cast<int64_t>(ranks.order_of_key(RankKey{found->second.earned, &*found}));
        int64_t first = std::max<int64_t>(0, at - count);
        auto it = ranks.find_by_order(static_cast<size_t>(first));
        for (int64_t index = first; it != ranks.end() && index <= at + count; ++it, ++index) {
            page.rows.push_back(board->second.Row(it, index + 1));
        }
        return page;
    }

    int64_t Size(const std::string& season) override {
        std::lock_guard lock(mutex_);
        auto board = boards_.find(season);
        return board == boards_.end() ? 0 : static_cast<int64_t>(board->second.entries.size());
    }

    bool Remove(const std::string& season, const std::string& deviceId) override {
        std::future<void> written;
        {
            std::lock_guard lock(mutex_);
            auto board = boards_.find(season);
            if (board == boards_.end() || !board->second.Erase(deviceId)) {
                return false;
            }
            written = EnqueueWaited(Change{Change::ERASE, season, deviceId, {}, {}});
        }
        written.get();
        return true;
    }

    void Ban(const std::string& deviceId, bool banned) override {
        std::future<void> written;
        {
            std::lock_guard lock(mutex_);
            if (banned) {
                banned_.insert(deviceId);
                for (auto& [season, board] : boards_) {
                    board.Erase(deviceId);
                }
            } else {
                banned_.erase(deviceId);
            }
            written = EnqueueWaited(Change{banned ? Change::BAN : Change::UNBAN, {}, deviceId, {}, {}});
        }
        written.get();
    }

    int64_t Reset(const std::string& season) override {
        std::future<void> written;
        int64_t removed = 0;
        {
            std::lock_guard lock(mutex_);
            auto board = boards_.find(season);
            if (board != boards_.end()) {
                removed = static_cast<int64_t>(board->second.entries.size());
                boards_.erase(board);
            }
            written = EnqueueWaited(Change{Change::RESET, season, {}, {}, {}});
        }
        written.get();
        return removed;
    }

    bool AllowRequest(const std::string& address, double perSecond, double burst, int64_t) override {
        return limiter_.Allow(address, perSecond, burst, std::chrono::steady_clock::now());
    }

    bool Healthy() override {
        std::lock_guard lock(mutex_);
        return !writeFailed_;
    }

    int64_t QueueDepth() const override { return queueDepth_.load(); }
    int64_t LastBatchSize() const override { return lastBatch_.load(); }

    std::string Describe() const override { return "sqlite:" + path_; }

private:
    void Close() {
        upsert_.reset();
        erase_.reset();
        eraseDevice_.reset();
        reset_.reset();
        ban_.reset();
        unban_.reset();
        begin_.reset();
        commit_.reset();
        sqlite3_close(db_);
        db_ = nullptr;
        if (lockFd_ >= 0) {
            ::close(lockFd_);
            lockFd_ = -1;
        }
    }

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

    // A file from before seasons held one board: it becomes the first season.
    void Migrate() {
        Statement old(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'players'");
        if (sqlite3_step(old.get()) != SQLITE_ROW) {
            return;
        }
        Exec("BEGIN IMMEDIATE");
        try {
            std::string sql = std::string("INSERT OR IGNORE INTO entries (season, device_id, name, earned, reported_ms)"
                                          " SELECT '") + DEFAULT_SEASON +
                              "', device_id, name, earned, reported_ms FROM players";
            Exec(sql.c_str());
            Exec("DROP TABLE players");
            Exec("COMMIT");
        } catch (const StoreError&) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void Load() {
        Statement select(db_, "SELECT season, device_id, name, earned, reported_ms, body_signed FROM entries");
        int rc;
        auto text = [&](sqlite3_stmt* stmt, int column) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
        };
        while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
            sqlite3_stmt* s = select.get();
            boards_[text(s, 0)].Put(text(s, 1), Entry{text(s, 2), sqlite3_column_double(s, 3),
                                                      sqlite3_column_int64(s, 4), sqlite3_column_int(s, 5) != 0});
        }
        if (rc != SQLITE_DONE) {
            throw StoreError(sqlite3_errmsg(db_));
        }
        Statement bans(db_, "SELECT device_id FROM bans");
        while ((rc = sqlite3_step(bans.get())) == SQLITE_ROW) {
            banned_.insert(text(bans.get(), 0));
        }
        if (rc != SQLITE_DONE) {
            throw StoreError(sqlite3_errmsg(db_));
        }
    }

    // With mutex_ held. True when the committer is to be woken (once the
    // caller let go of mutex_): it waits for work. While it commits, what
    // comes in gathers for its next batch, so there is no time to wait for
    // a batch to fill.
    bool Enqueue(Change change) {
        queue_.push_back(std::move(change));
        queueDepth_.store(static_cast<int64_t>(queue_.size()), std::memory_order_relaxed);
        return committerWaiting_;
    }

    // With mutex_ held: an operator's change, its future ready once written.
    std::future<void> EnqueueWaited(Change change) {
        auto promise = std::make_shared<std::promise<void>>();
        std::future<void> future = promise->get_future();
        change.done = [promise](std::exception_ptr error) {
            if (error) {
                promise->set_exception(error);
            } else {
                promise->set_value();
            }
        };
        if (Enqueue(std::move(change))) {
            work_.notify_one();
        }
        return future;
    }

    // A second connection copies committed pages from the WAL into the file
    // now and then; it never blocks the writer (PASSIVE), and a reader in
    // the way only delays it.
    void CheckpointLoop() {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            spdlog::error("SQLite store {}: no checkpoint connection: {}", path_, db ? sqlite3_errmsg(db) : "");
            sqlite3_close(db);
            return;
        }
        sqlite3_busy_timeout(db, 100);
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            checkpointWake_.wait_for(lock, std::chrono::milliseconds(CHECKPOINT_MS), [this] { return stopping_; });
            if (stopping_) {
                break;
            }
            lock.unlock();
            int walFrames = 0;
            int copied = 0;
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &walFrames, &copied);
            lock.lock();
        }
        lock.unlock();
        sqlite3_close(db);
    }

    // The committer: one batch after the other, each as soon as the last
    // one is written and answered. After a failed write it tries again now
    // and then; at the end it writes what is left, once more if need be.
    void CommitLoop() {
        std::vector<Change> batch;
        std::unique_lock lock(mutex_);
        for (;;) {
            if (writeFailed_ && !stopping_) {
                committerWaiting_ = true;
                work_.wait_for(lock, std::chrono::milliseconds(CHECKPOINT_MS), [this] { return stopping_; });
            } else {
                committerWaiting_ = true;
                work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            }
            committerWaiting_ = false;
            if (queue_.empty()) {
                if (stopping_) {
                    break;
                }
                continue;
            }
            const bool last = stopping_;
            batch.swap(queue_);
            queueDepth_.store(0, std::memory_order_relaxed);
            lock.unlock();
            std::string error = WriteBatch(batch);
            lastBatch_.store(static_cast<int64_t>(batch.size()), std::memory_order_relaxed);
            std::exception_ptr failure;
            if (!error.empty()) {
                spdlog::error("SQLite store {}: {}", path_, error);
                failure = std::make_exception_ptr(StoreError("SQLite store " + path_ + ": " + error));
            }
            for (Change& change : batch) {
                if (change.done) {
                    change.done(failure);
                    change.done = nullptr;
                }
            }
            lock.lock();
            if (failure) {
                // Memory already holds these changes: they are written
                // again first, and new reports are refused until a write
                // succeeds.
                writeFailed_ = true;
                batch.insert(batch.end(), std::make_move_iterator(queue_.begin()),
                             std::make_move_iterator(queue_.end()));
                queue_.swap(batch);
                queueDepth_.store(static_cast<int64_t>(queue_.size()), std::memory_order_relaxed);
            } else {
                writeFailed_ = false;
            }
            batch.clear();
            if (last) {
                break;
            }
        }
    }

    std::string WriteBatch(const std::vector<Change>& batch) {
        if (std::all_of(batch.begin(), batch.end(), [](const Change& c) { return c.kind == Change::WAIT; })) {
            return std::string();
        }
        if (!Step(begin_->get())) {
            return sqlite3_errmsg(db_);
        }
        for (const Change& change : batch) {
            if (change.kind == Change::WAIT) {
                continue;
            }
            sqlite3_stmt* stmt = nullptr;
            switch (change.kind) {
                case Change::UPSERT: stmt = upsert_->get(); break;
                case Change::ERASE: stmt = erase_->get(); break;
                case Change::RESET: stmt = reset_->get(); break;
                case Change::BAN: stmt = ban_->get(); break;
                case Change::UNBAN: stmt = unban_->get(); break;
                case Change::WAIT: break;
            }
            if (change.kind == Change::UPSERT || change.kind == Change::ERASE || change.kind == Change::RESET) {
                Bind(stmt, 1, change.season);
            }
            if (change.kind != Change::RESET) {
                Bind(stmt, 2, change.deviceId);
            }
            if (change.kind == Change::UPSERT) {
                Bind(stmt, 3, change.entry.name);
                sqlite3_bind_double(stmt, 4, change.entry.earned);
                sqlite3_bind_int64(stmt, 5, change.entry.reportedMs);
                sqlite3_bind_int(stmt, 6, change.entry.bodySigned ? 1 : 0);
            }
            bool ok = Step(stmt);
            sqlite3_clear_bindings(stmt);
            if (ok && change.kind == Change::BAN) {
                ok = Step(BindDevice(eraseDevice_->get(), change.deviceId));
            }
            if (!ok) {
                std::string error = sqlite3_errmsg(db_);
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                return error;
            }
        }
        if (!Step(commit_->get())) {
            std::string error = sqlite3_errmsg(db_);
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return error;
        }
        return std::string();
    }

    static sqlite3_stmt* BindDevice(sqlite3_stmt* stmt, const std::string& deviceId) {
        Bind(stmt, 2, deviceId);
        return stmt;
    }

    static bool Step(sqlite3_stmt* stmt) {
        int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return rc == SQLITE_DONE;
    }

    std::string path_;
    int lockFd_ = -1;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statement> upsert_, erase_, eraseDevice_, reset_, ban_, unban_, begin_, commit_;
    mutable AdaptiveMutex mutex_;
    std::condition_variable_any work_;
    bool committerWaiting_ = false;
    std::vector<Change> queue_;
    std::atomic<int64_t> queueDepth_{0};
    std::atomic<int64_t> lastBatch_{0};
    bool stopping_ = false;
    bool writeFailed_ = false;
    std::condition_variable_any checkpointWake_;
    std::thread committer_;
    std::thread checkpointer_;
    static constexpr int CHECKPOINT_MS = 200;
    std::unordered_map<std::string, Board> boards_;
    std::unordered_set<std::string> banned_;
    RateLimiter limiter_;
};

}  // namespace

std::unique_ptr<LeaderboardStore> OpenSqliteStore(const std::string& path, bool fullSync) {
    return std::make_unique<SqliteStore>(path, fullSync);
}

std::string BackupSqlite(const std::string& path, const std::string& out) {
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    const std::string partial = out + ".partial";
    auto fail = [&](const std::string& what) {
        sqlite3_close(source);
        sqlite3_close(target);
        std::remove(partial.c_str());
        return what;
    };
    if (sqlite3_open_v2(path.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        return fail("cannot open " + path + ": " + (source ? sqlite3_errmsg(source) : "out of memory"));
    }
    sqlite3_busy_timeout(source, 5000);
    std::remove(partial.c_str());
    if (sqlite3_open_v2(partial.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        return fail("cannot create " + partial + ": " + (target ? sqlite3_errmsg(target) : "out of memory"));
    }
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup) {
        return fail(std::string("cannot start the backup: ") + sqlite3_errmsg(target));
    }
    int rc;
    // Small steps, so the service's commits go on between them; a step that
    // meets a commit starts again from where the source changed.
    while ((rc = sqlite3_backup_step(backup, 256)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (rc != SQLITE_OK) {
            sqlite3_sleep(5);
        }
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        return fail(std::string("backup failed: ") + sqlite3_errstr(rc));
    }
    // The copy is a plain file on its own, with no WAL beside it.
    char* error = nullptr;
    if (sqlite3_exec(target, "PRAGMA journal_mode=DELETE", nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "journal mode";
        sqlite3_free(error);
        return fail("cannot finish " + partial + ": " + message);
    }
    bool ok = false;
    {
        Statement check(target, "PRAGMA quick_check");
        const unsigned char* verdict = sqlite3_step(check.get()) == SQLITE_ROW ? sqlite3_column_text(check.get(), 0) : nullptr;
        ok = verdict && std::string(reinterpret_cast<const char*>(verdict)) == "ok";
    }
    if (!ok) {
        return fail("the copy " + partial + " does not pass its check");
    }
    sqlite3_close(source);
    source = nullptr;
    if (sqlite3_close(target) != SQLITE_OK) {
        target = nullptr;
        return fail("cannot close " + partial);
    }
    target = nullptr;
    if (std::rename(partial.c_str(), out.c_str()) != 0) {
        return fail("cannot move the copy to " + out + ": " + std::strerror(errno));
    }
    return std::string();
}

}  // namespace qb::lbsvc
