#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"

namespace qb {

class Scene;
class Component;
class Animator;
class ParticleBurst;

// A picture drawn in the element's rectangle. `sprite` is a picture id that the
// art module paints once; an empty id draws nothing.
struct Image {
    std::string sprite;
    Color tint{};
    // Filled bars: the share of the picture drawn, left to right (0..1).
    float fillAmount = 1.0f;
    bool filled = false;
    // Whether the picture stops pointer presses from reaching what lies below.
    bool blocksPointer = false;
};

enum class TextAlign { Left, Center, Right };

struct Text {
    std::string value;
    float fontSize = 48.0f;  // in reference-layout pixels (1080 x 1920)
    Color color{255, 255, 255, 255};
    TextAlign align = TextAlign::Center;
    bool bold = false;
    // Labels stay on one line inside the element's drawn width: smaller down
    // to `minFontScale` of the size, then cut with "…" (see text_fit.h).
    // Texts that may wrap (messages, descriptions) turn `singleLine` off.
    bool singleLine = true;
    float minFontScale = 0.5f;
};

// A line of text the player types into. The text changes only through the
// scene (typing, deleting, Scene::TypeText); each change calls onChanged.
struct TextEntry {
    std::string value;
    std::function<void(const std::string&)> onChanged;
    size_t maxLength = 0;  // in code points; 0: no limit
    bool focused = false;  // set by the scene: at most one entry has the focus
    // Set by the scene (select all): what is typed next replaces the whole
    // text, a delete empties it. Any change or a move of the focus ends it.
    bool allSelected = false;
};

struct Button {
    std::vector<std::function<void()>> onClick;
    bool interactable = true;
};

// Pointer drags reach the first element up the tree, from the one pressed,
// that has a drag handler. Positions are screen points in reference pixels.
class DragHandler {
public:
    virtual ~DragHandler() = default;
    virtual void OnBeginDrag(Vec2 screenPoint) = 0;
    virtual void OnDrag(Vec2 screenPoint) = 0;
    virtual void OnEndDrag(Vec2 screenPoint) = 0;
};

// The mouse wheel and two-finger touchpad scrolls reach the first element up
// the tree, from the one under the pointer, that has a scroll handler.
// `notches` > 0 is a turn away from the user (towards the top of a list);
// touchpads give fractions.
class ScrollHandler {
public:
    virtual ~ScrollHandler() = default;
    virtual void OnScroll(Vec2 screenPoint, float notches) = 0;
};

// A node of the scene tree. Elements are owned by their Scene; raw pointers to
// them stay valid for the whole run, except for rows destroyed with
// Scene::Destroy, which disappear at the end of the frame.
class Element {
public:
    std::string name;

    // Hierarchy -------------------------------------------------------------
    Element* Parent() const { return parent_; }
    const std::vector<Element*>& Children() const { return children_; }
    Element* Child(int index) const;  // nullptr when out of range
    int ChildCount() const { return static_cast<int>(children_.size()); }
    int SiblingIndex() const;         // position among the parent's children
    void SetParent(Element* newParent);  // appended as the last child
    Element* FindChild(const std::string& childName) const;  // depth-first, any depth

    // Shown / hidden ----------------------------------------------------------
    // Showing or hiding runs OnEnable/OnDisable of the components whose
    // active-in-hierarchy state changes, and makes pending start-up steps due.
    void SetActive(bool active);
    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const {
        // Asked for every component and animator every frame, while elements
        // change their shown state far more rarely: worked out once per change.
        if (epoch_ != nullptr && activeEpoch_ == *epoch_) return activeCached_;
        return WorkOutActive();
    }

    // Placement (world units; local to the parent, the root at the origin) ----
    Vec3 localPosition{};
    Vec2 size{1.0f, 1.0f};  // width and height in world units
    float scale = 1.0f;     // applies to this element and its children
    // World position: the parent's world position plus the local position
    // times the parent's world scale (depth is added unscaled).
    Vec3 WorldPosition() const;
    void SetWorldPosition(Vec3 world);
    float WorldScale() const;  // product of the scales of this element and its ancestors

    // Drawing -------------------------------------------------------------------
    // Draw order of this element and its subtree; unset elements inherit the
    // parent's. Higher orders are drawn above lower ones; within one order the
    // tree order decides.
    std::optional<int> drawOrder;
    int EffectiveDrawOrder() const;
    float opacity = 1.0f;  // group opacity: multiplies into the whole subtree
    float EffectiveOpacity() const;

    std::optional<Image> image;
    std::optional<Text> text;
    std::optional<Button> button;
    DragHandler* dragHandler = nullptr;  // not owned; usually a component of this element
    ScrollHandler* scrollHandler = nullptr;  // not owned; likewise

    Animator* animator = nullptr;        // owned by the scene, made by Scene::AddAnimator
    ParticleBurst* particles = nullptr;  // owned by the scene, made by Scene::AddParticles

    // Components attached to this element, in the order they were added.
    const std::vector<Component*>& Components() const { return components_; }
    template <class T>
    T* GetComponent() const {
        for (Component* c : components_) {
            if (auto* t = dynamic_cast<T*>(c)) return t;
        }
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren() const;  // this element first, then depth-first

    Scene* GetScene() const { return scene_; }
    bool IsDestroyed() const { return destroyed_; }

    // Turning, group input and typing ----------------------------------------------
    // Degrees counter-clockwise about the axis out of the screen, added to the
    // turn of the animation poses when drawn; it turns the subtree with it on
    // screen. Pointer hits keep the unturned rectangle.
    float rotation = 0.0f;
    // The rotation as one turn, [0, 360): what a reader of the angle compares.
    float NormalizedRotation() const;
    // Off: this element and its whole subtree take no pointer input (hits pass
    // through them, clicks by name are refused); they are still drawn.
    bool acceptsInput = true;
    bool AcceptsInputInHierarchy() const;
    std::optional<TextEntry> textEntry;

private:
    friend class Scene;
    Element(Scene* scene, const uint64_t* epoch) : scene_(scene), epoch_(epoch) {}
    bool WorkOutActive() const;

    Scene* scene_;
    Element* parent_ = nullptr;
    std::vector<Element*> children_;
    std::vector<Component*> components_;
    bool activeSelf_ = true;
    bool destroyed_ = false;
    // ActiveInHierarchy as last worked out, valid while the scene's
    // activation epoch has not moved (no element shown, hidden or moved since).
    const uint64_t* epoch_ = nullptr;  // the scene's activation epoch
    mutable uint64_t activeEpoch_ = 0;
    mutable bool activeCached_ = false;
};

}  // namespace qb

#include "engine/component.h"

namespace qb {
template <class T>
T* Element::GetComponentInChildren() const {
    if (T* own = GetComponent<T>()) return own;
    for (Element* child : children_) {
        if (T* t = child->GetComponentInChildren<T>()) return t;
    }
    return nullptr;
}
}  // namespace qb
