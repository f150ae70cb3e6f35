#include <gtest/gtest.h>

#include <set>

#include "adapters/headless/headless_ports.h"

namespace qb::test {
namespace {

TEST(SeededRandomTest, SameSeedSameSequence) {
    SeededRandom a(42), b(42), c(43);
    std::vector<int> sa, sb, sc;
    for (int i = 0; i < 20; ++i) {
        sa.push_back(a.Range(0, 1000));
        sb.push_back(b.Range(0, 1000));
        sc.push_back(c.Range(0, 1000));
    }
    EXPECT_EQ(sa, sb);
    EXPECT_NE(sa, sc);
    // Seeding again in mid-sequence starts a new sequence that depends on the new seed alone.
    a.Seed(7);
    b.Seed(7);
    EXPECT_EQ(a.Range(0.0f, 1.0f), b.Range(0.0f, 1.0f));
}

TEST(SeededRandomTest, IntRangeIsHalfOpenAndEmptyGivesMin) {
    SeededRandom r(1);
    std::set<int> seen;
    for (int i = 0; i < 500; ++i) {
        int v = r.Range(3, 7);
        ASSERT_GE(v, 3);
        ASSERT_LT(v, 7);
        seen.insert(v);
    }
    EXPECT_EQ(seen, (std::set<int>{3, 4, 5, 6}));
    // An empty or reversed range gives its lower argument instead of failing: both (5, 5) and (5,
    // 2) give 5.
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(5, 2), 5);
}

TEST(SeededRandomTest, FloatRangeReachesBothEnds) {
    // Each end has a chance of 1 in 2^24 + 1 per draw; with this seed both
    // come out within the first ten million draws (the sequence is fixed).
    SeededRandom r(9);
    // Float arguments pick the other overload, which includes its upper end, unlike the int one.
    // The loop stops as soon as both ends have come out.
    bool low = false, high = false;
    for (int i = 0; i < 10000000 && !(low && high); ++i) {
        float v = r.Range(0.25f, 0.75f);
        ASSERT_GE(v, 0.25f);
        ASSERT_LE(v, 0.75f);
        if (v == 0.25f) low = true;
        if (v == 0.75f) high = true;
    }
    EXPECT_TRUE(low);
    EXPECT_TRUE(high);
    EXPECT_EQ(r.Range(2.0f, 2.0f), 2.0f);
}

// Writes each callback down as one line of text, so a test can compare kind, placement and order
// at once. Error messages are left out, and any completion but Completed reads "other".
class Listener : public AdListener {
public:
    void OnAdLoaded(const std::string& p) override { seen.push_back("loaded " + p); }
    void OnAdFailedToLoad(const std::string& p, const std::string&) override {
        seen.push_back("loadfail " + p);
    }
    void OnAdShowComplete(const std::string& p, AdShowCompletion s) override {
        seen.push_back("shown " + p + (s == AdShowCompletion::Completed ? " completed" : " other"));
    }
    void OnAdShowFailure(const std::string& p, const std::string&) override {
        seen.push_back("showfail " + p);
    }
    std::vector<std::string> seen;
};

TEST(ScriptedAdServiceTest, ReportsGoToTheLastListenerOfThePlacement) {
    ScriptedAdService ads;
    Listener first, second;
    // A report returns whether it found a listener; nothing has been loaded or shown yet, so there
    // is none.
    EXPECT_FALSE(ads.ReportLoaded("Rewarded"));
    ads.Initialize("1234", true);
    EXPECT_TRUE(ads.IsInitialized());
    ads.Load("Rewarded", &first);
    EXPECT_TRUE(ads.ReportLoaded("Rewarded"));
    // Show replaces the listener given to Load, so even the later load failure goes to the second
    // one.
    ads.Show("Rewarded", &second);
    EXPECT_TRUE(ads.ReportShown("Rewarded", AdShowCompletion::Completed));
    // A report does not use the listener up: three in a row reach the same one.
    EXPECT_TRUE(ads.ReportShowFailed("Rewarded"));
    EXPECT_TRUE(ads.ReportLoadFailed("Rewarded"));
    EXPECT_FALSE(ads.ReportShown("Other", AdShowCompletion::Completed));
    EXPECT_EQ(first.seen, std::vector<std::string>{"loaded Rewarded"});
    EXPECT_EQ(second.seen, (std::vector<std::string>{"shown Rewarded completed",
                                                     "showfail Rewarded", "loadfail Rewarded"}));
    EXPECT_EQ(ads.loads, std::vector<std::string>{"Rewarded"});
    EXPECT_EQ(ads.shows, std::vector<std::string>{"Rewarded"});
}

TEST(RecordersTest, PrefsLogAndAnalyticsKeepWhatTheyAreGiven) {
    MemoryPrefs prefs;
    prefs.SetString("b", "2");
    prefs.SetString("a", "1");
    EXPECT_TRUE(prefs.HasKey("a"));
    EXPECT_EQ(prefs.GetString("missing"), "");
    // Keys come back sorted, not in the order they were set: "b" went in first.
    EXPECT_EQ(prefs.Keys(), (std::vector<std::string>{"a", "b"}));
    prefs.DeleteKey("a");
    EXPECT_FALSE(prefs.HasKey("a"));
    EXPECT_TRUE(prefs.Flush());
    EXPECT_EQ(prefs.flushCount, 1);

    RecordingLog log;
    log.Info("saved the game");
    log.Warn("could not read the save");
    // Contains looks for a part of a line, not a whole one.
    EXPECT_TRUE(log.Contains("read the"));
    EXPECT_FALSE(log.Contains("crash"));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(log.lines[1].warning);

    RecordingAnalytics analytics;
    // The value is spelled as int32_t so that it is stored as the type std::get asks for below;
    // std::get throws on any other.
    analytics.CustomEvent("levelUp", {{"level", int32_t{3}}});
    ASSERT_EQ(analytics.events.size(), 1u);
    EXPECT_EQ(std::get<int32_t>(analytics.events[0].parameters.at("level")), 3);
}

// Runs of game years keep only the recent calls, and still know how many
// came before them.
TEST(RecordersTest, KeepOnlyRecentBoundsEveryRecorder) {
    HeadlessPorts ports;
    ports.KeepOnlyRecent(4);
    for (int i = 0; i < 100; ++i) {
        ports.audio.PlayEffect("pop" + std::to_string(i));
        ports.log.Info("line");
        ports.analytics.CustomEvent("e", {});
        ports.ads.Load("Rewarded", nullptr);
        ports.ads.Show("Rewarded", nullptr);
        ports.http.Send(HttpRequest{}, [](const HttpResponse&) {});
    }
    // With a limit of 4 a list may hold up to 8 entries, so code that reads it must not count on
    // exactly 4.
    EXPECT_LE(ports.audio.effects.size(), 8u);
    // The oldest calls are the ones to go; the newest stays at the back.
    EXPECT_EQ(ports.audio.effects.back(), "pop99");
    // What was dropped and what is left add up to the 100 calls made, so the total is still known
    // after trimming.
    EXPECT_EQ(ports.audio.recent.dropped + ports.audio.effects.size(), 100u);
    EXPECT_LE(ports.log.lines.size(), 8u);
    EXPECT_LE(ports.analytics.events.size(), 8u);
    EXPECT_LE(ports.ads.loads.size(), 8u);
    EXPECT_EQ(ports.ads.recentLoads.dropped + ports.ads.loads.size(), 100u);
    EXPECT_LE(ports.ads.shows.size(), 8u);
    EXPECT_LE(ports.http.requests.size(), 8u);
    // By default every call stays.
    RecordingAudio all;
    for (int i = 0; i < 100; ++i) all.PlayEffect("pop");
    EXPECT_EQ(all.effects.size(), 100u);
}

}  // namespace
}  // namespace qb::test
