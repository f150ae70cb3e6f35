#pragma once

// Draws a scene's shown elements into an SDL renderer: pictures (painted on
// first use), texts, filled bars, group opacity and particle bursts, scaled
// from the reference layout to the window with letterboxing.

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/picture_source.h"
#include "engine/scene.h"
#include "engine/ports.h"
#include "adapters/sdl/sdl_layout.h"

namespace qb {

// Paints pictures on worker threads, so the window's start-up need not wait
// for them: the renderer takes each one ready when it is first drawn and
// paints any other itself.
class PicturePainter {
public:
    // `first` (the pictures of the first frame) are painted before anything
    // else and all kept until taken; the rest follow, a few ahead at most.
    PicturePainter(PictureSource source, std::vector<std::string> first, std::vector<std::string> rest);
    ~PicturePainter();  // waits for at most the picture in hand
    PicturePainter(const PicturePainter&) = delete;
    PicturePainter& operator=(const PicturePainter&) = delete;
    // The painted picture, moved out; waits while a worker is painting it.
    // Nothing when no worker has begun it: the caller paints it, and the
    // workers leave it alone.
    std::optional<PaintedPicture> Take(const std::string& id);
    // The first frame is on the screen: with a stored source, what still
    // waits is let go.
    void FirstFrameShown();

private:
    enum class State { Queued, Painting, Done, Claimed };
    void Work();

    // A few pictures ahead at most: painted pixels wait as copies beside
    // their textures, and the workers' memory is not handed back.
    static constexpr size_t MAX_AHEAD = 6;
    // Two: the workers share one allocation arena (and its lock) with the
    // game's thread, and a start-up with a third took more CPU, not less.
    static constexpr size_t MAX_WORKERS = 2;
    PictureSource source_;
    std::vector<std::string> ids_;  // in painting order
    size_t uncapped_ = 0;           // the first ones, kept however many wait
    size_t next_ = 0;
    size_t painting_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, State> state_;
    std::map<std::string, PaintedPicture> done_;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

// The font files of the texts, found through fontconfig (empty when none).
struct FontFiles {
    std::string regular;
    std::string bold;
};
FontFiles FindFontFiles();

// A text as it becomes pixels: everything its picture depends on.
struct TextRequest {
    std::string value;
    int pixelSize = 0;
    bool bold = false;
    int align = 0;
    // Labels keep to one line in -1 - wrap pixels; running text wraps at
    // `wrap` (0: too narrow to hold a word, not wrapped).
    int wrap = 0;
    bool singleLine = false;
    float rectW = 0.0f;
    float minFontScale = 0.5f;
    bool entry = false;  // shows its end, where the caret is
};
using TextKey = std::tuple<std::string, int, bool, int, int>;  // text, size, bold, align, wrap
inline TextKey KeyOf(const TextRequest& r) { return {r.value, r.pixelSize, r.bold, r.align, r.wrap}; }
// What element `e`, drawn at `place` in `box`, shows as text; nothing when
// it shows none.
std::optional<TextRequest> TextRequestFor(const Element& e, const Placement& place, const Letterbox& box);

// The first frame's texts, made on a worker while the window opens: the
// fonts are found and opened and the texts rendered there, then handed to
// the renderer whole. The worker starts the font library; the renderer's
// thread ends it.
struct PreparedTexts {
    bool ttf = false;  // the font library started
    std::string ttfError;
    FontFiles files;
    std::map<std::pair<int, bool>, TTF_Font*> fonts;
    std::map<TextKey, SDL_Surface*> surfaces;

    PreparedTexts() = default;
    PreparedTexts(PreparedTexts&&) noexcept = default;
    PreparedTexts& operator=(PreparedTexts&&) noexcept = default;
    PreparedTexts(const PreparedTexts&) = delete;
    PreparedTexts& operator=(const PreparedTexts&) = delete;
    ~PreparedTexts();  // frees what was not handed over (before the library ends)
};
PreparedTexts PrepareTexts(std::vector<TextRequest> requests);
// The same in two steps: the font library started and the fonts found
// (which needs no scene), then the texts rendered with them.
PreparedTexts StartTexts();
PreparedTexts PrepareTexts(std::vector<TextRequest> requests, PreparedTexts started);

class SceneRenderer {
public:
    // `fonts` when they were looked up already (on another thread while the
    // window opened); else they are looked up here.
    SceneRenderer(SDL_Renderer* renderer, Log& log, bool textAvailable, std::optional<FontFiles> fonts = std::nullopt);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Paints the usual pictures up front, so the first frames do not stutter.
    void PaintCommonPictures();
    // Pictures painted ahead on a worker (not owned; must outlive the renderer).
    void UsePainter(PicturePainter* painter) { painter_ = painter; }
    // Where the pictures come from; without a source they are blank.
    void UsePictures(PictureSource source) { source_ = std::move(source); }
    // Paints one usual picture not painted yet; false when all are. For idle
    // frames after the first, so the start does not wait for them.
    bool PaintOneCommonPicture();
    // Clears the frame and draws the whole scene; without `clear`, draws over
    // what is there (an overlay scene). Show() then puts it in the window.
    // `look`, when given, is the look at the scene taken for this frame.
    void Draw(Scene& scene, bool clear = true, const SceneLook* look = nullptr);
    // Draws again only the parts of the frame where something changed since
    // the last frame drawn (the whole frame after a resize or an overlay).
    void DrawChanged(Scene& scene, const SceneLook* look = nullptr);
    // Copies the drawn frame to the window, for reading or presenting: after
    // a partial redraw on the software renderer (whose window keeps its
    // pixels between frames) only the parts drawn again.
    void Show();
    // Presents what Show() put in the window. After a partial redraw on the
    // software renderer only the parts drawn again are sent to the display.
    void Present(SDL_Window* window);
    // The fit for the renderer's current output size.
    Letterbox CurrentLetterbox() const;
    // Takes over the fonts and texts made ahead (the font files come with
    // the constructor).
    void Adopt(PreparedTexts&& prepared);
    // Partial frames copy what has settled from a layer of its own (on
    // unless turned off, for comparing both ways).
    void UseSettledLayer(bool on) { settledLayer_ = on; }
    // How the changed parts of partial frames were drawn.
    struct LayerUse {
        long copied = 0;  // parts whose settled elements came in one copy from the layer
        long drawn = 0;   // parts drawn element by element
        long redone = 0;  // parts of the layer itself drawn again
    };
    const LayerUse& SettledLayerUse() const { return layerUse_; }
    // A sized copy unused a few frames lets its pixels go and is made again
    // alike when drawn (unless turned off, for comparing both ways).
    void LetIdleSizedCopiesGo(bool on) { letSizedGo_ = on; }
    // Sized copies made again after their pixels were let go.
    long SizedCopiesRemade() const { return sizedRemade_; }
    // On the software renderer a turned picture is kept turned, one copy per
    // turn that gives other pixels, from the second time that turn is drawn,
    // and drawn again with a plain copy (unless turned off, for comparing
    // both ways).
    void KeepTurnedPictures(bool on) { keepTurned_ = on; }
    // Turned pictures drawn from a kept copy, and copies made.
    struct TurnUse {
        long reused = 0;
        long made = 0;
    };
    const TurnUse& TurnedPictureUse() const { return turnUse_; }

private:
    // A painted picture. Its texture (the painted pixels, larger than most
    // sizes it is drawn at) is kept only while it is stretched or copied to
    // a new size; a picture shown at rest is drawn from its sized copy
    // alone, and painted again (from the disk cache) when it is needed.
    struct Picture {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0, slice = 0;
        int scale = 1;  // pixels per picture unit (see PictureScaleFor)
        bool opaque = false;  // every pixel fully covered: copied without blending
        bool failed = false;  // could not be made into a texture: not drawn
        long lastUsed = -1;   // the frame its texture was last drawn from
        // Times it was drawn from its texture again after a rest: a picture
        // that keeps moving (a pop, a wobble) keeps its texture a while.
        int runs = 0;
    };
    struct TextImage {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        long lastUsed = 0;
    };
    // A picture made at the size it is drawn, so that drawing it again is a
    // plain copy instead of a stretch.
    using SizedKey = std::tuple<std::string, int, int, int>;  // id, width, height, corner (window pixels)
    struct SizedPicture {
        SDL_Texture* texture = nullptr;  // nullptr: let go while unused
        long lastUsed = 0;
    };
    // `held`: the size is known (its copy, kept or let go, stands for it).
    SDL_Texture* SizedPictureFor(const std::string& id, Picture& picture, int w, int h, float corner,
                                 bool* held = nullptr);
    // The copy at `w` x `h` from the painted texture in hand.
    SDL_Texture* MakeSized(Picture& picture, int w, int h, float corner);
    // A known size's copy made again, alike, once its pixels were let go.
    SDL_Texture* RemakeSized(const std::string& id, Picture& picture, int w, int h, float corner);
    void CopyPicture(const Picture& picture, const SDL_FRect& dst, float corner);
    // The w x h texture `source` (whose pixels `key` names) turned by
    // `degrees` about its centre as the software renderer turns it when
    // drawn at (x, y), kept for the next frames with the same turn; `at` is
    // where the kept copy goes. nullptr: not kept (drawn turned as usual).
    SDL_Texture* TurnedPictureFor(const SizedKey& key, SDL_Texture* source, int x, int y, int w, int h, float degrees,
                                  SDL_Rect& at);
    void DropTurnedPictures(bool all);

    Picture& PictureFor(const std::string& id, bool texture = true);
    // The painted texture, painted again if it was let go; nullptr if none.
    SDL_Texture* PaintedTexture(const std::string& id, Picture& picture);
    bool MakeTexture(const std::string& id, Picture& picture, PaintedPicture painted);
    void DropRestingPictures();
    TTF_Font* FontFor(int pixelSize, bool bold);
    void DrawImage(const Element& e, const Placement& place, const Letterbox& box);
    // Whether the element's picture hides every pixel of `part` under it.
    bool Covers(const Element& e, const Placement& place, const Letterbox& box, const SDL_Rect& part);
    // The text's picture and where it lands; nullptr when nothing is drawn.
    TextImage* TextFor(const Element& e, const Placement& place, const Letterbox& box, SDL_FRect& dst,
                       float& alpha);
    void DrawText(const Element& e, const Placement& place, const Letterbox& box);
    void DrawParticles(const Element& e, const Placement& place, const Letterbox& box);
    void SetClip(const SDL_Rect* rect);
    void DropStaleTexts();

    // The frame is kept between frames (see frameKept_), so that a part of
    // it can be drawn again over the rest.
    struct DrawnItem {
        const Element* element;
        uint64_t look;
        SDL_Rect bounds;  // window pixels it may touch
        long changedAt = 0;    // the frame its look last changed
        bool settled = false;  // has kept its look a while
        // Drawn in the settled layer (see still_): settled, and nothing
        // under it that is not in the layer overlaps it.
        bool layered = false;
        TextImage* text = nullptr;  // its text's picture, kept while it is shown
    };
    bool BeginFrame(const Letterbox& box);  // false: no canvas; drawing goes straight to the window
    void DrawItem(const Element& e, const Placement& place, const Letterbox& box);
    SDL_Rect Bounds(const Element& e, const Placement& place, const Letterbox& box, TextImage** text = nullptr);
    // Whether the element, drawn as it is now, may go into the settled
    // layer: drawn the same whatever part of it is drawn (no stretch, no
    // turn, no burst).
    bool Settleable(const Element& e, const Placement& place, const Letterbox& box);
    // Which elements are in the settled layer, and the parts of the layer
    // that must be drawn again for it (against the last frame's `was`).
    void PlanStill(std::vector<DrawnItem>& items, const std::vector<long>& was, std::vector<SDL_Rect>& parts);
    // The top-most item (of the settled layer's alone when `layeredOnly`)
    // whose picture hides all of region_, or items.size() when none does.
    size_t TopCover(const std::vector<DrawnItem>& items, const std::vector<Placement>& places, const Letterbox& box,
                    bool layeredOnly);
    // Fills region_ with the backdrop, as if nothing were drawn there.
    void FillRegion();
    // Draws again, into the settled layer, the parts `parts` of it.
    void DrawStill(const std::vector<DrawnItem>& items, const std::vector<Placement>& places, const Letterbox& box,
                   const std::vector<SDL_Rect>& parts);
    SDL_Texture* canvas_ = nullptr;  // none where the window keeps its pixels (see frameKept_)
    // A frame drawn is kept to be drawn over in part: in canvas_, or in the
    // window's own surface on the software renderer.
    bool frameKept_ = false;
    // The settled layer: what the elements that have not changed for a while
    // draw, without those that move. A changed part of the frame under which
    // only settled elements lie is copied from it in one piece, with only
    // the moving elements drawn over it.
    SDL_Texture* still_ = nullptr;
    bool stillValid_ = false;  // still_ holds the settled elements of drawnItems_
    bool settledLayer_ = true;
    bool letSizedGo_ = true;
    long sizedRemade_ = 0;
    LayerUse layerUse_;
    // Drawing without its side effects: what the drawing of the elements
    // copied from the settled layer would have asked for (sized copies made
    // on their second frame, textures kept while in use) is still asked.
    bool dry_ = false;
    // Drawing into the settled layer: sized copies are only looked up, so
    // the frames drawn make and keep exactly the copies they did without it.
    bool quiet_ = false;
    int canvasW_ = 0, canvasH_ = 0;
    std::vector<DrawnItem> drawnItems_;
    std::unordered_map<const Element*, size_t> drawnIndex_;  // of drawnItems_, made anew each partial frame
    bool drawnValid_ = false;  // drawnItems_ describe what the canvas holds
    SDL_Rect region_{0, 0, 0, 0};  // the part being drawn: the viewport, or a changed part
    std::vector<SDL_Rect> changed_;  // drawn again by the last DrawChanged; empty: the whole frame
    bool windowKeepsPixels_ = false;  // the software renderer draws into the window's own surface

    SDL_Renderer* renderer_;
    PicturePainter* painter_ = nullptr;
    PictureSource source_;
    Log& log_;
    bool textAvailable_;
    std::map<std::string, Picture> pictures_;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
    std::map<TextKey, TextImage> texts_;
    std::map<TextKey, SDL_Surface*> premade_;  // made ahead, not yet drawn
    // A label's request and how it fits (the key of its pixels in texts_).
    struct LineKey {
        TextKey key;
        long lastUsed = 0;
    };
    std::map<TextKey, LineKey> lineKeys_;
    std::map<SizedKey, SizedPicture> sized_;
    std::map<SizedKey, long> sizedAsked_;  // sizes seen once: made on the second frame in a row
    // What the software renderer's turning of a picture depends on (see
    // TurnedPictureFor): two turns alike in all of it give the same pixels.
    using TurnKey = std::tuple<SizedKey, std::array<int, 12>>;
    struct TurnedPicture {
        SDL_Texture* texture = nullptr;
        int dx = 0, dy = 0;  // where it goes from the corner the picture is drawn at
        int w = 0, h = 0;
        long lastUsed = 0;
    };
    std::map<TurnKey, TurnedPicture> turned_;
    std::map<TurnKey, long> turnAsked_;  // turns met once, not kept yet
    size_t turnedBytes_ = 0;
    bool keepTurned_ = true;
    bool turnsPlain_ = false;  // the renderer is the software one at scale 1: turns can be kept
    TurnUse turnUse_;
    bool targetsWork_ = true;
    std::string fontFile_, boldFontFile_;
    bool fontWarned_ = false;
    bool blankWarned_ = false;  // said once: no picture source
    long frame_ = 0;
    int paintScale_ = 1;  // the pictures' pixels per unit for the window as it is
    void DropPictures();
    SDL_Rect viewport_{0, 0, 0, 0};
};

}  // namespace qb
