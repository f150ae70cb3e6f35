#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/component.h"
#include "engine/element.h"
#include "engine/keys.h"
#include "engine/particles.h"
#include "engine/ports.h"

namespace qb {

// What a game keeps per scene (its single instances and the links between
// its subsystems). The engine only owns it, so two scenes in one process
// never share game state.
class SceneContext {
public:
    virtual ~SceneContext() = default;
};

// Builds one row (an element subtree with its components) under `parent`.
using ElementTemplate = std::function<Element*(Scene& scene, Element* parent)>;

// The one scene of the game: owns every element and component for the whole
// run, runs their lifecycle steps and the frame loop, routes pointer input.
class Scene {
public:
    explicit Scene(Ports ports);
    ~Scene();  // runs no lifecycle step; call Quit() first for a real quit
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Ports& GetPorts() { return ports_; }
    Element* Root() { return root_; }
    Camera& MainCamera() { return camera_; }

    // The game's per-scene state, made on first use and destroyed after every
    // component, so destructors may still detach from it.
    template <class T>
    T& Context() {
        if (!context_) context_ = std::make_unique<T>();
        return static_cast<T&>(*context_);
    }

    // Building -------------------------------------------------------------------
    Element* CreateElement(const std::string& name, Element* parent = nullptr);  // nullptr: root
    // Adds a component; its creation order is the order of these calls. Before
    // Boot() its Awake waits for Boot; after Boot (rows, late additions) Awake
    // and OnEnable run at once and Start before its first Update.
    template <class T, class... Args>
    T* AddComponent(Element* element, Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        Attach(element, std::move(owned));
        return raw;
    }
    Animator* AddAnimator(Element* element);
    ParticleBurst* AddParticles(Element* element);
    Element* Instantiate(const ElementTemplate& tmpl, Element* parent);
    // Deferred: the element and its subtree (and their components) go away at
    // the end of the current frame; OnDisable runs then for active components.
    void Destroy(Element* element);

    // Finding ------------------------------------------------------------------------
    Element* Find(const std::string& name) const;  // first in tree order, nullptr if none
    template <class T>
    T* FindComponent() const {
        for (auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }
    void ForEachElement(const std::function<void(Element&)>& fn) const;  // tree order

    // Lifecycle ------------------------------------------------------------------------
    // Creation steps of all components, OnEnable of the active ones, start-up
    // steps of those active in hierarchy, then one resume report (cold start).
    void Boot();
    bool Booted() const { return booted_; }
    // One frame: due start-up steps, per-frame steps (creation order), delays
    // and timers, glides, animators and particles, then deferred destruction.
    // A scene that was not booted boots first; a negative or non-finite dt
    // runs as 0 (with a warning).
    void Step(float dt);
    // Seconds of game time over which the coming frames, stepped one by one
    // as usual, will change nothing that is drawn (see
    // Component::SecondsUntilChange): the least over the components' own
    // answers, the delays and timers, glides, moving clips and live
    // particles. 0 when the next frame may change something.
    float SecondsUntilChange() const;
    // Of the coming frames of `frameSeconds` each, how many can be stepped
    // without looking at the picture after them, given SecondsUntilChange():
    // the frame after those is the first that may show a change. A twentieth
    // of a frame of slack takes up the rounding of the float countdowns, so
    // a change is never seen late (at worst a frame is looked at in vain).
    // At most `most`.
    static long QuietFrames(float secondsUntilChange, double frameSeconds, long most);
    void Pause();   // OnApplicationPause(true)
    void Resume();  // OnApplicationPause(false)
    void Quit();    // OnApplicationQuit, once
    bool HasQuit() const { return quit_; }

    // Frame clock ----------------------------------------------------------------------
    float DeltaTime() const { return deltaTime_; }
    double TimeSinceStart() const { return time_; }
    long FrameCount() const { return frameCount_; }
    int targetFrameRate = -1;  // a hint for the window's frame pacing

    // Glides -------------------------------------------------------------------------------
    // Moves the element's world position to `target` over `seconds` of game
    // time (ease out). A new glide of the same element replaces the old one.
    void Glide(Element* element, Vec3 target, float seconds);
    void StopGlide(Element* element);
    bool IsGliding(const Element* element) const;

    // Input ----------------------------------------------------------------------------------
    // Screen points in reference pixels. A press that moves more than
    // DRAG_THRESHOLD pixels becomes a drag of the nearest drag handler up the
    // tree from the element pressed; otherwise a release over the same button
    // clicks it. Several pointers can be down at once.
    static constexpr float DRAG_THRESHOLD = 8.0f;
    void PointerDown(int pointerId, Vec2 screenPoint);
    void PointerMove(int pointerId, Vec2 screenPoint);
    void PointerUp(int pointerId, Vec2 screenPoint);
    // A wheel or touchpad scroll at the point: goes to the nearest scroll
    // handler up the tree from the element under it (false when none took it).
    bool Scroll(Vec2 screenPoint, float notches);
    // Top-most shown element under the point that takes pointer input (a button,
    // a drag handler or a picture that blocks the pointer); nullptr if none.
    Element* HitTest(Vec2 screenPoint) const;
    // Clicks the button of the element with this name, as a tap would (false
    // when there is no such shown, interactable button).
    bool Click(const std::string& elementName);

    // The back key is a level: pressed during the frame it was reported in.
    void PressBack() { backPending_ = true; }

    // Keys go to the key handlers, the newest first, until one takes the key
    // (false when none did); an Escape none took is the back key.
    bool KeyDown(Key key);
    void AddKeyHandler(KeyHandler* handler);     // not owned; once per handler
    void RemoveKeyHandler(KeyHandler* handler);  // call before the handler goes away
    // Runs the button of a shown, interactable element as a tap on it would
    // (false when it cannot be pressed now).
    bool Press(Element* element);
    bool BackPressedThisFrame() const { return backThisFrame_; }

    // For renderers: elements that are shown, in drawing order (low to high).
    std::vector<const Element*> DrawList() const;

    // Text entry -----------------------------------------------------------------------------
    // A tap on a shown text entry gives it the focus; a press anywhere else
    // takes it away. The window turns typed text and keys into these calls.
    Element* FocusedTextEntry();  // nullptr when no shown entry has the focus
    void FocusTextEntry(Element* element);  // nullptr: none has it
    void TypeIntoFocused(const std::string& utf8);  // appended; invalid UTF-8 is refused
    void DeleteBackInFocused();                     // the last code point, or all of a selected text
    void SelectAllInFocused();                      // the next typing replaces the text
    // As a player typing `text` into the entry named so and confirming it: the
    // text is replaced (one change report). False, changing nothing, when there
    // is no such shown entry that takes input, or the text is not UTF-8.
    bool TypeText(const std::string& elementName, const std::string& text);

private:
    friend class Element;
    friend class Component;

    void Attach(Element* element, std::unique_ptr<Component> component);
    void RunAwake(Component* c);
    void ActivationChanged(Element* element, bool wasActive);
    void CollectDestroyed();
    void Reconcile(Element* subtreeRoot);  // OnEnable/OnDisable after a change of shown state
    void RemoveDelaysOf(const Component* owner, bool timersToo);
    void CancelById(const Component* owner, int id);
    int AddDelay(Component* owner, float seconds, float period, bool repeating,
                 std::function<void()> fn);
    void RunDelays(float dt);
    void RunGlides(float dt);
    void Warn(const std::string& line);

    struct Delay {
        Component* owner;
        int id;
        float remaining;
        float period;  // > 0 for repeating timers
        bool repeating;
        std::function<void()> fn;
        bool armed;  // false when added during the delay pass: counts from the next frame
        bool dead = false;  // cancelled or spent; swept after the delay pass
    };
    struct GlideState {
        Vec3 from, to;
        float elapsed, duration;
    };
    struct Pointer {
        Vec2 start, last;
        Element* pressed = nullptr;
        DragHandler* drag = nullptr;
        Element* dragElement = nullptr;
        bool dragging = false;
    };

    Ports ports_;
    std::unique_ptr<SceneContext> context_;  // declared first: destroyed last
    Camera camera_;
    std::vector<std::unique_ptr<Element>> elements_;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<std::unique_ptr<Animator>> animators_;
    // The elements that carry an animator, kept as they come and go so a
    // frame need not walk the tree to find them.
    std::vector<Element*> animated_;
    std::vector<std::unique_ptr<ParticleBurst>> particles_;
    Element* root_ = nullptr;
    std::vector<Delay> delays_;
    int nextDelayId_ = 1;
    bool inDelayPass_ = false;
    std::map<const Element*, GlideState> glides_;
    std::map<int, Pointer> pointers_;
    std::vector<Element*> pendingDestroy_;
    // Moves whenever an element is shown, hidden or given a new parent.
    uint64_t activationEpoch_ = 1;
    bool booted_ = false;
    bool quit_ = false;
    std::vector<KeyHandler*> keyHandlers_;
    bool backPending_ = false;
    bool backThisFrame_ = false;
    float deltaTime_ = 0.0f;
    double time_ = 0.0;
    long frameCount_ = 0;

    // Text entry.
    void SetEntryText(Element* entry, std::string value);
    Element* focusedEntry_ = nullptr;
};

}  // namespace qb
