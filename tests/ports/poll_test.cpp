// The per-frame poll: answers reach the real scene's game thread during a
// frame, and both bundles hand out every port.

#include <gtest/gtest.h>

#include "harness/harness.h"
#include "adapters/desktop/desktop_ports.h"
#include "ports_fixture.h"

namespace qb::test {
namespace {

TEST(PortsPoll, AnAnswerArrivesInTheNextFrameOfTheRealScene) {
    Harness h;
    HttpClient* http = h.scene->GetPorts().http;
    ASSERT_EQ(http, &h.ports.http);
    int answers = 0;
    http->Send({.method = "PUT", .url = "http://127.0.0.1/leaderboard/1/x/"}, [&](const HttpResponse& r) {
        EXPECT_TRUE(r.ok);
        ++answers;
    });
    h.Frames(1);
    EXPECT_EQ(answers, 0);
    ASSERT_TRUE(h.ports.http.Answer({.ok = true, .status = 200, .body = "{}"}));
    EXPECT_EQ(answers, 0) << "delivered outside a frame";
    h.Frames(1);
    EXPECT_EQ(answers, 1);
    h.Frames(3);
    EXPECT_EQ(answers, 1);
}

TEST(PortsPoll, BothBundlesSetEveryPort) {
    HeadlessPorts hp;
    Ports headless = hp.View();
    EXPECT_TRUE(headless.http && headless.notifications && headless.device && headless.deviceClock &&
                headless.settings);

    TempDir dir;
    WriteAll(dir.path / "settings.toml", "[links]\nterms = \"https://example.org/terms\"\n");
    DesktopPorts desktop(dir.path / "data", dir.path / "settings.toml");
    Ports view = desktop.View();
    ASSERT_TRUE(view.http && view.notifications && view.device && view.deviceClock && view.settings);
    EXPECT_EQ(view.settings->Get(settings::TERMS_LINK), "https://example.org/terms");
    EXPECT_EQ(view.device->AppVersion(), QUOBBEL_VERSION);
    PollPorts(view);  // nothing in flight: returns at once
    EXPECT_FALSE(view.http->Busy());
    // The device clock is the machine's local time.
    EXPECT_LT(std::abs(view.deviceClock->Now().SecondsSince(desktop.clock.Now())), 5.0);
}

}  // namespace
}  // namespace qb::test
