-- A fixed-step game loop: the game's state moves on in steps of a fixed length (update), and
-- each frame is drawn between the last two states (draw, with the fraction of a step that has
-- passed since the last one), at most fps_cap frames a second.
--
--   require('minkit.loop').run{ step = 1/60, fps_cap = 144, update = function(step) ... end,
--                               draw = function(alpha) ... end }
--
-- Time is counted from the loop's start and the steps due are taken from it, not summed frame by
-- frame: on the host's fixed clock (MINLUA_FPS=N) with step = 1/N every frame gets exactly one
-- update, however long the run.
local loop = {}

-- A step counts as due when its start is within this fraction of a step of the clock: it
-- absorbs the rounding of a clock that adds 1/N at each frame.
local EPSILON = 1e-6

local KNOWN = { step = true, fps_cap = true, max_steps = true, update = true, draw = true }

local function check_number(options, key, default, min_exclusive)
    local value = options[key]
    if value == nil then return default end
    if type(value) ~= 'number' or value ~= value or value <= min_exclusive or value == math.huge then
        error(('loop.run: %s must be a number above %s, not %s'):format(key, min_exclusive,
            value ~= value and 'nan' or tostring(value)), 3) -- the C library may write NaN '-nan'
    end
    return value
end

-- Runs the loop until the window is closed (glfw.GetWindowParam(glfw.OPENED) turns false) or
-- update returns false. Returns 'closed' or 'stopped'. The window must be open. Any other key
-- in options is an error (a misspelt option would otherwise go unnoticed).
--   step       seconds of game time per update (default 1/60)
--   fps_cap    at most this many frames a second; nil or 0: as many as SwapBuffers allows
--   max_steps  at most this many updates per frame (default 5); when the game falls further
--              behind (a slow machine, a pause in a debugger) the rest is dropped, not caught up
--   update     function(step), called for each step; returning false ends the loop
--   draw       function(alpha), called once per frame before SwapBuffers; alpha in [0, 1) is
--              how far the clock is between the last state and the next one
function loop.run(options)
    if type(options) ~= 'table' then
        error('loop.run: expected a table of options, not ' .. type(options), 2)
    end
    for key in pairs(options) do
        if not KNOWN[key] then
            error(('loop.run: unknown option %s (step, fps_cap, max_steps, update, draw)'):format(
                type(key) == 'string' and ('%q'):format(key) or tostring(key)), 2)
        end
    end
    local step = check_number(options, 'step', 1 / 60, 0)
    local fps_cap = options.fps_cap
    if fps_cap == 0 then fps_cap = nil end
    fps_cap = check_number({ fps_cap = fps_cap }, 'fps_cap', nil, 0)
    local max_steps = check_number(options, 'max_steps', 5, 0)
    if max_steps ~= math.floor(max_steps) then
        error('loop.run: max_steps must be a whole number, not ' .. max_steps, 2)
    end
    local update, draw = options.update, options.draw
    if update ~= nil and type(update) ~= 'function' then
        error('loop.run: update must be a function, not ' .. type(update), 2)
    end
    if draw ~= nil and type(draw) ~= 'function' then
        error('loop.run: draw must be a function, not ' .. type(draw), 2)
    end

    local glfw = require 'glfw'
    local GetTime, Sleep, SwapBuffers = glfw.GetTime, glfw.Sleep, glfw.SwapBuffers
    local GetWindowParam, OPENED, TRUE = glfw.GetWindowParam, glfw.OPENED, glfw.TRUE
    local floor = math.floor
    local frame_time = fps_cap and 1 / fps_cap

    -- Step k (from 0) covers [base + k * step, base + (k + 1) * step) and is due once its start
    -- has come; done counts those taken.
    local base = GetTime()
    local done = 0
    local last_now = base
    local next_frame = base
    while GetWindowParam(OPENED) == TRUE do
        local now = GetTime()
        if now < last_now then
            -- The clock was set back (glfw.SetTime): go on from here.
            base, done = now - (done - 1) * step, done
            next_frame = now
        end
        last_now = now
        local due = floor((now - base) / step + EPSILON) + 1
        if due - done > max_steps then
            -- Too far behind: take max_steps and drop the rest.
            base = base + (due - done - max_steps) * step
            due = done + max_steps
        end
        while done < due do
            done = done + 1
            if update and update(step) == false then return 'stopped' end
        end
        if draw then
            local alpha = (now - base) / step - (done - 1)
            if alpha < 0 then alpha = 0 elseif alpha >= 1 then alpha = 1 - 1e-12 end
            draw(alpha)
        end
        SwapBuffers()
        if frame_time then
            next_frame = next_frame + frame_time
            local left = next_frame - GetTime()
            if left > 0 then
                Sleep(left)
            elseif left < -frame_time then
                -- More than a frame late: start counting again instead of hurrying.
                next_frame = GetTime()
            end
        end
    end
    return 'closed'
end

return loop
