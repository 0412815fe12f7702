-- An error screen for a game's players: an error that the main function doesn't catch is shown
-- in the window, message and stack traceback, until the player presses Esc or closes it.
--
--   -- init.lua
--   return require('minkit.errorscreen').wrap(function(...)
--       ... the game ...
--   end)
--
-- Standard error and the exit status stay what the host gives for the error: the same text is
-- written there first (at once, for logs), then the screen shows, then the run ends with the
-- host's status (2; 4 when memory ran out; 5 when the error handler failed); when the screen
-- can't be shown, one more line on standard error says why. Under the run
-- control of tests (MINLUA_FRAMES, MINLUA_REPLAY, MINLUA_HEADLESS) and with no display, wrap
-- returns the main function itself: the host then reports the error as it does for any game,
-- and nothing waits for a player.
local errorscreen = {}

local windows = package.config:sub(1, 1) == '\\'

local function set(name)
    local value = os.getenv(name)
    return value ~= nil and value ~= ''
end

-- Whether an error could be shown to someone: not in a test run, and with a display.
function errorscreen.can_show()
    if set('MINLUA_FRAMES') or set('MINLUA_REPLAY') or set('MINLUA_HEADLESS') then return false end
    if windows then return true end
    return set('DISPLAY') or set('WAYLAND_DISPLAY')
end

---------------------------------------------------------------------------------------------
-- The host's report of an error in the main function

-- The traceback line for a stack level, as debug.traceback writes it. With luajit, LuaJIT's: nil
-- for a C function without a name (which it names by its address, and a built-in one by a
-- number that Lua can't ask for).
local function level_line(level, luajit)
    local ar = debug.getinfo(level, 'Snl')
    if luajit and ar.what == 'C' and ar.namewhat == '' then return nil end
    local line = ar.short_src .. ':'
    if ar.currentline and ar.currentline > 0 then line = line .. ar.currentline .. ':' end
    if ar.namewhat ~= '' then
        line = line .. " in function '" .. tostring(ar.name) .. "'"
    elseif ar.what == 'main' then
        line = line .. ' in main chunk'
    elseif ar.what == 'C' or ar.what == 'tail' then
        line = line .. ' ?'
    else
        line = line .. ' in function <' .. ar.short_src .. ':' .. ar.linedefined .. '>'
    end
    return line
end

-- The levels of a traceback that the host shows when there are more than 22: the first 11,
-- then "...", then the last 10.
local FIRST_LEVELS, LAST_LEVELS = 11, 10

-- The traceback of the stack from `first` (the level that raised the error, seen from the
-- caller) down to `last` (the game's main function), with msg before it, as the host on Lua 5.1
-- writes it.
local function host_traceback(msg, first, last)
    first, last = first + 1, last + 1 -- seen from here
    local parts = { msg, '\nstack traceback:' }
    local count = last - first + 1
    for level = first, last do
        if count > FIRST_LEVELS + LAST_LEVELS + 1 and level == first + FIRST_LEVELS then
            parts[#parts + 1] = '\n\t...'
        elseif count <= FIRST_LEVELS + LAST_LEVELS + 1 or level < first + FIRST_LEVELS
            or level > last - LAST_LEVELS then
            parts[#parts + 1] = '\n\t' .. level_line(level + 1)
        end
    end
    return table.concat(parts)
end

-- What the host writes for an error value e (after its traceback handler), given the levels.
local function host_text(e, first, last)
    local t = type(e)
    if t == 'string' or t == 'number' then
        -- Not a tail call: the levels are counted with this one in place.
        local text = host_traceback(tostring(e), first + 1, last + 1)
        return text
    end
    return '(error object is a ' .. t .. ' value)'
end

---------------------------------------------------------------------------------------------
-- The screen

-- Breaks each line of s that is wider than width (by measure) at a space, or anywhere when a
-- word is wider; tabs become four spaces.
local function wrap_lines(s, width, measure)
    local out = {}
    s = s:gsub('\r\n', '\n'):gsub('\t', '    ')
    for line in (s .. '\n'):gmatch('([^\n]*)\n') do
        while measure(line) > width and #line > 1 do
            -- The longest prefix that fits (at least one character).
            -- No glyph is narrower than half a pixel a byte: the prefix is at most 2 bytes a pixel.
            local lo, hi = 1, math.min(#line, 2 * width + 8)
            while lo < hi do
                local mid = math.floor((lo + hi + 1) / 2)
                if measure(line:sub(1, mid)) <= width then lo = mid else hi = mid - 1 end
            end
            -- Not inside a UTF-8 sequence.
            while lo > 1 and lo < #line and line:byte(lo + 1) >= 0x80 and line:byte(lo + 1) < 0xC0 do lo = lo - 1 end
            -- At the last space after some text, else where it is full; the rest goes on
            -- indented, as long as that still makes progress.
            local cut = lo
            local space = line:sub(1, lo):match('^ *[^ ].*() ')
            if space then cut = space end
            out[#out + 1] = line:sub(1, cut)
            line = (cut > 4 and '  ' or '') .. line:sub(cut + 1):gsub('^ +', '')
        end
        out[#out + 1] = line
    end
    return out
end

-- The most of a report the screen shows (a message may be megabytes); the rest is on stderr.
local SHOWN_BYTES = 100000

local function show(report)
    if #report > SHOWN_BYTES then
        report = report:sub(1, SHOWN_BYTES) .. ('\n... (%d more bytes, written to standard error)'):format(#report - SHOWN_BYTES)
    end
    local glfw = require 'glfw'
    local gl = require 'gl'
    local text = require 'minkit.text'
    local font
    for _, size in ipairs({ 14, 16, 12 }) do
        local ok, f = pcall(text.font, size, 'mono')
        if ok then font = f; break end
    end
    if not font then error('no font to write with: ' .. tostring(select(2, pcall(text.font, 14, 'mono'))), 0) end
    local function font_or(size, style, other)
        local ok, f = pcall(text.font, size, style)
        return ok and f or other
    end
    -- In a narrow window (under NARROW pixels), smaller fonts and margins.
    local NARROW = 560
    local small_font = font_or(12, 'mono', font)
    local title_font = font_or(20, 'sans', font)
    local small_title_font = font_or(16, 'sans', small_font)

    -- Whatever the game left half done.
    pcall(gl.glEnd)
    pcall(gl.glEndList)
    if glfw.Init() ~= glfw.TRUE then error('glfw.Init failed', 0) end
    if glfw.GetWindowParam(glfw.OPENED) ~= glfw.TRUE then
        if glfw.OpenWindow(900, 600, 8, 8, 8, 8, 0, 0, glfw.WINDOW) ~= glfw.TRUE then
            error('no window could be opened', 0)
        end
    end
    for _, setter in ipairs({ 'SetWindowSizeCallback', 'SetWindowCloseCallback', 'SetWindowRefreshCallback',
        'SetMouseButtonCallback', 'SetMousePosCallback', 'SetMouseWheelCallback', 'SetKeyCallback',
        'SetCharCallback' }) do
        glfw[setter]()
    end
    glfw.Enable(glfw.AUTO_POLL_EVENTS)
    glfw.Enable(glfw.MOUSE_CURSOR)
    glfw.Disable(glfw.KEY_REPEAT)
    -- A press and its release within one frame (a quick tap) still count as a press.
    glfw.Enable(glfw.STICKY_KEYS)

    local margin, line_height, body, title = 16, font.line_height, font, title_font
    local lines, wrapped_for = nil, nil
    local header_lines, help_lines
    local scroll = 0
    local wheel = glfw.GetMouseWheel()
    local keys = { glfw.KEY_ESC, glfw.KEY_UP, glfw.KEY_DOWN, glfw.KEY_PAGEUP, glfw.KEY_PAGEDOWN,
        glfw.KEY_HOME, glfw.KEY_END }
    local down, held_since = {}, {}
    local header = 'The game stopped with an error'
    local help = 'Esc: quit    Up, Down, Page Up, Page Down, Home, End, mouse wheel: scroll'
    -- The fonts, margin and lines for a window width: the title, the key help and the report
    -- each wrapped to fit between the margins.
    local function lay_out(width)
        local narrow = width < NARROW
        margin = narrow and 8 or 16
        body = narrow and small_font or font
        line_height = body.line_height
        local room = math.max(width - 2 * margin, 50)
        title = narrow and small_title_font or title_font
        if title:width(header) > room then title = body end
        local function measure_body(s) return body:width(s) end
        header_lines = wrap_lines(header, room, function(s) return title:width(s) end)
        help_lines = wrap_lines(help, room, measure_body)
        lines = wrap_lines(report, room, measure_body)
        wrapped_for = width
    end
    -- Laid out before the title says the screen is there (a long report takes a moment).
    lay_out(math.max(1, (glfw.GetWindowSize())))
    glfw.SetWindowTitle('Error')
    -- Keys already down (the one that ended the game, perhaps) count once released and pressed.
    for _, key in ipairs(keys) do down[key] = glfw.GetKey(key) == glfw.PRESS end

    while glfw.GetWindowParam(glfw.OPENED) == glfw.TRUE do
        local width, height = glfw.GetWindowSize()
        if width < 1 then width = 1 end
        if height < 1 then height = 1 end
        if wrapped_for ~= width then lay_out(width) end
        local top = margin + #header_lines * title.line_height + #help_lines * line_height + margin
        local page = math.max(1, math.floor((height - top - margin) / line_height))
        local max_scroll = math.max(0, #lines - page)

        -- Input: presses (not keys already down when the screen came), held arrows repeat.
        local now = glfw.GetTime()
        local pressed = {}
        for _, key in ipairs(keys) do
            local is_down = glfw.GetKey(key) == glfw.PRESS
            if is_down and not down[key] then pressed[key] = true; held_since[key] = now end
            if not is_down then held_since[key] = nil end
            down[key] = is_down
        end
        if pressed[glfw.KEY_ESC] then break end
        local function held(key)
            return pressed[key] or (held_since[key] and now - held_since[key] > 0.4)
        end
        if held(glfw.KEY_UP) then scroll = scroll - 1 end
        if held(glfw.KEY_DOWN) then scroll = scroll + 1 end
        if pressed[glfw.KEY_PAGEUP] then scroll = scroll - page end
        if pressed[glfw.KEY_PAGEDOWN] then scroll = scroll + page end
        if pressed[glfw.KEY_HOME] then scroll = 0 end
        if pressed[glfw.KEY_END] then scroll = max_scroll end
        local new_wheel = glfw.GetMouseWheel()
        scroll = scroll - (new_wheel - wheel) * 3
        wheel = new_wheel
        if scroll > max_scroll then scroll = max_scroll end
        if scroll < 0 then scroll = 0 end

        -- A known state, whatever the game left.
        gl.glViewport(0, 0, width, height)
        gl.glMatrixMode(gl.GL_TEXTURE)
        gl.glLoadIdentity()
        gl.glMatrixMode(gl.GL_PROJECTION)
        gl.glLoadIdentity()
        gl.glOrtho(0, width, height, 0, -1, 1)
        gl.glMatrixMode(gl.GL_MODELVIEW)
        gl.glLoadIdentity()
        for _, cap in ipairs({ gl.GL_SCISSOR_TEST, gl.GL_STENCIL_TEST, gl.GL_DEPTH_TEST, gl.GL_LIGHTING,
            gl.GL_FOG, gl.GL_CULL_FACE, gl.GL_ALPHA_TEST, gl.GL_TEXTURE_2D, gl.GL_BLEND, gl.GL_COLOR_LOGIC_OP }) do
            gl.glDisable(cap)
        end
        gl.glPolygonMode(gl.GL_FRONT_AND_BACK, gl.GL_FILL)
        gl.glColorMask(1, 1, 1, 1)
        gl.glClearColor(0.16, 0.05, 0.05, 1)
        gl.glClear(gl.GL_COLOR_BUFFER_BIT)

        local y = margin
        for _, line in ipairs(header_lines) do
            title:draw(line, margin, y, 1, 0.55, 0.45, 1)
            y = y + title.line_height
        end
        for _, line in ipairs(help_lines) do
            body:draw(line, margin, y, 0.7, 0.7, 0.7, 1)
            y = y + line_height
        end
        for i = 1, page do
            local line = lines[scroll + i]
            if not line then break end
            body:draw(line, margin, top + (i - 1) * line_height, 0.95, 0.95, 0.95, 1)
        end
        if max_scroll > 0 then
            -- Where the page is in the report.
            local bar_top = top + (height - top - margin) * scroll / #lines
            local bar_height = math.max(8, (height - top - margin) * page / #lines)
            gl.glColor4f(0.6, 0.6, 0.6, 1)
            gl.glRectf(width - 8, bar_top, width - 3, bar_top + bar_height)
        end
        glfw.SwapBuffers()
        glfw.Sleep(0.02)
    end
end

-- Ends the run with the status, after the clean-up that closing Lua would have made.
local function finish(status)
    io.stderr:flush()
    io.stdout:flush()
    if rawget(_G, 'jit') then
        os.exit(status, true) -- LuaJIT closes the state: every module cleans up
    end
    local mixer = package.loaded.mixer
    if type(mixer) == 'table' and type(rawget(mixer, 'uninit')) == 'function' then pcall(mixer.uninit) end
    local glfw = package.loaded.glfw
    if type(glfw) == 'table' and type(rawget(glfw, 'Terminate')) == 'function' then pcall(glfw.Terminate) end
    os.exit(status)
end

-- The main function, wrapped: an error it raises is written to standard error as the host
-- writes it, shown on the screen, and ends the run with the host's status. With no one to see
-- the screen (errorscreen.can_show()), main itself.
function errorscreen.wrap(main)
    if type(main) ~= 'function' then
        error('errorscreen.wrap: expected the main function, not ' .. type(main), 2)
    end
    if not errorscreen.can_show() then return main end
    return function(...)
        local args, n = { ... }, select('#', ...)
        local caught, logged, where = false, nil, nil
        local function handler(e)
            caught = true
            local ok, text = pcall(function()
                -- Seen from here: 1 this function, 2 pcall, 3 the handler, 4 what raised the
                -- error. The host's traceback ends where main was called: above call_main,
                -- which is above this wrapper's xpcall (the last one on the stack).
                local first, calls, level = 4, nil, 4
                while true do
                    local ar = debug.getinfo(level, 'f')
                    if not ar then break end
                    if ar.func == xpcall then calls = level end
                    level = level + 1
                end
                local last = calls and calls - 2 or level - 1
                if type(e) ~= 'string' and type(e) ~= 'number' then
                    -- The host names the type alone; the screen shows where it came from too,
                    -- the same levels as for a message (none of the screen's own).
                    where = host_traceback('', first, last)
                end
                local text = host_text(e, first, last)
                return text
            end)
            logged = ok and text or (type(e) == 'string' or type(e) == 'number') and tostring(e)
                or '(error object is a ' .. type(e) .. ' value)'
            return e
        end
        local results
        if rawget(_G, 'jit') then
            -- LuaJIT: the host's own handler, debug.traceback, called in a tail call so that
            -- its levels are counted as the host's are. Its text goes on below main with this
            -- wrapper's two levels (xpcall and this function), which are cut off; on a stack
            -- that deep that LuaJIT leaves out its middle, the levels it shows differ from the
            -- host's, and the lines the host would show are made here first.
            local traceback, fix = debug.traceback, nil
            -- The lines the host would show that LuaJIT's traceback from here leaves out.
            local function collect_fix()
                -- Seen from here: 1 this function, 2 pcall, 3 the handler, 4 what raised the
                -- error (the host's level 1); main is above the last xpcall.
                local calls, level = nil, 4
                while true do
                    local ar = debug.getinfo(level, 'f')
                    if not ar then break end
                    if ar.func == xpcall then calls = level end
                    level = level + 1
                end
                if not calls then return end
                local depth = calls - 4 -- the host's levels
                if depth + 2 <= FIRST_LEVELS + LAST_LEVELS + 1 then return end
                local whole = depth <= FIRST_LEVELS + LAST_LEVELS + 1
                local from, to = depth - LAST_LEVELS + 1, depth - LAST_LEVELS + 2
                if whole then from = FIRST_LEVELS + 1 end
                local lines = {}
                for h = from, to do
                    local line = level_line(h + 3, true)
                    if not line then return end
                    lines[#lines + 1] = line
                end
                fix = { lines = lines, whole = whole }
            end
            -- As little as can be: after a stack overflow LuaJIT leaves a handler little room.
            local function jit_handler(e)
                pcall(collect_fix)
                if type(e) ~= 'string' and type(e) ~= 'number' then
                    -- The host names the type alone; the screen shows where it came from too:
                    -- the levels from the one that raised it.
                    -- (pcall: one level more; a handler short of room still returns e.)
                    local ok, trace = pcall(traceback, '', 3)
                    if ok then where = trace end
                    return e
                end
                return traceback(e, 1)
            end
            results = { xpcall(main, jit_handler, ...) }
            if results[1] then return end
            local e = results[2]
            if type(where) == 'string' then
                where = where:gsub("\n\t%[C%]: in function 'xpcall'\n\t[^\n]*$", '')
            end
            if type(e) == 'string' and e:find('\nstack traceback:', 1, true) then
                caught = true
                logged = e:gsub("\n\t%[C%]: in function 'xpcall'\n\t[^\n]*$", '')
                if fix then
                    local missing = '\n\t' .. table.concat(fix.lines, '\n\t')
                    -- The traceback's "..." (after the last "stack traceback:": a message may
                    -- hold one of its own).
                    local start, at = 1, nil
                    repeat
                        at = logged:find('\nstack traceback:', start, true)
                        if at then start = at + 1 end
                    until not at
                    local dots = logged:find('\n\t...\n', start, true)
                    if dots then
                        local head, tail = logged:sub(1, dots - 1), logged:sub(dots + 5)
                        if fix.whole then
                            logged = head .. missing .. tail
                        else
                            logged = head .. '\n\t...' .. missing .. tail
                        end
                    end
                end
            elseif e ~= 'not enough memory' and e ~= 'error in error handling' then
                caught = true
                -- A value the traceback passes on, or a message whose handler found no room.
                logged = (type(e) == 'string' or type(e) == 'number') and tostring(e)
                    or '(error object is a ' .. type(e) .. ' value)'
            end
        else
            -- Not a tail call: call_main is one level of the stack, as the traceback counts.
            -- main is called through the value a call returned, which Lua 5.1 gives no name:
            -- called through the upvalue, its traceback line would name it 'main', where the
            -- host's (which calls it from C) shows <file:line>.
            local function game_main() return main end
            local function call_main()
                game_main()(unpack(args, 1, n))
            end
            results = { xpcall(call_main, handler) }
        end
        if results[1] then return end
        local e, status = results[2], 2
        if not caught then
            -- The handler never ran: memory ran out, or the handler itself failed.
            status = e == 'not enough memory' and 4 or 5
            logged = type(e) == 'string' and e or '(error object is a ' .. type(e) .. ' value)'
        end
        io.stderr:write(logged, '\n')
        io.stderr:flush()
        local shown = logged
        if caught and type(e) ~= 'string' and type(e) ~= 'number' then
            local has_text, value_text = pcall(tostring, e)
            if has_text and type(value_text) == 'string' and getmetatable(e) ~= nil then
                shown = shown .. '\n' .. value_text
            end
            if where then shown = shown .. '\n' .. where:gsub('^\n', '') end
        end
        local was_shown, why = pcall(show, shown)
        if not was_shown then
            -- The report is written already; one line more says why no one saw it.
            pcall(function()
                io.stderr:write('minlua: the error screen could not be shown: ', tostring(why), '\n')
            end)
        end
        finish(status)
    end
end

return errorscreen
