---@meta glfw
local glfw = {}
-- Window, input and time over a GLFW 2.6 interface. Reference: docs/glfw.md.

---Initialises the library: TRUE, or FALSE (no display). Arguments are ignored.
---@return integer
function glfw.Init() end

---Closes the window and ends the library; harmless when repeated.
function glfw.Terminate() end

---The interface version: 2, 6, 0.
---@return integer
---@return integer
---@return integer
function glfw.GetVersion() end

---Opens the one window (mode WINDOW or FULLSCREEN): TRUE or FALSE.
---@param width integer
---@param height integer
---@param redbits integer
---@param greenbits integer
---@param bluebits integer
---@param alphabits integer
---@param depthbits integer
---@param stencilbits integer
---@param mode integer
---@return integer
function glfw.OpenWindow(width, height, redbits, greenbits, bluebits, alphabits, depthbits, stencilbits, mode) end

---Sets a hint for the next OpenWindow only.
---@param target integer
---@param hint integer
function glfw.OpenWindowHint(target, hint) end

---Closes the window.
function glfw.CloseWindow() end

---Sets the window title (UTF-8).
---@param title string|number
function glfw.SetWindowTitle(title) end

---Asks for a new window size; it arrives with the next events.
---@param width integer
---@param height integer
function glfw.SetWindowSize(width, height) end

---The window size as last reported: width, height.
---@return integer
---@return integer
function glfw.GetWindowSize() end

---Moves a windowed window.
---@param x integer
---@param y integer
function glfw.SetWindowPos(x, y) end

---Iconifies the window.
function glfw.IconifyWindow() end

---Restores an iconified window.
function glfw.RestoreWindow() end

---A window parameter (OPENED, ACTIVE, RED_BITS ...); 0 without a window.
---@param param integer
---@return integer
function glfw.GetWindowParam(param) end

---Polls events (while AUTO_POLL_EVENTS is on), then shows the frame.
function glfw.SwapBuffers() end

---Screen refreshes per swap.
---@param interval integer
function glfw.SwapInterval(interval) end

---Unsupported: raises "Unsupported function: GetVideoModes".
---@param ... any
function glfw.GetVideoModes(...) end

---The desktop's size, zeros before Init.
---@return {Width: integer, Height: integer}
function glfw.GetDesktopMode() end

---Processes pending events; the event handlers run inside.
function glfw.PollEvents() end

---Waits for at least one event, then processes them.
function glfw.WaitEvents() end

---PRESS or RELEASE; a string names a key by its first character ("A").
---@param key integer|string
---@return integer
function glfw.GetKey(key) end

---PRESS or RELEASE.
---@param button integer
---@return integer
function glfw.GetMouseButton(button) end

---The cursor position in the window: x, y.
---@return integer
---@return integer
function glfw.GetMousePos() end

---Moves the cursor.
---@param x integer
---@param y integer
function glfw.SetMousePos(x, y) end

---The wheel position.
---@return integer
function glfw.GetMouseWheel() end

---Sets the wheel position.
---@param position integer
function glfw.SetMouseWheel(position) end

---PRESENT, AXES or BUTTONS of a joystick; 0 when absent.
---@param joy integer
---@param param integer
---@return integer
function glfw.GetJoystickParam(joy, param) end

---Up to count (at most 256) axis positions; nothing for count <= 0.
---@param joy integer
---@param count integer
---@return number[]|nil
function glfw.GetJoystickPos(joy, count) end

---Up to count (at most 256) button states; nothing for count <= 0.
---@param joy integer
---@param count integer
---@return integer[]|nil
function glfw.GetJoystickButtons(joy, count) end

---Seconds since Init or the last SetTime.
---@return number
function glfw.GetTime() end

---Sets the clock.
---@param seconds number
function glfw.SetTime(seconds) end

---Sleeps; the fraction counts.
---@param seconds number
function glfw.Sleep(seconds) end

---The context's OpenGL version; zeros without a window.
---@return integer
---@return integer
---@return integer
function glfw.GetGLVersion() end

---TRUE when the context has the extension.
---@param name string|number
---@return integer
function glfw.ExtensionSupported(name) end

---Unsupported: raises "Unsupported function: CreateThread".
---@param ... any
function glfw.CreateThread(...) end

---Unsupported: raises "Unsupported function: DestroyThread".
---@param ... any
function glfw.DestroyThread(...) end

---Unsupported: raises "Unsupported function: WaitThread".
---@param ... any
function glfw.WaitThread(...) end

---Unsupported: raises "Unsupported function: GetThreadID".
---@param ... any
function glfw.GetThreadID(...) end

---Unsupported: raises "Unsupported function: CreateMutex".
---@param ... any
function glfw.CreateMutex(...) end

---Unsupported: raises "Unsupported function: DestroyMutex".
---@param ... any
function glfw.DestroyMutex(...) end

---Unsupported: raises "Unsupported function: LockMutex".
---@param ... any
function glfw.LockMutex(...) end

---Unsupported: raises "Unsupported function: UnlockMutex".
---@param ... any
function glfw.UnlockMutex(...) end

---Unsupported: raises "Unsupported function: CreateCond".
---@param ... any
function glfw.CreateCond(...) end

---Unsupported: raises "Unsupported function: DestroyCond".
---@param ... any
function glfw.DestroyCond(...) end

---Unsupported: raises "Unsupported function: WaitCond".
---@param ... any
function glfw.WaitCond(...) end

---Unsupported: raises "Unsupported function: SignalCond".
---@param ... any
function glfw.SignalCond(...) end

---Unsupported: raises "Unsupported function: BroadcastCond".
---@param ... any
function glfw.BroadcastCond(...) end

---Online processors; 0 before Init.
---@return integer
function glfw.GetNumberOfProcessors() end

---Switches a feature on (MOUSE_CURSOR, STICKY_KEYS, KEY_REPEAT ...).
---@param token integer
function glfw.Enable(token) end

---Switches a feature off.
---@param token integer
function glfw.Disable(token) end

---Unsupported: raises "Unsupported function: ReadImage".
---@param ... any
function glfw.ReadImage(...) end

---Unsupported: raises "Unsupported function: FreeImage".
---@param ... any
function glfw.FreeImage(...) end

---Reads a TGA file into the bound 2D texture: TRUE or FALSE.
---@param name string|number
---@param flags integer
---@return integer
function glfw.LoadTexture2D(name, flags) end

---Names the global function that receives these events; any other value removes the handler.
---@param name string|number|nil
function glfw.SetWindowSizeCallback(name) end

---Names the global function that receives these events; any other value removes the handler.
---@param name string|number|nil
function glfw.SetWindowCloseCallback(name) end

---Names the global function that receives these events; any other value removes the handler.
---@param name string|number|nil
function glfw.SetWindowRefreshCallback(name) end

---Names the global function that receives these events; any other value removes the handler.
---@param name string|number|nil
function glfw.SetMouseButtonCallback(name) end

---Names the global function that receives these events; any other value removes the handler.
---@param name string|number|nil
function glfw.SetMousePosCallback(name) end

---Names the global function that receives these events; any other value removes the handler.
---@param name string|number|nil
function glfw.SetMouseWheelCallback(name) end

---Names the global function that receives these events; any other value removes the handler.
---@param name string|number|nil
function glfw.SetKeyCallback(name) end

---Names the global function that receives these events; any other value removes the handler.
---@param name string|number|nil
function glfw.SetCharCallback(name) end

glfw.TRUE = 1
glfw.FALSE = 0
glfw.VERSION_MAJOR = 2
glfw.VERSION_MINOR = 6
glfw.VERSION_REVISION = 0
glfw.PRESS = 1
glfw.RELEASE = 0
glfw.KEY_SPACE = 32
glfw.KEY_SPECIAL = 256
glfw.KEY_ESC = 257
glfw.KEY_F1 = 258
glfw.KEY_F2 = 259
glfw.KEY_F3 = 260
glfw.KEY_F4 = 261
glfw.KEY_F5 = 262
glfw.KEY_F6 = 263
glfw.KEY_F7 = 264
glfw.KEY_F8 = 265
glfw.KEY_F9 = 266
glfw.KEY_F10 = 267
glfw.KEY_F11 = 268
glfw.KEY_F12 = 269
glfw.KEY_F13 = 270
glfw.KEY_F14 = 271
glfw.KEY_F15 = 272
glfw.KEY_F16 = 273
glfw.KEY_F17 = 274
glfw.KEY_F18 = 275
glfw.KEY_F19 = 276
glfw.KEY_F20 = 277
glfw.KEY_F21 = 278
glfw.KEY_F22 = 279
glfw.KEY_F23 = 280
glfw.KEY_F24 = 281
glfw.KEY_F25 = 282
glfw.KEY_UP = 283
glfw.KEY_DOWN = 284
glfw.KEY_LEFT = 285
glfw.KEY_RIGHT = 286
glfw.KEY_LSHIFT = 287
glfw.KEY_RSHIFT = 288
glfw.KEY_LCTRL = 289
glfw.KEY_RCTRL = 290
glfw.KEY_LALT = 291
glfw.KEY_RALT = 292
glfw.KEY_TAB = 293
glfw.KEY_ENTER = 294
glfw.KEY_BACKSPACE = 295
glfw.KEY_INSERT = 296
glfw.KEY_DEL = 297
glfw.KEY_PAGEUP = 298
glfw.KEY_PAGEDOWN = 299
glfw.KEY_HOME = 300
glfw.KEY_END = 301
glfw.KEY_KP_0 = 302
glfw.KEY_KP_1 = 303
glfw.KEY_KP_2 = 304
glfw.KEY_KP_3 = 305
glfw.KEY_KP_4 = 306
glfw.KEY_KP_5 = 307
glfw.KEY_KP_6 = 308
glfw.KEY_KP_7 = 309
glfw.KEY_KP_8 = 310
glfw.KEY_KP_9 = 311
glfw.KEY_KP_DIVIDE = 312
glfw.KEY_KP_MULTIPLY = 313
glfw.KEY_KP_SUBTRACT = 314
glfw.KEY_KP_ADD = 315
glfw.KEY_KP_DECIMAL = 316
glfw.KEY_KP_EQUAL = 317
glfw.KEY_KP_ENTER = 318
glfw.KEY_LAST = 318
glfw.MOUSE_BUTTON_1 = 0
glfw.MOUSE_BUTTON_2 = 1
glfw.MOUSE_BUTTON_3 = 2
glfw.MOUSE_BUTTON_4 = 3
glfw.MOUSE_BUTTON_5 = 4
glfw.MOUSE_BUTTON_6 = 5
glfw.MOUSE_BUTTON_7 = 6
glfw.MOUSE_BUTTON_8 = 7
glfw.MOUSE_BUTTON_LAST = 7
glfw.MOUSE_BUTTON_LEFT = 0
glfw.MOUSE_BUTTON_RIGHT = 1
glfw.MOUSE_BUTTON_MIDDLE = 2
glfw.JOYSTICK_1 = 0
glfw.JOYSTICK_2 = 1
glfw.JOYSTICK_3 = 2
glfw.JOYSTICK_4 = 3
glfw.JOYSTICK_5 = 4
glfw.JOYSTICK_6 = 5
glfw.JOYSTICK_7 = 6
glfw.JOYSTICK_8 = 7
glfw.JOYSTICK_9 = 8
glfw.JOYSTICK_10 = 9
glfw.JOYSTICK_11 = 10
glfw.JOYSTICK_12 = 11
glfw.JOYSTICK_13 = 12
glfw.JOYSTICK_14 = 13
glfw.JOYSTICK_15 = 14
glfw.JOYSTICK_16 = 15
glfw.JOYSTICK_LAST = 15
glfw.WINDOW = 65537
glfw.FULLSCREEN = 65538
glfw.OPENED = 131073
glfw.ACTIVE = 131074
glfw.ICONIFIED = 131075
glfw.ACCELERATED = 131076
glfw.RED_BITS = 131077
glfw.GREEN_BITS = 131078
glfw.BLUE_BITS = 131079
glfw.ALPHA_BITS = 131080
glfw.DEPTH_BITS = 131081
glfw.STENCIL_BITS = 131082
glfw.REFRESH_RATE = 131083
glfw.ACCUM_RED_BITS = 131084
glfw.ACCUM_GREEN_BITS = 131085
glfw.ACCUM_BLUE_BITS = 131086
glfw.ACCUM_ALPHA_BITS = 131087
glfw.AUX_BUFFERS = 131088
glfw.STEREO = 131089
glfw.MOUSE_CURSOR = 196609
glfw.STICKY_KEYS = 196610
glfw.STICKY_MOUSE_BUTTONS = 196611
glfw.SYSTEM_KEYS = 196612
glfw.KEY_REPEAT = 196613
glfw.AUTO_POLL_EVENTS = 196614
glfw.WAIT = 262145
glfw.NOWAIT = 262146
glfw.PRESENT = 327681
glfw.AXES = 327682
glfw.BUTTONS = 327683
glfw.NO_RESCALE_BIT = 1
glfw.ORIGIN_UL_BIT = 2
glfw.BUILD_MIPMAPS_BIT = 4
glfw.ALPHA_MAP_BIT = 8
glfw.INFINITY = 100000

return glfw
