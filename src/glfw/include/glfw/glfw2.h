#pragma once
// A GLFW 2.6 interface over GLFW 3: one implicit window, integer input state kept the 2.6
// way, and the 2.6 answers before Init and without a window.
//
// The calls live in namespace glfw2 and never have C linkage: GLFW 3 exports many of the same
// glfw* names, and a C definition would silently replace its own. Constants carry no GLFW_
// prefix, so this header can sit beside glfw3.h.
//
// Every call is safe in any order and with any arguments: the layer checks its own state
// before it forwards anything, because GLFW 3 asserts on a null window or a bad joystick id.

namespace glfw2 {

// Every 2.6 constant once, in the order of the Lua module's table (whose names are these
// upper-cased, glfw2_constants.h):
//   ONE(name, value)                 one constant;
//   SERIES(name, first, last, value) the numbered constants name<first> ... name<last>,
//                                    counting up from value (only the ends get C++ names);
//   LAYER(name, value)               a constant of the layer that the Lua module does not have.
#define GLFW2_CONSTANTS(ONE, SERIES, LAYER) \
    /* Truth values, version of the interface, key and button states. */ \
    ONE(True, 1) ONE(False, 0) \
    ONE(version_major, 2) ONE(version_minor, 6) ONE(version_revision, 0) \
    ONE(press, 1) ONE(release, 0) \
    /* Key codes: printable keys are their upper-case ISO-8859-1 character, special keys follow. */ \
    ONE(key_space, 32) ONE(key_special, 256) ONE(key_esc, 257) SERIES(key_f, 1, 25, 258) \
    ONE(key_up, 283) ONE(key_down, 284) ONE(key_left, 285) ONE(key_right, 286) \
    ONE(key_lshift, 287) ONE(key_rshift, 288) ONE(key_lctrl, 289) ONE(key_rctrl, 290) \
    ONE(key_lalt, 291) ONE(key_ralt, 292) ONE(key_tab, 293) ONE(key_enter, 294) ONE(key_backspace, 295) \
    ONE(key_insert, 296) ONE(key_del, 297) ONE(key_pageup, 298) ONE(key_pagedown, 299) \
    ONE(key_home, 300) ONE(key_end, 301) SERIES(key_kp_, 0, 9, 302) \
    ONE(key_kp_divide, 312) ONE(key_kp_multiply, 313) ONE(key_kp_subtract, 314) ONE(key_kp_add, 315) \
    ONE(key_kp_decimal, 316) ONE(key_kp_equal, 317) ONE(key_kp_enter, 318) ONE(key_last, 318) \
    /* Mouse buttons and joysticks. */ \
    SERIES(mouse_button_, 1, 8, 0) ONE(mouse_button_last, 7) \
    ONE(mouse_button_left, 0) ONE(mouse_button_right, 1) ONE(mouse_button_middle, 2) \
    SERIES(joystick_, 1, 16, 0) ONE(joystick_last, 15) \
    /* Window modes. */ \
    ONE(window, 0x10001) ONE(fullscreen, 0x10002) \
    /* Window parameters and hints. */ \
    ONE(opened, 0x20001) ONE(active, 0x20002) ONE(iconified, 0x20003) ONE(accelerated, 0x20004) \
    ONE(red_bits, 0x20005) ONE(green_bits, 0x20006) ONE(blue_bits, 0x20007) ONE(alpha_bits, 0x20008) \
    ONE(depth_bits, 0x20009) ONE(stencil_bits, 0x2000A) ONE(refresh_rate, 0x2000B) \
    ONE(accum_red_bits, 0x2000C) ONE(accum_green_bits, 0x2000D) ONE(accum_blue_bits, 0x2000E) \
    ONE(accum_alpha_bits, 0x2000F) ONE(aux_buffers, 0x20010) ONE(stereo, 0x20011) \
    LAYER(window_no_resize, 0x20012) LAYER(fsaa_samples, 0x20013) \
    /* Enable and disable tokens. */ \
    ONE(mouse_cursor, 0x30001) ONE(sticky_keys, 0x30002) ONE(sticky_mouse_buttons, 0x30003) \
    ONE(system_keys, 0x30004) ONE(key_repeat, 0x30005) ONE(auto_poll_events, 0x30006) \
    /* Thread waiting modes of 2.6 (this layer has no threads). */ \
    ONE(wait, 0x40001) ONE(nowait, 0x40002) \
    /* Joystick parameters. */ \
    ONE(present, 0x50001) ONE(axes, 0x50002) ONE(buttons, 0x50003) \
    /* Texture loading flags. */ \
    ONE(no_rescale_bit, 1) ONE(origin_ul_bit, 2) ONE(build_mipmaps_bit, 4) ONE(alpha_map_bit, 8) \
    /* The endless timeout of 2.6's thread waits. */ \
    ONE(infinity, 100000)

#define GLFW2_DEFINE_ONE(name, value) constexpr int name = value;
#define GLFW2_DEFINE_SERIES(name, first, last, value) \
    constexpr int name##first = value, name##last = value + (last - first);
GLFW2_CONSTANTS(GLFW2_DEFINE_ONE, GLFW2_DEFINE_SERIES, GLFW2_DEFINE_ONE)
#undef GLFW2_DEFINE_ONE
#undef GLFW2_DEFINE_SERIES

struct VidMode {
    int Width, Height, RedBits, BlueBits, GreenBits;
};

using WindowSizeFun = void (*)(int width, int height);
using WindowCloseFun = int (*)();
using WindowRefreshFun = void (*)();
using MouseButtonFun = void (*)(int button, int action);
using MousePosFun = void (*)(int x, int y);
using MouseWheelFun = void (*)(int position);
using KeyFun = void (*)(int key, int action);
using CharFun = void (*)(int character, int action);

// Library and version.
int Init();
void Terminate();
void GetVersion(int* major, int* minor, int* rev);

// Window and context.
int OpenWindow(int width, int height, int redbits, int greenbits, int bluebits, int alphabits,
               int depthbits, int stencilbits, int mode);
void OpenWindowHint(int target, int hint);
void CloseWindow();
void SetWindowTitle(const char* title);
void SetWindowSize(int width, int height);
void GetWindowSize(int* width, int* height);
void SetWindowPos(int x, int y);
void IconifyWindow();
void RestoreWindow();
int GetWindowParam(int param);
void SwapBuffers();
void SwapInterval(int interval);
void GetDesktopMode(VidMode* mode);

// Events and input.
void PollEvents();
void WaitEvents();
int GetKey(int key);
int GetMouseButton(int button);
void GetMousePos(int* x, int* y);
void SetMousePos(int x, int y);
int GetMouseWheel();
void SetMouseWheel(int position);
void SetWindowSizeCallback(WindowSizeFun fun);
void SetWindowCloseCallback(WindowCloseFun fun);
void SetWindowRefreshCallback(WindowRefreshFun fun);
void SetMouseButtonCallback(MouseButtonFun fun);
void SetMousePosCallback(MousePosFun fun);
void SetMouseWheelCallback(MouseWheelFun fun);
void SetKeyCallback(KeyFun fun);
void SetCharCallback(CharFun fun);

// Joysticks: the arrays get count elements, filled from the device as far as it reaches.
int GetJoystickParam(int joy, int param);
int GetJoystickPos(int joy, float* pos, int count);
int GetJoystickButtons(int joy, unsigned char* buttons, int count);

// Time and system.
double GetTime();
void SetTime(double time);
void Sleep(double time);
int GetNumberOfProcessors();

// OpenGL context queries and switches.
void GetGLVersion(int* major, int* minor, int* rev);
int ExtensionSupported(const char* extension);
void Enable(int token);
void Disable(int token);

// Reads a Truevision TGA file into the bound 2D texture.
int LoadTexture2D(const char* name, int flags);

} // namespace glfw2
