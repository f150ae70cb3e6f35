/*
 * Works out where each element lands in reference pixels and boils what is drawn down to
 * fingerprints. LookAt drives it: it takes the scene's draw list, places each element, hashes its
 * look and chains those hashes into one signature. Letterbox separately maps between reference and
 * window pixels. The signature therefore does not change when only the window is resized, and a
 * caller must watch for that itself.
 */
#include "adapters/sdl/sdl_layout.h"

#include <algorithm>
#include <cmath>

#include "engine/animator.h"
#include "engine/scene.h"

namespace qb {

// The tighter side decides: a 1920 x 1080 window gives min(1.78, 0.5625) = 0.5625, so the layout
// is 607.5 wide with bars of 656.25 left and right. An empty window keeps scale 1 and no bars.
Letterbox Letterbox::Fit(float windowWidth, float windowHeight) {
    Letterbox box;
    if (windowWidth <= 0.0f || windowHeight <= 0.0f) return box;
    box.scale = std::min(windowWidth / Camera::REFERENCE_WIDTH, windowHeight / Camera::REFERENCE_HEIGHT);
    box.offsetX = (windowWidth - Camera::REFERENCE_WIDTH * box.scale) / 2.0f;
    box.offsetY = (windowHeight - Camera::REFERENCE_HEIGHT * box.scale) / 2.0f;
    return box;
}

// Not clamped: a point in a bar comes out negative or past the layout's size.
Vec2 Letterbox::ToReference(float windowX, float windowY) const {
    if (scale <= 0.0f) return {windowX, windowY};
    return {(windowX - offsetX) / scale, (windowY - offsetY) / scale};
}

Vec2 Letterbox::ToWindow(Vec2 reference) const {
    return {reference.x * scale + offsetX, reference.y * scale + offsetY};
}

int PictureScaleFor(float letterboxScale) {
    if (!std::isfinite(letterboxScale) || letterboxScale <= 1.0f) return 1;
    // The 0.05 of slack spares a larger painting for a hair's excess: 1.04 stays at 1, 1.5 gives
    // 2, 2.1 gives 3.
    return std::clamp(static_cast<int>(std::ceil(letterboxScale - 0.05f)), 1, 4);
}

// Starts from the unposed world position and walks up to the root, applying each pose to the point
// reached so far. A child 2 units right of a parent turned 90 degrees and scaled by 0.5 ends 1
// unit above it.
Placement PlaceElement(const Element& element, const Camera& camera) {
    Vec3 p = element.WorldPosition();
    float worldScale = element.WorldScale();
    float poseScale = 1.0f;
    float rotation = 0.0f;  // counter-clockwise, world y up
    float opacity = element.EffectiveOpacity();

    // Nearest pose first: an inner pose acts in its own frame, then each outer
    // one moves everything below it, pivoting on its own element.
    // An element's own turn acts like its pose's: about itself, carrying the
    // subtree along.
    for (const Element* a = &element; a; a = a->Parent()) {
        if (!a->animator && a->rotation == 0.0f) continue;
        Pose pose = a->animator ? a->animator->CurrentPose() : Pose{};
        float turn = pose.rotation + (std::isfinite(a->rotation) ? a->rotation : 0.0f);
        Vec3 pivot = a->WorldPosition();
        // Zero for the element itself, so its own turn and scale leave its centre alone and only
        // dx and dy move it.
        float rx = p.x - pivot.x;
        float ry = p.y - pivot.y;
        if (turn != 0.0f) {
            float rad = turn * 3.14159265f / 180.0f;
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
        rotation += turn;
        opacity *= pose.opacity;
    }

    Placement out;
    out.centre = camera.WorldToScreenPoint(p);
    float k = worldScale * poseScale;
    // A negative scale still gives a positive size; no mirroring is passed on.
    out.width = std::fabs(element.size.x * k) * camera.pixelsPerUnit;
    out.height = std::fabs(element.size.y * k) * camera.pixelsPerUnit;
    out.rotation = -rotation;  // the screen's y runs downwards
    out.opacity = std::clamp(opacity, 0.0f, 1.0f);
    // Font sizes and particle reach are in layout pixels: the camera's zoom
    // draws them larger as it draws the pictures larger.
    out.scale = std::fabs(k) * camera.Zoom();
    return out;
}

namespace {
// FNV-1a, 64 bits: cheap and good enough to tell frames apart.
struct Fingerprint {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* data, size_t n) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    template <class T>
    void Add(const T& v) {
        // Hashes raw bytes, so T must have no padding: stray bytes there would make equal values
        // differ.
        Bytes(&v, sizeof v);
    }
    void Add(const std::string& s) {
        // The length goes first so that neighbouring strings cannot trade characters: "ab", "c"
        // differs from "a", "bc".
        Add(s.size());
        Bytes(s.data(), s.size());
    }
    void Add(Color c) {
        unsigned char b[4] = {c.r, c.g, c.b, c.a};
        Bytes(b, 4);
    }
};
}  // namespace

uint64_t ElementLook(const Element& element, const Placement& place) {
    Fingerprint f;
    const Element* e = &element;
    // The address tells apart twins that look alike, and makes the result meaningful only within
    // one run.
    f.Add(e);
    f.Add(place.centre.x);
    f.Add(place.centre.y);
    f.Add(place.width);
    f.Add(place.height);
    f.Add(place.rotation);
    f.Add(place.opacity);
    f.Add(place.scale);
    if (e->image) {
        const Image& i = *e->image;
        // A letter marks each optional part, so one part's bytes are not taken for another's.
        f.Add('i');
        f.Add(i.sprite);
        f.Add(i.tint);
        // An unfilled image counts as full, so changing its unused fillAmount causes no redraw.
        f.Add(i.filled ? i.fillAmount : 1.0f);
    }
    if (e->text) {
        const Text& t = *e->text;
        f.Add('t');
        f.Add(t.value);
        f.Add(t.fontSize);
        f.Add(t.color);
        f.Add(static_cast<int>(t.align));
        f.Add(t.bold);
    }
    if (e->textEntry) {
        f.Add('e');
        f.Add(e->textEntry->value);
        f.Add(e->textEntry->focused);
        f.Add(e->textEntry->allSelected);
    }
    // A finished burst drops out, which changes the look once more, so its last squares get
    // cleared.
    if (e->particles && e->particles->Alive()) {
        const ParticleBurst& b = *e->particles;
        f.Add('p');
        f.Add(b.Age());
        f.Add(b.color);
        f.Add(b.count);
        f.Add(b.lifetime);
        f.Add(b.spread);
    }
    return f.h;
}

// Does all the work of LookAt and throws the placements away; call LookAt when those are needed
// too.
uint64_t DrawSignature(Scene& scene) { return LookAt(scene).signature; }

SceneLook LookAt(Scene& scene) {
    SceneLook look;
    Fingerprint f;
    const Camera& camera = scene.MainCamera();
    look.elements = scene.DrawList();
    look.places.reserve(look.elements.size());
    look.looks.reserve(look.elements.size());
    // The three lists share one index and must grow together. Hashing in draw order makes a swap
    // of two elements change the signature.
    for (const Element* e : look.elements) {
        look.places.push_back(PlaceElement(*e, camera));
        look.looks.push_back(ElementLook(*e, look.places.back()));
        f.Add(look.looks.back());
    }
    look.signature = f.h;
    return look;
}

}  // namespace qb
