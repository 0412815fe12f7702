---@meta collision.native
-- Editor annotations for the collision.native module (Lua language server).

---An immutable convex polygon, counter-clockwise (x to the right, y up), in its own frame.
---@class collision.polygon

local collision = {}

---A polygon from a flat list of vertex coordinates {x1, y1, x2, y2, ...}; entries that are
---not numbers count as 0, an odd last entry is ignored.
---@param coords number[]
---@return collision.polygon
function collision.make_polygon(coords) end

---Tests two placed polygons for overlap. Each body is a position (x, y), a rotation given as
---(cos θ, sin θ) and a polygon. Returns false, or true and the minimum translation vector
---(mx, my): moving the first body by it (or the second by its negation) separates them.
---@param ax number
---@param ay number
---@param ac number
---@param as number
---@param pa collision.polygon
---@param bx number
---@param by number
---@param bc number
---@param bs number
---@param pb collision.polygon
---@return boolean hit
---@return number? mx
---@return number? my
function collision.collide(ax, ay, ac, as, pa, bx, by, bc, bs, pb) end

return collision
