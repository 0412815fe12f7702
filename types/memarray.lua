---@meta memarray
-- Editor annotations for the memarray module (Lua language server).

---Element type names; "long" and "ulong" are 4 bytes wide.
---@alias memarray.type
---| "char" | "uchar" | "short" | "ushort" | "int" | "uint" | "long" | "ulong" | "float" | "double"
---| "GLboolean" | "GLbyte" | "GLubyte" | "GLshort" | "GLushort" | "GLint" | "GLuint" | "GLsizei"
---| "GLenum" | "GLbitfield" | "GLfloat" | "GLdouble"

---A typed block of native memory. Elements are indexed from 0: `a[i]` reads element i as a
---number, `a[i] = v` converts v to the element type and stores it; an index outside
---0 .. length-1 raises "index out of range".
---@class memarray.array
---@field [integer] number
local array = {}

---The block's size in bytes (length × element size).
---@return integer
function array:size() end

---The number of elements.
---@return integer
function array:length() end

---The address of element i (default 0), for gl/glu pointer arguments and memarray.memcpy.
---@param i? integer
---@return lightuserdata
function array:ptr(i) end

---Replaces the block: a new, uncleared block of count elements of the type (default "uchar",
---0), or, with a fourth argument present, a view of count elements at that address, which the
---array never frees.
---@param type? memarray.type
---@param count? integer
---@param pointer? lightuserdata
---@return memarray.array self
function array:realloc(type, count, pointer) end

---The whole block as a string of size() bytes, in the host's byte order.
---@return string
function array:to_str() end

---Fills the block from a string of exactly size() bytes, in the host's byte order.
---@param s string
function array:from_str(s) end

---The whole block as a string with every element in network byte order (big-endian).
---@return string
function array:to_netstr() end

---Fills the block from a string of exactly size() bytes holding elements in network order.
---@param s string
function array:from_netstr(s) end

---The module: call it to make an array, `memarray(type, count [, pointer])`.
---@class memarraylib
---@overload fun(type?: memarray.type, count?: integer, pointer?: lightuserdata): memarray.array
local memarray = {}

memarray.VERSION = "0.5"

---What calling the module runs: `memarray(type, count, pointer)` is `memarray.__call(memarray, type, count, pointer)`.
---@param self memarraylib
---@param type? memarray.type
---@param count? integer
---@param pointer? lightuserdata
---@return memarray.array
function memarray.__call(self, type, count, pointer) end

---The size in bytes of one element of the type.
---@param type memarray.type
---@return integer
function memarray.sizeof(type) end

---Copies n bytes from src to dst (addresses from array:ptr()); nothing is checked.
---@param dst lightuserdata
---@param src lightuserdata
---@param n integer
function memarray.memcpy(dst, src, n) end

return memarray
