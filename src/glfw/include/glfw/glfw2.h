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

// Truth values, version of the interface, key and button states.
constexpr int False = 0, True = 1;
constexpr int version_major = 2, version_minor = 6, version_revision = 0;
constexpr int release = 0, press = 1;

// Key codes: printable keys are their upper-case ISO-8859-1 character, special keys follow.
constexpr int key_space = 32, key_special = 256, key_esc = 257, key_f1 = 258, key_f25 = 282;
constexpr int key_up = 283, key_down = 284, key_left = 285, key_right = 286;
constexpr int key_lshift = 287, key_rshift = 288, key_lctrl = 289, key_rctrl = 290;
constexpr int key_lalt = 291, key_ralt = 292, key_tab = 293, key_enter = 294, key_backspace = 295;
constexpr int key_insert = 296, key_del = 297, key_pageup = 298, key_pagedown = 299;
constexpr int key_home = 300, key_end = 301, key_kp_0 = 302, key_kp_9 = 311;
constexpr int key_kp_divide = 312, key_kp_multiply = 313, key_kp_subtract = 314, key_kp_add = 315;
constexpr int key_kp_decimal = 316, key_kp_equal = 317, key_kp_enter = 318, key_last = 318;

constexpr int mouse_button_last = 7;
constexpr int joystick_last = 15;

// Window modes.
constexpr int window = 0x10001, fullscreen = 0x10002;

// Window parameters and hints.
constexpr int opened = 0x20001, active = 0x20002, iconified = 0x20003, accelerated = 0x20004;
constexpr int red_bits = 0x20005, green_bits = 0x20006, blue_bits = 0x20007, alpha_bits = 0x20008;
constexpr int depth_bits = 0x20009, stencil_bits = 0x2000A, refresh_rate = 0x2000B;
constexpr int accum_red_bits = 0x2000C, accum_green_bits = 0x2000D, accum_blue_bits = 0x2000E;
constexpr int accum_alpha_bits = 0x2000F, aux_buffers = 0x20010, stereo = 0x20011;
constexpr int window_no_resize = 0x20012, fsaa_samples = 0x20013;

// Enable and disable tokens.
constexpr int mouse_cursor = 0x30001, sticky_keys = 0x30002, sticky_mouse_buttons = 0x30003;
constexpr int system_keys = 0x30004, key_repeat = 0x30005, auto_poll_events = 0x30006;

// Joystick parameters.
constexpr int present = 0x50001, axes = 0x50002, buttons = 0x50003;

// Texture loading flags.
constexpr int no_rescale_bit = 1, origin_ul_bit = 2, build_mipmaps_bit = 4, alpha_map_bit = 8;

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
