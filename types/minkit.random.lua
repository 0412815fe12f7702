---@meta minkit.random
-- Editor annotations for minkit.random (Lua language server). See docs/library.md, section random.

---Seeded random numbers, the same in minlua and minlua-jit (Park and Miller's generator).
---@class minkit.random
local random = {}

---A generator: its own sequence, independent of math.random and of other generators.
---@class minkit.random.generator
local generator = {}

---A generator seeded with seed (its whole part counts), or with os.time() when nil.
---@param seed? number a finite number
---@return minkit.random.generator
function random.new(seed) end

---The next number in [0, 1).
---@return number
function generator:next() end

---A whole number from lo to hi, both included; int(n) is int(1, n).
---@param lo integer
---@param hi? integer
---@return integer
function generator:int(lo, hi) end

---A number in [lo, hi); float(hi) is float(0, hi); float() is next(). lo above hi is an error
---(as in int); lo equal to hi gives lo.
---@param lo? number
---@param hi? number
---@return number
function generator:float(lo, hi) end

---A random element of the array t (an error when it is empty).
---@generic T
---@param t T[]
---@return T
function generator:pick(t) end

---Shuffles the array t in place and returns it.
---@generic T
---@param t T[]
---@return T[]
function generator:shuffle(t) end

---The state, a whole number from 1 to 2^31 - 2, to save with a game.
---@return integer
function generator:get_state() end

---Goes on from a state that get_state gave.
---@param state integer 1 .. 2^31 - 2
function generator:set_state(state) end

---A new generator going on from this one's state; the two then run independently.
---@return minkit.random.generator
function generator:clone() end

return random
