-- Run by ardour-round-trip through ardour7-lua:
--   ardour7-lua ardour-reload.lua SESSION_DIR NAME PLUGIN_DIR PLUGIN_NAME VOLUME BALANCE
-- Loads the session ardour-create.lua saved, checks that the track's first
-- processor is the plug-in (not a stand-in for a missing one) and that its
-- volume and balance came back, then saves the session again, so that what
-- the restored plug-in hands the host is what the next export loads.
local dir, name, plugin_dir, plugin_name = arg[1], arg[2], arg[3], arg[4]
local volume, balance = tonumber(arg[5]), tonumber(arg[6])

local function fail(text)
	print("ardour-reload: " .. text)
	os.exit(1)
end

ARDOUR.config():set_plugin_path_lxvst(plugin_dir)

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if backend:isnil() then fail("no dummy backend") end
backend:set_device_name("Silence")
backend:set_driver("Normal Speed")

local session = load_session(dir, name)
if not session then fail("cannot load the session " .. name .. " in " .. dir) end
Session = session

local track = Session:route_by_name("Signal")
if track:isnil() then fail("the track is gone") end
local plugin = track:nth_plugin(0)
if plugin:isnil() then fail("the track has no plug-in") end
local insert = plugin:to_insert()
if insert:isnil() or insert:plugin(0):isnil() then fail("the plug-in is missing") end
if insert:plugin(0):name() ~= plugin_name then
	fail("the track's plug-in is \"" .. insert:plugin(0):name() .. "\", not \"" .. plugin_name .. "\"")
end

local ok = true
for index, wanted in pairs({ [0] = volume, [1] = balance }) do
	local value = ARDOUR.LuaAPI.get_processor_param(plugin, index)
	print(string.format("ardour-reload: parameter %d is %g", index, value))
	if value ~= wanted then
		print(string.format("ardour-reload: parameter %d came back as %g, not %g", index, value, wanted))
		ok = false
	end
end
if not ok then fail("the plug-in's state did not come back") end

Session:save_state("", false, false, false, false, false)
close_session()
