#include "app/play/headless_driver.h"

#include <algorithm>
#include <cmath>

#include "app/scene/names.h"
#include "board/board_manager.h"
#include "board/object_on_board.h"
#include "engine/element.h"
#include "engine/quit_signal.h"
#include "state/game_context.h"

namespace qb {

namespace {

// Enough intermediate points that the press turns into a drag (the first move
// already passes the drag threshold for any real distance) and the view
// follows the pointer as under a finger.
constexpr int DRAG_MOVE_STEPS = 5;
constexpr int DRIVER_POINTER = 0;

// The spot as the builder handed it to the board; by its name in a scene of
// spots without the game's board.
Element* SpotElement(Scene& scene, int spot) {
    if (BoardManager* board = Game(scene).boardManager) {
        if (spot < 0 || static_cast<size_t>(spot) >= board->spotViews.size()) return nullptr;
        return board->spotViews[static_cast<size_t>(spot)].spot;
    }
    return spot < 0 ? nullptr : scene.Find(names::Spot(spot));
}

// Where a press grabs whatever stands on the spot: the centre of the
// container that holds its object view.
Element* SpotContainer(Scene& scene, int spot) {
    if (BoardManager* board = Game(scene).boardManager) {
        const SpotViews& views = board->spotViews[static_cast<size_t>(spot)];
        if (views.object != nullptr && views.object->GetElement()->Parent() != nullptr) {
            return views.object->GetElement()->Parent();
        }
        return views.spot;
    }
    Element* container = scene.Find(names::SpotContainer(spot));
    return container != nullptr ? container : scene.Find(names::Spot(spot));
}

// Drags whatever stands on spot `from` onto `target`, then one frame. False
// when either is missing.
bool DragFromSpot(HeadlessDriver& driver, int from, const Element* target) {
    Element* fromSpot = SpotElement(driver.scene, from);
    if (fromSpot == nullptr || target == nullptr) return false;
    Element* container = SpotContainer(driver.scene, from);
    Vec3 start = container != nullptr ? container->WorldPosition() : fromSpot->WorldPosition();
    driver.DragWorld(start, target->WorldPosition());
    driver.Frame();
    return true;
}

}  // namespace

HeadlessDriver::HeadlessDriver(Scene& sceneToDrive, HeadlessPorts& headlessPorts, float frame)
    : frameTime(frame), scene(sceneToDrive), ports(headlessPorts) {}

void HeadlessDriver::Frame() { Step(frameTime); }

void HeadlessDriver::Step(float dt) {
    PollPorts(scene.GetPorts());
    StepScene(dt);
    plannedFrames_ = 1;
}

long HeadlessDriver::SleepingFrames(long count, const std::function<void()>& look) {
    // As long a sleep as the scene allows: the window's one-second cap only
    // bounds how late it sees a quit, it changes no step.
    constexpr long MOST_QUIET_FRAMES = 1L << 30;
    long done = 0;
    long wakes = 0;
    while (done < count && !QuitSignalled()) {
        ++wakes;
        PollPorts(scene.GetPorts());
        const long n = std::min(plannedFrames_, count - done);
        for (long i = 0; i < n; ++i) StepScene(frameTime);
        done += n;
        plannedFrames_ -= n;
        if (plannedFrames_ > 0) break;  // the caller acts before the wake-up was due
        if (look) look();
        const float until = std::min(scene.SecondsUntilChange(), SecondsUntilPortsDue(scene.GetPorts()));
        plannedFrames_ = Scene::QuietFrames(until, frameTime, MOST_QUIET_FRAMES) + 1;
    }
    return wakes;
}

void HeadlessDriver::StepScene(float dt) {
    scene.Step(dt);
    // 1/60 s rounded to the clock's milliseconds would be 17 ms a frame, two
    // percent fast; pass on whole milliseconds and carry the rest.
    clockCarryMs_ += static_cast<double>(dt) * 1000.0;
    double whole = std::floor(clockCarryMs_);
    clockCarryMs_ -= whole;
    ports.clock.Advance(whole / 1000.0);
}

void HeadlessDriver::Frames(long count) {
    // A quit signal ends the run early; the caller runs the quit step.
    for (long i = 0; i < count && !QuitSignalled(); ++i) Frame();
}

void HeadlessDriver::Wait(double seconds) {
    if (!(seconds > 0.0) || !(frameTime > 0.0f)) return;
    // Sum in double: thousands of float frame times would drift.
    double passed = 0.0;
    const double step = frameTime;
    // A hair of tolerance so that `wait 1` at 1/60 s is 60 frames, not 61.
    while (passed < seconds - 1e-9 && !QuitSignalled()) {
        Frame();
        passed += step;
    }
}

void HeadlessDriver::DragWorld(Vec3 fromWorld, Vec3 toWorld) {
    const Camera& camera = scene.MainCamera();
    Vec2 from = camera.WorldToScreenPoint(fromWorld);
    Vec2 to = camera.WorldToScreenPoint(toWorld);
    scene.PointerDown(DRIVER_POINTER, from);
    for (int i = 1; i <= DRAG_MOVE_STEPS; ++i) {
        float k = static_cast<float>(i) / static_cast<float>(DRAG_MOVE_STEPS);
        Vec2 p{from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k};
        scene.PointerMove(DRIVER_POINTER, p);
    }
    scene.PointerUp(DRIVER_POINTER, to);
}

bool HeadlessDriver::DragSpot(int from, int to) {
    return DragFromSpot(*this, from, SpotElement(scene, to));
}

bool HeadlessDriver::DragSpotToDelete(int from) {
    return DragFromSpot(*this, from, scene.Find(names::DELETE_BUTTON));
}

bool HeadlessDriver::Click(const std::string& elementName) { return scene.Click(elementName); }

void HeadlessDriver::Back() {
    // The back key counts for the frame it is reported in.
    scene.PressBack();
    Frame();
}

bool HeadlessDriver::Key(qb::Key key) {
    const bool taken = scene.KeyDown(key);
    Frame();
    return taken;
}

void HeadlessDriver::Pause() { scene.Pause(); }
void HeadlessDriver::Resume() { scene.Resume(); }
void HeadlessDriver::Quit() { scene.Quit(); }

}  // namespace qb
