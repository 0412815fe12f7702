-- The error helpers of the Lua tests, shipped with every test game (add_lua_test).
local test_errors = {}

-- The error value of f(...), or nil when it succeeds.
function test_errors.error_of(f, ...)
    local ok, err = pcall(f, ...)
    if ok then return nil end
    return err
end

-- The error message of f(...) without the caller's position, or nil when f succeeds. f must
-- call the function under test in a statement, not a tail call, so that the library can name
-- it in its argument errors.
function test_errors.message_of(f, ...)
    local ok, err = pcall(f, ...)
    if ok then return nil end
    return (tostring(err):gsub('^[^:]*:%d+: ', ''))
end

-- Raises unless fn(...) fails with an error message containing every fragment (plain text):
-- one string or a table of them.
function test_errors.expect_error(fragments, fn, ...)
    local ok, err = pcall(fn, ...)
    assert(not ok, ('expected an error containing %q, got success'):format(
        type(fragments) == 'table' and table.concat(fragments, '", "') or fragments))
    for _, fragment in ipairs(type(fragments) == 'table' and fragments or { fragments }) do
        assert(type(err) == 'string' and err:find(fragment, 1, true),
            ('expected an error containing %q, got %q'):format(fragment, tostring(err)))
    end
end

return test_errors
