-- Seeded random numbers that are the same in both hosts: math.random is the C library's in
-- minlua and a generator of LuaJIT's own in minlua-jit, so a seed gives different games there.
-- This is Park and Miller's minimal standard generator (state = state * 16807 mod 2^31 - 1):
-- every product fits a double exactly, so both interpreters compute the very same numbers.
--
--   local random = require 'minkit.random'
--   local rng = random.new(42)
--   rng:next()          -- a number in [0, 1)
--   rng:int(1, 6)       -- a whole number from 1 to 6
--   rng:float(-1, 1)    -- a number in [-1, 1)
local random = {}

local MODULUS = 2147483647 -- 2^31 - 1
local MULTIPLIER = 16807
local floor = math.floor

local Generator = {}
Generator.__index = Generator

-- A number as a message shows it: NaN is 'nan' (the C library may write '-nan').
local function number_text(value)
    if value ~= value then return 'nan' end
    return tostring(value)
end

local function check_finite(value, what, level)
    if type(value) ~= 'number' or value ~= value or value == math.huge or value == -math.huge then
        error(('%s must be a finite number, not %s'):format(what, type(value) == 'number' and number_text(value)
            or type(value) == 'string' and ('%q'):format(value) or type(value)), level + 1)
    end
end

local function check_whole(value, what, level)
    check_finite(value, what, level + 1)
    if value ~= floor(value) then
        error(('%s must be a whole number, not %s'):format(what, number_text(value)), level + 1)
    end
end

-- A generator seeded with seed (any finite number; its whole part counts), or with os.time()
-- when seed is nil. Equal seeds give equal sequences, in both hosts.
function random.new(seed)
    if seed == nil then seed = os.time() end
    check_finite(seed, 'random.new: the seed', 2)
    local g = setmetatable({}, Generator)
    g.state = floor(seed) % (MODULUS - 1) + 1
    return g
end

-- The next number in [0, 1): one of 2^31 - 2 values, evenly spaced.
function Generator:next()
    local state = self.state * MULTIPLIER % MODULUS
    self.state = state
    return (state - 1) / (MODULUS - 1)
end

-- A whole number from lo to hi (both included); int(n) is int(1, n). The range may hold at most
-- 2^31 - 2 numbers.
function Generator:int(lo, hi)
    if hi == nil then lo, hi = 1, lo end
    check_whole(lo, 'int: lo', 2)
    check_whole(hi, 'int: hi', 2)
    if hi < lo then error(('int: the range %.0f..%.0f is empty'):format(lo, hi), 2) end
    local count = hi - lo + 1
    if count > MODULUS - 1 then
        error(('int: the range %.0f..%.0f is too wide (at most %d numbers)'):format(lo, hi, MODULUS - 1), 2)
    end
    return lo + floor(self:next() * count)
end

-- A number in [lo, hi); float(hi) is float(0, hi), float() is next(). lo above hi is an error,
-- as in int; lo equal to hi gives lo.
function Generator:float(lo, hi)
    if lo == nil then return self:next() end
    if hi == nil then lo, hi = 0, lo end
    check_finite(lo, 'float: lo', 2)
    check_finite(hi, 'float: hi', 2)
    if hi < lo then error(('float: the range [%s, %s) is empty (lo is above hi)'):format(
        number_text(lo), number_text(hi)), 2) end
    return lo + self:next() * (hi - lo)
end

-- A random element of the array t (error when it is empty).
function Generator:pick(t)
    if type(t) ~= 'table' then error('pick: expected a table, not ' .. type(t), 2) end
    local n = #t
    if n == 0 then error('pick: the table is empty', 2) end
    return t[1 + floor(self:next() * n)]
end

-- Shuffles the array t in place (Fisher and Yates) and returns it.
function Generator:shuffle(t)
    if type(t) ~= 'table' then error('shuffle: expected a table, not ' .. type(t), 2) end
    for i = #t, 2, -1 do
        local j = 1 + floor(self:next() * i)
        t[i], t[j] = t[j], t[i]
    end
    return t
end

-- The generator's state, a whole number from 1 to 2^31 - 2: set_state with it later (after
-- loading a saved game) goes on with the same sequence.
function Generator:get_state()
    return self.state
end

function Generator:set_state(state)
    check_whole(state, 'set_state: the state', 2)
    if state < 1 or state >= MODULUS then
        error(('set_state: the state must be from 1 to %d, not %.0f'):format(MODULUS - 1, state), 2)
    end
    self.state = state
end

-- A new generator that goes on from this one's state; the two then run independently.
function Generator:clone()
    return setmetatable({ state = self.state }, Generator)
end

return random
