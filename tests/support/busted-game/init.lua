-- A test game: its main function is busted's runner, which reads its command line from the
-- global `arg`. A failing run raises an error, so the host's exit status is non-zero.
return function()
    require 'busted.runner'({ standalone = false })
end
