-- Star Sweeper, the example game: fly the ship through a field of drifting rocks and sweep up
-- as many gems as you can in a minute. Three knocks and the round is over.
--
-- Controls: arrow keys or WASD to fly (or hold the left mouse button to fly towards the
-- pointer, or a joystick), P to pause, M to mute the music, + and - for the effects' volume,
-- the mouse wheel for the music's volume, R, Enter or a click to play again after a round,
-- Esc to quit.
--
-- Usage: minlua [--autoplay] [--frames N]. Under scripts/run-headless.sh (MINLUA_HEADLESS)
-- the game flies itself unless it replays a recorded session (MINLUA_REPLAY). While a session
-- is recorded (MINLUA_RECORD) or played on the fixed clock (MINLUA_FPS) its rocks come from a
-- fixed seed, so that a recording replays the game it was made in.
require 'glfw'
local glfw = glfw
local gl = require 'gl'
local assets = require 'assets'
local audio = require 'audio'
local world = require 'world'
local draw = require 'draw'
local errorscreen = require 'minkit.errorscreen'

local TITLE = 'Star Sweeper'
local STEP = 1 / 60

local function options(...)
    local o = {
        autoplay = os.getenv('MINLUA_HEADLESS') == '1' and not os.getenv('MINLUA_REPLAY'),
        seed = (os.getenv('MINLUA_FPS') or os.getenv('MINLUA_RECORD')) and 1 or nil,
    }
    local args = { ... }
    local i = 1
    while i <= #args do
        if args[i] == '--autoplay' then
            o.autoplay = true
        elseif args[i] == '--frames' then
            i = i + 1
            o.frames = tonumber(args[i])
            if not o.frames then error('demo: --frames needs a number', 0) end
        else
            error("demo: unknown argument '" .. args[i] .. "' (try --autoplay or --frames N)", 0)
        end
        i = i + 1
    end
    return o
end

-- What the window tells us, through the named callbacks (they must be globals).
local window = { width = 800, height = 600, quit = false, refreshes = 0 }
local input = { cursor = nil, paused = false, restart = false, dash = false }
local game

function on_close()
    window.quit = true
    return glfw.TRUE
end

function on_resize(width, height)
    window.width, window.height = math.max(width, 1), math.max(height, 1)
end

function on_refresh()
    window.refreshes = window.refreshes + 1
end

function on_key(key, action)
    if action ~= glfw.PRESS then return end
    if key == glfw.KEY_ESC then
        window.quit = true
    elseif key == string.byte('P') then
        input.paused = not input.paused
    elseif key == string.byte('M') then
        audio.toggle_mute()
    elseif key == string.byte('R') or key == glfw.KEY_ENTER then
        input.restart = true
    end
end

function on_char(character, action)
    if action ~= glfw.PRESS then return end
    if character == string.byte('+') or character == string.byte('=') then
        audio.effects_volume = math.min(1.5, audio.effects_volume + 0.1)
    elseif character == string.byte('-') then
        audio.effects_volume = math.max(0, audio.effects_volume - 0.1)
    end
end

function on_mouse_pos(x, y)
    input.cursor = { x = x * world.width / window.width, y = world.height - y * world.height / window.height }
end

function on_mouse_button(button, action)
    if button == glfw.MOUSE_BUTTON_LEFT and action == glfw.PRESS then
        input.restart = true
    end
end

function on_mouse_wheel(position)
    audio.set_music_volume(0.5 + position * 0.1)
end

local function pressed(...)
    for _, key in ipairs { ... } do
        if glfw.GetKey(key) == glfw.PRESS then return true end
    end
    return false
end

-- Thrust from the keyboard, the mouse held down, or the first joystick, polled each frame.
local function steering()
    local x = (pressed(glfw.KEY_RIGHT, 'D') and 1 or 0) - (pressed(glfw.KEY_LEFT, 'A') and 1 or 0)
    local y = (pressed(glfw.KEY_UP, 'W') and 1 or 0) - (pressed(glfw.KEY_DOWN, 'S') and 1 or 0)
    if glfw.GetMouseButton(glfw.MOUSE_BUTTON_LEFT) == glfw.PRESS then
        local mx, my = glfw.GetMousePos()
        local tx = mx * world.width / window.width - game.ship.x
        local ty = world.height - my * world.height / window.height - game.ship.y
        local length = math.sqrt(tx * tx + ty * ty)
        if length > 10 then x, y = tx / length, ty / length end
    end
    if glfw.GetJoystickParam(glfw.JOYSTICK_1, glfw.PRESENT) == glfw.TRUE then
        local axes = glfw.GetJoystickPos(glfw.JOYSTICK_1, 2) or {}
        local jx, jy = axes[1] or 0, axes[2] or 0
        if math.abs(jx) > 0.2 then x = jx end
        if math.abs(jy) > 0.2 then y = jy end
        local buttons = glfw.GetJoystickButtons(glfw.JOYSTICK_1, 4) or {}
        if buttons[1] == glfw.PRESS and game.over then input.restart = true end
    end
    local length = math.sqrt(x * x + y * y)
    if length > 1 then x, y = x / length, y / length end
    return x, y
end

local function open_window()
    if glfw.Init() ~= glfw.TRUE then error("demo: can't initialise the window library", 0) end
    if glfw.OpenWindow(window.width, window.height, 8, 8, 8, 8, 0, 0, glfw.WINDOW) ~= glfw.TRUE then
        glfw.Terminate()
        error("demo: can't open a window (is there a display? try scripts/run-headless.sh)", 0)
    end
    glfw.SetWindowTitle(TITLE)
    glfw.SwapInterval(1)
    -- Handlers by name; opening a window clears them, so they are set after it.
    glfw.SetWindowCloseCallback('on_close')
    glfw.SetWindowSizeCallback('on_resize')
    glfw.SetWindowRefreshCallback('on_refresh')
    glfw.SetKeyCallback('on_key')
    glfw.SetCharCallback('on_char')
    glfw.SetMouseButtonCallback('on_mouse_button')
    glfw.SetMousePosCallback('on_mouse_pos')
    glfw.SetMouseWheelCallback('on_mouse_wheel')
end

local function play_events(loaded, events)
    for _, event in ipairs(events) do
        if event.kind == 'pickup' then
            audio.effect(loaded.pickup, event.x, 1)
        elseif event.kind == 'bump' then
            audio.effect(loaded.bump, event.x, 0.4 + 0.6 * event.strength)
        elseif event.kind == 'game_over' then
            audio.fade_music(1.0, 0.1)
            audio.play(loaded.game_over, 0.9)
        end
    end
end

-- An error that escapes the game is shown in its window until the player closes it.
return errorscreen.wrap(function(...)
    local o = options(...)
    open_window()
    local loaded = assets.load_all()
    draw.init(loaded)
    audio.start()
    audio.start_music(loaded.music)

    game = world.new(o.autoplay and 7 or o.seed)
    local frame, best, title_score = 0, 0, -1
    local next_frame = glfw.GetTime()
    while not window.quit and glfw.GetWindowParam(glfw.OPENED) == glfw.TRUE do
        glfw.PollEvents()
        local tx, ty = steering()
        if o.autoplay then
            tx, ty = world.autopilot(game)
            if game.over and game.over_for > 2 then input.restart = true end
        end
        if input.restart and game.over then
            best = math.max(best, game.score)
            game = world.new((o.autoplay or o.seed) and frame or nil)
            audio.fade_music(1.0)
        end
        input.restart = false
        if not input.paused then
            world.step(game, STEP, tx, ty)
            play_events(loaded, game.events)
        end
        if game.score ~= title_score then
            title_score = game.score
            glfw.SetWindowTitle(string.format('%s - score %d', TITLE, game.score))
        end
        draw.frame(game, frame * STEP, window.width, window.height, input.cursor, input.paused)
        glfw.SwapBuffers()

        frame = frame + 1
        if o.frames and frame >= o.frames then break end
        -- Sixty frames a second, whatever the display does with the swap interval.
        next_frame = next_frame + STEP
        local wait = next_frame - glfw.GetTime()
        if wait > 0 then glfw.Sleep(wait) else next_frame = glfw.GetTime() end
    end

    best = math.max(best, game.score)
    print(string.format('demo: %d frames, score %d, best %d', frame, game.score, best))
    audio.stop()
    glfw.Terminate()
end)
