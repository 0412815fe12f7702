-- minkit.loop against a clock of the test's own (a stand-in glfw table) and, once, against the
-- host's fixed clock with a real window (MINLUA_FPS is set for this test).
local loop = require 'minkit.loop'
local error_of = require('test_errors').error_of

-- A stand-in for glfw: a window that stays open for `frames` SwapBuffers; each SwapBuffers moves
-- the clock on by frame_seconds(k) for the k-th frame, as the host's fixed clock does (it adds
-- 1/N at each frame); Sleep moves it by what was asked. Records the calls.
local function fake_glfw(frames, frame_seconds)
    local g = { OPENED = 0x20001, TRUE = 1, FALSE = 0, now = 0, swaps = 0, sleeps = {} }
    function g.GetTime() return g.now end
    function g.GetWindowParam(p) assert(p == g.OPENED); return g.swaps < frames and 1 or 0 end
    function g.SwapBuffers() g.swaps = g.swaps + 1; g.now = g.now + frame_seconds(g.swaps) end
    function g.Sleep(s) g.sleeps[#g.sleeps + 1] = s; g.now = g.now + s end
    return g
end

-- Runs the loop with a fake glfw; the updates per frame and the alphas drawn.
local function run_with(g, options)
    local real = package.loaded.glfw
    package.loaded.glfw = g
    local per_frame, alphas, updates = {}, {}, 0
    options.update = options.update or function() updates = updates + 1 end
    options.draw = function(alpha)
        per_frame[#per_frame + 1] = updates
        alphas[#alphas + 1] = alpha
        updates = 0
    end
    local ok, result = pcall(loop.run, options)
    package.loaded.glfw = real
    assert(ok, result)
    return per_frame, alphas, result
end

describe('minkit.loop', function()
    it('takes exactly one update per frame when the step is the fixed clock\'s frame', function()
        for _, n in ipairs({ 7, 30, 60, 144, 1000 }) do
            local frames = 20000
            local g = fake_glfw(frames, function() return 1.0 / n end)
            local per_frame, alphas, result = run_with(g, { step = 1 / n })
            assert.are.equal('closed', result)
            assert.are.equal(frames, #per_frame)
            for k = 1, frames do
                assert(per_frame[k] == 1, ('N = %d: frame %d had %d updates'):format(n, k, per_frame[k]))
                assert(alphas[k] < 1e-6 or alphas[k] > 1 - 1e-6, ('N = %d: frame %d alpha %.17g'):format(n, k, alphas[k]))
            end
        end
    end)

    it('interpolates between steps and catches up in whole steps', function()
        -- Frames of half a step: an update every other frame, alpha 0 then 0.5.
        local per_frame, alphas = run_with(fake_glfw(6, function() return 1 / 120 end), { step = 1 / 60 })
        assert.are.same({ 1, 0, 1, 0, 1, 0 }, per_frame)
        for k, alpha in ipairs(alphas) do
            assert.is_true(math.abs(alpha - (k % 2 == 1 and 0 or 0.5)) < 1e-9, 'frame ' .. k)
        end
        -- Frames of 2.5 steps: 1 update on the first frame, then 2, 3, 2, 3 ...
        per_frame = run_with(fake_glfw(5, function() return 2.5 / 60 end), { step = 1 / 60 })
        assert.are.same({ 1, 2, 3, 2, 3 }, per_frame)
    end)

    it('takes at most max_steps updates in a frame and drops the backlog', function()
        local times = { 0.01, 10, 0.01, 0.01 }
        local per_frame = run_with(fake_glfw(4, function(k) return times[k] end), { step = 0.01, max_steps = 4 })
        -- After the 10 s pause: 4 updates, not 1000, and then one per frame again.
        assert.are.same({ 1, 1, 4, 1 }, per_frame)
    end)

    it('caps the frame rate by sleeping the rest of each frame', function()
        local g = fake_glfw(10, function() return 0.001 end)
        run_with(g, { step = 1 / 100, fps_cap = 100 })
        assert.are.equal(10, #g.sleeps)
        for _, s in ipairs(g.sleeps) do assert.is_true(math.abs(s - 0.009) < 1e-9, tostring(s)) end
        -- Uncapped (nil or 0): no sleep.
        for _, cap in ipairs({ 0, false }) do
            g = fake_glfw(10, function() return 0.001 end)
            run_with(g, { fps_cap = cap or nil })
            assert.are.equal(0, #g.sleeps)
        end
        -- On a clock that Sleep doesn't move (the fixed clock) it sleeps once per frame, no more.
        g = fake_glfw(10, function() return 0.001 end)
        g.Sleep = function(s) g.sleeps[#g.sleeps + 1] = s end
        run_with(g, { fps_cap = 60 })
        assert.are.equal(10, #g.sleeps)
    end)

    it('ends when update returns false, before drawing', function()
        local count = 0
        local g = fake_glfw(100, function() return 1 / 60 end)
        local per_frame, _, result = run_with(g, { update = function() count = count + 1; if count == 3 then return false end end })
        assert.are.equal('stopped', result)
        assert.are.equal(2, #per_frame)
        assert.are.equal(2, g.swaps)
    end)

    it('refuses bad options with a message naming them', function()
        local cases = {
            { nil, 'expected a table of options, not nil' },
            { { step = 0 }, 'step must be a number above 0, not 0' },
            { { step = -1 }, 'step must be a number above 0' },
            { { step = 0 / 0 }, 'step must be a number above 0, not nan' },
            { { max_steps = -(0 / 0) }, 'max_steps must be a number above 0, not nan' },
            { { step = 'fast' }, 'step must be a number above 0, not fast' },
            { { fps_cap = -5 }, 'fps_cap must be a number above 0, not -5' },
            { { max_steps = 0 }, 'max_steps must be a number above 0' },
            { { max_steps = 2.5 }, 'max_steps must be a whole number, not 2.5' },
            { { update = 1 }, 'update must be a function, not number' },
            { { draw = {} }, 'draw must be a function, not table' },
            { { stp = 1, step = 1 / 30 }, 'unknown option "stp" (step, fps_cap, max_steps, update, draw)' },
            { { fpscap = 30 }, 'unknown option "fpscap"' },
            { { [1] = 60 }, 'unknown option 1 (' },
        }
        for _, case in ipairs(cases) do
            -- At the caller's line: the game's, not the library's.
            local message = error_of(function() loop.run(case[1]) end)
            assert.is_truthy(message and message:find('^[^:]*loop_test%.lua:%d+: loop%.run: ')
                and message:find(case[2], 1, true), tostring(message))
        end
    end)

    it('gives one update per frame on the host\'s fixed clock with a real window', function()
        require 'glfw'
        assert.are.equal('60', os.getenv('MINLUA_FPS'))
        assert.are.equal(1, glfw.Init())
        assert.are.equal(1, glfw.OpenWindow(64, 64, 0, 0, 0, 0, 0, 0, glfw.WINDOW))
        local frames, updates, bad = 0, 0, nil
        loop.run{ step = 1 / 60, fps_cap = 30,
            update = function() updates = updates + 1 end,
            draw = function()
                frames = frames + 1
                if updates ~= frames and not bad then bad = frames end
                if frames == 3000 then glfw.CloseWindow() end
            end }
        assert.is_nil(bad)
        assert.are.equal(3000, updates)
    end)
end)
