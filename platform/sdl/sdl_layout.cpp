#include "platform/sdl/sdl_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/animator.h"

namespace qb {

Letterbox Letterbox::Fit(float windowWidth, float windowHeight) {
    Letterbox box;
    if (windowWidth <= 0.0f || windowHeight <= 0.0f) return box;
    box.scale = std::min(windowWidth / Camera::REFERENCE_WIDTH, windowHeight / Camera::REFERENCE_HEIGHT);
    box.offsetX = (windowWidth - Camera::REFERENCE_WIDTH * box.scale) / 2.0f;
    box.offsetY = (windowHeight - Camera::REFERENCE_HEIGHT * box.scale) / 2.0f;
    return box;
}

Vec2 Letterbox::ToReference(float windowX, float windowY) const {
    if (scale <= 0.0f) return {windowX, windowY};
    return {(windowX - offsetX) / scale, (windowY - offsetY) / scale};
}

Vec2 Letterbox::ToWindow(Vec2 reference) const {
    return {reference.x * scale + offsetX, reference.y * scale + offsetY};
}

Placement PlaceElement(const Element& element, const Camera& camera) {
    Vec3 p = element.WorldPosition();
    float worldScale = element.WorldScale();
    float poseScale = 1.0f;
    float rotation = 0.0f;  // counter-clockwise, world y up
    float opacity = element.EffectiveOpacity();

    // Nearest pose first: an inner pose acts in its own frame, then each outer
    // one moves everything below it, pivoting on its own element.
    for (const Element* a = &element; a; a = a->Parent()) {
        if (!a->animator) continue;
        Pose pose = a->animator->CurrentPose();
        Vec3 pivot = a->WorldPosition();
        float rx = p.x - pivot.x;
        float ry = p.y - pivot.y;
        if (pose.rotation != 0.0f) {
            float rad = pose.rotation * 3.14159265f / 180.0f;
            float c = std::cos(rad), s = std::sin(rad);
            float nx = rx * c - ry * s;
            float ny = rx * s + ry * c;
            rx = nx;
            ry = ny;
        }
        // A pose moves its element in the parent's units, as its position does.
        const float unit = a->Parent() ? a->Parent()->WorldScale() : 1.0f;
        p.x = pivot.x + rx * pose.scale + pose.dx * unit;
        p.y = pivot.y + ry * pose.scale + pose.dy * unit;
        poseScale *= pose.scale;
        rotation += pose.rotation;
        opacity *= pose.opacity;
    }

    Placement out;
    out.centre = camera.WorldToScreenPoint(p);
    float k = worldScale * poseScale;
    out.width = std::fabs(element.size.x * k) * camera.pixelsPerUnit;
    out.height = std::fabs(element.size.y * k) * camera.pixelsPerUnit;
    out.rotation = -rotation;  // the screen's y runs downwards
    out.opacity = std::clamp(opacity, 0.0f, 1.0f);
    // Font sizes and particle reach are in layout pixels: the camera's zoom
    // draws them larger as it draws the pictures larger.
    out.scale = std::fabs(k) * camera.Zoom();
    return out;
}

}  // namespace qb
