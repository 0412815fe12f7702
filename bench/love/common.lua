-- What both sides of a row share, copied beside each game's main file by run.sh: the scene
-- (the text's lines, the sprites and their motion) and the frame timing. Each side draws the same
-- scene with its own means; only the drawing differs.
local common = {}

common.WIDTH, common.HEIGHT = 800, 600
-- Frames drawn before timing starts (LuaJIT compiles the loops in the first ones), then timed.
common.WARMUP, common.FRAMES = 60, 300

-- Glyph atlas (make-atlas.py): glyphs '!' (33) to '~' (126), GLYPH_W by GLYPH_H, glyph k at
-- x = 1 + k * (GLYPH_W + 1) in an image ATLAS_W wide.
common.GLYPH_W, common.GLYPH_H, common.ATLAS_W = 8, 12, 1024
common.FIRST, common.LAST = 33, 126

-- A small seeded generator, so that both sides make the same lines and sprites.
local function generator(seed)
    local state = seed
    return function(n) -- an integer in 0 ... n - 1
        state = (state * 1103515245 + 12345) % 2147483648
        return math.floor(state / 2147483648 * n)
    end
end

-- 200 lines of 25 glyphs (no spaces, so every character is a quad on both sides), in four
-- columns of 50 lines: line l (1-based) at x, y.
common.LINES, common.LINE_LENGTH = 200, 25
function common.text_lines()
    local next, lines = generator(7), {}
    for l = 1, common.LINES do
        local chars = {}
        for c = 1, common.LINE_LENGTH do chars[c] = string.char(common.FIRST + next(common.LAST - common.FIRST + 1)) end
        lines[l] = table.concat(chars)
    end
    return lines
end
function common.line_position(l)
    local column, row = math.floor((l - 1) / 50), (l - 1) % 50
    return column * 200, row * common.GLYPH_H
end

-- 10000 sprites moving at constant speeds, wrapping at the window's edges; a fixed step, so
-- that both sides compute the same positions whatever their frame times.
common.SPRITES, common.SPRITE_SIZE = 10000, 16
function common.sprites()
    local next, s = generator(3), { x = {}, y = {}, vx = {}, vy = {} }
    for i = 1, common.SPRITES do
        s.x[i], s.y[i] = next(common.WIDTH - common.SPRITE_SIZE), next(common.HEIGHT - common.SPRITE_SIZE)
        s.vx[i], s.vy[i] = next(200) - 100, next(200) - 100
    end
    return s
end
function common.move(s)
    local x, y, vx, vy = s.x, s.y, s.vx, s.vy
    local dt, w, h = 1 / 60, common.WIDTH - common.SPRITE_SIZE, common.HEIGHT - common.SPRITE_SIZE
    for i = 1, common.SPRITES do
        local nx, ny = x[i] + vx[i] * dt, y[i] + vy[i] * dt
        if nx < 0 then nx = nx + w elseif nx > w then nx = nx - w end
        if ny < 0 then ny = ny + h elseif ny > h then ny = ny - h end
        x[i], y[i] = nx, ny
    end
end

-- The library rows. Sprites: SPRITES sprites of one atlas (make-sprite-atlas.py: REGIONS squares
-- of SPRITE_SIZE pixels side by side), each with its own region, rotation speed, scale and colour,
-- moved and turned every frame by animate, drawn about their centres.
common.REGIONS = 4
function common.rich_sprites()
    local s = common.sprites()
    local next = generator(5)
    s.angle, s.spin, s.scale, s.region = {}, {}, {}, {}
    s.r, s.g, s.b, s.a = {}, {}, {}, {}
    for i = 1, common.SPRITES do
        s.angle[i], s.spin[i] = next(628) / 100, (next(400) - 200) / 100
        s.scale[i], s.region[i] = 0.5 + next(100) / 100, 1 + next(common.REGIONS)
        s.r[i], s.g[i], s.b[i], s.a[i] = next(256) / 255, next(256) / 255, next(256) / 255, (128 + next(128)) / 255
    end
    return s
end
function common.animate(s)
    common.move(s)
    local angle, spin, dt = s.angle, s.spin, 1 / 60
    for i = 1, common.SPRITES do angle[i] = angle[i] + spin[i] * dt end
end

-- Text: the same LINES lines in DejaVu Sans at TEXT_SIZE pixels (an em of TEXT_SIZE pixels on
-- both sides: LÖVE's newFont size and the library's atlas size), placed by line_position.
common.TEXT_SIZE = 12

-- Which host runs this: 'minlua-jit' (LuaJIT), 'minlua' (PUC Lua 5.1).
common.HOST = rawget(_G, 'jit') and 'minlua-jit' or 'minlua'

-- Frame timing: call frame(now) once a frame at the same point of the loop; after WARMUP +
-- FRAMES frames it prints the median time between frames and the process's processor time (all
-- its threads: the game's and the driver's) per frame over the timed frames, both in ms, and
-- returns true. On a shared machine the processor time is the steadier of the two.
function common.timer(row, side)
    local count, last, times, clock0 = 0, nil, {}, nil
    return function(now)
        count = count + 1
        if count == common.WARMUP + 1 then clock0 = os.clock() end
        if count > common.WARMUP + 1 then times[#times + 1] = now - last end
        last = now
        if #times < common.FRAMES then return false end
        local cpu = (os.clock() - clock0) / common.FRAMES
        table.sort(times)
        local n = #times
        local median = n % 2 == 1 and times[(n + 1) / 2] or (times[n / 2] + times[n / 2 + 1]) / 2
        io.write(string.format('result %s %s %.4f %.4f\n', row, side, median * 1000, cpu * 1000))
        io.flush()
        return true
    end
end

-- LÖVE side: with LOVE_BENCH_SHOT=FILE.png, shot(love.graphics) called before the first frame's
-- present writes that frame to FILE.png (run.sh --shots; minlua-jit's is MINLUA_SCREENSHOT).
function common.love_screenshot()
    local path, taken = os.getenv('LOVE_BENCH_SHOT'), false
    return function(lg)
        if not path or taken then return end
        taken = true
        lg.captureScreenshot(function(image)
            local file = assert(io.open(path, 'wb'))
            file:write(image:encode('png'):getString())
            file:close()
        end)
    end
end

return common
