#pragma once

#include <string>

#include "engine/component.h"
#include "state/game_links.h"

namespace qb {

class Audio;

// The single sound service: plays the short effects on the effects player,
// loops the music on the music player, and mutes each by its own setting.
// The board and the screens reach it through GameLinks::soundManager.
class SoundManager : public Component, public ISoundManager {
public:
    // The effects player and the music player. Both are the Audio port's
    // players; null falls back to the scene's port.
    Audio* audioSource = nullptr;
    Audio* musicSource = nullptr;

    // Clips, by the art module's sound names.
    std::string buySound = "buy";
    std::string clickSound = "click";
    std::string coinCollect = "coin";
    std::string mergeSound = "merge";
    std::string boxOpen = "box";
    std::string musicClip = "music";  // looped; started at start-up when playMusic
    bool playMusic = true;

    void Awake() override;  // attaches to GameLinks::soundManager
    void Start() override;  // RefreshAudioMute(), then the music
    ~SoundManager() override;

    void PlayBuySound() override;
    void PlayClickSound() override;
    void PlayCoinCollectSound() override;
    void PlayMergeSound() override;
    void PlayBoxSound() override;

    // Music muted exactly when musicOn is false, effects exactly when soundOn
    // is false; the two are independent.
    void RefreshAudioMute();

private:
    Audio* Effects() const;
    Audio* Music() const;
    void PlayEffect(const std::string& clip);
};

}  // namespace qb
