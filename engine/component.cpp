/*
 * Passes a component's delays, timers and port lookups on to its scene, naming itself as the
 * owner. Without a scene nothing is scheduled and cancelling does nothing.
 */
#include "engine/component.h"

#include "engine/element.h"
#include "engine/scene.h"

namespace qb {

Component::~Component() {
    if (scene_) scene_->RemoveDelaysOf(this, true);
}

std::weak_ptr<const void> Component::Lifetime() {
    // Made on first request. The component keeps the owning pointer and hands out weak ones, which
    // expire with it.
    if (!lifetime_) lifetime_ = std::make_shared<const int>(0);
    return lifetime_;
}

Ports& Component::GetPorts() const {
    // One instance shared by all detached components.
    static Ports detached;  // a component not attached to a scene sees no ports
    return scene_ ? scene_->GetPorts() : detached;
}

bool Component::IsActiveAndEnabled() const {
    return enabled && element_ && element_->ActiveInHierarchy();
}

int Component::After(float seconds, std::function<void()> fn) {
    // 0 means nothing was scheduled, as when called from a constructor.
    if (!scene_ || !fn) return 0;
    return scene_->AddDelay(this, seconds, 0.0f, false, std::move(fn));
}

void Component::CancelDelay(int id) {
    if (scene_) scene_->CancelById(this, id);
}

void Component::CancelAllDelays() {
    if (scene_) scene_->RemoveDelaysOf(this, false);
}

int Component::Every(float first, float period, std::function<void()> fn) {
    if (!scene_ || !fn) return 0;
    return scene_->AddDelay(this, first, period, true, std::move(fn));
}

void Component::CancelTimer(int id) {
    if (scene_) scene_->CancelById(this, id);
}

}  // namespace qb
