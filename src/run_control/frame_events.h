#pragma once
// Where the window layer and the mixer meet without knowing each other: the window layer
// announces each frame shown, the mixer's file output listens to advance its clock.
namespace run_control {

using frame_listener = void (*)(void* context);

// Adds a listener for frame_shown; at most a few (one per output). Returns false when full.
bool add_frame_listener(frame_listener listener, void* context);
void remove_frame_listener(frame_listener listener, void* context);

// Called by the window layer after each SwapBuffers.
void frame_shown();

// Called once the host has ended the run at its last frame: a game that is still running
// after grace_seconds is ended with exit_frames_ignored. Never returns early for a game that
// ends by itself: the process simply exits first.
inline constexpr double grace_seconds = 3.0;
void start_grace_period(int frames);

} // namespace run_control
