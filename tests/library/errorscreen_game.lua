-- The game of errorscreen_test.lua: raises the error its first argument names, wrapped in the
-- error screen, or not when PLAIN is set (the same lines, so the same tracebacks).
local wrap = os.getenv('PLAIN') and function(main) return main end or require('minkit.errorscreen').wrap
local function deep(n) if n == 0 then error('deep end') end return (deep(n - 1)) end
local function overflow(n) return 1 + overflow(n) end
local cases = {
    string = function() error('level file is damaged') end,
    level0 = function() error('no position', 0) end,
    number = function() error(42) end,
    ['nil'] = function() error(nil) end,
    table = function() error({}) end,
    tostring = function() error(setmetatable({}, { __tostring = function() return 'a table of its own' end })) end,
    boolean = function() error(false) end,
    runtime = function() local t = nil; return t.x end,
    deep15 = function() deep(15) end,
    deep18 = function() deep(18) end,
    deep19 = function() deep(19) end,
    deep40 = function() deep(40) end,
    overflow = function() overflow(1) end,
    ok = function() return 'fine' end,
    -- A game with its window open, OpenGL left in a state that hides drawing, and handlers set.
    window = function()
        require 'glfw'; local gl = require 'gl'
        assert(glfw.Init() == 1 and glfw.OpenWindow(320, 200, 8, 8, 8, 8, 16, 0, glfw.WINDOW) == 1)
        function close_handler() return 0 end
        function key_handler() error('a handler of the game ran') end
        glfw.SetWindowCloseCallback('close_handler')
        glfw.SetKeyCallback('key_handler')
        gl.glEnable(gl.GL_SCISSOR_TEST); gl.glScissor(0, 0, 1, 1)
        gl.glEnable(gl.GL_DEPTH_TEST); gl.glDepthFunc(gl.GL_NEVER)
        gl.glMatrixMode(gl.GL_PROJECTION); gl.glScalef(0, 0, 0)
        gl.glColorMask(0, 0, 0, 0)
        gl.glBegin(gl.GL_TRIANGLES)
        error('failed while drawing')
    end,
    long = function()
        local lines = {}
        for i = 1, 300 do lines[i] = 'line ' .. i end
        lines[5] = ('a long line of words '):rep(40)
        lines[6] = ('x'):rep(500)
        error(table.concat(lines, '\n'))
    end,
    huge = function() error(('word '):rep(600000)) end,
    -- The screen can't draw: the text module fails to load.
    notext = function()
        package.preload['minkit.text'] = function() error('no fonts here') end
        error('and then this')
    end,
}
-- 'called-CASE': main calls the case and returns itself (no tail call), so main is a level of
-- the traceback, named as the host names it.
return wrap(function(case)
    local called = case:match('^called%-(.*)')
    if called then
        cases[called]()
        return
    end
    return cases[case]()
end)
