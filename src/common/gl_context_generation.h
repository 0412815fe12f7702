#pragma once
// Counts the OpenGL contexts the window layer has made current, so that a binding keeping a
// copy of context state (the gl module's client arrays) knows when it starts from defaults again.
namespace binding {

inline unsigned gl_context_generation = 0;

} // namespace binding
