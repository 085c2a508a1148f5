#!/usr/bin/lua
t.continue = "a -= b" -- c
