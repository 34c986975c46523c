#pragma once

class CProcessGroup;

// The name a host looks the bundle's entry up by, and its type.
#define RTAS_BUNDLE_ENTRY_NAME "RTASBundleMain"
using RTASBundleEntry = CProcessGroup* (*)();

extern "C" CProcessGroup* RTASBundleMain();
