/*
 * Defines the one process-wide log, whose setup and log ignore their arguments.
 */
#include "foundation/GloLog.h"

GloLog_c GloLog;

void GloLog_c::setup(Tool::Disk::Path_c, char*) {}

void GloLog_c::log(char const*, char const*) {}
