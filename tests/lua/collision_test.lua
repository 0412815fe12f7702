-- collision.native through the real host: the module table, results as Lua sees them, the
-- conversion of coordinate tables, polygon objects, and every kind of bad argument.
local collision = require 'collision.native'

local square_coords = { -1, -1, 1, -1, 1, 1, -1, 1 }
local square = collision.make_polygon(square_coords)
local nan, inf = 0 / 0, math.huge

local error_of = require('test_errors').message_of

-- collide with both bodies unturned.
local function collide_at(pa, ax, ay, pb, bx, by)
    return collision.collide(ax, ay, 1, 0, pa, bx, by, 1, 0, pb)
end

-- Every result of collide for a set of placements of p against a probe square: two
-- polygons that answer alike everywhere are taken to be the same.
local function answers(p)
    local out = {}
    for _, at in ipairs({ { 0, 0 }, { 0.75, 0.5 }, { 1.5, 0 }, { 0.5, 1.8 }, { 2.1, 0 }, { 0.2, 0.2 }, { -0.4, 1.9 } }) do
        out[#out + 1] = { collide_at(p, 0, 0, square, at[1], at[2]) }
    end
    return out
end

describe('collision.native', function()
    it('is a fresh table of make_polygon and collide, and sets no global', function()
        local names = {}
        for name, value in pairs(collision) do
            assert.are.equal('function', type(value))
            names[#names + 1] = name
        end
        table.sort(names)
        assert.are.same({ 'collide', 'make_polygon' }, names)
        assert.is_nil(rawget(_G, 'collision'))
        assert.is_nil(rawget(_G, 'native'))

        local again = package.preload['collision.native']()
        assert.are_not.equal(collision, again)
        -- Both openings share the one registry metatable, so their polygons are interchangeable.
        assert.are.same({ true, -0.5, 0 },
            { again.collide(0, 0, 1, 0, square, 1.5, 0, 1, 0, again.make_polygon(square_coords)) })
    end)

    it('returns true and the push from the second body towards the first, or false alone', function()
        local cases = {
            { 1.5, 0, { true, -0.5, 0 } },
            { -1.5, 0, { true, 0.5, 0 } },
            { 0, 1.25, { true, 0, -0.75 } },
            { 2, 0, { false } },      -- touching along an edge
            { 2.01, 1.9, { false } }, -- bounding circles overlap, the squares do not
            { 30, -40, { false } },
        }
        for _, c in ipairs(cases) do
            assert.are.same(c[3], { collide_at(square, 0, 0, square, c[1], c[2]) })
        end
    end)

    it('turns each body by its own rotation', function()
        local c, s = math.sqrt(0.5), math.sqrt(0.5)
        local hit, mx, my = collision.collide(0, 0, 1, 0, square, 2.3, 0, c, s, square)
        assert.is_true(hit)
        assert.is_true(math.abs(mx + (math.sqrt(2) - 1.3)) < 1e-12)
        assert.are.equal(0, my)
        assert.is_false(collision.collide(0, 0, 1, 0, square, 2.5, 0, c, s, square))
        -- A triangle turned a quarter counter-clockwise points into -x; turned the other way,
        -- into +x.
        local triangle = collision.make_polygon({ 0, 0, 1, 0, 0, 1 })
        local small = collision.make_polygon({ -0.25, -0.25, 0.25, -0.25, 0.25, 0.25, -0.25, 0.25 })
        assert.are.same({ true, 0.3125, -0.3125 },
            { collision.collide(0, 0, 0, 1, triangle, -0.375, 0.5, 1, 0, small) })
        assert.are.same({ false }, { collision.collide(0, 0, 0, -1, triangle, -0.375, 0.5, 1, 0, small) })
    end)

    describe('make_polygon', function()
        it('reads the table raw, taking non-numbers as 0 and ignoring an odd last entry', function()
            local cases = {
                { 'numeric strings', { '-1', -1, ' 1 ', '-1', '0x1', 1, -1, '1e0' }, square_coords },
                { 'odd last entry', { -1, -1, 1, -1, 1, 1, -1, 1, 5 }, square_coords },
                { 'non-numbers', { {}, 'x', 1, false, print, 1 }, { 0, 0, 1, 0, 0, 1 } },
                { 'metamethods', setmetatable({}, { __index = square_coords }), {} },
                { 'nothing given', nil, {} },
            }
            for _, c in ipairs(cases) do
                assert.are.same(answers(collision.make_polygon(c[3])), answers(collision.make_polygon(c[2])), c[1])
            end
            assert.are.same(answers(collision.make_polygon({})), answers(collision.make_polygon()))
        end)

        it('makes a polygon of no vertices that collides as a point', function()
            local point = collision.make_polygon({})
            assert.are.same({ true, 0.25, 0 }, { collide_at(point, 0.75, 0.5, square, 0, 0) })
            assert.are.same({ false }, { collide_at(point, 1.1, 0.5, square, 0, 0) })
            assert.are.same({ true, inf, inf }, { collide_at(point, 3, 4, point, 3, 4) })
            assert.are.same({ false }, { collide_at(point, 3, 4, point, 3, 4.5) })
        end)

        it('takes {1, "2", "x"} as the single vertex (1, 2), which never collides', function()
            local single = collision.make_polygon({ 1, '2', 'x' })
            local segment = collision.make_polygon({ 1, '2', 'x', 'y' }) -- (1, 2) and (0, 0)
            local big = collision.make_polygon({ -5, -5, 5, -5, 5, 5, -5, 5 })
            assert.is_true((collide_at(segment, 0, 0, big, 0, 0)))
            assert.is_false(collide_at(single, 0, 0, big, 0, 0))
            assert.is_false(collide_at(big, 0, 0, single, 0, 0))
            assert.is_false(collide_at(single, 0, 0, single, 0, 0))
        end)

        it('gives opaque objects whose metatable is the empty registry entry', function()
            local mt = getmetatable(square)
            assert.are.equal('userdata', type(square))
            assert.are.equal(debug.getregistry()['collision.polygon'], mt)
            assert.is_nil(next(mt))
            assert.are.equal(mt, getmetatable(collision.make_polygon()))
            assert.is.truthy(error_of(function() return square.x end))
            assert.is.truthy(error_of(function() return square[1] end))
            assert.is.truthy(error_of(function() return #square end))
            assert.is.truthy(error_of(function() square.x = 1 end))
        end)

        it('refuses anything but a table or nil without reading it', function()
            local cases = {
                { 'abc', 'string' }, { '12', 'string' }, { 5, 'number' }, { false, 'boolean' },
                { print, 'function' }, { io.stdout, 'userdata' }, { square, 'userdata' },
                { coroutine.create(function() end), 'thread' },
            }
            for _, c in ipairs(cases) do
                assert.are.equal("bad argument #1 to 'make_polygon' (table expected, got " .. c[2] .. ')',
                    error_of(function() collision.make_polygon(c[1]) end))
            end
        end)
    end)

    describe('collide', function()
        local good = { 0, 0, 1, 0, square, 1.5, 0, 1, 0, square }
        local polygon_args = { [5] = true, [10] = true }

        local function collide_with(position, value)
            local args = { unpack(good, 1, 10) }
            args[position] = value
            return error_of(function() collision.collide(unpack(args, 1, 10)) end)
        end

        it('raises the argument error of the first bad argument', function()
            local bad = {
                { nil, 'nil' }, { true, 'boolean' }, { {}, 'table' }, { print, 'function' },
                { io.stdout, 'userdata' }, { 'x', 'string' }, { coroutine.create(function() end), 'thread' },
            }
            for position = 1, 10 do
                local expected = polygon_args[position] and 'collision.polygon' or 'number'
                for _, b in ipairs(bad) do
                    assert.are.equal(('bad argument #%d to \'collide\' (%s expected, got %s)')
                        :format(position, expected, b[2]), collide_with(position, b[1]))
                end
            end
            -- In argument order: the earliest bad one is named.
            assert.are.equal("bad argument #1 to 'collide' (number expected, got no value)",
                error_of(function() collision.collide() end))
            assert.are.equal("bad argument #10 to 'collide' (collision.polygon expected, got no value)",
                error_of(function() collision.collide(unpack(good, 1, 9)) end))
            local args = { unpack(good, 1, 10) }
            args[3], args[5], args[8] = 'x', 1, false
            assert.are.equal("bad argument #3 to 'collide' (number expected, got string)",
                error_of(function() collision.collide(unpack(args, 1, 10)) end))
        end)

        it('takes numbers, numeric strings, NaN and infinities where numbers go, never polygons', function()
            for _, position in ipairs({ 1, 2, 3, 4, 6, 7, 8, 9 }) do
                for _, value in ipairs({ '1.5', ' 0x10 ', nan, inf, -inf }) do
                    assert.is_nil(collide_with(position, value))
                end
            end
            for _, position in ipairs({ 5, 10 }) do
                for _, value in ipairs({ 1, '1', nan, inf }) do
                    assert.are.equal(('bad argument #%d to \'collide\' (collision.polygon expected, got %s)')
                        :format(position, type(value)), collide_with(position, value))
                end
            end
            assert.are.same({ true, -0.5, 0 }, { collision.collide('0', '0', '1', '0', square, '1.5', 0, 1, 0, square) })
            -- A NaN wins no comparison: no axis separates and no push is ever taken.
            assert.are.same({ true, inf, inf }, { collide_at(square, nan, 0, square, 100, 0) })
            assert.are.same({ false }, { collide_at(square, -inf, 0, square, 0, 0) })
        end)

        it('refuses userdata dressed as polygons', function()
            local mt = getmetatable(square)
            local file = io.tmpfile()
            local fakes = { newproxy(false), file }
            for _, fake in ipairs(fakes) do
                debug.setmetatable(fake, mt)
                assert.are.equal("bad argument #5 to 'collide' (collision.polygon expected, got userdata)",
                    collide_with(5, fake))
                assert.are.equal("bad argument #10 to 'collide' (collision.polygon expected, got userdata)",
                    collide_with(10, fake))
            end
            debug.setmetatable(file, getmetatable(io.stdout))
            file:close()

            -- A real polygon with another metatable is no longer one.
            local p = collision.make_polygon(square_coords)
            debug.setmetatable(p, {})
            assert.are.equal("bad argument #5 to 'collide' (collision.polygon expected, got userdata)",
                collide_with(5, p))
        end)
    end)
end)
