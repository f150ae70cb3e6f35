/*
 * Keeps the element tree linked and derives from it what an element inherits: shown state, place,
 * scale, opacity, draw order and input. Most of these are worked out afresh by walking the parent
 * links, while the shown state is cached. SetParent and SetActive therefore advance the scene's
 * activation epoch, which makes every cached state stale, and then report to the scene when this
 * element's state in the hierarchy really changed.
 */
#include "engine/element.h"

#include <cmath>

#include <algorithm>
#include <cmath>

#include "engine/scene.h"

namespace qb {

Element* Element::Child(int index) const {
    if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
    return children_[static_cast<size_t>(index)];
}

int Element::SiblingIndex() const {
    if (!parent_) return 0;
    const auto& siblings = parent_->children_;
    // The root, having no parent, and an element its parent does not list both give 0, the same as
    // a first child.
    auto it = std::find(siblings.begin(), siblings.end(), this);
    return it == siblings.end() ? 0 : static_cast<int>(it - siblings.begin());
}

void Element::SetParent(Element* newParent) {
    if (!scene_) return;
    if (!newParent) newParent = scene_->Root();
    if (this == scene_->Root()) {
        scene_->Warn("SetParent: the root element cannot be moved");
        return;
    }
    if (newParent->scene_ != scene_) {
        scene_->Warn("SetParent: '" + name + "' cannot move to another scene");
        return;
    }
    // Refuse cycles: the new parent must not lie inside this subtree.
    for (const Element* e = newParent; e; e = e->parent_) {
        if (e == this) {
            scene_->Warn("SetParent: '" + name + "' cannot become a child of its own subtree");
            return;
        }
    }
    // Taken before the links change, since the old state cannot be worked out afterwards.
    bool wasActive = ActiveInHierarchy();
    if (parent_) {
        auto& siblings = parent_->children_;
        // Moving to the parent it already has passes here too, so the element ends up last among
        // its siblings.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent_ = newParent;
    newParent->children_.push_back(this);
    // Must come before the state is asked for again, or the cached answer from the old place would
    // be returned.
    ++scene_->activationEpoch_;
    if (wasActive != ActiveInHierarchy()) scene_->ActivationChanged(this, wasActive);
}

Element* Element::FindChild(const std::string& childName) const {
    for (Element* child : children_) {
        if (child->name == childName) return child;
        // A whole branch is searched before the next sibling, so a match deep under the first
        // child wins over a second child of that name.
        if (Element* deeper = child->FindChild(childName)) return deeper;
    }
    return nullptr;
}

void Element::SetActive(bool active) {
    if (activeSelf_ == active) return;
    bool wasActive = ActiveInHierarchy();
    activeSelf_ = active;
    if (scene_) ++scene_->activationEpoch_;
    if (scene_ && wasActive != ActiveInHierarchy()) scene_->ActivationChanged(this, wasActive);
}

bool Element::WorkOutActive() const {
    const bool active = activeSelf_ && (!parent_ || parent_->ActiveInHierarchy());
    if (scene_) {
        // Stamped with the current epoch, so later calls return the cached value until the epoch
        // moves.
        activeEpoch_ = scene_->activationEpoch_;
        activeCached_ = active;
    }
    return active;
}

float Element::WorldScale() const {
    float s = 1.0f;
    for (const Element* e = this; e; e = e->parent_) s *= e->scale;
    return s;
}

Vec3 Element::WorldPosition() const {
    if (!parent_) return localPosition;
    Vec3 base = parent_->WorldPosition();
    float s = parent_->WorldScale();
    // With the parent at x 10 and world scale 2, a local x of 3 gives 16.
    return {base.x + localPosition.x * s, base.y + localPosition.y * s, base.z + localPosition.z};
}

void Element::SetWorldPosition(Vec3 world) {
    if (!parent_) {
        localPosition = world;
        return;
    }
    Vec3 base = parent_->WorldPosition();
    float s = parent_->WorldScale();
    // A parent scaled to nothing maps every local offset to the same point.
    if (s == 0.0f) s = 1.0f;
    // The inverse of WorldPosition: for that parent, world x 16 gives (16 - 10) / 2 = 3. Depth is
    // not divided, as it was never scaled.
    localPosition = {(world.x - base.x) / s, (world.y - base.y) / s, world.z - base.z};
}

int Element::EffectiveDrawOrder() const {
    for (const Element* e = this; e; e = e->parent_) {
        if (e->drawOrder) return *e->drawOrder;
    }
    return 0;
}

float Element::EffectiveOpacity() const {
    float o = 1.0f;
    for (const Element* e = this; e; e = e->parent_) o *= e->opacity;
    return o;
}

float Element::NormalizedRotation() const {
    if (!std::isfinite(rotation)) return 0.0f;
    // fmod keeps the sign: 725 gives 5, while -90 stays -90 and becomes 270 below.
    float turn = std::fmod(rotation, 360.0f);
    if (turn < 0.0f) turn += 360.0f;
    // -1e-6 + 360 rounds to 360 in float: still the start of the turn.
    if (turn >= 360.0f) turn = 0.0f;
    return turn;
}

bool Element::AcceptsInputInHierarchy() const {
    for (const Element* e = this; e; e = e->parent_) {
        if (!e->acceptsInput) return false;
    }
    return true;
}

}  // namespace qb
