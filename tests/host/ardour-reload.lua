-- Run by the Ardour round trips through ardour7-lua:
--   ardour7-lua ardour-reload.lua SESSION_DIR NAME PLUGIN_DIR PLUGIN_NAME VALUES
-- Loads the session ardour-create.lua saved, checks that the track's first
-- processor is the plug-in (not a stand-in for a missing one) and that the
-- parameters in the file VALUES came back as they were read when set, then
-- saves the session again, so that what the restored plug-in hands the host
-- is what the next export loads.
local dir, name, plugin_dir, plugin_name, values_file = arg[1], arg[2], arg[3], arg[4], arg[5]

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
local checked = 0
for line in io.lines(values_file) do
	local index, wanted = string.match(line, "^(%d+) (%S+)$")
	local value = string.format("%.9g", ARDOUR.LuaAPI.get_processor_param(plugin, tonumber(index)))
	print(string.format("ardour-reload: parameter %s is %s", index, value))
	if value ~= wanted then
		print(string.format("ardour-reload: parameter %s came back as %s, not %s", index, value, wanted))
		ok = false
	end
	checked = checked + 1
end
if checked == 0 then fail("no parameters to check in " .. values_file) end
if not ok then fail("the plug-in's state did not come back") end

Session:save_state("", false, false, false, false, false)
close_session()
