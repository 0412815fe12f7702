-- A strict mode for development: reading a name that a module table doesn't have (a misspelt
-- glfw.KEY_ESCAPE, which is silently nil otherwise) raises an error that names it and the
-- nearest names the table does have. Off unless the game asks for it:
--
--   require('minkit.strict').modules()   -- the native modules, loaded now or later
--   require('minkit.strict').wrap(my_module, 'my_module')   -- any table of the game's own
--   require('minkit.strict').globals()   -- reading an undefined global is an error too
--
-- Only misses are looked at (the __index metamethod runs for names that are not there), so
-- calls through the tables cost what they cost before.
local strict = {}

local NATIVE = { 'glfw', 'gl', 'glu', 'memarray', 'stb_image', 'mixer', 'collision.native' }

local wrapped = setmetatable({}, { __mode = 'k' })

-- Levenshtein distance between a and b, stopping early once it exceeds limit.
local function distance(a, b, limit)
    local la, lb = #a, #b
    if math.abs(la - lb) > limit then return limit + 1 end
    local previous, current = {}, {}
    for j = 0, lb do previous[j] = j end
    for i = 1, la do
        current[0] = i
        local best = i
        local ca = a:byte(i)
        for j = 1, lb do
            local cost = ca == b:byte(j) and 0 or 1
            local d = previous[j - 1] + cost
            local up, left = previous[j] + 1, current[j - 1] + 1
            if up < d then d = up end
            if left < d then d = left end
            current[j] = d
            if d < best then best = d end
        end
        if best > limit then return limit + 1 end
        previous, current = current, previous
    end
    return previous[lb]
end

-- Up to three string keys of the tables nearest to name (case counts less than a letter),
-- nearest first.
local function nearest(tables, name)
    local wanted = name:lower()
    local limit = math.max(2, math.floor(#name / 3))
    local found, seen = {}, {}
    for _, t in ipairs(tables) do for key in pairs(t) do
        if type(key) == 'string' and key:sub(1, 2) ~= '__' and not seen[key] then
            seen[key] = true
            local d = distance(wanted, key:lower(), limit)
            if d <= limit then
                found[#found + 1] = { key = key, d = d + distance(name, key, limit + 2) * 0.01 }
            end
        end
    end end
    table.sort(found, function(x, y)
        if x.d ~= y.d then return x.d < y.d end
        return x.key < y.key
    end)
    local names = {}
    for i = 1, math.min(3, #found) do names[i] = found[i].key end
    return names
end

local function key_text(key)
    if type(key) == 'string' and key:find('^[%a_][%w_]*$') then return '.' .. key end
    if type(key) == 'string' then return ('[%q]'):format(key) end
    return '[' .. tostring(key) .. ']'
end

local function miss_message(tables, name, key, is_global)
    local what = is_global and ("the global '" .. tostring(key) .. "' is not defined")
        or (name .. key_text(key) .. ' is not in ' .. name)
    if type(key) ~= 'string' then return what end
    local names = nearest(tables, key)
    if #names == 0 then return what end
    return what .. '; did you mean ' .. table.concat(names, ', ') .. '?'
end

-- Makes reading a missing key of t an error that names it (as name.key) and the nearest keys t
-- has. A metatable t already has keeps working: its metamethods are kept, and its __index is
-- asked first. Returns t; a second wrap of the same table changes nothing. A table whose
-- metatable is protected (__metatable) is left as it is.
function strict.wrap(t, name)
    if type(t) ~= 'table' then error('strict.wrap: expected a table, not ' .. type(t), 2) end
    if type(name) ~= 'string' then error('strict.wrap: expected the table\'s name, a string, not ' .. type(name), 2) end
    if wrapped[t] then return t end
    local old = getmetatable(t)
    if old ~= nil and type(old) ~= 'table' then return t end -- protected: a value of __metatable
    if old and rawget(old, '__metatable') ~= nil then return t end
    local mt = {}
    local old_index
    if old then
        -- Only the metamethods: a module that is its own metatable (memarray) keeps __call.
        for key, value in pairs(old) do
            if type(key) == 'string' and key:sub(1, 2) == '__' then mt[key] = value end
        end
        old_index = rawget(old, '__index')
    end
    local is_global = t == _G
    mt.__index = function(self, key)
        if old_index ~= nil then
            local value
            if type(old_index) == 'function' then value = old_index(self, key) else value = old_index[key] end
            if value ~= nil then return value end
        end
        if is_global then
            -- A module's main chunk may ask whether a global exists (if jit then ...), and C
            -- code looks globals up freely: only functions' reads are checked.
            local caller = debug.getinfo(2, 'S')
            if not caller or caller.what == 'main' or caller.what == 'C' then return nil end
        end
        local tables = { self }
        if type(old_index) == 'table' then tables[2] = old_index end
        error(miss_message(tables, name, key, is_global), 2)
    end
    setmetatable(t, mt)
    wrapped[t] = true
    return t
end

-- Makes the native modules strict: those already loaded now, the others when they are first
-- required.
function strict.modules()
    local preload = package.preload
    for _, name in ipairs(NATIVE) do
        local module = package.loaded[name]
        if type(module) == 'table' then
            strict.wrap(module, name)
        else
            local loader = preload[name]
            if type(loader) == 'function' and not wrapped[loader] then
                local function strict_loader(...)
                    local result = loader(...)
                    local value = result
                    if value == nil then value = package.loaded[name] end
                    if type(value) == 'table' then strict.wrap(value, name) end
                    return result
                end
                wrapped[strict_loader] = true
                preload[name] = strict_loader
            end
        end
    end
end

-- Makes reading an undefined global from a function an error (assigning one still works; a
-- main chunk, such as a module's body asking `if jit then`, reads them as ever). A function that
-- asks whether a global exists uses rawget(_G, name).
function strict.globals()
    strict.wrap(_G, '_G')
end

return strict
