#pragma once

// Pausing the sound with the window: the window and the audio adapter live in
// separate modules that load at different times, so they meet here, in the
// game binary. The window says when the game goes to the background and back;
// the audio adapter, once its device is open, says how to pause and resume it,
// and hears at once when the game is already in the background.

namespace qb {

using SoundPauser = void (*)(bool pause);

// The window: the game went to the background (true) or came back (false).
void PauseSound(bool pause);

// The audio adapter: `pauser` pauses or resumes all its sound (null: no
// device any more).
void SetSoundPauser(SoundPauser pauser);

}  // namespace qb
