/*
 * Keeps the game's sound requests until a real player exists, then forwards them. BeginLoading
 * runs the loader on a worker; StartIfLoaded watches loaded_, joins the worker, runs the maker and
 * passes the player to Start. Until loaded_ is set, maker_ and failure_ belong to the worker and
 * must not be touched elsewhere.
 */
#include "adapters/desktop/deferred_audio.h"

#include <utility>

#include "engine/module_entries.h"
#include "engine/module_loader.h"

namespace qb {

namespace {

DeferredAudio::Maker LoadAudioModule(std::string& why) {
    const AudioModule* module = LoadModule<AudioModule>(AUDIO_MODULE, AUDIO_ENTRY, why);
    if (module == nullptr) return {};
    return [module](Log& log, std::string&) { return module->makeAudio(log); };
}

}  // namespace

DeferredAudio::DeferredAudio(Log& log, Loader load) : log_(log), load_(load ? std::move(load) : LoadAudioModule) {}

DeferredAudio::~DeferredAudio() {
    // Loading takes a few milliseconds at most; quitting during it waits.
    if (worker_.joinable()) worker_.join();
}

void DeferredAudio::PlayEffect(const std::string& clip) {
    // Effects asked for before the start are dropped, not queued.
    if (real_) real_->PlayEffect(clip);
}

void DeferredAudio::SetEffectsMuted(bool muted) {
    effectsMuted_ = muted;
    // Tells "never asked" from "asked for false", so Start can leave the player's own default
    // alone.
    effectsMutedSet_ = true;
    if (real_) real_->SetEffectsMuted(muted);
}

void DeferredAudio::PlayMusic(const std::string& clip) {
    music_ = clip;
    if (real_) real_->PlayMusic(clip);
}

void DeferredAudio::SetMusicMuted(bool muted) {
    musicMuted_ = muted;
    musicMutedSet_ = true;
    if (real_) real_->SetMusicMuted(muted);
}

void DeferredAudio::BeginLoading() {
    if (worker_.joinable() || settled_ || real_) return;
    worker_ = std::thread([this] {
        maker_ = load_(failure_);
        loaded_.store(true, std::memory_order_release);
    });
}

bool DeferredAudio::StartIfLoaded() {
    if (settled_ || real_) return true;
    if (!loaded_.load(std::memory_order_acquire)) return false;
    worker_.join();
    // Set before the maker runs, so a failure is final and not tried again each frame.
    settled_ = true;
    std::unique_ptr<Audio> real;
    if (maker_) real = maker_(log_, failure_);
    if (!real) {
        log_.Warn("No sound: " + (failure_.empty() ? std::string("the audio module made no player") : failure_));
        return true;
    }
    Start(std::move(real));
    return true;
}

void DeferredAudio::Start(std::unique_ptr<Audio> real) {
    real_ = std::move(real);
    settled_ = true;
    // Mutes go before the music, so a muted clip is not heard briefly.
    if (effectsMutedSet_) real_->SetEffectsMuted(effectsMuted_);
    if (musicMutedSet_) real_->SetMusicMuted(musicMuted_);
    if (!music_.empty()) real_->PlayMusic(music_);
}

}  // namespace qb
