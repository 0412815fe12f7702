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

    it('ends with the host\'s report and status when it can\'t draw', function()
        local status, err = run('notext', 'PLAIN=1')
        local shown_status, shown_err = run('notext', '') -- no keys: it must not wait
        assert.are.same({ status, err }, { shown_status, shown_err })
        assert.are.equal(2, shown_status)
    end)
end)
