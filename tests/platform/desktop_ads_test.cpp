// The desktop ad stand-in on a fake clock: loads report after a moment, a
// show counts down and completes, closing early skips, failures come at the
// configured rate, and every report arrives from a poll.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/desktop/desktop_ads.h"

namespace qb {
namespace {

class Journal : public AdListener {
public:
    void OnAdLoaded(const std::string& p) override { lines.push_back("loaded " + p); }
    void OnAdFailedToLoad(const std::string& p, const std::string&) override { lines.push_back("loadfail " + p); }
    void OnAdShowStart(const std::string& p) override { lines.push_back("start " + p); }
    void OnAdShowComplete(const std::string& p, AdShowCompletion s) override {
        lines.push_back(std::string(s == AdShowCompletion::Completed ? "completed " : "skipped ") + p);
    }
    void OnAdShowFailure(const std::string& p, const std::string& why) override {
        lines.push_back("showfail " + p + ": " + why);
        if (showAgainOnFailure && retries-- > 0) ads->Show(p, this);
    }
    std::vector<std::string> lines;
    DesktopAdService* ads = nullptr;
    bool showAgainOnFailure = false;
    int retries = 0;
};

using Lines = std::vector<std::string>;

TEST(DesktopAds, LoadReportsAfterAMomentAndOnlyFromAPoll) {
    DesktopAdService ads;
    Journal j;
    ads.Initialize("desktop", false);
    EXPECT_TRUE(ads.IsInitialized());
    ads.Poll(100.0);  // any clock: the first poll sets the base
    ads.Load("rewardedVideo", &j);
    EXPECT_TRUE(j.lines.empty()) << "never from inside Load";
    ads.Poll(100.0 + DesktopAdService::LOAD_SECONDS - 0.01);
    EXPECT_TRUE(j.lines.empty());
    EXPECT_FALSE(ads.IsLoaded("rewardedVideo"));
    ads.Poll(100.0 + DesktopAdService::LOAD_SECONDS);
    EXPECT_EQ(j.lines, (Lines{"loaded rewardedVideo"}));
    EXPECT_TRUE(ads.IsLoaded("rewardedVideo"));
    ads.Poll(200.0);
    EXPECT_EQ(j.lines.size(), 1u) << "reported once";

    // Asked before the window's first poll: counted from that poll.
    DesktopAdService early;
    Journal k;
    early.Load("offline", &k);
    early.Poll(50.0);
    EXPECT_TRUE(k.lines.empty());
    early.Poll(50.0 + DesktopAdService::LOAD_SECONDS);
    EXPECT_EQ(k.lines, (Lines{"loaded offline"}));
}

TEST(DesktopAds, ShowCountsDownAndCompletesOrIsSkippedWhenClosed) {
    DesktopAdService ads;
    Journal j;
    ads.Poll(0.0);
    ads.Load("x2", &j);
    ads.Poll(1.0);
    j.lines.clear();

    ads.Show("x2", &j);
    EXPECT_TRUE(ads.Showing()) << "the panel is up at once";
    EXPECT_EQ(ads.ShowingPlacement(), "x2");
    ads.Poll(1.0);
    EXPECT_EQ(j.lines, (Lines{"start x2"}));
    ads.Poll(3.5);
    EXPECT_DOUBLE_EQ(ads.SecondsLeft(), 2.5);
    ads.Poll(1.0 + DesktopAdService::SHOW_SECONDS - 0.001);
    EXPECT_TRUE(ads.Showing());
    ads.Poll(1.0 + DesktopAdService::SHOW_SECONDS);
    EXPECT_FALSE(ads.Showing());
    EXPECT_EQ(j.lines, (Lines{"start x2", "completed x2"}));

    // Watched again without a new load; closed early this time.
    j.lines.clear();
    ads.Show("x2", &j);
    ads.Poll(10.0);
    ads.Close();
    EXPECT_FALSE(ads.Showing());
    ads.Close();  // a second close does nothing
    ads.Poll(10.0);
    ads.Poll(30.0);
    EXPECT_EQ(j.lines, (Lines{"start x2", "skipped x2"}));

    // Closed in the same frame it was shown: still start, then skipped.
    j.lines.clear();
    ads.Show("x2", &j);
    ads.Close();
    ads.Poll(31.0);
    EXPECT_EQ(j.lines, (Lines{"start x2", "skipped x2"}));
}

TEST(DesktopAds, ShowsThatCannotStartFailWithAReason) {
    DesktopAdService ads;
    Journal j;
    ads.Poll(0.0);
    ads.Show("never_loaded", &j);
    EXPECT_FALSE(ads.Showing());
    ads.Poll(0.0);
    EXPECT_EQ(j.lines, (Lines{"showfail never_loaded: The ad is not loaded"}));

    ads.Load("a", &j);
    ads.Load("b", &j);
    ads.Poll(1.0);
    j.lines.clear();
    ads.Show("a", &j);
    ads.Show("b", &j);  // one at a time
    ads.Poll(1.0);
    EXPECT_EQ(j.lines, (Lines{"start a", "showfail b: Another ad is showing"}));
}

TEST(DesktopAds, FailureRateIsClampedAndHonoured) {
    struct Case {
        double rate, effective;
    };
    for (Case c : {Case{-1.0, 0.0}, Case{0.25, 0.25}, Case{7.0, 1.0}, Case{NAN, 0.0}}) {
        EXPECT_DOUBLE_EQ(DesktopAdService(c.rate).FailureRate(), c.effective) << c.rate;
    }

    DesktopAdService always(1.0, 7);
    Journal j;
    always.Poll(0.0);
    always.Load("p", &j);
    always.Poll(1.0);
    always.Show("p", &j);
    EXPECT_FALSE(always.Showing());
    always.Poll(1.0);
    EXPECT_EQ(j.lines.back(), "showfail p: The ad could not be shown");

    // A listener that asks again from inside its report is answered on the
    // next poll, not within the same one.
    j.ads = &always;
    j.showAgainOnFailure = true;
    j.retries = 3;
    j.lines.clear();
    always.Show("p", &j);
    always.Poll(2.0);
    EXPECT_EQ(j.lines.size(), 1u);
    always.Poll(3.0);
    always.Poll(4.0);
    always.Poll(5.0);
    always.Poll(6.0);
    EXPECT_EQ(j.lines.size(), 4u);

    DesktopAdService half(0.5, 12345);
    half.Poll(0.0);
    half.Load("p", nullptr);  // no listener: nothing breaks
    half.Poll(1.0);
    int failed = 0;
    for (int i = 0; i < 400; ++i) {
        half.Show("p", nullptr);
        if (!half.Showing()) {
            ++failed;
        } else {
            half.Close();
        }
        half.Poll(1.0 + i);
    }
    EXPECT_GT(failed, 140);
    EXPECT_LT(failed, 260);
}

}  // namespace
}  // namespace qb
