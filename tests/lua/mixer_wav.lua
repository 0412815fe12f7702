-- Helpers of the mixer's Lua tests: WAV files written from sample lists, captured output read
-- back, and the single-precision rounding of the mixer's volume formulas.
local M = {}

local function u16(v)
    v = v % 65536
    return string.char(v % 256, math.floor(v / 256))
end

local function u32(v)
    return u16(v % 65536) .. u16(math.floor(v / 65536))
end

-- A 16-bit PCM WAV file at 44100 Hz; samples is a flat list (interleaved when stereo).
function M.write(path, channels, samples, fields)
    fields = fields or {}
    local data = {}
    for i, s in ipairs(samples) do
        data[i] = u16(s)
    end
    data = table.concat(data)
    local bits = fields.bits or 16
    local header = 'RIFF' .. u32(36 + #data) .. 'WAVE' .. 'fmt ' .. u32(fields.fmt_size or 16)
        .. u16(fields.tag or 1) .. u16(channels) .. u32(fields.rate or 44100)
        .. u32(44100 * channels * bits / 8) .. u16(channels * bits / 8) .. u16(bits)
        .. (fields.extra or '') .. 'data' .. u32(fields.data_size or #data)
    local f = assert(io.open(path, 'wb'))
    f:write(header, fields.body or data)
    f:close()
end

-- The frames of a raw S16_LE stereo capture: two lists, left and right.
function M.read_capture(path)
    local f = assert(io.open(path, 'rb'))
    local bytes = f:read('*a')
    f:close()
    local left, right = {}, {}
    local byte = string.byte
    for i = 1, #bytes - 3, 4 do
        local a, b, c, d = byte(bytes, i, i + 3)
        local l, r = a + b * 256, c + d * 256
        left[#left + 1] = l >= 32768 and l - 65536 or l
        right[#right + 1] = r >= 32768 and r - 65536 or r
    end
    return left, right
end

-- x rounded to the nearest single-precision value (ties to even); no subnormals needed here.
function M.single(x)
    if x == 0 or x ~= x or x == math.huge or x == -math.huge then return x end
    local m, e = math.frexp(x)
    local scaled = m * 2 ^ 24
    local r = math.floor(scaled)
    local frac = scaled - r
    if frac > 0.5 or (frac == 0.5 and r % 2 == 1) then r = r + 1 end
    return math.ldexp(r, e - 24)
end

-- Truncation toward zero.
function M.trunc(x)
    return x < 0 and math.ceil(x) or math.floor(x)
end

-- The first index at or after `from` whose left or right sample is not zero, or nil.
function M.first_sound(left, right, from)
    for i = from or 1, #left do
        if left[i] ~= 0 or right[i] ~= 0 then return i end
    end
end

-- Waits for about `seconds` of wall time (with busted's clock module, on every platform).
function M.sleep(seconds)
    require('system').sleep(seconds)
end

-- Bytes in the capture file at path so far (0 before the stream first opens it).
function M.captured_bytes(path)
    local f = io.open(path, 'rb')
    if not f then return 0 end
    local size = f:seek('end')
    f:close()
    return size
end

-- Waits, in steps of 0.05 s and for at most `tries` of them, until the capture file at path
-- holds `bytes` bytes (stream time: a loaded machine only makes the wait longer); true when
-- it does.
function M.wait_for_capture(path, bytes, tries)
    for _ = 1, tries do
        if M.captured_bytes(path) >= bytes then return true end
        M.sleep(0.05)
    end
    return false
end

return M
