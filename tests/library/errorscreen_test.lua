-- minkit.errorscreen through real runs of a game (errorscreen_game.lua, in child/): what it writes
-- to standard error and its exit status are the host's own for the same error; with no one to
-- see it (MINLUA_FRAMES, MINLUA_REPLAY, MINLUA_HEADLESS, no display) it ends at once; with a
-- display it shows the error until Esc, whatever state the game left.
local stb_image = require 'stb_image'

local exe = rawget(_G, 'jit') and 'minlua-jit' or 'minlua'

local function sh(command)
    local pipe = assert(io.popen(command))
    local output = pipe:read('*a')
    pipe:close()
    return output
end

local function read(path)
    local f = io.open(path, 'rb')
    if not f then return nil end
    local data = f:read('*a')
    f:close()
    return data
end

-- Runs the game with case under the environment settings env (a shell prefix), pressing keys
-- once its screen shows; the status, standard error and the screenshot's path.
local function run(case, env, keys)
    local out = 'out-' .. case
    os.remove(out .. '.png')
    local status = sh(('%s ./errorscreen_run.sh %s %s %s %s'):format(env or '', exe, case, out, keys or ''))
    return tonumber(status), read(out .. '.err'), out .. '.png'
end

-- The share of the pixels below the screen's heading (its first 70 rows) that are text, and the
-- screenshot's size.
local function bright_share(path)
    local bytes, width, height = stb_image.load(path, 3)
    assert(bytes, 'no screenshot ' .. path)
    local bright = 0
    for i = 70 * width * 3 + 1, #bytes, 3 do
        if bytes:byte(i + 1) > 150 then bright = bright + 1 end
    end
    return bright / (width * (height - 70)), width, height
end

-- Whether any pixel of columns x0 .. x1 (from 0) has a channel above 100: the background is
-- darker, the text brighter.
local function lit_columns(path, x0, x1)
    local bytes, width, height = stb_image.load(path, 3)
    assert(bytes, 'no screenshot ' .. path)
    for y = 0, height - 1 do
        for x = x0, x1 do
            local i = (y * width + x) * 3 + 1
            local r, g, b = bytes:byte(i, i + 2)
            if r > 100 or g > 100 or b > 100 then return true end
        end
    end
    return false
end

-- The lines of the report on the screen (white text, below the red title and the grey key
-- help): from the first row with white, one line every line_height rows while a line's middle
-- has white.
local function report_lines(path, line_height)
    local bytes, width, height = stb_image.load(path, 3)
    assert(bytes, 'no screenshot ' .. path)
    local function white_in(y0, y1)
        for y = math.max(y0, 0), math.min(y1, height - 1) do
            for x = 0, width - 1 do
                local i = (y * width + x) * 3 + 1
                local r, g, b = bytes:byte(i, i + 2)
                if r > 200 and g > 200 and b > 200 then return true end
            end
        end
        return false
    end
    local first
    for y = 0, height - 1 do
        if white_in(y, y) then first = y; break end
    end
    if not first then return 0 end
    local count = 0
    while white_in(first + count * line_height + 2, first + count * line_height + 8) do count = count + 1 end
    return count
end

describe('minkit.errorscreen', function()
    setup(function()
        assert(os.execute(('rm -rf child && mkdir child && cp %s child/ && cp errorscreen_game.lua child/init.lua && cp -R minkit child/')
            :format(exe)) == 0)
    end)

    -- Stacks of 18 to 22 levels and more: where the host starts leaving out the middle.
    local plain_cases = { 'string', 'level0', 'number', 'nil', 'table', 'tostring', 'boolean', 'runtime',
        'deep15', 'deep18', 'deep19', 'deep40', 'called-string', 'called-deep19' }
    -- A stack overflow: under LuaJIT the screen's handler may find too little room left to
    -- look for the two levels that its traceback leaves out.
    local overflow_exact = not rawget(_G, 'jit')
    if overflow_exact then plain_cases[#plain_cases + 1] = 'overflow' end

    it('with no one to see it, ends at once as the host does without it', function()
        for _, case in ipairs(plain_cases) do
            local status, err = run(case, 'PLAIN=1')
            assert.are.equal(2, status, case)
            assert.is_truthy(#err > 0)
            for _, env in ipairs({ 'MINLUA_FRAMES=1', 'MINLUA_HEADLESS=1', 'env -u DISPLAY' }) do
                local wrapped_status, wrapped_err = run(case, env)
                assert.are.same({ status, err }, { wrapped_status, wrapped_err }, case .. ' with ' .. env)
            end
        end
        local status, err = run('ok', 'MINLUA_FRAMES=1')
        assert.are.same({ 0, '' }, { status, err })
    end)

    it('shows the error until Esc, after writing what the host writes', function()
        for _, case in ipairs(plain_cases) do
            local status, err = run(case, 'PLAIN=1')
            local shown_status, shown_err, shot = run(case, '', 'Escape')
            assert.are.same({ status, err }, { shown_status, shown_err }, case)
            local share = bright_share(shot)
            assert.is_true(share > 0.0005, case .. ': no text on the screen (' .. share .. ')')
        end
    end)

    it('reports a stack overflow as an error of the game', function()
        local status, err = run('overflow', 'PLAIN=1')
        local shown_status, shown_err = run('overflow', '', 'Escape')
        assert.are.same({ 2, 2 }, { status, shown_status })
        local head = 'init.lua:5: stack overflow\nstack traceback:\n'
        assert.are.equal(head, shown_err:sub(1, #head))
        if overflow_exact then assert.are.equal(err, shown_err) end
    end)

    it('draws over whatever state the game left its window in', function()
        local status, err = run('window', 'PLAIN=1')
        assert.are.equal(2, status)
        local shown_status, shown_err, shot = run('window', '', 'Escape')
        assert.are.same({ status, err }, { shown_status, shown_err })
        local share, width, height = bright_share(shot)
        assert.are.same({ 320, 200 }, { width, height })
        assert.is_true(share > 0.0005, 'no text on the screen (' .. share .. ')')
        -- The title and the key help fit the small window: nothing reaches its right edge.
        assert.is_false(lit_columns(shot, width - 2, width - 1), 'text cut at the right edge')
    end)

    it('scrolls a long report and wraps its long lines', function()
        local _, _, first = run('long', '', 'Escape')
        local top = read(first)
        local _, _, second = run('long', '', 'End Escape')
        local bottom = read(second)
        assert.is_truthy(top and bottom)
        assert.are_not.equal(top, bottom)
        assert.is_true(bright_share(second) > 0.0005)
        -- A message of megabytes on one line: shown in part, at once.
        local status, err = run('huge', 'PLAIN=1')
        local shown_status, shown_err, shot = run('huge', '', 'End Escape')
        assert.are.same({ status, err }, { shown_status, shown_err })
        assert.is_true(bright_share(shot) > 0.0005)
    end)

    it('ends with the host\'s report and status when it can\'t draw, and says why', function()
        local status, err = run('notext', 'PLAIN=1')
        local shown_status, shown_err = run('notext', '') -- no keys: it must not wait
        assert.are.equal(2, status)
        assert.are.equal(status, shown_status)
        assert.are.equal(err, shown_err:sub(1, #err))
        assert.matches('^minlua: the error screen could not be shown: [^\n]*no fonts here\n$', shown_err:sub(#err + 1))
    end)

    it('shows where a value that is not a message came from, without its own levels', function()
        -- The same levels as the traceback of a message raised at the same place.
        local line_height = require('minkit.text').font(14, 'mono').line_height
        local _, _, message_shot = run('string', '', 'Escape')
        local _, _, value_shot = run('table', '', 'Escape')
        local message_lines = report_lines(message_shot, line_height)
        assert.is_true(message_lines >= 4, 'lines of the report: ' .. message_lines)
        assert.are.equal(message_lines, report_lines(value_shot, line_height))
    end)
end)
