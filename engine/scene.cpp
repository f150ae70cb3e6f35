/*
 * Runs a tree of elements with components attached, one frame at a time, and turns pointer, key
 * and text input into callbacks on it. The scene owns elements, components, animators and particle
 * bursts in flat vectors; the tree and the rest of the state point at them with raw pointers. Boot
 * runs the start-up steps, then Step runs due starts, updates, delays, glides, animators and
 * particles in that order. Destroy just marks a subtree, and the end of the next Step cuts the
 * remaining references and frees it. Callbacks may add, hide or cancel things at any time, so
 * loops that call out walk by index or over a copy.
 */
#include "engine/scene.h"
#include "engine/utf8.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace qb {

namespace {

// Frame times are summed in 32-bit floats: a delay of 0.5 s must still fire
// after 30 frames of 1/60 s although the float sum lands a hair short.
constexpr float TIME_EPSILON = 1e-5f;

// Lists a parent before its children and siblings in their own order. Callers walk the finished
// list, so the tree may change under them meanwhile. Elements marked destroyed are still included.
void CollectTree(Element* e, std::vector<Element*>& out) {
    out.push_back(e);
    for (Element* child : e->Children()) CollectTree(child, out);
}

// Starts with the element itself and climbs, so a press on a label inside a button counts for that
// button. Null gives null.
Element* NearestButton(Element* e) {
    for (; e; e = e->Parent()) {
        if (e->button) return e;
    }
    return nullptr;
}

// The hierarchy check overrules everything after it. A button that is not interactable does not
// count by itself: unless another trait here takes the pointer, the press falls through to
// whatever is drawn below.
bool TakesPointer(const Element& e) {
    if (!e.AcceptsInputInHierarchy()) return false;
    if (e.button && e.button->interactable) return true;
    if (e.textEntry) return true;
    if (e.dragHandler) return true;
    return e.image && e.image->blocksPointer;
}

// The caller must have checked that the element has a button. The element is not touched again
// once the list is copied.
void RunClick(Element* e) {
    // Copied: a handler may rebuild the button's handler list.
    std::vector<std::function<void()>> handlers = e->button->onClick;
    for (auto& h : handlers) {
        // Calling an empty std::function throws, so empty slots are passed over.
        if (h) h();
    }
}

}  // namespace

// CreateElement falls back to root_ when no parent is given, so the root has to be built by hand
// before anything else.
Scene::Scene(Ports ports) : ports_(ports) {
    elements_.push_back(std::unique_ptr<Element>(new Element(this, &activationEpoch_)));
    root_ = elements_.back().get();
    root_->name = "Root";
}

Scene::~Scene() {
    // No lifecycle steps here. Components go first, newest first, while the
    // elements and the delay list they may touch in their destructors still
    // exist; a component's destructor takes its own delays away.
    std::vector<std::unique_ptr<Component>> doomed = std::move(components_);
    // A destructor below that comes back to the scene finds an empty component list, not
    // half-destroyed neighbours.
    components_.clear();
    while (!doomed.empty()) doomed.pop_back();
    delays_.clear();
    glides_.clear();
    pointers_.clear();
    pendingDestroy_.clear();
    animated_.clear();
    animators_.clear();
    particles_.clear();
    // The lists cleared above refer to elements by raw pointer, so the elements themselves go
    // last.
    elements_.clear();
}

// The log port is optional; without one, warnings are dropped.
void Scene::Warn(const std::string& line) {
    if (ports_.log) ports_.log->Warn(line);
}

// Building ---------------------------------------------------------------------

Element* Scene::CreateElement(const std::string& name, Element* parent) {
    if (!parent) parent = root_;
    elements_.push_back(std::unique_ptr<Element>(new Element(this, &activationEpoch_)));
    Element* e = elements_.back().get();
    e->name = name;
    e->parent_ = parent;
    // The end of the list matters: among elements of equal draw order, later siblings are drawn
    // over earlier ones and are hit first.
    parent->children_.push_back(e);
    return e;
}

// Takes ownership and links both sides. Before Boot it stops there, and Boot sends the lifecycle
// steps. Afterwards Awake runs at once, even on a hidden element, OnEnable follows if the element
// is shown, and Start is left to the start loops in Boot and Step.
void Scene::Attach(Element* element, std::unique_ptr<Component> component) {
    if (!element) {
        Warn("AddComponent: no element given; the component is attached to the root");
        element = root_;
    }
    Component* c = component.get();
    c->element_ = element;
    c->scene_ = this;
    element->components_.push_back(c);
    components_.push_back(std::move(component));
    if (!booted_) return;
    RunAwake(c);
    // Awake may have shown the element itself, and Reconcile then sent OnEnable already. The flag
    // keeps it from coming twice.
    if (!c->enabledNotified_ && element->ActiveInHierarchy()) {
        c->enabledNotified_ = true;
        c->OnEnable();
    }
}

// The flag is set before the call. A component attached from an Awake during Boot is woken by
// Attach, and Boot's loop, reaching it later, finds the flag and passes on.
void Scene::RunAwake(Component* c) {
    if (c->awoken_) return;
    c->awoken_ = true;
    c->Awake();
}

// One animator per element: a second call returns the first, so an element is listed once and
// advances once per frame.
Animator* Scene::AddAnimator(Element* element) {
    if (!element) element = root_;
    if (element->animator) return element->animator;
    animators_.push_back(std::make_unique<Animator>());
    element->animator = animators_.back().get();
    // Elements are listed rather than animators, because Step must ask the element whether it is
    // shown.
    animated_.push_back(element);
    return element->animator;
}

// Also one per element. Unlike animators, bursts are advanced without asking whether their element
// is shown, so a hidden one plays on.
ParticleBurst* Scene::AddParticles(Element* element) {
    if (!element) element = root_;
    if (element->particles) return element->particles;
    particles_.push_back(std::make_unique<ParticleBurst>());
    element->particles = particles_.back().get();
    return element->particles;
}

// The template builds its elements under the given parent and its result is handed on. An empty
// template gives null, which callers must expect.
Element* Scene::Instantiate(const ElementTemplate& tmpl, Element* parent) {
    if (!tmpl) {
        Warn("Instantiate: empty template");
        return nullptr;
    }
    if (!parent) parent = root_;
    return tmpl(*this, parent);
}

// Marks the whole subtree now and frees it at the end of the next Step, so pointers to it hold
// until then. A second call on a marked element, or on a child of one, does nothing.
void Scene::Destroy(Element* element) {
    if (!element || element->destroyed_) return;
    if (element->scene_ != this) {
        Warn("Destroy: '" + element->name + "' belongs to another scene");
        return;
    }
    if (element == root_) {
        Warn("Destroy: the root element cannot be destroyed");
        return;
    }
    std::vector<Element*> subtree;
    CollectTree(element, subtree);
    for (Element* e : subtree) e->destroyed_ = true;
    // A child destroyed before its parent puts both in this list. That is harmless:
    // CollectDestroyed goes by the marks and uses the list just to see whether there is work.
    pendingDestroy_.push_back(element);
}

// Finding -------------------------------------------------------------------------

Element* Scene::Find(const std::string& name) const {
    if (root_->name == name) return root_;
    return root_->FindChild(name);
}

// Visits a snapshot: elements that fn adds are not visited, while those marked destroyed but not
// yet freed are.
void Scene::ForEachElement(const std::function<void(Element&)>& fn) const {
    std::vector<Element*> all;
    CollectTree(root_, all);
    for (Element* e : all) fn(*e);
}

// Shown state -----------------------------------------------------------------------

void Scene::ActivationChanged(Element* element, bool wasActive) {
    // wasActive is the state in the hierarchy before the change, so it must be read beforehand.
    // Switching on a child under a hidden parent gives false both times and sends nothing. Before
    // Boot nothing is sent either, since Boot does its own pass.
    if (!booted_ || !element) return;
    if (wasActive == element->ActiveInHierarchy()) return;
    Reconcile(element);
}

// Brings enabledNotified_ in line with the real state of each component in the subtree. The flag
// pairs OnEnable with OnDisable, so neither comes twice in a row. Components not yet awake get no
// OnEnable here.
void Scene::Reconcile(Element* subtreeRoot) {
    std::vector<Element*> subtree;
    CollectTree(subtreeRoot, subtree);
    std::vector<Component*> list;
    for (Element* e : subtree) {
        for (Component* c : e->components_) list.push_back(c);
    }
    // States are checked again at each call: a callback may show or hide
    // something else in this subtree before its turn comes.
    for (Component* c : list) {
        bool active = c->element_->ActiveInHierarchy();
        if (active && c->awoken_ && !c->enabledNotified_) {
            // Set before the callback here and below, so a nested Reconcile started by the
            // callback sees the new state and does not repeat it.
            c->enabledNotified_ = true;
            c->OnEnable();
        } else if (!active && c->enabledNotified_) {
            c->enabledNotified_ = false;
            // Delays stop with the element, as coroutines do; timers go on.
            RemoveDelaysOf(c, false);
            c->OnDisable();
        }
    }
}

// Lifecycle ------------------------------------------------------------------------

void Scene::Boot() {
    if (booted_) {
        Warn("Boot: the scene is already booted");
        return;
    }
    // Set before the loops: from here on Attach wakes new components itself and ActivationChanged
    // starts to notify.
    booted_ = true;
    // Indexes, not iterators: steps may add components (and rows).
    for (size_t i = 0; i < components_.size(); ++i) RunAwake(components_[i].get());
    // Separate passes, so the components present have all been through Awake before this pass
    // sends its first OnEnable, and through this pass before the Start loop begins. A Start can
    // rely on what another component's Awake set up.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->awoken_ && !c->enabledNotified_ && c->element_->ActiveInHierarchy()) {
            c->enabledNotified_ = true;
            c->OnEnable();
        }
    }
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        // A component that is hidden or disabled now keeps started_ false, and Step starts it in
        // the first frame that finds it shown and enabled.
        if (!c->started_ && c->enabled && c->element_->ActiveInHierarchy()) {
            c->started_ = true;
            c->Start();
        }
    }
    // The count is fixed first, so components added by these callbacks are not told; the second
    // bound guards against a list that shrinks. Pause, Resume and Quit use the same loop.
    size_t n = components_.size();
    for (size_t i = 0; i < n && i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->awoken_ && c->element_->ActiveInHierarchy()) c->OnApplicationPause(false);
    }
}

void Scene::Step(float dt) {
    if (!booted_) Boot();
    // A NaN would stick in time_ and in the remaining time of each delay it is subtracted from,
    // and a negative step would run them backwards.
    if (!std::isfinite(dt) || dt < 0.0f) {
        Warn("Step: bad frame time; the frame runs with 0 seconds");
        dt = 0.0f;
    }
    deltaTime_ = dt;
    time_ += dt;
    ++frameCount_;
    // Moved over once at the start, so a back press reads the same for the whole frame whatever
    // order components run in. One that arrives during the frame counts for the next.
    backThisFrame_ = backPending_;
    backPending_ = false;

    // Due start-up steps: components shown since the last frame, rows added.
    for (size_t i = 0; i < components_.size(); ++i) {
        // The size is read again each turn, so a component attached by a Start in this loop can
        // still be started in the same frame.
        Component* c = components_[i].get();
        if (!c->started_ && c->enabled && c->awoken_ && c->element_->ActiveInHierarchy()) {
            c->started_ = true;
            c->Start();
        }
    }
    // Per-frame steps; components added meanwhile wait for the next frame.
    size_t n = components_.size();
    for (size_t i = 0; i < n && i < components_.size(); ++i) {
        Component* c = components_[i].get();
        // started_ is required, so no Update comes before Start. noFrameStep_ opts out of Update
        // but not of the start loop above.
        if (c->started_ && !c->noFrameStep_ && c->enabled && c->element_->ActiveInHierarchy()) c->Update(dt);
    }
    // A delay added by an Update above is already armed and loses this frame's dt right here, so a
    // delay of 0 seconds fires in the same Step.
    RunDelays(dt);
    RunGlides(dt);
    // An animator's advance touches only its own state, so the order of
    // the elements does not matter.
    for (size_t i = 0; i < animated_.size(); ++i) {
        Element* e = animated_[i];
        if (e->animator && e->ActiveInHierarchy()) e->animator->Advance(dt);
    }
    for (auto& p : particles_) p->Advance(dt);
    // Last, so nothing is freed while a loop above may still hold a pointer to it.
    CollectDestroyed();
}

// Takes the smallest wait among components, delays and animators, starting from NOTHING_DUE. Zero
// means the next frame must run; queued destruction, a pending back press, a running glide or a
// live particle burst forces it.
float Scene::SecondsUntilChange() const {
    if (!booted_ || backPending_ || !pendingDestroy_.empty() || !glides_.empty()) return 0.0f;
    float soonest = Component::NOTHING_DUE;
    for (const auto& owned : components_) {
        const Component* c = owned.get();
        if (c->noFrameStep_ || !c->enabled || !c->awoken_ || !c->element_->ActiveInHierarchy()) continue;
        if (!c->started_) return 0.0f;  // its start-up step comes next frame
        const float s = c->SecondsUntilChange();
        // Written as a negated comparison so that NaN also counts as due now.
        if (!(s > 0.0f)) return 0.0f;
        soonest = std::min(soonest, s);
    }
    for (const Delay& d : delays_) {
        if (d.dead) continue;
        // RunDelays arms everything at its end, so an unarmed delay is met just when a callback
        // inside the pass asks. It begins counting in the next frame.
        if (!d.armed) return 0.0f;
        // A delay of a hidden element dies unseen at the next pass.
        if (!d.repeating && !(d.owner->element_ && d.owner->element_->ActiveInHierarchy())) continue;
        // RunDelays fires once the rest is within the epsilon, so the wait ends that much earlier:
        // 0.5 s left gives 0.49999.
        soonest = std::min(soonest, std::max(0.0f, d.remaining - TIME_EPSILON));
    }
    for (const Element* e : animated_) {
        if (!e->animator || !e->ActiveInHierarchy()) continue;
        soonest = std::min(soonest, e->animator->SecondsUntilChange());
        if (!(soonest > 0.0f)) return 0.0f;
    }
    for (const auto& p : particles_) {
        if (p->Alive()) return 0.0f;
    }
    return std::max(0.0f, soonest);
}

// Counts the frames that can pass before the one in which the change falls. With 0.5 s at 1/60 s
// the quotient is about 30, ceil(29.95) is 30, and 29 quiet frames remain before the 30th fires.
// The 0.05 absorbs rounding: 30.03 also gives 29, while 30.5 gives 30. Tiny waits come out at -1
// and are clamped to 0.
long Scene::QuietFrames(float secondsUntilChange, double frameSeconds, long most) {
    if (!(secondsUntilChange > 0.0f) || !(frameSeconds > 0.0) || most <= 0) return 0;
    const double frames = static_cast<double>(secondsUntilChange) / frameSeconds;
    // Comes before the cast, because a huge quotient would not fit a long. The negated form sends
    // NaN this way too.
    if (!(frames < static_cast<double>(most) + 2.0)) return most;
    return std::clamp(static_cast<long>(std::ceil(frames - 0.05)) - 1, 0L, most);
}

// No paused state is kept, so two calls in a row notify twice.
void Scene::Pause() {
    size_t n = components_.size();
    for (size_t i = 0; i < n && i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->awoken_ && c->element_->ActiveInHierarchy()) c->OnApplicationPause(true);
    }
}

void Scene::Resume() {
    size_t n = components_.size();
    for (size_t i = 0; i < n && i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->awoken_ && c->element_->ActiveInHierarchy()) c->OnApplicationPause(false);
    }
}

void Scene::Quit() {
    // Set before the callbacks, so the quit step runs once even if several places ask for it or a
    // callback calls Quit again.
    if (quit_) return;
    quit_ = true;
    size_t n = components_.size();
    for (size_t i = 0; i < n && i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->awoken_ && c->element_->ActiveInHierarchy()) c->OnApplicationQuit();
    }
}

// Delays and timers -------------------------------------------------------------------

int Scene::AddDelay(Component* owner, float seconds, float period, bool repeating,
                    std::function<void()> fn) {
    // Bad or negative times become 0, which means due at the next pass that counts it. A repeating
    // timer with period 0 fires once per frame.
    if (!std::isfinite(seconds) || seconds < 0.0f) seconds = 0.0f;
    if (!std::isfinite(period) || period < 0.0f) period = 0.0f;
    // A delay added from inside a pass starts unarmed. The pass reads the list size afresh each
    // turn, so otherwise a zero delay that adds itself again would keep it going forever.
    Delay d{owner, nextDelayId_++, seconds, period, repeating, std::move(fn), !inDelayPass_};
    delays_.push_back(std::move(d));
    return delays_.back().id;
}

// Id and owner must both match, so a component cannot cancel another's delay by its id. An unknown
// id does nothing.
void Scene::CancelById(const Component* owner, int id) {
    for (auto& d : delays_) {
        if (d.id == id && d.owner == owner) d.dead = true;
    }
    // During a pass entries are just marked: erasing would shift the later ones under the running
    // index and one would be skipped. RunDelays sweeps them at its end.
    if (!inDelayPass_) {
        delays_.erase(std::remove_if(delays_.begin(), delays_.end(),
                                     [](const Delay& d) { return d.dead; }),
                      delays_.end());
    }
}

// Without timersToo the repeating entries stay, as Reconcile needs when it hides a component. The
// owner is compared but not looked into, so a component can call this while it is being destroyed.
void Scene::RemoveDelaysOf(const Component* owner, bool timersToo) {
    for (auto& d : delays_) {
        if (d.owner == owner && (timersToo || !d.repeating)) d.dead = true;
    }
    if (!inDelayPass_) {
        delays_.erase(std::remove_if(delays_.begin(), delays_.end(),
                                     [](const Delay& d) { return d.dead; }),
                      delays_.end());
    }
}

void Scene::RunDelays(float dt) {
    inDelayPass_ = true;
    // By index with fresh lookups: a callback may add delays (the vector can
    // move) or cancel them (marked dead, swept below).
    for (size_t i = 0; i < delays_.size(); ++i) {
        if (delays_[i].dead || !delays_[i].armed) continue;
        Component* owner = delays_[i].owner;
        bool shown = owner->element_ && owner->element_->ActiveInHierarchy();
        // A repeating timer gets past this check and counts on while its owner is hidden; a single
        // delay ends here without its call.
        if (!delays_[i].repeating && !shown) {
            delays_[i].dead = true;
            continue;
        }
        delays_[i].remaining -= dt;
        if (delays_[i].remaining > TIME_EPSILON) continue;
        // Copied out, because the entry holding it may move in memory while it runs.
        std::function<void()> fn = delays_[i].fn;
        if (delays_[i].repeating) {
            // At most one call per frame; a long frame skips the missed ticks
            // instead of calling in a burst.
            delays_[i].remaining += delays_[i].period;
            // With a period of 0.1, a frame of 0.13 leaves -0.03 + 0.1 = 0.07 and the beat is
            // kept. A frame of 0.35 leaves -0.25 + 0.1 = -0.15, so the count starts over at 0.1.
            if (delays_[i].remaining <= TIME_EPSILON) delays_[i].remaining = delays_[i].period;
        } else {
            delays_[i].dead = true;
        }
        if (fn) fn();
    }
    delays_.erase(std::remove_if(delays_.begin(), delays_.end(),
                                 [](const Delay& d) { return d.dead; }),
                  delays_.end());
    // Delays added during this pass begin counting in the next one, with their full time left.
    for (auto& d : delays_) d.armed = true;
    inDelayPass_ = false;
}

// Glides -----------------------------------------------------------------------------

void Scene::Glide(Element* element, Vec3 target, float seconds) {
    // Glides are keyed by element, so a new one replaces the one running. It starts from the
    // current position, so the element does not jump.
    if (!element || element->destroyed_ || element->scene_ != this) return;
    if (!std::isfinite(seconds) || seconds <= 0.0f) {
        glides_.erase(element);
        element->SetWorldPosition(target);
        return;
    }
    glides_[element] = GlideState{element->WorldPosition(), target, 0.0f, seconds};
}

void Scene::StopGlide(Element* element) { glides_.erase(element); }

bool Scene::IsGliding(const Element* element) const { return glides_.count(element) > 0; }

// Hidden elements glide on too, as nothing here asks whether they are shown. The division by
// duration relies on Glide storing positive durations only.
void Scene::RunGlides(float dt) {
    for (auto it = glides_.begin(); it != glides_.end();) {
        // The keys are const so that IsGliding can look up a const element; moving the element
        // needs the cast.
        Element* e = const_cast<Element*>(it->first);
        GlideState& g = it->second;
        g.elapsed += dt;
        if (g.elapsed >= g.duration - TIME_EPSILON) {
            // The target is set exactly, so no rounding from the easing stays behind.
            e->SetWorldPosition(g.to);
            it = glides_.erase(it);
            continue;
        }
        float t = g.elapsed / g.duration;
        // Fast at first, then slowing: at half the time, 1 - 0.5 * 0.5 = 0.75 of the way is done.
        float eased = 1.0f - (1.0f - t) * (1.0f - t);  // out-quad
        e->SetWorldPosition(g.from + (g.to - g.from) * eased);
        ++it;
    }
}

// Destruction ------------------------------------------------------------------------

void Scene::CollectDestroyed() {
    // Works in fixed stages: disable what is doomed, cut every reference held by delays, glides,
    // focus, pointers and surviving elements, then free components, animators and bursts, and the
    // elements last.
    if (pendingDestroy_.empty()) return;
    // Everything marked, plus whatever was added under a marked element since.
    auto gather = [this]() {
        std::vector<Element*> doomed;
        std::vector<std::pair<Element*, bool>> stack{{root_, false}};
        while (!stack.empty()) {
            // The mark travels down with the walk, so a child added under a destroyed parent is
            // caught although Destroy did not see it.
            auto [e, inherited] = stack.back();
            stack.pop_back();
            bool gone = inherited || e->destroyed_;
            if (gone) doomed.push_back(e);
            for (auto it = e->children_.rbegin(); it != e->children_.rend(); ++it) {
                stack.push_back({*it, gone});
            }
        }
        return doomed;
    };
    std::vector<Element*> doomed;
    // OnDisable may add rows under doomed elements; a few rounds settle it.
    for (int round = 0; round < 8; ++round) {
        doomed = gather();
        std::vector<Component*> toDisable;
        for (Element* e : doomed) {
            e->destroyed_ = true;
            for (Component* c : e->components_) {
                if (c->enabledNotified_) toDisable.push_back(c);
            }
        }
        if (toDisable.empty()) break;
        for (Component* c : toDisable) {
            // An earlier OnDisable in this round may have switched this component off already.
            if (!c->enabledNotified_) continue;
            c->enabledNotified_ = false;
            c->OnDisable();
        }
    }
    // Gathered once more after the rounds, so rows added by the last callbacks are freed too and
    // do not keep a freed parent.
    doomed = gather();
    std::unordered_set<const Element*> gone(doomed.begin(), doomed.end());
    std::unordered_set<const Component*> goneComponents;
    std::unordered_set<const DragHandler*> goneHandlers;
    for (Element* e : doomed) {
        for (Component* c : e->components_) {
            goneComponents.insert(c);
            // Kept in a set of their own, because a component's DragHandler base may sit at
            // another address than the component, and the pointers to compare are of that type.
            if (auto* h = dynamic_cast<DragHandler*>(c)) goneHandlers.insert(h);
        }
    }

    for (auto& d : delays_) {
        // Repeating timers go as well: no callback may outlive its owner.
        if (goneComponents.count(d.owner)) d.dead = true;
    }
    delays_.erase(std::remove_if(delays_.begin(), delays_.end(),
                                 [](const Delay& d) { return d.dead; }),
                  delays_.end());
    for (Element* e : doomed) glides_.erase(e);
    if (gone.count(focusedEntry_)) focusedEntry_ = nullptr;
    for (auto& [id, p] : pointers_) {
        if (gone.count(p.pressed)) p.pressed = nullptr;
        if (gone.count(p.dragElement) || goneHandlers.count(p.drag)) {
            // The drag ends silently: its handler is gone. The release must
            // still not click.
            p.drag = nullptr;
            // p.dragging stays set, which is what makes PointerUp return before its click.
            p.dragElement = nullptr;
        }
    }
    std::vector<Element*> survivors;
    CollectTree(root_, survivors);
    for (Element* e : survivors) {
        if (gone.count(e)) continue;
        // A surviving element may use a handler that lives on a doomed one.
        if (goneHandlers.count(e->dragHandler)) e->dragHandler = nullptr;
        auto& kids = e->children_;
        kids.erase(std::remove_if(kids.begin(), kids.end(),
                                  [&](Element* k) { return gone.count(k) > 0; }),
                   kids.end());
    }
    // Emptied before any destructor runs, so a Destroy called from one is queued for the next
    // frame and not lost.
    pendingDestroy_.clear();

    // Components first (their destructors may still look at their element).
    std::vector<std::unique_ptr<Component>> freed;
    std::vector<std::unique_ptr<Component>> kept;
    kept.reserve(components_.size());
    for (auto& c : components_) {
        if (goneComponents.count(c.get())) freed.push_back(std::move(c));
        else kept.push_back(std::move(c));
    }
    // The list is whole again before the first destructor runs, so one that looks at the scene
    // finds just the survivors.
    components_ = std::move(kept);
    while (!freed.empty()) freed.pop_back();

    // Read from the doomed elements now, while they still exist.
    std::unordered_set<const Animator*> goneAnimators;
    std::unordered_set<const ParticleBurst*> goneParticles;
    for (Element* e : doomed) {
        if (e->animator) goneAnimators.insert(e->animator);
        if (e->particles) goneParticles.insert(e->particles);
    }
    animated_.erase(std::remove_if(animated_.begin(), animated_.end(),
                                   [&](const Element* e) { return gone.count(e) > 0; }),
                    animated_.end());
    animators_.erase(std::remove_if(animators_.begin(), animators_.end(),
                                    [&](const std::unique_ptr<Animator>& a) {
                                        return goneAnimators.count(a.get()) > 0;
                                    }),
                     animators_.end());
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [&](const std::unique_ptr<ParticleBurst>& p) {
                                        return goneParticles.count(p.get()) > 0;
                                    }),
                     particles_.end());
    elements_.erase(std::remove_if(elements_.begin(), elements_.end(),
                                   [&](const std::unique_ptr<Element>& e) {
                                       return gone.count(e.get()) > 0;
                                   }),
                    elements_.end());
}

// Input --------------------------------------------------------------------------------

Element* Scene::HitTest(Vec2 screenPoint) const {
    // Walks the draw list backwards, so the topmost element that takes the pointer wins. The box
    // is centred on the world position and includes its edge: a width of 100 at scale 0.5 reaches
    // 25 to each side. The absolute value keeps mirrored elements hittable.
    Vec3 w = camera_.ScreenToWorldPoint({screenPoint.x, screenPoint.y, 0.0f});
    std::vector<const Element*> list = DrawList();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const Element* e = *it;
        if (!TakesPointer(*e)) continue;
        Vec3 p = e->WorldPosition();
        float s = e->WorldScale();
        float halfW = std::fabs(e->size.x * s) / 2.0f;
        float halfH = std::fabs(e->size.y * s) / 2.0f;
        if (std::fabs(w.x - p.x) <= halfW && std::fabs(w.y - p.y) <= halfH) {
            return const_cast<Element*>(e);
        }
    }
    return nullptr;
}

void Scene::PointerDown(int pointerId, Vec2 screenPoint) {
    auto old = pointers_.find(pointerId);
    if (old != pointers_.end()) {
        // A press without its release (lost event): end the old drag first.
        Pointer stale = old->second;
        // Removed before OnEndDrag runs, since that callback may come back into the scene; the
        // copy in stale is used instead.
        pointers_.erase(old);
        if (stale.dragging && stale.drag) stale.drag->OnEndDrag(stale.last);
    }
    Pointer p;
    p.start = screenPoint;
    p.last = screenPoint;
    p.pressed = HitTest(screenPoint);
    pointers_[pointerId] = p;
    // Focus is dropped on the press, but gained on the release in PointerUp.
    if (Element* focused = FocusedTextEntry(); focused && focused != p.pressed) FocusTextEntry(nullptr);
}

void Scene::PointerMove(int pointerId, Vec2 screenPoint) {
    auto it = pointers_.find(pointerId);
    // Moves of a pointer that is not pressed are ignored.
    if (it == pointers_.end()) return;
    Pointer& p = it->second;
    p.last = screenPoint;
    if (p.dragging) {
        // The handler is null when it was destroyed in mid-drag; the pointer is then followed
        // without calls until its release.
        if (DragHandler* h = p.drag) h->OnDrag(screenPoint);
        return;
    }
    float dx = screenPoint.x - p.start.x;
    float dy = screenPoint.y - p.start.y;
    if (std::sqrt(dx * dx + dy * dy) <= DRAG_THRESHOLD) return;
    Element* handlerElement = nullptr;
    for (Element* e = p.pressed; e; e = e->Parent()) {
        if (e->dragHandler) {
            handlerElement = e;
            break;
        }
    }
    // Without a handler up the chain the press stays a possible click, however far it has moved.
    if (!handlerElement) return;
    p.dragging = true;
    p.drag = handlerElement->dragHandler;
    p.dragElement = handlerElement;
    Vec2 start = p.start;
    DragHandler* h = p.drag;
    // `p` may be gone after a callback (a handler could release pointers).
    h->OnBeginDrag(start);
    auto again = pointers_.find(pointerId);
    // OnBeginDrag got the place of the press; this call adds the distance moved since. It is
    // skipped if the callback ended this drag or a different one took its place.
    if (again != pointers_.end() && again->second.drag == h) h->OnDrag(screenPoint);
}

void Scene::PointerUp(int pointerId, Vec2 screenPoint) {
    auto it = pointers_.find(pointerId);
    if (it == pointers_.end()) return;
    Pointer p = it->second;
    // Removed first, so callbacks below that come back into the scene no longer find this pointer
    // pressed.
    pointers_.erase(it);
    if (p.dragging) {
        if (p.drag) p.drag->OnEndDrag(screenPoint);
        return;
    }
    if (p.pressed && p.pressed->textEntry && !p.pressed->destroyed_ && HitTest(screenPoint) == p.pressed) {
        FocusTextEntry(p.pressed);
    }
    Element* down = NearestButton(p.pressed);
    if (!down) return;
    // Buttons are compared, not the elements hit: pressing a button's label and releasing on its
    // icon is still a click.
    Element* up = NearestButton(HitTest(screenPoint));
    if (up != down || down->destroyed_ || !down->ActiveInHierarchy()) return;
    if (!down->button->interactable) return;
    RunClick(down);
}

// The nearest scroll handler at or above the hit element gets the notches. The result tells
// whether there was one, not whether anything moved.
bool Scene::Scroll(Vec2 screenPoint, float notches) {
    if (!std::isfinite(notches) || notches == 0.0f) return false;
    for (Element* e = HitTest(screenPoint); e; e = e->Parent()) {
        if (!e->scrollHandler) continue;
        e->scrollHandler->OnScroll(screenPoint, notches);
        return true;
    }
    return false;
}

// Clicks without a screen position, so an element drawn on top does not block it. The result tells
// whether the click ran.
bool Scene::Press(Element* e) {
    if (e == nullptr || !e->button || !e->button->interactable) return false;
    if (!e->ActiveInHierarchy() || e->destroyed_ || !e->AcceptsInputInHierarchy()) return false;
    RunClick(e);
    return true;
}

// Keys -----------------------------------------------------------------------------------

bool Scene::KeyDown(Key key) {
    // Copied: a handler may add or remove handlers while it runs.
    std::vector<KeyHandler*> handlers = keyHandlers_;
    // The handler added last is asked first, and the first to return true ends the search.
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        // Looked up in the live list before it is used: an earlier handler may have removed this
        // one, and it may no longer exist.
        if (std::find(keyHandlers_.begin(), keyHandlers_.end(), *it) == keyHandlers_.end()) continue;
        if ((*it)->OnKey(key)) return true;
    }
    // Escape that no handler wanted (to let go of something) is the back key.
    if (key == Key::Escape) {
        PressBack();
        return true;
    }
    return false;
}

// Handlers are not owned here and must be removed before they go away. Adding one twice changes
// nothing, so it also keeps its place in the order.
void Scene::AddKeyHandler(KeyHandler* handler) {
    if (handler == nullptr) return;
    if (std::find(keyHandlers_.begin(), keyHandlers_.end(), handler) != keyHandlers_.end()) return;
    keyHandlers_.push_back(handler);
}

void Scene::RemoveKeyHandler(KeyHandler* handler) {
    keyHandlers_.erase(std::remove(keyHandlers_.begin(), keyHandlers_.end(), handler), keyHandlers_.end());
}

namespace {

// The first element of the subtree, in tree order, that a tap by name
// would click.
Element* FindClickable(Element* e, const std::string& name) {
    // A match that cannot be clicked does not end the search, so a hidden element does not block a
    // usable one of the same name further on.
    if (e->name == name && e->button && e->button->interactable && e->ActiveInHierarchy() &&
        !e->IsDestroyed() && e->AcceptsInputInHierarchy()) {
        return e;
    }
    for (Element* child : e->Children()) {
        if (Element* found = FindClickable(child, name)) return found;
    }
    return nullptr;
}

}  // namespace

// Goes by name alone and makes no hit test, so an element covered by another can still be clicked.
bool Scene::Click(const std::string& elementName) {
    Element* e = FindClickable(root_, elementName);
    if (e == nullptr) return false;
    RunClick(e);
    return true;
}


// Drawing ------------------------------------------------------------------------------

std::vector<const Element*> Scene::DrawList() const {
    struct Entry {
        const Element* e;
        int order;
    };
    std::vector<Entry> entries;
    std::vector<std::pair<const Element*, int>> stack{{root_, 0}};
    while (!stack.empty()) {
        auto [e, inherited] = stack.back();
        stack.pop_back();
        // Skipping a hidden element here leaves out its whole subtree.
        if (!e->ActiveSelf()) continue;
        // The nearest order set at or above an element counts, and it is not added up. Under a
        // parent with 5, a child without its own gets 5, and a child with 2 is drawn before its
        // parent.
        int order = e->drawOrder ? *e->drawOrder : inherited;
        entries.push_back({e, order});
        const auto& kids = e->Children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, order});
    }
    // Stability matters: within one order the tree order remains, so children are drawn over their
    // parents. HitTest relies on this when it reads the list backwards.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.order < b.order; });
    std::vector<const Element*> out;
    out.reserve(entries.size());
    for (const Entry& en : entries) out.push_back(en.e);
    return out;
}

// Text entry ----------------------------------------------------------------------------

namespace {

}  // namespace

// The focus is checked when asked for, not when an element is hidden, so code that needs it should
// come through here and not read focusedEntry_.
Element* Scene::FocusedTextEntry() {
    Element* e = focusedEntry_;
    if (e && (e->destroyed_ || !e->textEntry || !e->ActiveInHierarchy() || !e->AcceptsInputInHierarchy())) {
        // Hidden, switched off or gone: the focus does not stay behind on it.
        FocusTextEntry(nullptr);
        return nullptr;
    }
    return e;
}

// An element that cannot take focus counts as null, so such a call clears the focus. The old
// entry's flags are reset first, which keeps at most one focused; focusing the same entry again
// drops its selection.
void Scene::FocusTextEntry(Element* element) {
    if (element && (element->scene_ != this || !element->textEntry || element->destroyed_)) element = nullptr;
    if (focusedEntry_ && focusedEntry_->textEntry) {
        focusedEntry_->textEntry->focused = false;
        focusedEntry_->textEntry->allSelected = false;
    }
    focusedEntry_ = element;
    if (element) element->textEntry->focused = true;
}

// Typing, deleting and TypeText all change the value through here. The entry must have a
// textEntry, and the value must be valid UTF-8 for the cut below to work.
void Scene::SetEntryText(Element* entry, std::string value) {
    TextEntry& t = *entry->textEntry;
    t.allSelected = false;
    if (t.maxLength > 0) {
        // Cut at a code point: what does not fit is not typed.
        size_t kept = 0, i = 0;
        for (; i < value.size(); ++i) {
            // Continuation bytes start with the bits 10 and are not counted. With maxLength 2,
            // "aéb" is the bytes 61 C3 A9 62: the loop stops at index 3 and "aé" remains. A
            // maxLength of 0 means no limit.
            if ((static_cast<unsigned char>(value[i]) >> 6) != 0x2 && ++kept > t.maxLength) break;
        }
        value.resize(i);
    }
    // Typing into a full entry ends here, so onChanged does not hear of it.
    if (value == t.value) return;
    t.value = std::move(value);
    // Copied: the handler may replace itself or destroy the entry.
    auto changed = t.onChanged;
    std::string now = t.value;
    if (changed) changed(now);
}

void Scene::TypeIntoFocused(const std::string& utf8) {
    Element* e = FocusedTextEntry();
    if (!e || utf8.empty()) return;
    if (!IsValidUtf8(utf8)) {
        Warn("Text entry: typed text that is not UTF-8 is ignored");
        return;
    }
    // There is no caret: text goes to the end, or replaces everything when all is selected.
    SetEntryText(e, e->textEntry->allSelected ? utf8 : e->textEntry->value + utf8);
}

void Scene::SelectAllInFocused() {
    Element* e = FocusedTextEntry();
    if (e && !e->textEntry->value.empty()) e->textEntry->allSelected = true;
}

void Scene::DeleteBackInFocused() {
    Element* e = FocusedTextEntry();
    if (!e || e->textEntry->value.empty()) return;
    if (e->textEntry->allSelected) {
        SetEntryText(e, std::string());
        return;
    }
    std::string v = e->textEntry->value;
    size_t end = v.size();
    while (end > 0 && (static_cast<unsigned char>(v[end - 1]) >> 6) == 0x2) --end;
    // The loop above steps over the continuation bytes and this takes the lead byte, so one code
    // point goes: for "é" (C3 A9) end runs from 2 to 1 to 0.
    if (end > 0) --end;
    v.resize(end);
    SetEntryText(e, std::move(v));
}

// Replaces the whole value and needs no focus. The first usable entry of that name in tree order
// is taken, and the result is true even if the text was cut to maxLength.
bool Scene::TypeText(const std::string& elementName, const std::string& text) {
    if (!IsValidUtf8(text)) {
        Warn("TypeText: the text for '" + elementName + "' is not UTF-8");
        return false;
    }
    std::vector<Element*> all;
    CollectTree(root_, all);
    for (Element* e : all) {
        if (e->name != elementName || !e->textEntry || e->destroyed_) continue;
        if (!e->ActiveInHierarchy() || !e->AcceptsInputInHierarchy()) continue;
        SetEntryText(e, text);
        return true;
    }
    return false;
}

}  // namespace qb
