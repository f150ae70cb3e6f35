/*
 * Turns the scenes of a frame into flat float records and a text buffer that the page can draw
 * without knowing the engine's types. Build empties both and walks the scene and then the overlay;
 * each visible element appends its image, text and particle squares in that order, so later
 * records paint over earlier ones. Sprite numbers and the two text caches live on between frames,
 * which keeps numbers stable and spares repeated measuring in the page.
 */
#include "adapters/web/web_draw.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "engine/particles.h"
#include "engine/text_fit.h"

// clang-format off
EM_JS(float, qb_measure_text, (const char* text, float px, int bold), {
    var page = Module.qbPage;
    if (!page || !page.measureText) return 0.55 * px * lengthBytesUTF8(UTF8ToString(text));
    return page.measureText(UTF8ToString(text), px, !!bold);
});
// clang-format on

namespace qb::web {

namespace {

// Applies to widths_ and fitted_ separately, and is checked just before an insert.
constexpr size_t MAX_CACHED = 4096;  // texts met: dropped whole when this many


// Splits at spaces and newlines and skips empty runs. In "ab  c" it measures "ab", passes over the
// gap between the two spaces, then measures "c"; start becomes 6, past the size of 5, and the loop
// ends. Text without words gives 0.
float WidestWord(DrawList& list, const std::string& text, float px, bool bold) {
    float widest = 0.0f;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(" \n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) widest = std::max(widest, list.Measure(text.substr(start, end - start), px, bold));
        start = end + 1;
    }
    return widest;
}

}  // namespace

float DrawList::Measure(const std::string& utf8, float px, bool bold) {
    // The size is cut to whole pixels both here and in the call to the page, so 17.9 and 17.2
    // share the width measured at 17.
    auto key = std::make_tuple(utf8, static_cast<int>(px), bold);
    auto it = widths_.find(key);
    if (it != widths_.end()) return it->second;
    if (widths_.size() > MAX_CACHED) widths_.clear();
    float w = qb_measure_text(utf8.c_str(), static_cast<float>(static_cast<int>(px)), bold ? 1 : 0);
    widths_.emplace(key, w);
    return w;
}

// Hashes the raw bytes of the floats, which works because Record zeroes the fields a kind leaves
// unused. spriteNames is left out: a sprite's number keeps its meaning for the life of the list.
uint64_t DrawList::Fingerprint() const {
    uint64_t h = 1469598103934665603ull;
    auto bytes = [&h](const void* data, size_t n) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    };
    bytes(ops.data(), ops.size() * sizeof(float));
    bytes(texts.data(), texts.size());
    return h;
}

// The pointer holds until the next Record, whose resize may move ops. SpriteIndex and AddText grow
// other vectors, so calling them while filling a record does not disturb it.
float* DrawList::Record(Kind kind) {
    ops.resize(ops.size() + STRIDE, 0.0f);
    float* r = ops.data() + ops.size() - STRIDE;
    r[0] = static_cast<float>(kind);
    return r;
}

float DrawList::SpriteIndex(const std::string& id) {
    auto it = sprites_.find(id);
    if (it != sprites_.end()) return static_cast<float>(it->second);
    int index = static_cast<int>(spriteNames.size());
    spriteNames.push_back(id);
    sprites_.emplace(id, index);
    return static_cast<float>(index);
}

// Returns where the text starts in texts. After "ab" at 0, a following "c" starts at 3, because
// the NUL takes a place too.
float DrawList::AddText(const std::string& value) {
    float offset = static_cast<float>(texts.size());
    texts.insert(texts.end(), value.begin(), value.end());
    texts.push_back('\0');
    return offset;
}

void DrawList::Build(Scene& scene, Scene* overlay, const Letterbox& box) {
    // sprites_ and spriteNames are not cleared with these: records refer to sprites by number, and
    // the numbers must stay the same from frame to frame.
    ops.clear();
    texts.clear();
    Add(scene, box);
    if (overlay) Add(*overlay, box);
}

void DrawList::Add(Scene& scene, const Letterbox& box) {
    const Camera& camera = scene.MainCamera();
    for (const Element* e : scene.DrawList()) {
        Placement place = PlaceElement(*e, camera);
        if (place.opacity > 0.0f) {
            if (e->image) Image(*e, place, box);
            if (e->text) Text(*e, place, box);
        }
        // Outside the opacity test above, so a burst on an element at opacity 0 still reaches
        // Particles, which passes the opacity on to ParticleFrameOf.
        if (e->particles && e->particles->Alive()) Particles(*e, place, box);
    }
}

void DrawList::Image(const Element& e, const Placement& place, const Letterbox& box) {
    const qb::Image& image = *e.image;
    if (image.sprite.empty()) return;
    // fillAmount counts just for a filled image; any other is drawn whole.
    float fill = image.filled ? std::clamp(image.fillAmount, 0.0f, 1.0f) : 1.0f;
    if (fill <= 0.0f) return;
    float alpha = place.opacity * (image.tint.a / 255.0f);
    if (alpha <= 0.0f) return;
    Vec2 centre = box.ToWindow(place.centre);
    float w = place.width * box.scale;
    float h = place.height * box.scale;
    if (w < 0.5f || h < 0.5f) return;
    float* r = Record(IMAGE);
    r[1] = SpriteIndex(image.sprite);
    // Placements are by centre and the record wants the top left corner: centre 100 with width 40
    // gives left 80.
    r[2] = centre.x - w / 2.0f;
    r[3] = centre.y - h / 2.0f;
    r[4] = w;
    r[5] = h;
    r[6] = place.rotation;
    r[7] = alpha;
    r[8] = image.tint.r;
    r[9] = image.tint.g;
    r[10] = image.tint.b;
    r[11] = fill;
    r[12] = box.scale * place.scale;
}

// Settles the final string, size and wrap width before any record is made, so a text that turns
// out empty, too small or transparent leaves nothing behind. A single line is shrunk or altered by
// FitTextLine; other text is wrapped by the page within the width given here.
void DrawList::Text(const Element& e, const Placement& place, const Letterbox& box) {
    const qb::Text& text = *e.text;
    // An entry shows what was typed, with a caret while typing; its own text
    // is the hint shown while it is empty.
    std::string value = text.value;
    if (e.textEntry && (e.textEntry->focused || !e.textEntry->value.empty())) {
        value = e.textEntry->value + (e.textEntry->focused ? "|" : "");
    }
    if (value.empty()) return;
    // A font of 20 at element scale 1 and box scale 1.5 becomes 30 device pixels. Below 4 nothing
    // is drawn, and 512 is the ceiling.
    int pixelSize = static_cast<int>(std::lround(text.fontSize * place.scale * box.scale));
    if (pixelSize < 4) return;
    pixelSize = std::min(pixelSize, 512);
    float alpha = place.opacity * (text.color.a / 255.0f);
    if (alpha <= 0.0f) return;
    const float rectW = place.width * box.scale;
    float px = static_cast<float>(pixelSize);
    float wrap = 0.0f;
    if (text.singleLine) {
        // Holds what the fit depends on, including whether this is an entry and the smallest font
        // scale. A new input to FitTextLine must join the key, or stale fits would be returned.
        auto key = std::make_tuple(value, pixelSize, text.bold, static_cast<int>(rectW), e.textEntry.has_value(),
                                   text.minFontScale);
        auto it = fitted_.find(key);
        if (it == fitted_.end()) {
            if (fitted_.size() > MAX_CACHED) fitted_.clear();
            // Rounds down just as the stored size below does, so the width checked belongs to the
            // size that is drawn.
            auto measure = [this, bold = text.bold](const std::string& s, float size) {
                return Measure(s, std::max(4.0f, std::floor(size)), bold);
            };
            FittedLine line = FitTextLine(value, px, rectW, text.minFontScale, measure, e.textEntry.has_value());
            it = fitted_.emplace(key, std::make_pair(line.value, std::max(4.0f, std::floor(line.fontPx)))).first;
        }
        value = it->second.first;
        px = it->second.second;
    } else if (rectW >= px * 2.0f) {
        // Words are never broken: a word wider than the rectangle makes the
        // whole text smaller instead (down to half its size).
        wrap = static_cast<float>(static_cast<int>(rectW));
        float widest = WidestWord(*this, value, px, text.bold);
        if (widest > wrap) {
            // With px 40 and wrap 100, a widest word of 160 gives floor(25) = 25. A word of 300
            // would give 13, so the half-size limit of 20 holds and the word stays wider than the
            // rectangle.
            px = std::max(4.0f, std::floor(std::max(px / 2.0f, std::floor(px * wrap / widest))));
        }
    }
    Vec2 centre = box.ToWindow(place.centre);
    float* r = Record(TEXT);
    r[1] = AddText(value);
    // Counts bytes, not characters, and leaves out the closing NUL.
    r[2] = static_cast<float>(value.size());
    r[3] = centre.x;
    r[4] = centre.y;
    r[5] = rectW;
    r[6] = px;
    r[7] = alpha;
    r[8] = text.color.r;
    r[9] = text.color.g;
    r[10] = text.color.b;
    r[11] = static_cast<float>(static_cast<int>(text.align));
    r[12] = text.bold ? 1.0f : 0.0f;
    r[13] = place.rotation;
    r[14] = wrap;
}

void DrawList::Particles(const Element& e, const Placement& place, const Letterbox& box) {
    const ParticleBurst& burst = *e.particles;
    const ParticleFrame frame = ParticleFrameOf(burst, place.opacity);
    if (frame.count == 0) return;
    Vec2 centre = box.ToWindow(place.centre);
    // Turns the spread from world units into device pixels, to match the centre already in window
    // coordinates.
    float reach = burst.spread * Camera::PIXELS_PER_UNIT * place.scale * box.scale;
    for (int i = 0; i < frame.count; ++i) {
        const ParticleSquare q = ParticleAt(frame, i, centre.x, centre.y, reach, box.scale, place.scale);
        float* r = Record(RECT);
        r[1] = q.x - q.size / 2.0f;
        r[2] = q.y - q.size / 2.0f;
        r[3] = q.size;
        r[4] = q.size;
        r[5] = burst.color.r;
        r[6] = burst.color.g;
        r[7] = burst.color.b;
        r[8] = frame.alpha;
    }
}

}  // namespace qb::web
