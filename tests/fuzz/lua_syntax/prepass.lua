if a then continue end
x += 1
local n = y :: number
