--[==[ open
s = [[ x ]]
function f()
