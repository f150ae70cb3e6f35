#pragma once

// The real game scene, built headless, for tests: frames, gestures, pause,
// resume, quit and a manual clock, with recorders for ads, analytics, audio
// and the log.

#include <memory>
#include <optional>
#include <string>

#include "app/scene/game_scene.h"
#include "app/play/headless_driver.h"
#include "adapters/headless/headless_ports.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace qb::test {

struct HarnessOptions {
    uint64_t seed = 1;
    // The 1st of a month: a new record's empty stamps read as that day, so
    // the daily bonus and the daily reward count as already had and nothing
    // comes up over the board at start-up. Tests of those pick another day.
    DateTime start = *DateTime::FromCivil(2026, 3, 1, 12, 0, 0);
    std::optional<std::string> saveText;  // stored under "save" before the scene is built
    bool boot = true;                      // Boot() in the constructor
    HttpClient* http = nullptr;            // in place of the scripted client (a real one)
};

class Harness {
public:
    explicit Harness(HarnessOptions options = {});
    ~Harness();  // tears the scene down (no quit step) and resets the statics

    HeadlessPorts ports;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<HeadlessDriver> driver;

    void Boot();
    void Step(float dt) { driver->Step(dt); }
    void Frames(long n) { driver->Frames(n); }
    void Wait(double seconds) { driver->Wait(seconds); }
    bool Drag(int from, int to) { return driver->DragSpot(from, to); }
    bool DragToDelete(int from) { return driver->DragSpotToDelete(from); }
    bool Click(const std::string& name) { return driver->Click(name); }
    void Back() { driver->Back(); }
    void Pause() { driver->Pause(); }
    void Resume() { driver->Resume(); }
    void Quit() { driver->Quit(); }
    void MoveClock(double seconds) { ports.clock.Advance(seconds); }

    // This scene's game state: its single instances and links.
    GameContext& G() { return Game(*scene); }
    DataManager& Dm() { return *G().dataManager; }

    Element* Find(const std::string& name) const { return scene->Find(name); }
    // Shown in hierarchy; false when there is no such element.
    bool Shown(const std::string& name) const;
    std::string TextOf(const std::string& name) const;  // "" when none
};

}  // namespace qb::test
