/*
 * Passes effects and music to their Audio players and takes both mute states from the record in
 * DataManager. Nothing here watches the record, so code that changes soundOn or musicOn has to
 * call RefreshAudioMute afterwards.
 */
#include "services/sound_manager.h"

#include "engine/ports.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace qb {

void SoundManager::Awake() { Game(*this).links.soundManager = this; }

SoundManager::~SoundManager() { Detach(Game(*this).links.soundManager, this); }

void SoundManager::Start() {
    // Muted before the first note, so a player who turned music off never
    // hears its first beat.
    RefreshAudioMute();
    if (playMusic) {
        // The music starts even when it is muted, so switching it on later needs only the mute
        // lifted.
        if (Audio* music = Music()) music->PlayMusic(musicClip);
    }
}

Audio* SoundManager::Effects() const { return audioSource != nullptr ? audioSource : GetPorts().audio; }
Audio* SoundManager::Music() const { return musicSource != nullptr ? musicSource : GetPorts().audio; }

void SoundManager::PlayEffect(const std::string& clip) {
    // Muting silences the player; the request still runs.
    if (Audio* effects = Effects()) effects->PlayEffect(clip);
}

void SoundManager::PlayBuySound() { PlayEffect(buySound); }
void SoundManager::PlayClickSound() { PlayEffect(clickSound); }
void SoundManager::PlayCoinCollectSound() { PlayEffect(coinCollect); }
void SoundManager::PlayMergeSound() { PlayEffect(mergeSound); }
void SoundManager::PlayBoxSound() { PlayEffect(boxOpen); }

void SoundManager::RefreshAudioMute() {
    DataManager* dm = Game(*this).dataManager;
    // Without a record the players keep whatever mute state they had.
    if (dm == nullptr) return;
    // The settings say "on" and the players take "muted", hence the negation.
    if (Audio* music = Music()) music->SetMusicMuted(!dm->data.musicOn);
    if (Audio* effects = Effects()) effects->SetEffectsMuted(!dm->data.soundOn);
}

}  // namespace qb
