-- Run by the Ardour round trips through ardour7-lua:
--   ardour7-lua ardour-create.lua SESSION_DIR NAME PLUGIN_DIR PLUGIN_ID SECONDS VALUES INDEX=VALUE...
-- Makes a session on the dummy backend with one stereo track, records the
-- backend's sines into it (one take per channel, the test's known signal),
-- inserts the plug-in, sets its parameters and saves. The values the
-- plug-in reads back go to the file VALUES, one "INDEX VALUE" a line, for
-- the reload to compare with.
local dir, name, plugin_dir, plugin_id = arg[1], arg[2], arg[3], arg[4]
local seconds, values_file = tonumber(arg[5]), arg[6]
local settings = {}
for i = 7, #arg do
	local index, value = string.match(arg[i], "^(%d+)=([%d.]+)$")
	if not index then
		print("ardour-create: a setting is INDEX=VALUE, not " .. arg[i])
		os.exit(1)
	end
	settings[#settings + 1] = { tonumber(index), tonumber(value) }
end

local function fail(text)
	print("ardour-create: " .. text)
	os.exit(1)
end

ARDOUR.config():set_plugin_path_lxvst(plugin_dir)

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if backend:isnil() then fail("no dummy backend") end
backend:set_device_name("Sine Wave")
backend:set_driver("Normal Speed")

local session = create_session(dir, name, 48000)
if not session then fail("cannot create the session in " .. dir) end
Session = session

-- Region fades would shape the first and last 64 samples; the panners
-- would scale the channels. Neither belongs to the plug-in.
Session:cfg():set_use_region_fades(false)
local track = Session:new_audio_track(2, 2, nil, 1, "Signal", ARDOUR.PresentationInfo.max_order,
	ARDOUR.TrackMode.Normal, true, false):front()
if track:isnil() then fail("cannot add a stereo track") end
track:panner_shell():set_bypassed(true)
Session:master_out():panner_shell():set_bypassed(true)

track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
sleep(seconds)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep(0.5)
Session:disable_record(false, false)
-- An armed track is saved armed, and its export then starts with a gain ramp.
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
for _ = 1, 50 do
	if track:rec_enable_control():get_value() == 0 then break end
	sleep(0.1)
end
if track:rec_enable_control():get_value() ~= 0 then fail("the track stays armed") end
sleep(0.5) -- the butler finishes writing the recording

-- The export renders the session's range; the check compares it with the
-- takes sample by sample, so the one region must play them whole from the
-- start.
local regions = track:playlist():region_list()
if regions:size() ~= 1 then fail("recorded " .. regions:size() .. " regions instead of one") end
for region in regions:iter() do
	local length = region:length():samples()
	print(string.format("ardour-create: recorded %d samples", length))
	if region:position():samples() ~= 0 or region:start():samples() ~= 0
		or Session:current_start_sample() ~= 0 or Session:current_end_sample() ~= length then
		fail(string.format("the take plays at %d from %d, the session runs from %d to %d",
			region:position():samples(), region:start():samples(),
			Session:current_start_sample(), Session:current_end_sample()))
	end
end

local plugin = ARDOUR.LuaAPI.new_plugin(Session, plugin_id, ARDOUR.PluginType.LXVST, "")
if plugin:isnil() then fail("plug-in " .. plugin_id .. " not found in " .. plugin_dir) end
if not track:add_processor_by_index(plugin, 0, nil, true) then fail("cannot insert the plug-in") end
local values = io.open(values_file, "w")
if not values then fail("cannot write " .. values_file) end
for _, s in ipairs(settings) do
	ARDOUR.LuaAPI.set_processor_param(plugin, s[1], s[2])
end
for _, s in ipairs(settings) do
	local value = ARDOUR.LuaAPI.get_processor_param(plugin, s[1])
	print(string.format("ardour-create: %s parameter %d set to %g reads %.9g", plugin:display_name(), s[1], s[2], value))
	values:write(string.format("%d %.9g\n", s[1], value))
end
values:close()

Session:save_state("", false, false, false, false, false)
close_session()
