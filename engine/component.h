#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace qb {

class Element;
class Scene;
struct Ports;

// Game code attached to an element. The scene runs the steps in this order:
// Awake for every component (creation order) before any Start; OnEnable when
// the component becomes active in hierarchy; Start once, before its first
// Update, and only once its element is active in hierarchy; Update every frame
// while active in hierarchy; OnDisable when it stops being active;
// OnApplicationPause(true/false) on pause and resume; OnApplicationQuit on quit.
class Component {
public:
    virtual ~Component();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The base step does nothing; the scene notes that and stops calling it.
    virtual void Update(float /*dt*/) { noFrameStep_ = true; }
    virtual void OnDisable() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

    // Seconds of game time during which this component's per-frame steps
    // will change nothing that is drawn or that leaves the scene, if the
    // player does nothing meanwhile. The steps still run every frame (their
    // countdowns are summed frame by frame); the window uses the answer to
    // sleep instead of drawing and looking. 0 (the default) means "changes
    // every frame"; NOTHING_DUE means "only when something else acts".
    // An answer may be early (one wasted wake-up) but never late.
    static constexpr float NOTHING_DUE = std::numeric_limits<float>::infinity();
    virtual float SecondsUntilChange() const { return 0.0f; }

    Element* GetElement() const { return element_; }
    Scene* GetScene() const { return scene_; }
    Ports& GetPorts() const;  // the scene's platform ports
    bool IsActiveAndEnabled() const;
    bool HasStarted() const { return started_; }

    // Switched off, a component keeps its element, delays and timers but gets
    // no start-up or per-frame step until it is switched on again.
    bool enabled = true;

    // A delay in game time owned by this component: runs `fn` once `seconds`
    // of frame time have passed. It dies with the component and when the
    // component's element stops being active in hierarchy (like a coroutine).
    // A delay added while delays are being run counts from the next frame.
    // Returns an id for CancelDelay.
    int After(float seconds, std::function<void()> fn);
    void CancelDelay(int id);
    void CancelAllDelays();

    // A repeating timer: first call after `first` seconds, then every `period`
    // seconds of game time. Unlike delays it keeps running while the element is
    // hidden; it stops only with the component.
    int Every(float first, float period, std::function<void()> fn);
    void CancelTimer(int id);

    // A token that expires when this component is destroyed, for answers
    // that may come after it is gone (a network reply): a callback holding
    // it checks it before touching the component.
    std::weak_ptr<const void> Lifetime();

private:
    friend class Scene;
    Element* element_ = nullptr;
    Scene* scene_ = nullptr;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledNotified_ = false;  // OnEnable ran and OnDisable has not since
    bool noFrameStep_ = false;      // the base Update ran: there is no per-frame step
    std::shared_ptr<const void> lifetime_;  // made when first asked for
};

}  // namespace qb
