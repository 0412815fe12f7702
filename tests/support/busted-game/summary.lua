-- busted output handler: the plain terminal report, then one closing line
-- "N passed, N failed, N skipped" that test runners can read.
return function(options)
    local busted = require 'busted'
    local handler = require 'busted.outputHandlers.plainTerminal'(options)
    busted.subscribe({ 'suite', 'end' }, function()
        io.write(string.format('%d passed, %d failed, %d skipped\n', handler.successesCount,
            handler.failuresCount + handler.errorsCount, handler.pendingsCount))
        io.flush()
        return nil, true
    end)
    return handler
end
