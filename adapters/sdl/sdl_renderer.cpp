#include "adapters/sdl/sdl_renderer.h"

#include "adapters/sdl/font_fallback.h"
#include "adapters/sdl/font_file.h"
#include "adapters/sdl/text_contrast.h"

#include "engine/text_fit.h"

#include <fontconfig/fontconfig.h>
#include <sched.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <cmath>
#include <cstring>
#include <unordered_map>


namespace qb {

namespace {

constexpr float PI_F = 3.14159265f;
constexpr long TEXT_KEEP_FRAMES = 60;  // a text unused this long loses its texture
// Half a second: through the frames of one pop, not from one pop to the
// next (read again from the disk cache, a pop every few seconds costs far
// less than its pixels waiting in memory).
constexpr long MOVING_PICTURE_KEEP_FRAMES = 30;
// Frames an element keeps its look before it goes into the settled layer: a
// coin pop or a rising label changes every frame, a read-out once a second.
constexpr long SETTLE_FRAMES = 10;
// What shows where no element draws (the letterbox, a part nothing covers).
constexpr SDL_Color BACKDROP{16, 16, 24, 255};
constexpr size_t MAX_OPEN_FONTS = 48;
// How a label fits its rectangle is remembered longer than its pixels: a
// label pops again every few seconds through the same sizes.
constexpr long LINE_KEY_KEEP_FRAMES = 600;
constexpr long SWEEP_FRAMES = 16;
// Frames a sized copy waits unused before its pixels are let go (it stays
// known, and is made again alike when it is drawn).
constexpr long SIZED_IDLE_FRAMES = 2;
// A turned copy unused this long goes, and a turn met once is forgotten: a
// wobble comes back to the same turns within its period (1.6 s), an opened
// box never.
constexpr long TURNED_KEEP_FRAMES = 120;
// Turned copies kept at most, in bytes of pixels: past it, turns are drawn
// as they come.
constexpr size_t TURNED_MAX_BYTES = size_t{6} << 20;

// Font files through fontconfig: the first family that resolves to a file.
std::string MatchFontFile(bool bold) {
    if (!FcInit()) return {};
    for (const char* family : {"DejaVu Sans", "sans-serif"}) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
        if (!pattern) continue;
        if (bold) FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        std::string file;
        FcChar8* path = nullptr;
        if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
            file = reinterpret_cast<const char*>(path);
        }
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pattern);
        if (!file.empty()) return file;
    }
    return {};
}

}  // namespace

FontFiles FindFontFiles() { return FontFiles{MatchFontFile(false), MatchFontFile(true)}; }

namespace {

TTF_Font* OpenGameFont(const FontFiles& files, int pixelSize, bool bold) {
    const std::string& file = bold && !files.bold.empty() ? files.bold : files.regular;
    TTF_Font* font = OpenFontFile(file, pixelSize);
    if (font && bold && (files.bold.empty() || files.bold == files.regular)) {
        TTF_SetFontStyle(font, TTF_STYLE_BOLD);  // no bold face: let the font embolden
    }
    return font;
}

int WidestWord(TTF_Font* font, const std::string& text);

using FontSource = std::function<TTF_Font*(int pixelSize, bool bold)>;

// A label as it is drawn on its one line: everything its pixels come from.
struct LineFit {
    std::string value;  // shortened with "…" when it would not fit
    int px = 0;         // the size it is drawn at
    int fontPx = 0;     // the size of the font it is drawn with
    bool plain = true;  // the game's font has every character
};

// Characters the game's font lacks, or right-to-left script (a player's
// name): drawn on one line with the fonts that have them. Nothing when the
// request's own font is not there.
std::optional<LineFit> FitLine(const TextRequest& r, const FontSource& fontFor) {
    TTF_Font* font = fontFor(r.pixelSize, r.bold);
    if (!font) return std::nullopt;
    LineFit fit;
    fit.plain = FontCoversText(font, r.value);
    auto measure = [&fontFor, bold = r.bold, plain = fit.plain](const std::string& s, float px) {
        TTF_Font* f = fontFor(std::max(4, static_cast<int>(px)), bold);
        int w = 0, h = 0;
        if (f && !plain) return static_cast<float>(MixedLineWidth(f, std::max(4, static_cast<int>(px)), s, bold));
        if (!f || TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0.0f;
        return static_cast<float>(w);
    };
    // An entry shows the end of what is typed, where the caret is.
    FittedLine fitted = FitTextLine(r.value, static_cast<float>(r.pixelSize), r.rectW, r.minFontScale, measure,
                                    r.entry);
    fit.value = std::move(fitted.value);
    fit.px = std::max(4, static_cast<int>(fitted.fontPx));
    fit.fontPx = fit.px;
    if (!fontFor(fit.px, r.bold)) fit.px = fit.fontPx = r.pixelSize;
    return fit;
}

SDL_Surface* RenderLine(const LineFit& fit, bool bold, const FontSource& fontFor) {
    TTF_Font* font = fontFor(fit.fontPx, bold);
    if (!font) return nullptr;
    if (!fit.plain) return RenderMixedLine(font, fit.px, fit.value, bold);
    return TTF_RenderUTF8_Blended(font, fit.value.c_str(), SDL_Color{255, 255, 255, 255});
}

// Labels that fit the same way are drawn alike, whatever their rectangle (a
// popping label asks for a new width every frame, at a few sizes only).
TextKey LineKeyOf(const LineFit& fit, bool bold) {
    return {fit.value, fit.px, bold, fit.fontPx, std::numeric_limits<int>::min() + (fit.plain ? 1 : 0)};
}

// The text's pixels, white (coloured when drawn, so one texture serves every
// colour); nothing when it cannot be rendered. The request's own font must
// be there.
SDL_Surface* MakeTextSurface(const TextRequest& r, const FontSource& fontFor) {
    TTF_Font* font = fontFor(r.pixelSize, r.bold);
    if (!font) return nullptr;
    if (r.singleLine) {
        std::optional<LineFit> fit = FitLine(r, fontFor);
        return fit ? RenderLine(*fit, r.bold, fontFor) : nullptr;
    }
    const bool plain = FontCoversText(font, r.value);
    if (!plain) return RenderMixedLine(font, r.pixelSize, r.value, r.bold);
    // Words are never broken: a word wider than the rectangle makes the
    // whole text smaller instead (down to half its size).
    if (r.wrap > 0) {
        int widest = WidestWord(font, r.value);
        if (widest > r.wrap) {
            int fitted = std::max(r.pixelSize / 2, r.pixelSize * r.wrap / widest);
            if (TTF_Font* smaller = fontFor(std::max(4, fitted), r.bold)) font = smaller;
        }
    }
    int align = r.align == static_cast<int>(TextAlign::Left)    ? TTF_WRAPPED_ALIGN_LEFT
                : r.align == static_cast<int>(TextAlign::Right) ? TTF_WRAPPED_ALIGN_RIGHT
                                                                : TTF_WRAPPED_ALIGN_CENTER;
    TTF_SetFontWrappedAlign(font, align);
    return TTF_RenderUTF8_Blended_Wrapped(font, r.value.c_str(), SDL_Color{255, 255, 255, 255},
                                          static_cast<Uint32>(r.wrap));
}

}  // namespace

std::optional<TextRequest> TextRequestFor(const Element& e, const Placement& place, const Letterbox& box) {
    if (!e.text) return std::nullopt;
    const Text& text = *e.text;
    TextRequest r;
    // An entry shows what was typed, with a caret while typing; its own text
    // is the hint shown while it is empty.
    r.value = text.value;
    if (e.textEntry && (e.textEntry->focused || !e.textEntry->value.empty())) {
        // A selected text is shown marked, without the caret.
        const bool caret = e.textEntry->focused && !e.textEntry->allSelected;
        r.value = e.textEntry->value + (caret ? "|" : "");
    }
    if (r.value.empty()) return std::nullopt;
    r.pixelSize = static_cast<int>(std::lround(text.fontSize * place.scale * box.scale));
    if (r.pixelSize < 4) return std::nullopt;
    r.pixelSize = std::min(r.pixelSize, 512);
    r.bold = text.bold;
    r.align = static_cast<int>(text.align);
    r.singleLine = text.singleLine;
    r.rectW = place.width * box.scale;
    r.minFontScale = text.minFontScale;
    r.entry = e.textEntry.has_value();
    // Labels keep to one line in the rectangle (a negative width in the key);
    // running text wraps inside it, unless it is too narrow to hold a word.
    if (text.singleLine) {
        r.wrap = -1 - static_cast<int>(r.rectW);
    } else if (r.rectW >= r.pixelSize * 2.0f) {
        r.wrap = static_cast<int>(r.rectW);
    }
    return r;
}

PreparedTexts StartTexts() {
    PreparedTexts p;
    p.files = FindFontFiles();
    p.ttf = TTF_Init() == 0;
    if (!p.ttf) p.ttfError = TTF_GetError();
    return p;
}

PreparedTexts PrepareTexts(std::vector<TextRequest> requests) { return PrepareTexts(std::move(requests), StartTexts()); }

PreparedTexts PrepareTexts(std::vector<TextRequest> requests, PreparedTexts started) {
    PreparedTexts p = std::move(started);
    if (!p.ttf || p.files.regular.empty()) return p;
    FontSource fontFor = [&p](int pixelSize, bool bold) {
        auto key = std::make_pair(pixelSize, bold);
        auto it = p.fonts.find(key);
        if (it != p.fonts.end()) return it->second;
        TTF_Font* font = OpenGameFont(p.files, pixelSize, bold);
        if (font) p.fonts[key] = font;  // a failure is left for the renderer to report
        return font;
    };
    for (const TextRequest& r : requests) {
        const TextKey key = KeyOf(r);
        if (p.surfaces.count(key) != 0 || !fontFor(r.pixelSize, r.bold)) continue;
        if (SDL_Surface* surface = MakeTextSurface(r, fontFor)) p.surfaces.emplace(key, surface);
    }
    return p;
}

PreparedTexts::~PreparedTexts() {
    for (auto& [key, surface] : surfaces) SDL_FreeSurface(surface);
    for (auto& [key, font] : fonts) TTF_CloseFont(font);
}

namespace {

SDL_Rect OuterRect(const SDL_FRect& r) {
    int x0 = static_cast<int>(std::floor(r.x));
    int y0 = static_cast<int>(std::floor(r.y));
    int x1 = static_cast<int>(std::ceil(r.x + r.w));
    int y1 = static_cast<int>(std::ceil(r.y + r.h));
    return SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

Uint8 ToByte(float v) { return static_cast<Uint8>(std::clamp(std::lround(v * 255.0f), 0L, 255L)); }


int WidestWord(TTF_Font* font, const std::string& text) {
    int widest = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(" \n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            int w = 0, h = 0;
            if (TTF_SizeUTF8(font, text.substr(start, end - start).c_str(), &w, &h) == 0) {
                widest = std::max(widest, w);
            }
        }
        start = end + 1;
    }
    return widest;
}

}  // namespace

namespace {

unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

PicturePainter::PicturePainter(PictureSource source, std::vector<std::string> first,
                               std::vector<std::string> rest)
    : source_(std::move(source)) {
    uncapped_ = first.size();
    ids_ = std::move(first);
    // Stored pictures are read back when first drawn; painting them ahead
    // would only hold their pixels meanwhile (the idle frames store the
    // ones not painted yet).
    if (source_.stored) rest.clear();
    for (std::string& id : rest) {
        if (std::find(ids_.begin(), ids_.end(), id) == ids_.end()) ids_.push_back(std::move(id));
    }
    for (const std::string& id : ids_) state_[id] = State::Queued;
    // The first frame waits for its pictures: more than one painter when
    // the process has a core to spare beside the one starting SDL (the cores
    // it may run on, not all the machine has: the display server and the
    // texts' worker want theirs too).
    const unsigned cores = UsableCores();
    const size_t workers = std::clamp<size_t>(cores - 1, 1, MAX_WORKERS);
    for (size_t w = 0; w < workers; ++w) workers_.emplace_back([this] { Work(); });
}

void PicturePainter::Work() {
    for (;;) {
        std::string id;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Skipped: pictures the renderer has claimed to paint itself.
            while (next_ < ids_.size() && state_[ids_[next_]] != State::Queued) ++next_;
            changed_.wait(lock, [this] {
                return stop_ || next_ >= ids_.size() || next_ < uncapped_ || done_.size() + painting_ < MAX_AHEAD;
            });
            while (next_ < ids_.size() && state_[ids_[next_]] != State::Queued) ++next_;
            if (stop_ || next_ >= ids_.size()) return;
            id = ids_[next_++];
            state_[id] = State::Painting;
            ++painting_;
        }
        PaintedPicture painted = source_.Paint(id, 1);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_.emplace(id, std::move(painted));
            state_[id] = State::Done;
            --painting_;
        }
        changed_.notify_all();
    }
}

PicturePainter::~PicturePainter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
}

void PicturePainter::FirstFrameShown() {
    if (!source_.stored) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Pictures of the first frame it did not show (an element at no
    // opacity) are read back when they appear.
    for (auto& [id, picture] : done_) state_[id] = State::Claimed;
    done_.clear();
}

std::optional<PaintedPicture> PicturePainter::Take(const std::string& id) {
    std::optional<PaintedPicture> picture;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        auto state = state_.find(id);
        if (state == state_.end()) return std::nullopt;
        // Being painted: waiting is quicker than painting it again.
        changed_.wait(lock, [&] { return stop_ || state->second != State::Painting; });
        if (state->second == State::Queued) {
            state->second = State::Claimed;  // the caller paints it now
            return std::nullopt;
        }
        auto it = done_.find(id);
        if (it == done_.end()) return std::nullopt;
        picture = std::move(it->second);
        done_.erase(it);
        state->second = State::Claimed;
    }
    changed_.notify_all();
    return picture;
}

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, Log& log, bool textAvailable, std::optional<FontFiles> fonts)
    : renderer_(renderer), log_(log), textAvailable_(textAvailable) {
    SDL_RendererInfo info{};
    windowKeepsPixels_ = renderer_ != nullptr && SDL_GetRendererInfo(renderer_, &info) == 0 && info.name != nullptr &&
                         std::strcmp(info.name, "software") == 0;
    if (textAvailable_) {
        if (!fonts) fonts = FindFontFiles();
        fontFile_ = fonts->regular;
        boldFontFile_ = fonts->bold;
        if (fontFile_.empty()) {
            log_.Warn("No font found through fontconfig; texts are not drawn");
            textAvailable_ = false;
        }
    }
}

SceneRenderer::~SceneRenderer() {
    for (auto& [key, text] : texts_) SDL_DestroyTexture(text.texture);
    for (auto& [key, surface] : premade_) SDL_FreeSurface(surface);
    for (auto& [key, sized] : sized_) {
        if (sized.texture) SDL_DestroyTexture(sized.texture);
    }
    for (auto& [id, picture] : pictures_) {
        if (picture.texture) SDL_DestroyTexture(picture.texture);
    }
    DropTurnedPictures(true);
    if (still_) SDL_DestroyTexture(still_);
    if (canvas_) SDL_DestroyTexture(canvas_);
    for (auto& [key, font] : fonts_) {
        if (font) TTF_CloseFont(font);
    }
}

void SceneRenderer::PaintCommonPictures() {
    for (const std::string& id : source_.commonIds) PictureFor(id, !source_.stored);
}

bool SceneRenderer::PaintOneCommonPicture() {
    for (const std::string& id : source_.commonIds) {
        if (pictures_.count(id) == 0) {
            PictureFor(id, !source_.stored);
            return true;
        }
    }
    return false;
}

Letterbox SceneRenderer::CurrentLetterbox() const {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return Letterbox{};
    return Letterbox::Fit(static_cast<float>(w), static_cast<float>(h));
}

SceneRenderer::Picture& SceneRenderer::PictureFor(const std::string& id, bool texture) {
    auto it = pictures_.find(id);
    if (it != pictures_.end()) return it->second;
    // The painter works ahead for the first window's density only.
    std::optional<PaintedPicture> ahead = painter_ && paintScale_ == 1 ? painter_->Take(id) : std::nullopt;
    if (!source_ && !blankWarned_) {
        log_.Warn("The window was given no picture source: pictures are drawn blank");
        blankWarned_ = true;
    }
    PaintedPicture painted = ahead ? std::move(*ahead) : source_.Paint(id, paintScale_);
    Picture picture;
    picture.width = painted.width;
    picture.height = painted.height;
    picture.slice = painted.slice;
    picture.scale = std::max(1, painted.scale);
    picture.opaque = !painted.argb.empty() &&
                     std::all_of(painted.argb.begin(), painted.argb.end(), [](uint32_t px) { return (px >> 24) == 0xFF; });
    // Painted ahead of need from a stored source, it is only looked at (and
    // stored): its texture is made when it is drawn.
    if (texture) picture.failed = !MakeTexture(id, picture, std::move(painted));
    return pictures_.emplace(id, picture).first->second;
}

bool SceneRenderer::MakeTexture(const std::string& id, Picture& picture, PaintedPicture painted) {
    if (painted.width != picture.width || painted.height != picture.height || painted.argb.size() <
        static_cast<size_t>(painted.width) * static_cast<size_t>(std::max(0, painted.height))) {
        log_.Warn("Picture \"" + id + "\" came back at another size when painted again");
        return false;
    }
    picture.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                        painted.width, painted.height);
    if (!picture.texture) {
        log_.Warn("Picture \"" + id + "\" cannot be made into a texture: " + SDL_GetError());
        return false;
    }
    SDL_UpdateTexture(picture.texture, nullptr, painted.argb.data(), painted.width * 4);
    SDL_SetTextureBlendMode(picture.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(picture.texture, SDL_ScaleModeLinear);
    return true;
}

SDL_Texture* SceneRenderer::PaintedTexture(const std::string& id, Picture& picture) {
    if (picture.failed) return nullptr;
    if (!picture.texture && !MakeTexture(id, picture, source_.Paint(id, paintScale_))) {
        picture.failed = true;
        return nullptr;
    }
    if (picture.lastUsed < frame_ - 1) ++picture.runs;
    picture.lastUsed = frame_;
    return picture.texture;
}

void SceneRenderer::DropRestingPictures() {
    // Let go at the end of a frame that did not draw from it: at once for a
    // picture drawn once and then at rest (the most of them), after half a
    // second of frames for one that moves now and then. A source that does
    // not store what it paints would paint it whole again: kept then.
    if (!source_.stored) return;
    for (auto& [id, picture] : pictures_) {
        if (!picture.texture || picture.lastUsed == frame_) continue;
        const long keep = picture.runs > 2 ? MOVING_PICTURE_KEEP_FRAMES : 0;
        if (frame_ - picture.lastUsed > keep) {
            SDL_DestroyTexture(picture.texture);
            picture.texture = nullptr;
        }
    }
}

TTF_Font* SceneRenderer::FontFor(int pixelSize, bool bold) {
    auto key = std::make_pair(pixelSize, bold);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* font = OpenGameFont(FontFiles{fontFile_, boldFontFile_}, pixelSize, bold);
    if (!font) {
        const std::string& file = bold && !boldFontFile_.empty() ? boldFontFile_ : fontFile_;
        if (!fontWarned_) log_.Warn("Font " + file + " cannot be opened: " + TTF_GetError());
        fontWarned_ = true;
    }
    fonts_[key] = font;
    return font;
}

void SceneRenderer::Adopt(PreparedTexts&& prepared) {
    for (auto& [key, font] : prepared.fonts) {
        if (!fonts_.emplace(key, font).second) TTF_CloseFont(font);
    }
    for (auto& [key, surface] : prepared.surfaces) {
        if (!premade_.emplace(key, surface).second) SDL_FreeSurface(surface);
    }
    prepared.fonts.clear();
    prepared.surfaces.clear();
}

void SceneRenderer::SetClip(const SDL_Rect* rect) {
    if (!rect) {
        SDL_RenderSetClipRect(renderer_, &region_);
        return;
    }
    SDL_Rect clipped;
    if (!SDL_IntersectRect(rect, &region_, &clipped)) clipped = SDL_Rect{0, 0, 0, 0};
    SDL_RenderSetClipRect(renderer_, &clipped);
}

void SceneRenderer::DropPictures() {
    for (auto& [key, sized] : sized_) {
        if (sized.texture) SDL_DestroyTexture(sized.texture);
    }
    sized_.clear();
    sizedAsked_.clear();
    DropTurnedPictures(true);
    for (auto& [id, picture] : pictures_) {
        if (picture.texture) SDL_DestroyTexture(picture.texture);
    }
    pictures_.clear();
}

bool SceneRenderer::BeginFrame(const Letterbox& box) {
    // A window made larger or denser gets its pictures painted again with
    // more pixels, instead of stretching the ones painted for the first size.
    const int scale = PictureScaleFor(box.scale);
    if (scale != paintScale_) {
        DropPictures();
        paintScale_ = scale;
        drawnValid_ = false;
        stillValid_ = false;
    }
    viewport_ = SDL_Rect{static_cast<int>(std::lround(box.offsetX)), static_cast<int>(std::lround(box.offsetY)),
                         static_cast<int>(std::lround(Camera::REFERENCE_WIDTH * box.scale)),
                         static_cast<int>(std::lround(Camera::REFERENCE_HEIGHT * box.scale))};
    region_ = viewport_;
    int w = 0, h = 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return false;
    if (frameKept_ && (w != canvasW_ || h != canvasH_)) {
        if (canvas_) SDL_DestroyTexture(canvas_);
        canvas_ = nullptr;
        frameKept_ = false;
        drawnValid_ = false;
        if (still_) SDL_DestroyTexture(still_);
        still_ = nullptr;
        stillValid_ = false;
    }
    if (windowKeepsPixels_ && targetsWork_ && w > 0 && h > 0) {
        // The window's own surface keeps the frame between frames: drawn
        // into straight, without a copy of its size beside it.
        if (!frameKept_) drawnValid_ = false;
        frameKept_ = true;
        canvasW_ = w;
        canvasH_ = h;
        return true;
    }
    if (!canvas_ && targetsWork_ && w > 0 && h > 0) {
        canvas_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        frameKept_ = canvas_ != nullptr;
        canvasW_ = w;
        canvasH_ = h;
        drawnValid_ = false;
    }
    if (!canvas_ || SDL_SetRenderTarget(renderer_, canvas_) != 0) {
        SDL_SetRenderTarget(renderer_, nullptr);
        drawnValid_ = false;
        return false;
    }
    return true;
}

void SceneRenderer::Show() {
    if (!canvas_ || SDL_GetRenderTarget(renderer_) != canvas_) return;
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetTextureBlendMode(canvas_, SDL_BLENDMODE_NONE);
    if (windowKeepsPixels_ && !changed_.empty()) {
        // The window still shows the last frame: only what was drawn again
        // goes over it.
        for (const SDL_Rect& r : changed_) SDL_RenderCopy(renderer_, canvas_, &r, &r);
        return;
    }
    SDL_RenderCopy(renderer_, canvas_, nullptr, nullptr);
}

void SceneRenderer::Present(SDL_Window* window) {
    if (windowKeepsPixels_ && !changed_.empty() && window != nullptr) {
        // The software renderer draws into the window's surface; presenting
        // is sending that surface to the display, here only in part.
        SDL_RenderFlush(renderer_);
        if (SDL_UpdateWindowSurfaceRects(window, changed_.data(), static_cast<int>(changed_.size())) == 0) return;
    }
    SDL_RenderPresent(renderer_);
}

void SceneRenderer::DrawItem(const Element& e, const Placement& place, const Letterbox& box) {
    if (place.opacity > 0.0f) {
        if (e.image) DrawImage(e, place, box);
        if (e.text) DrawText(e, place, box);
    }
    if (e.particles && e.particles->Alive() && !dry_) DrawParticles(e, place, box);
}

bool SceneRenderer::Settleable(const Element& e, const Placement& place, const Letterbox& box) {
    if (e.particles && e.particles->Alive()) return false;
    if (place.opacity <= 0.0f) return true;
    if (std::fabs(place.rotation) > 0.01f && (e.image || e.text)) return false;
    if (!e.image || e.image->sprite.empty()) return true;
    const Image& image = *e.image;
    if (image.filled && image.fillAmount <= 0.0f) return true;
    if (place.opacity * (image.tint.a / 255.0f) <= 0.0f) return true;
    auto it = pictures_.find(image.sprite);
    if (it == pictures_.end()) return false;
    const Picture& picture = it->second;
    if (picture.failed) return true;
    // As DrawImage draws it: only from a sized copy made already is it a
    // plain copy, the same pixels for any part of it.
    const float w = place.width * box.scale, h = place.height * box.scale;
    if (w < 0.5f || h < 0.5f) return true;
    float corner = static_cast<float>(picture.slice) / static_cast<float>(picture.scale) * box.scale * place.scale;
    corner = std::min({corner, w / 2.0f, h / 2.0f});
    const SizedKey key{image.sprite, static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)),
                       static_cast<int>(std::lround(corner * 4.0f))};
    return sized_.count(key) != 0;
}

namespace {
// The axis-aligned box around a rectangle turned about its centre, whole pixels.
SDL_Rect TurnedBox(Vec2 centre, float w, float h, float degrees) {
    float rad = degrees * PI_F / 180.0f;
    float c = std::fabs(std::cos(rad)), s = std::fabs(std::sin(rad));
    float hw = (w * c + h * s) / 2.0f, hh = (w * s + h * c) / 2.0f;
    return OuterRect(SDL_FRect{centre.x - hw, centre.y - hh, hw * 2.0f, hh * 2.0f});
}

void Grow(SDL_Rect& into, const SDL_Rect& r) {
    if (r.w <= 0 || r.h <= 0) return;
    if (into.w <= 0 || into.h <= 0) {
        into = r;
        return;
    }
    SDL_Rect u;
    SDL_UnionRect(&into, &r, &u);
    into = u;
}
}  // namespace

SDL_Rect SceneRenderer::Bounds(const Element& e, const Placement& place, const Letterbox& box, TextImage** text) {
    SDL_Rect out{0, 0, 0, 0};
    Vec2 centre = box.ToWindow(place.centre);
    if (place.opacity > 0.0f) {
        if (e.image && !e.image->sprite.empty()) {
            Grow(out, TurnedBox(centre, place.width * box.scale, place.height * box.scale, place.rotation));
        }
        if (e.text) {
            SDL_FRect dst{};
            float alpha = 0.0f;
            if (TextImage* image = TextFor(e, place, box, dst, alpha)) {
                if (text) *text = image;
                Vec2 c{dst.x + dst.w / 2.0f, dst.y + dst.h / 2.0f};
                Grow(out, TurnedBox(c, dst.w, dst.h, place.rotation));
            }
        }
    }
    if (e.particles && e.particles->Alive()) {
        float reach = e.particles->spread * Camera::PIXELS_PER_UNIT * place.scale * box.scale +
                      20.0f * box.scale * place.scale;
        Grow(out, OuterRect(SDL_FRect{centre.x - reach, centre.y - reach, reach * 2.0f, reach * 2.0f}));
    }
    if (out.w <= 0 || out.h <= 0) return SDL_Rect{0, 0, 0, 0};
    // A pixel more each side: filtering and rounding may touch it.
    out = SDL_Rect{out.x - 1, out.y - 1, out.w + 2, out.h + 2};
    SDL_Rect clipped;
    if (!SDL_IntersectRect(&out, &viewport_, &clipped)) return SDL_Rect{0, 0, 0, 0};
    return clipped;
}

void SceneRenderer::Draw(Scene& scene, bool clear, const SceneLook* given) {
    Letterbox box = CurrentLetterbox();
    changed_.clear();
    // How long each element has looked as it does, kept through a whole
    // frame; the settled layer is made again from the next partial one.
    std::unordered_map<const Element*, const DrawnItem*> was;
    std::vector<DrawnItem> previous;
    stillValid_ = false;
    if (clear) {
        ++frame_;
        bool onCanvas = BeginFrame(box);
        SDL_SetRenderDrawColor(renderer_, BACKDROP.r, BACKDROP.g, BACKDROP.b, 255);
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_RenderClear(renderer_);
        previous = std::move(drawnItems_);
        was.reserve(previous.size());
        for (const DrawnItem& d : previous) was.emplace(d.element, &d);
        drawnItems_.clear();
        drawnValid_ = onCanvas;
    } else {
        // Over the frame already drawn: what the canvas holds is no longer
        // the scene's alone.
        if (canvas_ && SDL_GetRenderTarget(renderer_) != canvas_) SDL_SetRenderTarget(renderer_, canvas_);
        drawnValid_ = false;
    }
    SetClip(nullptr);

    SceneLook taken;
    if (given == nullptr) taken = LookAt(scene);
    const SceneLook& look = given != nullptr ? *given : taken;
    for (size_t i = 0; i < look.elements.size(); ++i) {
        const Element* e = look.elements[i];
        const Placement& place = look.places[i];
        DrawItem(*e, place, box);
        if (clear && drawnValid_) {
            DrawnItem item{e, look.looks[i], SDL_Rect{0, 0, 0, 0}};
            item.bounds = Bounds(*e, place, box, &item.text);
            auto it = was.find(e);
            const bool same = it != was.end() && it->second->look == item.look &&
                              SDL_RectEquals(&it->second->bounds, &item.bounds);
            item.changedAt = same ? it->second->changedAt : frame_;
            drawnItems_.push_back(item);
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    DropStaleTexts();
    // Made ahead for the first frame: what it did not use (the window opened
    // at another size) is of no use later.
    for (auto& [key, surface] : premade_) SDL_FreeSurface(surface);
    premade_.clear();
}

namespace {
// Overlapping parts become one.
void MergeParts(std::vector<SDL_Rect>& parts) {
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < parts.size() && !merged; ++i) {
            for (size_t j = i + 1; j < parts.size(); ++j) {
                if (SDL_HasIntersection(&parts[i], &parts[j])) {
                    SDL_Rect u;
                    SDL_UnionRect(&parts[i], &parts[j], &u);
                    parts[i] = u;
                    parts.erase(parts.begin() + static_cast<long>(j));
                    merged = true;
                    break;
                }
            }
        }
    }
}

bool Crosses(const std::vector<SDL_Rect>& parts, const SDL_Rect& r) {
    return std::any_of(parts.begin(), parts.end(), [&r](const SDL_Rect& p) { return SDL_HasIntersection(&p, &r); });
}

long Area(const std::vector<SDL_Rect>& parts) {
    long area = 0;
    for (const SDL_Rect& r : parts) area += static_cast<long>(r.w) * r.h;
    return area;
}
}  // namespace

void SceneRenderer::PlanStill(std::vector<DrawnItem>& items, const std::vector<long>& was,
                              std::vector<SDL_Rect>& parts) {
    parts.clear();
    auto mark = [&parts](const SDL_Rect& r) {
        if (r.w > 0 && r.h > 0) parts.push_back(r);
    };
    // In draw order: an element over one that is drawn apart from the layer
    // (something moving, or what lies over it) is drawn apart too, so that
    // copying the layer and drawing the rest over it keeps every pixel's
    // order of drawing.
    std::vector<SDL_Rect> apart;
    for (DrawnItem& d : items) {
        d.layered = settledLayer_ && d.settled && !Crosses(apart, d.bounds);
        if (!d.layered && d.bounds.w > 0 && d.bounds.h > 0) apart.push_back(d.bounds);
    }
    std::vector<bool> seen(drawnItems_.size(), false);
    for (size_t i = 0; i < items.size(); ++i) {
        const DrawnItem& now = items[i];
        if (was[i] < 0) {
            if (now.layered) mark(now.bounds);
            continue;
        }
        const DrawnItem& before = drawnItems_[static_cast<size_t>(was[i])];
        seen[static_cast<size_t>(was[i])] = true;
        const bool beforeLayered = before.layered && stillValid_;
        const bool same = before.look == now.look && SDL_RectEquals(&before.bounds, &now.bounds);
        if (beforeLayered && (!now.layered || !same)) mark(before.bounds);
        if (now.layered && (!beforeLayered || !same)) mark(now.bounds);
    }
    for (size_t i = 0; i < drawnItems_.size(); ++i) {
        if (!seen[i] && drawnItems_[i].layered && stillValid_) mark(drawnItems_[i].bounds);
    }
}

void SceneRenderer::DrawChanged(Scene& scene, const SceneLook* given) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (!drawnValid_ || !frameKept_ || w != canvasW_ || h != canvasH_) {
        Draw(scene, true, given);
        return;
    }
    Letterbox box = CurrentLetterbox();
    if (!BeginFrame(box) || !drawnValid_) {
        Draw(scene, true, given);
        return;
    }
    ++frame_;
    SceneLook taken;
    if (given == nullptr) taken = LookAt(scene);
    const SceneLook& look = given != nullptr ? *given : taken;
    const std::vector<Placement>& places = look.places;
    // Where each element stood in the last frame drawn (-1: it was not
    // drawn). Most frames list the elements as the last one did, so the
    // same place is tried first and the index is made only when needed.
    std::unordered_map<const Element*, size_t>& before = drawnIndex_;
    before.clear();
    bool indexed = false;
    std::vector<long> priorOf(look.elements.size(), -1);
    for (size_t i = 0; i < look.elements.size(); ++i) {
        const Element* e = look.elements[i];
        if (i < drawnItems_.size() && drawnItems_[i].element == e) {
            priorOf[i] = static_cast<long>(i);
            continue;
        }
        if (!indexed) {
            for (size_t k = 0; k < drawnItems_.size(); ++k) before[drawnItems_[k].element] = k;
            indexed = true;
        }
        auto found = before.find(e);
        if (found != before.end()) priorOf[i] = static_cast<long>(found->second);
    }
    std::vector<DrawnItem> items;
    items.reserve(look.elements.size());
    for (size_t i = 0; i < look.elements.size(); ++i) {
        DrawnItem item{look.elements[i], look.looks[i], SDL_Rect{0, 0, 0, 0}};
        // An element that looks as it did lands where it did (the look
        // holds everything its bounds come from); its text is kept.
        const long prior = priorOf[i];
        if (prior >= 0 && drawnItems_[static_cast<size_t>(prior)].look == item.look) {
            item.bounds = drawnItems_[static_cast<size_t>(prior)].bounds;
            item.text = drawnItems_[static_cast<size_t>(prior)].text;
            if (item.text) item.text->lastUsed = frame_;
        } else {
            item.bounds = Bounds(*item.element, places[i], box, &item.text);
        }
        items.push_back(item);
    }
    std::vector<bool> kept(drawnItems_.size(), false);
    std::vector<long> was(items.size(), -1);
    std::vector<SDL_Rect> dirty;
    auto mark = [&dirty](const SDL_Rect& r) {
        if (r.w > 0 && r.h > 0) dirty.push_back(r);
    };
    bool reordered = false;
    long lastIndex = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        DrawnItem& now = items[i];
        if (priorOf[i] < 0) {
            now.changedAt = frame_;
            mark(now.bounds);
            continue;
        }
        const size_t at = static_cast<size_t>(priorOf[i]);
        const DrawnItem& prior = drawnItems_[at];
        kept[at] = true;
        was[i] = priorOf[i];
        // Elements that swapped places in the drawing order overlap anew.
        if (priorOf[i] < lastIndex) reordered = true;
        lastIndex = priorOf[i];
        if (prior.look != now.look || !SDL_RectEquals(&prior.bounds, &now.bounds)) {
            mark(prior.bounds);
            mark(now.bounds);
            // A change after a long rest (a read-out rewritten) stays in the
            // settled layer; one soon after another is something moving,
            // drawn over the layer until it rests again.
            now.settled = prior.settled && frame_ - prior.changedAt > SETTLE_FRAMES &&
                          Settleable(*now.element, places[i], box);
            now.changedAt = frame_;
        } else {
            now.changedAt = prior.changedAt;
            now.settled = prior.settled ||
                          (frame_ - now.changedAt >= SETTLE_FRAMES && Settleable(*now.element, places[i], box));
        }
    }
    for (size_t i = 0; i < drawnItems_.size(); ++i) {
        if (!kept[i]) mark(drawnItems_[i].bounds);
    }

    MergeParts(dirty);
    const long whole = static_cast<long>(viewport_.w) * viewport_.h;
    // Many or large parts are a whole frame.
    if (reordered || dirty.size() > 24 || Area(dirty) * 2 > whole) {
        --frame_;
        Draw(scene, true, given != nullptr ? given : &look);
        return;
    }

    // The settled layer, brought up to date before it is copied from.
    std::vector<SDL_Rect> still;
    for (;;) {
        PlanStill(items, was, still);
        MergeParts(still);
        if (!stillValid_ || still.size() > 24 || Area(still) * 2 > whole) still.assign(1, viewport_);
        // An element whose sized copy has gone since it settled is stretched
        // when drawn again, and a stretch clipped to a part may differ from
        // the whole: it leaves the layer, to be drawn as everything else.
        bool left = false;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].layered && (Crosses(still, items[i].bounds) || Crosses(dirty, items[i].bounds)) &&
                !Settleable(*items[i].element, places[i], box)) {
                items[i].settled = false;
                left = true;
            }
        }
        if (!left) break;
    }
    const bool anyLayered = std::any_of(items.begin(), items.end(), [](const DrawnItem& d) { return d.layered; });
    if (anyLayered && (!stillValid_ || Area(still) > 0)) {
        if (!still_ && targetsWork_) {
            still_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, canvasW_, canvasH_);
            if (still_) SDL_SetTextureBlendMode(still_, SDL_BLENDMODE_NONE);
        }
        stillValid_ = still_ && SDL_SetRenderTarget(renderer_, still_) == 0;
        if (stillValid_) DrawStill(items, places, box, still);
        SDL_SetRenderTarget(renderer_, canvas_);
    } else if (!anyLayered) {
        stillValid_ = false;
    }
    if (!stillValid_) {
        for (DrawnItem& d : items) d.layered = false;
    }

    for (const SDL_Rect& r : dirty) {
        region_ = r;
        SDL_RenderSetClipRect(renderer_, &region_);
        // What lies under the top-most picture that covers the whole part
        // is hidden by it: drawing starts there.
        const size_t cover = TopCover(items, places, box, false);
        const bool covered = cover < items.size();
        const size_t from = covered ? cover : 0;
        // The settled part in one copy, unless what hides the rest is
        // drawn apart from the layer.
        const bool fromStill = stillValid_ && (!covered || items[from].layered);
        ++(fromStill ? layerUse_.copied : layerUse_.drawn);
        if (fromStill) {
            SDL_RenderCopy(renderer_, still_, &region_, &region_);
        } else if (!covered) {
            FillRegion();
        }
        for (size_t i = from; i < items.size(); ++i) {
            if (!SDL_HasIntersection(&items[i].bounds, &region_)) continue;
            // What the layer holds is only asked for, in the same order, so
            // that the sized copies and textures kept are those that
            // drawing everything keeps.
            dry_ = fromStill && items[i].layered;
            DrawItem(*items[i].element, places[i], box);
        }
        dry_ = false;
    }
    region_ = viewport_;
    SDL_RenderSetClipRect(renderer_, nullptr);
    drawnItems_ = std::move(items);
    changed_ = std::move(dirty);
    DropStaleTexts();
}

void SceneRenderer::DrawStill(const std::vector<DrawnItem>& items, const std::vector<Placement>& places,
                              const Letterbox& box, const std::vector<SDL_Rect>& parts) {
    quiet_ = true;
    layerUse_.redone += static_cast<long>(parts.size());
    for (const SDL_Rect& r : parts) {
        region_ = r;
        SDL_RenderSetClipRect(renderer_, &region_);
        const size_t cover = TopCover(items, places, box, true);
        const bool covered = cover < items.size();
        const size_t from = covered ? cover : 0;
        if (!covered) FillRegion();
        for (size_t i = from; i < items.size(); ++i) {
            if (items[i].layered && SDL_HasIntersection(&items[i].bounds, &region_)) {
                DrawItem(*items[i].element, places[i], box);
            }
        }
    }
    quiet_ = false;
    region_ = viewport_;
    SDL_RenderSetClipRect(renderer_, nullptr);
}

size_t SceneRenderer::TopCover(const std::vector<DrawnItem>& items, const std::vector<Placement>& places,
                               const Letterbox& box, bool layeredOnly) {
    for (size_t i = items.size(); i-- > 0;) {
        if ((!layeredOnly || items[i].layered) && SDL_HasIntersection(&items[i].bounds, &region_) &&
            Covers(*items[i].element, places[i], box, region_)) {
            return i;
        }
    }
    return items.size();
}

void SceneRenderer::FillRegion() {
    SDL_SetRenderDrawColor(renderer_, BACKDROP.r, BACKDROP.g, BACKDROP.b, 255);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_RenderFillRect(renderer_, &region_);
}

bool SceneRenderer::Covers(const Element& e, const Placement& place, const Letterbox& box, const SDL_Rect& part) {
    if (!e.image || e.image->sprite.empty() || e.image->tint.a != 255 || place.opacity < 1.0f) return false;
    if (e.image->filled && e.image->fillAmount < 1.0f) return false;
    if (std::fabs(place.rotation) > 0.01f) return false;
    auto it = pictures_.find(e.image->sprite);
    if (it == pictures_.end() || !it->second.opaque || it->second.failed) return false;
    const Vec2 centre = box.ToWindow(place.centre);
    const float w = place.width * box.scale, h = place.height * box.scale;
    // Only the pixels it surely covers whole: edges may be blended.
    const int x0 = static_cast<int>(std::ceil(centre.x - w / 2.0f)) + 1;
    const int y0 = static_cast<int>(std::ceil(centre.y - h / 2.0f)) + 1;
    const int x1 = static_cast<int>(std::floor(centre.x + w / 2.0f)) - 1;
    const int y1 = static_cast<int>(std::floor(centre.y + h / 2.0f)) - 1;
    return part.x >= x0 && part.y >= y0 && part.x + part.w <= x1 && part.y + part.h <= y1;
}

void SceneRenderer::DrawImage(const Element& e, const Placement& place, const Letterbox& box) {
    const Image& image = *e.image;
    if (image.sprite.empty()) return;
    float fill = image.filled ? std::clamp(image.fillAmount, 0.0f, 1.0f) : 1.0f;
    if (fill <= 0.0f) return;
    float alpha = place.opacity * (image.tint.a / 255.0f);
    if (alpha <= 0.0f) return;
    Picture& picture = PictureFor(image.sprite);
    if (picture.failed) return;

    Vec2 centre = box.ToWindow(place.centre);
    float w = place.width * box.scale;
    float h = place.height * box.scale;
    if (w < 0.5f || h < 0.5f) return;
    SDL_FRect dst{centre.x - w / 2.0f, centre.y - h / 2.0f, w, h};

    bool rotated = std::fabs(place.rotation) > 0.01f;
    float corner = static_cast<float>(picture.slice) / static_cast<float>(picture.scale) * box.scale * place.scale;
    corner = std::min({corner, w / 2.0f, h / 2.0f});
    int iw = static_cast<int>(std::lround(w)), ih = static_cast<int>(std::lround(h));
    // Made (if at all) before the clip and the tint below are set: making it
    // resets both.
    // A turned picture is turned from its drawn size too: the software
    // renderer turns every pixel of its source, every frame of a wobble.
    bool held = false;
    SDL_Texture* sized = SizedPictureFor(image.sprite, picture, iw, ih, corner, &held);
    if (dry_ && held) return;
    SDL_Texture* drawn = sized ? sized : PaintedTexture(image.sprite, picture);
    if (!drawn || dry_) return;
    // Turned from a kept copy when this turn was drawn before: made (if at
    // all) before the clip below, as the sized copy is.
    SDL_Rect turnedAt{0, 0, 0, 0};
    SDL_Texture* turned = nullptr;
    if (rotated && sized) {
        const SizedKey key{image.sprite, iw, ih, static_cast<int>(std::lround(corner * 4.0f))};
        turned = TurnedPictureFor(key, sized, static_cast<int>(std::round(dst.x)), static_cast<int>(std::round(dst.y)),
                                  iw, ih, place.rotation, turnedAt);
        if (turned) drawn = turned;
    }
    SDL_SetTextureColorMod(drawn, image.tint.r, image.tint.g, image.tint.b);
    SDL_SetTextureAlphaMod(drawn, ToByte(alpha));
    // Blending a picture that covers everything it is drawn on changes no
    // pixel but costs the most of any copy (the background fills the window).
    bool cover = picture.opaque && ToByte(alpha) == 255 && !rotated;
    SDL_SetTextureBlendMode(drawn, cover ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);

    // A filled bar shows its left part only.
    if (fill < 1.0f) {
        SDL_FRect shown{dst.x, dst.y, dst.w * fill, dst.h};
        SDL_Rect clip = OuterRect(shown);
        clip.w = std::max(0, static_cast<int>(std::lround(dst.x + dst.w * fill)) - clip.x);
        SetClip(&clip);
    }

    if (turned) {
        // The same pixels SDL's turning gives, blended the same way.
        SDL_RenderCopy(renderer_, turned, nullptr, &turnedAt);
    } else if (rotated) {
        SDL_FRect at = dst;
        if (sized) at = SDL_FRect{std::round(dst.x), std::round(dst.y), static_cast<float>(iw), static_cast<float>(ih)};
        SDL_RenderCopyExF(renderer_, drawn, nullptr, &at, place.rotation, nullptr, SDL_FLIP_NONE);
    } else if (sized) {
        // Whole pixels: a copy at a fraction would be a stretch again.
        SDL_Rect at{static_cast<int>(std::lround(dst.x)), static_cast<int>(std::lround(dst.y)), iw, ih};
        SDL_RenderCopy(renderer_, sized, nullptr, &at);
    } else {
        CopyPicture(picture, dst, corner);
    }
    if (fill < 1.0f) SetClip(nullptr);
}

void SceneRenderer::CopyPicture(const Picture& picture, const SDL_FRect& dst, float corner) {
    float w = dst.w, h = dst.h;
    if (picture.slice <= 0 || corner < 1.0f) {
        SDL_RenderCopyF(renderer_, picture.texture, nullptr, &dst);
        return;
    }
    // Nine pieces: corners keep their size, edges and middle stretch.
    int s = picture.slice;
    int srcX[4] = {0, s, picture.width - s, picture.width};
    int srcY[4] = {0, s, picture.height - s, picture.height};
    // Seams on whole pixels: pieces that meet at a fraction leave a
    // one-pixel gap in the software renderer.
    float dstX[4] = {std::round(dst.x), std::round(dst.x + corner), std::round(dst.x + w - corner),
                     std::round(dst.x + w)};
    float dstY[4] = {std::round(dst.y), std::round(dst.y + corner), std::round(dst.y + h - corner),
                     std::round(dst.y + h)};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            SDL_Rect src{srcX[col], srcY[row], srcX[col + 1] - srcX[col], srcY[row + 1] - srcY[row]};
            SDL_FRect piece{dstX[col], dstY[row], dstX[col + 1] - dstX[col], dstY[row + 1] - dstY[row]};
            if (src.w <= 0 || src.h <= 0 || piece.w <= 0.0f || piece.h <= 0.0f) continue;
            SDL_RenderCopyF(renderer_, picture.texture, &src, &piece);
        }
    }
}

SDL_Texture* SceneRenderer::SizedPictureFor(const std::string& id, Picture& picture, int w, int h,
                                            float corner, bool* held) {
    if (held) *held = false;
    if (!targetsWork_ || w <= 0 || h <= 0 || w > 4096 || h > 4096) return nullptr;
    SizedKey key{id, w, h, static_cast<int>(std::lround(corner * 4.0f))};
    auto it = sized_.find(key);
    if (it != sized_.end()) {
        if (held) *held = true;
        if (!quiet_) it->second.lastUsed = frame_;
        // Let go while unused: made again from the same painted pixels, so
        // whether it was kept changes no pixel. Not for a frame that only
        // asks.
        if (!it->second.texture && !dry_) it->second.texture = RemakeSized(id, picture, w, h, corner);
        return it->second.texture;
    }
    if (quiet_) return nullptr;
    // A size met in one frame only (a pulse, a glide's scale) is stretched
    // as it is; one that is drawn again is worth a picture of its own.
    auto asked = sizedAsked_.find(key);
    if (asked == sizedAsked_.end() || asked->second < frame_ - 1) {
        sizedAsked_[key] = frame_;
        return nullptr;
    }
    sizedAsked_.erase(asked);
    if (!PaintedTexture(id, picture)) return nullptr;
    SDL_Texture* made = MakeSized(picture, w, h, corner);
    if (made) sized_[key] = SizedPicture{made, frame_};
    return made;
}

SDL_Texture* SceneRenderer::MakeSized(Picture& picture, int w, int h, float corner) {
    SDL_Texture* made = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!made) {
        targetsWork_ = false;  // this renderer cannot draw into textures: stretch every time
        return nullptr;
    }
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    if (SDL_SetRenderTarget(renderer_, made) != 0) {
        SDL_DestroyTexture(made);
        targetsWork_ = false;
        return nullptr;
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    // The pixels as painted, tint and opacity left for the copy to the window.
    SDL_SetTextureBlendMode(picture.texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(picture.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(picture.texture, 255);
    CopyPicture(picture, SDL_FRect{0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)}, corner);
    SDL_SetTextureBlendMode(picture.texture, SDL_BLENDMODE_BLEND);
    SDL_SetRenderTarget(renderer_, previous);
    SetClip(nullptr);
    SDL_SetTextureBlendMode(made, SDL_BLENDMODE_BLEND);
    return made;
}

namespace {
// What SDL's software renderer (SW_RenderCopyEx and its rotozoomer) takes
// from a turn of a w x h picture drawn with its corner at (x, y): the sine
// and cosine in 16.16 fixed point, the turned box (as it is sized in the
// rotozoomer, both the way about the centre and the older way about the
// middle), and where the turned pixels land from the corner. Worked out
// with the same arithmetic, in doubles, as SDL does; two turns alike in
// every one of these give the same turned pixels at the same place. Both
// ways of sizing are kept, so the key holds whichever this SDL uses.
std::array<int, 12> SoftwareTurn(int x, int y, int w, int h, double degrees) {
    const double rad = degrees * (3.141592653589793238462643383279502884 / 180.0);
    const double sinA = std::sin(rad), cosA = std::cos(rad);
    const double cx = static_cast<double>(static_cast<float>(w) / 2.0f);
    const double cy = static_cast<double>(static_cast<float>(h) / 2.0f);
    auto turn = [&](double sx, double sy, double& dx, double& dy) {
        sx -= cx;
        sy -= cy;
        dx = cosA * sx - sinA * sy + cx;
        dy = sinA * sx + cosA * sy + cy;
    };
    double xs[4], ys[4];
    turn(0.5, 0.5, xs[0], ys[0]);
    turn(w - 0.5, 0.5, xs[1], ys[1]);
    turn(0.5, h - 0.5, xs[2], ys[2]);
    turn(w - 0.5, h - 0.5, xs[3], ys[3]);
    const int minX = static_cast<int>(std::floor(std::min(std::min(xs[0], xs[1]), std::min(xs[2], xs[3]))));
    const int maxX = static_cast<int>(std::ceil(std::max(std::max(xs[0], xs[1]), std::max(xs[2], xs[3]))));
    const int minY = static_cast<int>(std::floor(std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3]))));
    const int maxY = static_cast<int>(std::ceil(std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3]))));
    // The older sizing, about the middle in whole pixels.
    const double hx = static_cast<double>(w / 2), hy = static_cast<double>(h / 2);
    const double ccx = cosA * hx, ccy = cosA * hy, ssx = sinA * hx, ssy = sinA * hy;
    const int halfW = std::max(
        static_cast<int>(std::ceil(std::max({std::fabs(ccx + ssy), std::fabs(ccx - ssy), std::fabs(-ccx + ssy),
                                             std::fabs(-ccx - ssy)}))),
        1);
    const int halfH = std::max(
        static_cast<int>(std::ceil(std::max({std::fabs(ssx + ccy), std::fabs(ssx - ccy), std::fabs(-ssx + ccy),
                                             std::fabs(-ssx - ccy)}))),
        1);
    // Where the turned pixels land: the corners of the drawn rectangle
    // turned about its centre (whole pixels), the least taken and cut.
    const int ax = x + static_cast<int>(cx), ay = y + static_cast<int>(cy);
    double px[4], py[4];
    const double cornersX[4] = {static_cast<double>(x - ax), static_cast<double>(x + w - ax),
                                static_cast<double>(x + w - ax), static_cast<double>(x - ax)};
    const double cornersY[4] = {static_cast<double>(y - ay), static_cast<double>(y - ay),
                                static_cast<double>(y + h - ay), static_cast<double>(y + h - ay)};
    for (int i = 0; i < 4; ++i) {
        px[i] = cornersX[i] * cosA - cornersY[i] * sinA + ax;
        py[i] = cornersX[i] * sinA + cornersY[i] * cosA + ay;
    }
    const int landX = static_cast<int>(std::min(std::min(px[0], px[1]), std::min(px[2], px[3]))) - x;
    const int landY = static_cast<int>(std::min(std::min(py[0], py[1]), std::min(py[2], py[3]))) - y;
    return {static_cast<int>(-sinA * 65536.0), static_cast<int>(cosA * 65536.0), minX, minY, maxX - minX, maxY - minY,
            halfW, halfH, landX, landY, w, h};
}
}  // namespace

SDL_Texture* SceneRenderer::TurnedPictureFor(const SizedKey& key, SDL_Texture* source, int x, int y, int w, int h,
                                             float degrees, SDL_Rect& at) {
    if (!keepTurned_ || !windowKeepsPixels_ || !targetsWork_) return nullptr;
    float scaleX = 1.0f, scaleY = 1.0f;
    SDL_RenderGetScale(renderer_, &scaleX, &scaleY);
    if (scaleX != 1.0f || scaleY != 1.0f) return nullptr;
    const std::array<int, 12> here = SoftwareTurn(x, y, w, h, degrees);
    TurnKey turnKey{key, here};
    auto it = turned_.find(turnKey);
    if (it != turned_.end()) {
        // Placed as when it was made: a turn alike in all of the key may
        // round its spare pixels otherwise.
        at = SDL_Rect{x + it->second.dx, y + it->second.dy, it->second.w, it->second.h};
        if (at.x < 0 || at.y < 0) return nullptr;
        it->second.lastUsed = frame_;
        ++turnUse_.reused;
        return it->second.texture;
    }
    // A turn met once (a wheel spinning, a shake) is drawn as it comes; one
    // that comes back (a wobble's) is worth a copy of its own.
    auto asked = turnAsked_.find(turnKey);
    if (asked == turnAsked_.end()) {
        turnAsked_.emplace(std::move(turnKey), frame_);
        return nullptr;
    }
    turnAsked_.erase(asked);
    // The copy is made in a rectangle round the turned picture with a few
    // pixels to spare (SDL's turned box is sized from pixel centres, and
    // filtering may reach one more); off the canvas's top or left, where
    // SDL's cutting to whole pixels goes the other way, it is not kept.
    const double rad = static_cast<double>(degrees) * (3.141592653589793238462643383279502884 / 180.0);
    const double c = std::fabs(std::cos(rad)), s = std::fabs(std::sin(rad));
    const int sideW = static_cast<int>(std::ceil(w * c + h * s)) + 6;
    const int sideH = static_cast<int>(std::ceil(w * s + h * c)) + 6;
    const int ox = (sideW - w) / 2, oy = (sideH - h) / 2;
    if (x - ox < 0 || y - oy < 0) return nullptr;
    if (SoftwareTurn(ox, oy, w, h, degrees) != here) return nullptr;
    at = SDL_Rect{x - ox, y - oy, sideW, sideH};
    const size_t bytes = static_cast<size_t>(sideW) * static_cast<size_t>(sideH) * 4;
    if (turnedBytes_ + bytes > TURNED_MAX_BYTES) return nullptr;
    SDL_Texture* made = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, sideW, sideH);
    if (!made) return nullptr;
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    if (SDL_SetRenderTarget(renderer_, made) != 0) {
        SDL_DestroyTexture(made);
        SDL_SetRenderTarget(renderer_, previous);
        SetClip(nullptr);
        return nullptr;
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    // Turned without blending onto nothing: the software renderer then puts
    // its turned pixels in place as they are, alpha and all, and leaves the
    // rest empty; drawn blended, every empty pixel changes nothing.
    SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(source, 255, 255, 255);
    SDL_SetTextureAlphaMod(source, 255);
    const SDL_FRect inside{static_cast<float>(ox), static_cast<float>(oy), static_cast<float>(w), static_cast<float>(h)};
    const bool ok = SDL_RenderCopyExF(renderer_, source, nullptr, &inside, degrees, nullptr, SDL_FLIP_NONE) == 0;
    SDL_SetTextureBlendMode(source, SDL_BLENDMODE_BLEND);
    SDL_SetRenderTarget(renderer_, previous);
    SetClip(nullptr);
    if (!ok) {
        SDL_DestroyTexture(made);
        return nullptr;
    }
    SDL_SetTextureBlendMode(made, SDL_BLENDMODE_BLEND);
    turned_[turnKey] = TurnedPicture{made, -ox, -oy, sideW, sideH, frame_};
    turnedBytes_ += bytes;
    ++turnUse_.made;
    return made;
}

void SceneRenderer::DropTurnedPictures(bool all) {
    for (auto it = turnAsked_.begin(); it != turnAsked_.end();) {
        it = all || frame_ - it->second > TURNED_KEEP_FRAMES ? turnAsked_.erase(it) : std::next(it);
    }
    for (auto it = turned_.begin(); it != turned_.end();) {
        if (all || frame_ - it->second.lastUsed > TURNED_KEEP_FRAMES) {
            SDL_DestroyTexture(it->second.texture);
            turnedBytes_ -= static_cast<size_t>(it->second.w) * static_cast<size_t>(it->second.h) * 4;
            it = turned_.erase(it);
        } else {
            ++it;
        }
    }
}

SDL_Texture* SceneRenderer::RemakeSized(const std::string& id, Picture& picture, int w, int h, float corner) {
    if (picture.failed) return nullptr;
    ++sizedRemade_;
    // The painted texture's own keeping is left as it was: one painted
    // again for this alone goes once the copy is made.
    if (picture.texture) return MakeSized(picture, w, h, corner);
    if (!MakeTexture(id, picture, source_.Paint(id, paintScale_))) {
        picture.failed = true;
        return nullptr;
    }
    SDL_Texture* made = MakeSized(picture, w, h, corner);
    SDL_DestroyTexture(picture.texture);
    picture.texture = nullptr;
    return made;
}

SceneRenderer::TextImage* SceneRenderer::TextFor(const Element& e, const Placement& place, const Letterbox& box,
                                                 SDL_FRect& dst, float& alpha) {
    const Text& text = *e.text;
    std::optional<TextRequest> request = TextRequestFor(e, place, box);
    if (!textAvailable_ || !request) return nullptr;
    alpha = place.opacity * (text.color.a / 255.0f);
    if (alpha <= 0.0f) return nullptr;
    const float rectW = request->rectW;
    const TextKey asked = KeyOf(*request);
    const FontSource fontFor = [this](int px, bool bold) { return FontFor(px, bold); };
    TextKey key = asked;
    std::optional<LineFit> fit;
    if (request->singleLine) {
        // A label is kept by how it fits: the fitting is looked up, the
        // pixels shared by every rectangle it fits the same in.
        auto line = lineKeys_.find(asked);
        if (line == lineKeys_.end()) {
            if (!FontFor(request->pixelSize, request->bold)) return nullptr;
            fit = FitLine(*request, fontFor);
            if (!fit) return nullptr;
            line = lineKeys_.emplace(asked, LineKey{LineKeyOf(*fit, request->bold), frame_}).first;
        }
        line->second.lastUsed = frame_;
        key = line->second.key;
    }

    auto it = texts_.find(key);
    if (it == texts_.end()) {
        SDL_Surface* surface = nullptr;
        auto ahead = premade_.find(asked);
        if (ahead != premade_.end()) {
            surface = ahead->second;
            premade_.erase(ahead);
        } else {
            if (!FontFor(request->pixelSize, request->bold)) return nullptr;
            if (request->singleLine && !fit) fit = FitLine(*request, fontFor);
            surface = request->singleLine ? (fit ? RenderLine(*fit, request->bold, fontFor) : nullptr)
                                          : MakeTextSurface(*request, fontFor);
        }
        TextImage made;
        if (surface) {
            made.texture = SDL_CreateTextureFromSurface(renderer_, surface);
            made.width = surface->w;
            made.height = surface->h;
            SDL_FreeSurface(surface);
            if (made.texture) {
                SDL_SetTextureBlendMode(made.texture, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(made.texture, SDL_ScaleModeLinear);
            }
        }
        it = texts_.emplace(key, made).first;
    }
    TextImage& image = it->second;
    image.lastUsed = frame_;
    if (!image.texture) return nullptr;

    Vec2 centre = box.ToWindow(place.centre);
    float tw = static_cast<float>(image.width), th = static_cast<float>(image.height);
    float x = centre.x - tw / 2.0f;
    if (text.align == TextAlign::Left) x = centre.x - rectW / 2.0f;
    if (text.align == TextAlign::Right) x = centre.x + rectW / 2.0f - tw;
    // Vertically centred; long texts run over the rectangle, as set in the scene.
    dst = SDL_FRect{x, centre.y - th / 2.0f, tw, th};
    return &image;
}

void SceneRenderer::DrawText(const Element& e, const Placement& place, const Letterbox& box) {
    SDL_FRect dst{};
    float alpha = 0.0f;
    TextImage* found = TextFor(e, place, box, dst, alpha);
    if (!found) return;
    if (dry_) return;
    TextImage& image = *found;
    const Text& text = *e.text;
    if (e.textEntry && e.textEntry->allSelected) {
        // The selection: a light band behind the whole text.
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, 90, 150, 255, ToByte(alpha * 0.55f));
        SDL_RenderFillRectF(renderer_, &dst);
    }
    TextContrastScope measured(renderer_, e,
                               SDL_Rect{static_cast<int>(std::floor(dst.x)), static_cast<int>(std::floor(dst.y)),
                                        static_cast<int>(std::ceil(dst.w)) + 1, static_cast<int>(std::ceil(dst.h)) + 1},
                               alpha);
    SDL_SetTextureColorMod(image.texture, text.color.r, text.color.g, text.color.b);
    SDL_SetTextureAlphaMod(image.texture, ToByte(alpha));
    if (std::fabs(place.rotation) > 0.01f) {
        SDL_RenderCopyExF(renderer_, image.texture, nullptr, &dst, place.rotation, nullptr, SDL_FLIP_NONE);
    } else {
        SDL_Rect at{static_cast<int>(std::lround(dst.x)), static_cast<int>(std::lround(dst.y)), image.width,
                    image.height};
        SDL_RenderCopy(renderer_, image.texture, nullptr, &at);
    }
}

void SceneRenderer::DrawParticles(const Element& e, const Placement& place, const Letterbox& box) {
    const ParticleBurst& burst = *e.particles;
    const ParticleFrame frame = ParticleFrameOf(burst, place.opacity);
    if (frame.count == 0) return;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, burst.color.r, burst.color.g, burst.color.b, ToByte(frame.alpha));
    Vec2 centre = box.ToWindow(place.centre);
    float reach = burst.spread * Camera::PIXELS_PER_UNIT * place.scale * box.scale;
    for (int i = 0; i < frame.count; ++i) {
        const ParticleSquare q = ParticleAt(frame, i, centre.x, centre.y, reach, box.scale, place.scale);
        SDL_FRect square{q.x - q.size / 2.0f, q.y - q.size / 2.0f, q.size, q.size};
        SDL_RenderFillRectF(renderer_, &square);
    }
}

void SceneRenderer::DropStaleTexts() {
    DropRestingPictures();
    // Resizing the window asks for ever new sizes; finished texts keep their
    // textures, so the open fonts can simply start over.
    if (fonts_.size() > MAX_OPEN_FONTS) {
        for (auto& [key, font] : fonts_) {
            if (font) TTF_CloseFont(font);
        }
        fonts_.clear();
    }
    for (auto it = sized_.begin(); it != sized_.end();) {
        if (frame_ - it->second.lastUsed > TEXT_KEEP_FRAMES) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = sized_.erase(it);
            continue;
        }
        // A size a pop passed through is met again only now and then (the
        // same phone popping elsewhere): while its painted picture is in
        // hand to make it again, its pixels need not wait.
        if (letSizedGo_ && it->second.texture && it->second.lastUsed < frame_ - SIZED_IDLE_FRAMES) {
            auto picture = pictures_.find(std::get<0>(it->first));
            if (picture != pictures_.end() && picture->second.texture) {
                SDL_DestroyTexture(it->second.texture);
                it->second.texture = nullptr;
            }
        }
        ++it;
    }
    // The rest only frees memory (a text is made again with the same pixels,
    // an old ask counts for nothing): looked through now and then, not
    // every frame.
    if (frame_ % SWEEP_FRAMES != 0) return;
    DropTurnedPictures(false);
    for (auto it = sizedAsked_.begin(); it != sizedAsked_.end();) {
        it = it->second < frame_ - 1 ? sizedAsked_.erase(it) : std::next(it);
    }
    for (auto it = lineKeys_.begin(); it != lineKeys_.end();) {
        it = frame_ - it->second.lastUsed > LINE_KEY_KEEP_FRAMES ? lineKeys_.erase(it) : std::next(it);
    }
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (frame_ - it->second.lastUsed > TEXT_KEEP_FRAMES) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace qb
