// The GLFW 2.6 layer: library life cycle, the window, its parameters and the GL queries.
#include <GLFW/glfw3.h>

#include "common/gl_context_generation.h"
#include "glfw/glfw2.h"
#include "glfw/glfw2_state.h"
#include "glfw/glfw2_tables.h"

namespace glfw2 {

namespace detail {

// The single instance that the layer's calls share, including the timing, joystick and texture
// code. Calls test its initialised flag or its window before they forward anything.
State state;

namespace {

// Larger windows are refused by the X protocol or exhaust the software renderer's memory.
constexpr int max_window_side = 8192;

// Caps the upper end only; callers make sure beforehand that the side is positive.
int limit_side(int side)
{
    return side > max_window_side ? max_window_side : side;
}

// Drops GLFW 3's error reports, since callers learn of failure from return values. Init installs
// it ahead of glfwInit, so errors during start-up are covered too.
void ignore_error(int, const char*) {}

// Reads the GL facts that texture loading needs, from the current context.
void read_gl_facts()
{
    int major = 0, minor = 0, rev = 0;
    tables::parse_gl_version(reinterpret_cast<const char*>(glGetString(GL_VERSION)), &major, &minor, &rev);
    state.npot_textures = ::glfwExtensionSupported("GL_ARB_texture_non_power_of_two");
    // Automatic mipmap generation is core since OpenGL 1.4: 1.4 passes by its minor number, 2.0 by
    // its major, and 1.3 needs the extension.
    state.auto_mipmaps = major >= 2 || minor >= 4 || ::glfwExtensionSupported("GL_SGIS_generate_mipmap");
}

// Without a monitor or a mode, the values saved last stay in place.
void read_desktop_mode(GLFWmonitor* monitor)
{
    const GLFWvidmode* mode = monitor ? ::glfwGetVideoMode(monitor) : nullptr;
    if (mode)
        state.desktop_mode = {mode->width, mode->height, mode->redBits, mode->blueBits, mode->greenBits};
}

} // namespace

} // namespace detail

using detail::state;
using detail::window_open;

// Starts the library, or does nothing but answer True when it is already running, in which case
// hints and clock keep their values.
int Init()
{
    if (state.initialised)
        return True;
    if (state.terminate_pending) {
        // Terminate was asked for inside an event dispatch that has not ended: GLFW 3 is
        // still up, so only the layer starts over.
        state.terminate_pending = false;
    } else {
        ::glfwSetErrorCallback(detail::ignore_error);
        // 2.6 never counted hats as buttons.
        ::glfwInitHint(GLFW_JOYSTICK_HAT_BUTTONS, GLFW_FALSE);
        // On failure initialised stays false, so the other calls keep giving their answers for a
        // library that is not started.
        if (!::glfwInit())
            return False;
    }
    state.initialised = true;
    state.hints = {};
    state.system_keys = true;
    // GetTime counts from this reading, so time starts at zero with each successful start.
    state.time_base = detail::clock_now();
    state.time_offset = 0;
    detail::set_fixed_time(0);
    detail::read_desktop_mode(::glfwGetPrimaryMonitor());
    return True;
}

// Closes the window and shuts GLFW 3 down. Inside an event dispatch the shutdown is only noted in
// terminate_pending, because glfwTerminate must not be called from a callback; an Init that comes
// before the dispatch ends cancels it.
void Terminate()
{
    if (!state.initialised)
        return;
    CloseWindow();
    state.initialised = false;
    if (state.dispatch_depth > 0)
        state.terminate_pending = true;
    else
        ::glfwTerminate();
}

void GetVersion(int* major, int* minor, int* rev)
{
    if (major)
        *major = version_major;
    if (minor)
        *minor = version_minor;
    if (rev)
        *rev = version_revision;
}

// Opens the one window and makes its context current. The order matters: hints are taken first,
// the desktop mode is saved before a full-screen window can change it, and GL is called only once
// the context is current.
int OpenWindow(int width, int height, int redbits, int greenbits, int bluebits, int alphabits, int depthbits,
               int stencilbits, int mode)
{
    if (!state.initialised || state.window)
        return False;
    // One window closed inside a dispatch may wait for its destruction, not two.
    if (state.window_to_destroy)
        return False;
    const tables::Hints hints = state.hints; // consumed even when the open fails
    // Hints hold for a single attempt, so the next open starts from the defaults again.
    state.hints = {};
    if (mode != window && mode != fullscreen)
        return False;

    detail::reset_input_state();
    state.cursor_disabled = false;

    tables::default_size(width, height);
    // The cap comes after the default size: 20000 by 0 first becomes 20000 by 15000, then 8192 by
    // 8192.
    state.in.width = width = detail::limit_side(width);
    state.in.height = height = detail::limit_side(height);
    state.fullscreen = mode == fullscreen;

    // A null monitor makes glfwCreateWindow open an ordinary window; a full-screen one needs the
    // primary monitor.
    GLFWmonitor* monitor = nullptr;
    if (state.fullscreen) {
        monitor = ::glfwGetPrimaryMonitor();
        if (!monitor)
            return False;
        detail::read_desktop_mode(monitor); // before the mode switch
    }

    tables::Hint3 window_hints[tables::max_window_hints];
    const size_t n = tables::window_hints(hints, redbits, greenbits, bluebits, alphabits, depthbits, stencilbits,
                                          window_hints);
    ::glfwDefaultWindowHints();
    for (size_t i = 0; i < n; ++i)
        ::glfwWindowHint(window_hints[i].hint, window_hints[i].value);

    GLFWwindow* created = ::glfwCreateWindow(width, height, "GLFW Window", monitor, nullptr);
    if (!created)
        return False;
    // Recorded before the callbacks are installed, so that one that runs finds the window in the
    // state.
    state.window = created;
    state.in.open = true;
    ::glfwMakeContextCurrent(created);
    ++binding::gl_context_generation; // a new context: its state is the defaults
    detail::install_window_callbacks(created);
    ::glfwGetWindowSize(created, &state.in.width, &state.in.height);
    // Needs the current context, and must run again for each window because LoadTexture2D relies
    // on these facts.
    detail::read_gl_facts();

    // Clears and swaps once, so that the window starts out black instead of showing undefined
    // buffer contents.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    ::glfwSwapBuffers(created);

    if (state.fullscreen) {
        ::glfwSetInputMode(created, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
        // CloseWindow looks at this flag to decide whether the cursor has to be shown again.
        state.cursor_disabled = true;
    }
    return True;
}

void OpenWindowHint(int target, int hint)
{
    if (state.initialised)
        tables::store_hint(state.hints, target, hint);
}

// Closes the window in two stages: the layer forgets it first, then GLFW 3 destroys it, at once or
// after the running dispatch.
void CloseWindow()
{
    if (!window_open())
        return;
    if (state.cursor_disabled)
        detail::show_cursor(); // may run the mouse position callback, which may close the window
    if (!window_open())
        return;
    detail::window_closing();
    GLFWwindow* closing = state.window;
    // Cleared before the GLFW calls below, so that a callback they trigger no longer finds the
    // window in the state.
    state.window = nullptr;
    state.in.open = false;
    state.in.close_requested = false;
    // In the deferred case the window lives on for a while, and without this its context would
    // stay current after the close.
    if (::glfwGetCurrentContext() == closing)
        ::glfwMakeContextCurrent(nullptr);
    if (state.dispatch_depth > 0) {
        // GLFW 3 is inside its event processing: hide it now, destroy it afterwards.
        ::glfwHideWindow(closing);
        // OpenWindow refuses to open another window for as long as this is set.
        state.window_to_destroy = closing;
    } else {
        ::glfwDestroyWindow(closing);
    }
}

void SetWindowTitle(const char* title)
{
    if (window_open() && title)
        ::glfwSetWindowTitle(state.window, title);
}

// Forwards a new size without storing it in state.in, so GetWindowSize does not change through
// this call's own code. Iconified windows and sizes of zero or less are ignored.
void SetWindowSize(int width, int height)
{
    if (!window_open() || state.in.iconified || width <= 0 || height <= 0)
        return;
    width = detail::limit_side(width);
    height = detail::limit_side(height);
    // Compared after the cap, so asking for 9000 by 9000 on a window of 8192 by 8192 does nothing.
    if (width == state.in.width && height == state.in.height)
        return;
    ::glfwSetWindowSize(state.window, width, height);
}

// Answers from the stored size without asking GLFW 3, so it needs no open window. Either pointer
// may be null.
void GetWindowSize(int* width, int* height)
{
    if (width)
        *width = state.in.width;
    if (height)
        *height = state.in.height;
}

void SetWindowPos(int x, int y)
{
    if (window_open() && !state.fullscreen && !state.in.iconified)
        ::glfwSetWindowPos(state.window, x, y);
}

void IconifyWindow()
{
    if (!window_open() || state.in.iconified)
        return;
    ::glfwIconifyWindow(state.window);
    // Set right away instead of waiting for an event, so that a SetWindowSize or SetWindowPos that
    // follows directly is already ignored.
    state.in.iconified = true;
}

void RestoreWindow()
{
    if (!window_open() || !state.in.iconified)
        return;
    ::glfwRestoreWindow(state.window);
    state.in.iconified = false;
}

// Answers from the layer's state, GLFW 3 or the GL context, depending on the parameter. Those not
// handled in the switch are looked up as GL queries, and unknown ones give 0, as does a call
// without a window.
int GetWindowParam(int param)
{
    if (!window_open())
        return 0;
    switch (param) {
    case opened: return True;
    case active: return state.in.active;
    case iconified: return state.in.iconified;
    case accelerated: return True;
    // This is the current rate of the primary monitor, not the rate requested by hint.
    case refresh_rate: {
        GLFWmonitor* monitor = ::glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? ::glfwGetVideoMode(monitor) : nullptr;
        return mode ? mode->refreshRate : 0;
    }
    case stereo: {
        GLboolean value = GL_FALSE;
        glGetBooleanv(GL_STEREO, &value);
        return value ? True : False;
    }
    // The sense is reversed: GLFW 3 reports whether the window can be resized, the parameter
    // whether it cannot.
    case window_no_resize: return ::glfwGetWindowAttrib(state.window, GLFW_RESIZABLE) ? False : True;
    case fsaa_samples: {
        GLint buffers = 0, samples = 0;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
        // Without a multisample buffer the answer stays 0.
        if (buffers)
            glGetIntegerv(GL_SAMPLES, &samples);
        return samples;
    }
    default: break;
    }
    const unsigned query = tables::gl_query_of_param(param);
    if (!query)
        return 0;
    // A query that GL rejects leaves the variable untouched, so the result is then 0.
    GLint value = 0;
    glGetIntegerv(query, &value);
    return value;
}

void SwapBuffers()
{
    if (!window_open())
        return;
    if (state.auto_poll_events)
        PollEvents(); // may close the window
    // Checked again because a callback run by PollEvents can close the window, and glfwSwapBuffers
    // asserts on a null one.
    if (!window_open())
        return;
    detail::before_swap();
    ::glfwSwapBuffers(state.window);
    detail::after_swap();
}

void SwapInterval(int interval)
{
    // A negative interval would reach GLX as an X error that ends the process.
    if (window_open() && interval >= 0)
        ::glfwSwapInterval(interval);
}

void GetDesktopMode(VidMode* mode)
{
    if (!state.initialised || !mode)
        return;
    // While a full-screen window has switched the mode, the desktop's is the one saved before.
    if (!(state.window && state.fullscreen))
        detail::read_desktop_mode(::glfwGetPrimaryMonitor());
    *mode = state.desktop_mode;
}

// Without a window the caller's variables are left as they were.
void GetGLVersion(int* major, int* minor, int* rev)
{
    if (!window_open())
        return;
    // The parser writes all three numbers, while callers may pass null for those they do not want,
    // hence the local copy.
    int parts[3];
    tables::parse_gl_version(reinterpret_cast<const char*>(glGetString(GL_VERSION)), &parts[0], &parts[1], &parts[2]);
    if (major)
        *major = parts[0];
    if (minor)
        *minor = parts[1];
    if (rev)
        *rev = parts[2];
}

// The window check comes first because glfwExtensionSupported needs a current context; the name
// check keeps null and empty names away from it.
int ExtensionSupported(const char* extension)
{
    if (!window_open() || !tables::valid_extension_name(extension))
        return False;
    return ::glfwExtensionSupported(extension) ? True : False;
}

} // namespace glfw2
